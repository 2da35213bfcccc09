#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Support/Instant.hpp"
#include "Parsers/TLMX/TLMXError.hpp"
#include "Parsers/TLMX/TLMXSession.hpp"

struct XML_ParserStruct;

namespace veltrana {

class ConfigurationManager;

// Reads a TLMX file back into sessions of sensor records. The document is
// streamed, never held as a tree: the reader reacts to the elements
// "sessions", "session", "sensor", "model", "modelType" and "bindInfo" and
// ignores everything else. Sensor payloads are rebuilt while they are read,
// on a second thread that takes the XML parser's events in batches, so that
// reading the XML and building the records overlap; the sessions are the
// same as one thread would build. Runs of sensor elements of the writer's
// own plain shape are read by a scanner instead of the XML parser
// (TLMXScan.hpp), which is given the text around them in document order.
//
// Only well-formed XML is read (no second root, no text after the root, no
// duplicated attribute, no undefined entity). External entities are never
// loaded, a reference to one is an error, and entity expansion is bounded.
// Failures are TLMXError.
class TLMXParser {
public:
    // The configuration manager is kept but reading does not consult it.
    TLMXParser(std::shared_ptr<OutputLogger> output, std::shared_ptr<ConfigurationManager> configManager);
    ~TLMXParser();

    TLMXParser(const TLMXParser&) = delete;
    TLMXParser& operator=(const TLMXParser&) = delete;

    // Reads the whole file and returns the sessions read so far (a reader
    // serves one file; a second call adds to the first one's sessions). On
    // failure the sessions stay as they were before the call.
    const std::vector<TLMXSession>& parse(const std::string& path);

    // Whether each sensor element is also kept with its texts (the type,
    // timestamp and attributes as written) in TLMXSession::records, besides
    // the compact records every session gets. Off by default: the texts
    // take several times the memory of the records, and only a look at what
    // a document holds needs them.
    void keepElementTexts(bool keep) { keepElementTexts_ = keep; }

    // Whether sensor elements of the writer's plain shape are read by the
    // reader's own scanner rather than the XML parser (on by default); the
    // sessions, warnings and errors are the same either way.
    void scanPlainRecords(bool scan) { scanPlainRecords_ = scan; }
    // Whether the bytes of an attribute value far longer than any kept are
    // left out before the XML parser sees them (on by default), so that a
    // value of megabytes takes no memory; the sessions, warnings and errors
    // are the same either way.
    void leaveOutLongValues(bool leaveOut) { leaveOutLongValues_ = leaveOut; }

    // How many sensor elements the last parse read by scanning.
    std::size_t lastScannedElements() const { return lastScannedElements_; }

    // Whether the last parse read its document as two halves side by side
    // (a large plain document); the sessions are the same either way.
    bool lastReadInHalves() const { return lastReadInHalves_; }

    // The finished sessions, in the order of their closing tags.
    const std::vector<TLMXSession>& sessions() const { return sessions_; }
    // Hands the sessions over (to an adapter, without copying them).
    std::vector<TLMXSession> takeSessions() { return std::move(sessions_); }
    // When the file's source was last written, as its root element says
    // (its "sourceWritten" attribute); nothing for a file that does not say
    // (older files) or says it in a text that is no date-time.
    const std::optional<Instant>& sourceWritten() const { return sourceWritten_; }
    // Sensor elements of a session left out because their timestamp gives
    // no time (not a number, or seconds outside what 32-bit ticks hold).
    std::size_t recordsWithoutTime() const { return recordsWithoutTime_; }
    // Texts and attribute values cut to their first tlmx::kLongestText
    // bytes, as the read's warning counts them.
    std::size_t textsCut() const { return textsCut_; }

    const std::shared_ptr<ConfigurationManager>& configManager() const { return configManager_; }

private:
    struct ExpatGlue;
    class EventBatch;
    // Sends the XML parser's events to `glue`, refuses external entities and
    // bounds entity expansion.
    static void configureExpatReader(XML_ParserStruct* parser, ExpatGlue& glue);
    using AttributeList = std::span<const std::pair<std::string_view, std::string_view>>;

    // Reads the document's first `toRead` bytes: expat on a thread of its
    // own, the sessions built from its events on this one; long values left
    // out when `leaveOut` (see leaveOutLongValues), and whether any were in
    // lastLeftOut_ even when the read fails.
    void readWhole(std::FILE* file, std::uint64_t toRead, bool leaveOut);
    // Reads the document as two halves side by side, split at the start of
    // a record, when the document is plain enough (UTF-8, no document type,
    // the split between records), each half's records made ready by its own
    // expat thread and the first half built as it comes;
    // false, having built nothing, when it is not. Any failure, the
    // document's own included, is thrown having built part of it: the
    // caller rolls back and reads the whole.
    bool readInHalves(int fd, std::uint64_t toRead);
    // Hands `glue` the events of bytes [from, to) of the file, read as a
    // document with `before` put ahead of them and `after` behind.
    void readHalf(int fd, std::uint64_t from, std::uint64_t to, const std::string& before, const std::string& after,
                  ExpatGlue& glue);

    // The index in preparedRecords_ of the next record prepared ahead while
    // such records are being built, else nothing.
    std::optional<std::size_t> nextPreparedRecord();
    // A sensor element whose record was prepared ahead, met where its
    // attributes were not kept: it is kept as startElement would keep it.
    void keepPreparedRecord();

    // The XML parser's events, in document order; an element's text is in
    // currentElementContent_ when it ends.
    void startElement(std::string_view name, AttributeList attributes);
    void endElement(std::string_view name);
    // A text of the document as a session keeps it: cut to tlmx::kLongestText
    // when longer (or `cut` already), counted for the read's one warning.
    std::string keptText(std::string_view text, bool cut = false);

    std::shared_ptr<OutputLogger> output_;
    std::shared_ptr<ConfigurationManager> configManager_;
    std::vector<TLMXSession> sessions_;
    std::optional<TLMXSession> currentSession_;
    std::string currentElementContent_;
    bool currentElementCut_ = false;  // the content is the start of a longer text
    std::size_t textsCut_ = 0;
    std::size_t namesCut_ = 0;          // element and attribute names longer than any text kept
    std::size_t attributesLeftOut_ = 0;  // past tlmx::kMostAttributesRead of an element
    bool insideSessionIndex_ = false;
    bool rootSeen_ = false;
    std::optional<Instant> sourceWritten_;
    std::size_t recordsWithoutTime_ = 0;
    bool keepElementTexts_ = false;
    bool lastReadInHalves_ = false;
    bool scanPlainRecords_ = true;
    bool leaveOutLongValues_ = true;
    bool lastLeftOut_ = false;
    std::atomic<std::size_t> lastScannedElements_ = 0;
    // The records prepared ahead for the events being built (readInHalves).
    const TLMXRecords* preparedRecords_ = nullptr;
    std::size_t nextPrepared_ = 0;
    // One sensor element's other attributes, reused from element to element.
    TLMXAttributes elementAttributes_;
};

}  // namespace veltrana
