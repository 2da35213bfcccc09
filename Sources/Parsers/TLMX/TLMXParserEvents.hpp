#pragma once

// The XML parser's side of TLMXParser: the events it hands on in batches,
// and the glue from expat's callbacks (with the scanner that reads runs of
// plain sensor elements in its place) to the reader. Only the reader's own
// files include this.

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Support/Format.hpp"
#include "Core/Support/LetterCase.hpp"
#include "Parsers/TLMX/TLMXParser.hpp"
#include "Parsers/TLMX/TLMXScan.hpp"
#include "Parsers/TLMX/TLMXText.hpp"
#include "Parsers/TLMX/TLMXValueFilter.hpp"

namespace veltrana {

namespace tlmx {

using AttributePairs = std::span<const std::pair<std::string_view, std::string_view>>;

// The value of the attribute `key`, if the element has one.
std::optional<std::string_view> attributeOf(AttributePairs attributes, std::string_view key);

// The type and time of an element the reader makes a record of: a sensor
// element with both, its timestamp giving a time. `timeless` says of an
// element that is none that it would be one but for its timestamp.
struct RecordIdentity {
    std::string_view type;
    std::uint32_t ticks;
};
std::optional<RecordIdentity> recordIdentity(std::string_view name, AttributePairs attributes,
                                             bool* timeless = nullptr);

}  // namespace tlmx

// The XML parser's events as a thread hands them to another: element
// starts with their attributes, element ends with the text read inside the
// element since the last start or end (the only text the reader uses), and
// the starts of sensor elements whose records were made ready as they were
// read, without their attributes. Texts are stored with their lengths, one
// batch in one buffer.
class TLMXParser::EventBatch {
public:
    static constexpr std::size_t kFull = 256 * 1024;
    static constexpr std::size_t kFullRecords = 4096;

    // The records of the batch's marked sensor elements, in order, where
    // they were made ready with the batch.
    TLMXRecords records;

    void start(std::string_view name, AttributeList attributes) {
        buffer_.push_back('S');
        addText(name.data(), name.size());
        addCount(static_cast<std::uint32_t>(attributes.size()));
        for (const auto& [attribute, value] : attributes) {
            addText(attribute.data(), attribute.size());
            addText(value.data(), value.size());
        }
    }
    // `cut`: the text is the start of a longer one (tlmx::keptText).
    void end(std::string_view name, std::string_view text, bool cut = false) {
        buffer_.push_back(cut ? 'C' : 'E');
        addText(name.data(), name.size());
        addText(text.data(), text.size());
    }
    void preparedRecord() { buffer_.push_back('R'); }
    bool full() const { return buffer_.size() >= kFull || records.size() >= kFullRecords; }
    bool empty() const { return buffer_.empty(); }
    void clear() {
        buffer_.clear();
        records = TLMXRecords();
    }
    // The events as stored, for replay (or to be kept elsewhere and replayed there).
    std::string_view bytes() const { return buffer_; }

    // Hands each event stored in `events`, in order, to
    // `onStart(name, attributes)`, `onEnd(name, text, cut)` or `onRecord()`.
    template <class Start, class End, class Record>
    static void replay(std::string_view events, std::vector<std::pair<std::string_view, std::string_view>>& attributes,
                       Start&& onStart, End&& onEnd, Record&& onRecord) {
        std::size_t at = 0;
        while (at < events.size()) {
            const char kind = events[at++];
            if (kind == 'R') {
                onRecord();
                continue;
            }
            const std::string_view name = text(events, at);
            if (kind == 'S') {
                const std::uint32_t count = countAt(events, at);
                attributes.clear();
                for (std::uint32_t i = 0; i < count; ++i) {
                    const std::string_view attribute = text(events, at);
                    attributes.emplace_back(attribute, text(events, at));
                }
                onStart(name, attributes);
            } else {
                onEnd(name, text(events, at), kind == 'C');
            }
        }
    }

private:
    void addCount(std::uint32_t count) {
        char bytes[sizeof count];
        std::memcpy(bytes, &count, sizeof count);
        buffer_.append(bytes, sizeof count);
    }
    void addText(const char* text, std::size_t length) {
        if (length > UINT32_MAX) throw std::length_error("TLMX text too long");
        addCount(static_cast<std::uint32_t>(length));
        buffer_.append(text, length);
    }
    static std::uint32_t countAt(std::string_view events, std::size_t& at) {
        std::uint32_t count = 0;
        std::memcpy(&count, events.data() + at, sizeof count);
        at += sizeof count;
        return count;
    }
    static std::string_view text(std::string_view events, std::size_t& at) {
        const std::uint32_t length = countAt(events, at);
        const std::string_view result(events.data() + at, length);
        at += length;
        return result;
    }

    std::string buffer_;
};

// Connects expat's C callbacks to the reader. The events go into batches
// that the reader builds sessions from while expat reads on. A failure
// inside a callback (memory) must not unwind through C code: it is kept,
// the parser is stopped, and the failure is raised again once expat has
// returned.
struct TLMXParser::ExpatGlue {
    // What becomes of the events: batched to be built elsewhere, or
    // batched with each sensor element's record made ready as it comes, in
    // `records` when given, else in the batch's own.
    enum class Mode { batches, records };

    ExpatGlue(TLMXParser& r, Mode m = Mode::batches)
        : reader(r),
          mode(m),
          scan(r.scanPlainRecords_),
          mayLeaveOut(r.leaveOutLongValues_) {}

    // Bytes handed to the XML parser at a time while it is between tokens:
    // the document is streamed.
    static constexpr std::size_t kReadChunk = 64 * 1024;
    // The most handed over at once to a token that keeps growing (expat
    // takes the count as an int).
    static constexpr std::size_t kLargestRead = std::size_t{1} << 30;

    TLMXParser& reader;
    Mode mode;
    XML_Parser parser = nullptr;
    std::function<bool(EventBatch&)> pass;  // hands a full batch on to be built
    TLMXRecords* records = nullptr;         // Mode::records: one list for every batch
    TLMXAttributes others;                  // Mode::records: a sensor element's other attributes
    EventBatch batch;
    std::string text;  // read since the last start or end, its leading white space left out
    bool textCut = false;  // text is the start of a longer one (gather)
    std::vector<std::pair<std::string_view, std::string_view>> attributes;
    std::optional<std::string> stopReason;  // our own reason when we stopped the parser
    std::exception_ptr failure;
    bool builderStopped = false;  // the builder failed: its failure is the document's
    // A half of a document read on its own gets elements written around it
    // (readInHalves); only the events of its own bytes, from `keptFrom` up to
    // `keptUntil` in what the parser was given, are kept.
    bool bounded = false;
    XML_Index keptFrom = 0;
    XML_Index keptUntil = 0;

    bool kept() const {
        if (!bounded) return true;
        const XML_Index at =
            XML_GetCurrentByteIndex(parser) + scannedBytes + static_cast<XML_Index>(filter.dropped());
        return at >= keptFrom && at < keptUntil;
    }

    // Whether sensor elements are scanned (scanPlainSensor) rather than parsed.
    bool scan = true;
    // Bytes of the document the parser was given, its depth in elements, and
    // where in those bytes the last tag it reported and the last byte but
    // white space end: where the two meet, the parser is between elements
    // (not inside a comment, a section of character data or a value).
    XML_Index given = 0;
    int depth = 0;
    XML_Index tagEnd = -1;
    XML_Index solidEnd = 0;
    // The document's bytes and line breaks read by scanning, which the
    // parser's positions leave out.
    XML_Index scannedBytes = 0;
    std::size_t scannedLineBreaks = 0;
    std::string unread;  // bytes kept until what follows them comes
    // What of a long value the parser is not given, and the bytes of a
    // character the filter was given only part of, given to it again with
    // the bytes that follow.
    tlmx::ValueFilter filter;
    std::string refiltered;
    // Whether the filter may be woken (a UTF-8 document without a document
    // type), and the token it was last woken in, at what length.
    bool mayLeaveOut = true;
    XML_Index wokenAt = -1;
    std::size_t wokenHeld = 0;
    // Attribute values longer than any the reader keeps, cut (tlmx::keptText)
    // before they go anywhere, and how many.
    std::vector<std::pair<std::string_view, std::string_view>> shortened;
    std::size_t valuesCut = 0;
    // Names longer than any kept (each element's once, at its start), and
    // attributes past the most an element's are read, the filter's among them.
    std::size_t namesCut = 0;
    std::size_t attributesLeftOut = 0;
    std::uint64_t attributesLeftOutInAll() const { return attributesLeftOut + filter.attributesLeftOut(); }
    tlmx::ScannedAttributes scanned;
    std::string decoded;

    template <class F>
    void guarded(F&& f) {
        if (failure || stopReason || builderStopped) return;  // expat may deliver a few events after a stop
        try {
            f();
            if (batch.full()) hand();
        } catch (...) {
            failure = std::current_exception();
            XML_StopParser(parser, XML_FALSE);
        }
    }

    // Hands bytes to the parser as they are, the document's last when `final`.
    void parse(std::string_view bytes, bool final) {
        if (bytes.empty() && !final) return;
        if (XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), final ? XML_TRUE : XML_FALSE) !=
            XML_STATUS_OK) {
            throwFailure();
        }
        noteGiven(bytes);
    }
    void noteGiven(std::string_view bytes) {
        const std::size_t solid = bytes.find_last_not_of(" \t\n");
        if (solid != std::string_view::npos) solidEnd = given + static_cast<XML_Index>(solid + 1);
        given += static_cast<XML_Index>(bytes.size());
    }

    // Bytes the parser was given and holds unparsed: the start of a token
    // (a tag with its attributes, a comment) whose end has not come yet.
    std::size_t heldUnparsed() const {
        const XML_Index at = XML_GetCurrentByteIndex(parser);
        return at >= 0 && at <= given ? static_cast<std::size_t>(given - at) : 0;
    }

    // Reads the document's next bytes, at most `left`, with `fill(into,
    // count)` (which gives the count it read), and hands them on, less what
    // the filter leaves out; the count read, `ends` set when no more will
    // come. Expat scans a token it holds unfinished again from its start each
    // time it is given more, so a token of megabytes given a chunk at a time
    // would cost its length squared: while one grows, it is given half as
    // much again as it holds, at once and straight into the parser's own
    // buffer (no copy of it is made here).
    template <class Fill>
    std::size_t feedNext(std::uint64_t left, bool& ends, Fill&& fill) {
        const std::size_t held = heldUnparsed();
        if (held >= tlmx::ValueFilter::kKept) wakeFilter(held);
        const std::size_t again = refiltered.size();
        if (held > 2 * kReadChunk) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>({left, held / 2, kLargestRead}));
            parse(unread, false);
            unread.clear();
            auto* buffer = static_cast<char*>(XML_GetBuffer(parser, static_cast<int>(again + want)));
            if (!buffer) throwFailure();
            std::memcpy(buffer, refiltered.data(), again);
            const std::size_t count = fill(buffer + again, want);
            ends = count < want || count == left;
            const std::size_t kept = refilter(buffer, again + count, ends);
            if (XML_ParseBuffer(parser, static_cast<int>(kept), XML_FALSE) != XML_STATUS_OK) throwFailure();
            noteGiven({buffer, kept});
            return count;
        }
        const std::size_t before = unread.size();
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunk, left));
        unread.resize(before + again + want);
        std::memcpy(unread.data() + before, refiltered.data(), again);
        const std::size_t count = fill(unread.data() + before + again, want);
        ends = count < want || count == left;
        unread.resize(before + refilter(unread.data() + before, again + count, ends));
        feedUnread(ends);
        return count;
    }

    // Wakes the filter when the token expat holds unfinished (from its "<")
    // is a start tag inside a long value. A token is looked at again only
    // once it has doubled, so that a long comment costs linear time.
    void wakeFilter(std::size_t held) {
        if (!mayLeaveOut || !filter.sleeping() || !unread.empty()) return;
        const XML_Index token = given - static_cast<XML_Index>(held);
        if (token == wokenAt && held < 2 * wokenHeld) return;
        wokenAt = token;
        wokenHeld = held;
        int offset = 0;
        int size = 0;
        const char* buffer = XML_GetInputContext(parser, &offset, &size);
        if (!buffer || offset < 0 || size < offset || static_cast<std::size_t>(size - offset) != held) return;
        filter.resume({buffer + offset, held});
    }

    // Filters `size` bytes at `data` in place, keeping those the filter
    // needs again; the count left for the parser.
    std::size_t refilter(char* data, std::size_t size, bool ends) {
        const tlmx::ValueFilter::Filtered filtered = filter.filter(data, size, ends);
        // A document the filter can only leave out of wrongly is refused
        // here, and read again without it.
        if (filter.refused()) throw TLMXError::parseError(XML_ErrorString(XML_ERROR_TAG_MISMATCH));
        refiltered.assign(data + filtered.used, size - filtered.used);
        return filtered.kept;
    }

    bool betweenElements() const { return scan && depth > 0 && tagEnd == solidEnd; }

    // Reads the bytes in `unread` (a document's next ones), the runs of
    // plain sensor elements among them scanned and the rest parsed, in
    // document order; what could be the start of an element stays unread
    // until the bytes after it come, unless none will (`ends`).
    void feedUnread(bool ends) {
        const std::size_t used = scanAndParse(unread, ends);
        unread.erase(0, used);
    }

    std::size_t scanAndParse(std::string_view data, bool ends) {
        constexpr std::string_view kSensor = "<sensor";
        std::size_t from = 0;  // the first byte neither parsed nor scanned
        std::size_t search = 0;
        for (;;) {
            const std::size_t at = scan ? data.find(kSensor, search) : std::string_view::npos;
            if (at == std::string_view::npos) {
                std::size_t end = data.size();
                if (scan && !ends) {
                    for (std::size_t t = std::max(from, end - std::min(end, kSensor.size() - 1)); t < end; ++t) {
                        if (kSensor.starts_with(data.substr(t))) {
                            end = t;
                            break;
                        }
                    }
                }
                parse(data.substr(from, end - from), false);
                return end;
            }
            parse(data.substr(from, at - from), false);
            from = at;
            search = at + 1;
            if (!betweenElements()) continue;
            std::size_t elements = 0;
            const tlmx::PlainRun run = tlmx::scanPlainRun(data, at, ends, scanned, decoded, [&](AttributeList list) {
                guarded([&] {
                    start("sensor", list);
                    end("sensor");
                });
                ++elements;
                return !failure && !builderStopped;
            });
            reader.lastScannedElements_ += elements;
            if (failure) std::rethrow_exception(failure);
            if (builderStopped) throw std::runtime_error("the read was abandoned");
            if (run.end > at) {
                scannedBytes += static_cast<XML_Index>(run.end - at);
                scannedLineBreaks += run.lineBreaks;
                tagEnd = solidEnd = given;
                from = search = run.end;
            }
            if (run.needMore) return from;
        }
    }

    // Passes the events gathered so far on to be built.
    void hand() {
        if (!pass(batch)) {
            builderStopped = true;
            XML_StopParser(parser, XML_FALSE);
        }
    }

    // Builds `events` whose marked sensor elements' records were made
    // ready, in order, in `ready`.
    void build(std::string_view events, const TLMXRecords& ready) {
        reader.preparedRecords_ = &ready;
        reader.nextPrepared_ = 0;
        try {
            build(events);
        } catch (...) {
            reader.preparedRecords_ = nullptr;
            throw;
        }
        reader.preparedRecords_ = nullptr;
        if (reader.nextPrepared_ != ready.size()) throw std::logic_error("fewer sensor elements than prepared records");
    }

    void build(std::string_view events) {
        EventBatch::replay(
            events, attributes, [&](std::string_view name, AttributeList atts) { reader.startElement(name, atts); },
            [&](std::string_view name, std::string_view content, bool cut) {
                reader.currentElementContent_.assign(content);
                reader.currentElementCut_ = cut;
                reader.endElement(name);
            },
            [&] { reader.keepPreparedRecord(); });
    }

    AttributeList attributesOf(const XML_Char** atts) {
        attributes.clear();
        for (const XML_Char** a = atts; *a; a += 2) attributes.emplace_back(a[0], a[1]);
        return attributes;
    }

    // Adds the next piece of an element's text. No more than a little past
    // the longest text kept is held: the rest of a longer one (megabytes
    // of a crafted name) is dropped as it comes, in one pass.
    void gather(std::string_view more) {
        constexpr std::string_view kSpace = " \t\r\n";
        if (text.empty()) more.remove_prefix(std::min(more.find_first_not_of(kSpace), more.size()));
        // Four bytes past the longest: the character the cut falls in ends there.
        constexpr std::size_t kHeld = tlmx::kLongestText + 4;
        const std::size_t room = kHeld - std::min(text.size(), kHeld);
        if (more.size() > room) {
            textCut = textCut || more.find_first_not_of(kSpace, room) != std::string_view::npos;
            more = more.substr(0, room);
        }
        text.append(more);
    }
    // The text gathered, cut to what is kept when it is longer; white space
    // alone past the longest is no reason to cut.
    std::string_view gathered() {
        if (!textCut && text.size() > tlmx::kLongestText) {
            textCut = text.find_first_not_of(" \t\r\n", tlmx::kLongestText) != std::string::npos;
        }
        return textCut ? tlmx::keptText(text) : std::string_view(text);
    }
    void clearText() {
        text.clear();
        textCut = false;
    }

    // The attributes as the reader takes them: the first
    // tlmx::kMostAttributesRead, with every name and value longer than any
    // kept cut as a text is (a crafted or damaged file's names and values
    // of megabytes), so that no copy of such a text is made past this point.
    AttributeList keptAttributes(AttributeList list) {
        if (list.size() > tlmx::kMostAttributesRead) {
            attributesLeftOut += list.size() - tlmx::kMostAttributesRead;
            list = list.first(tlmx::kMostAttributesRead);
        }
        const auto isLong = [](const auto& attribute) {
            return attribute.first.size() > tlmx::kLongestText || attribute.second.size() > tlmx::kLongestText;
        };
        if (std::none_of(list.begin(), list.end(), isLong)) return list;
        shortened.assign(list.begin(), list.end());
        for (auto& attribute : shortened) {
            attribute.first = keptName(attribute.first);
            std::string_view kept = tlmx::keptText(attribute.second);
            if (kept.size() < attribute.second.size()) {
                ++valuesCut;
                // A list (`rawData`, `channels`) cut inside an item would
                // read that item's first digits as a value: it ends at its
                // last whole item instead.
                if (const std::size_t comma = kept.rfind(','); comma != std::string_view::npos) {
                    kept = kept.substr(0, comma);
                }
            }
            attribute.second = kept;
        }
        return shortened;
    }

    // A name as the reader takes it: cut as a text is, and counted.
    std::string_view keptName(std::string_view name, bool count = true) {
        if (name.size() <= tlmx::kLongestText) return name;
        namesCut += count ? 1 : 0;
        return tlmx::keptText(name);
    }

    void start(std::string_view name, AttributeList list) {
        clearText();
        name = keptName(name);
        list = keptAttributes(list);
        if (mode == Mode::batches) return batch.start(name, list);
        // The elements startElement makes records of, in the same order.
        const std::optional<tlmx::RecordIdentity> record = tlmx::recordIdentity(name, list);
        if (!record) return batch.start(name, list);
        (records ? *records : batch.records).appendAt(record->type, record->ticks, list, others);
        // A reader keeping the elements' texts needs the attributes still.
        if (reader.keepElementTexts_) return batch.start(name, list);
        batch.preparedRecord();
    }

    void end(std::string_view name) {
        // A sensor's end changes nothing the reader builds (its record is
        // made at its start): it is not handed on.
        if (name != "sensor") {
            name = keptName(name, false);  // counted at the element's start
            const std::string_view kept = gathered();
            batch.end(name, kept, textCut);
        }
        clearText();
    }

    // Where the tag the parser just reported ends, in what it was given.
    void tagEnded() { tagEnd = XML_GetCurrentByteIndex(parser) + XML_GetCurrentByteCount(parser); }

    static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** atts) {
        auto& glue = *static_cast<ExpatGlue*>(data);
        if (++glue.depth > tlmx::kDeepestNesting) {
            return glue.refuse(cformat("elements nested deeper than %d levels", tlmx::kDeepestNesting));
        }
        glue.tagEnded();
        if (!glue.kept()) return;
        glue.guarded([&] { glue.start(name, glue.attributesOf(atts)); });
    }

    static void XMLCALL onEnd(void* data, const XML_Char* name) {
        auto& glue = *static_cast<ExpatGlue*>(data);
        --glue.depth;
        glue.tagEnded();
        if (!glue.kept()) return;
        glue.guarded([&] { glue.end(name); });
    }

    // Only a document without a document type (which could give sensor
    // elements default attributes or entities) in UTF-8 is scanned.
    static void XMLCALL onDeclaration(void* data, const XML_Char*, const XML_Char* encoding, int) {
        if (encoding && !equalsIgnoringCase(encoding, "UTF-8")) {
            static_cast<ExpatGlue*>(data)->scan = false;
            static_cast<ExpatGlue*>(data)->mayLeaveOut = false;
        }
    }
    static void XMLCALL onDocumentType(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        static_cast<ExpatGlue*>(data)->scan = false;
        static_cast<ExpatGlue*>(data)->mayLeaveOut = false;
    }

    static void XMLCALL onText(void* data, const XML_Char* text, int length) {
        auto& glue = *static_cast<ExpatGlue*>(data);
        glue.guarded([&] { glue.gather({text, static_cast<std::size_t>(length)}); });
    }

    // External entities are never loaded: a reference to one fails the
    // document instead of silently leaving its text out.
    static int XMLCALL onExternalEntity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*,
                                        const XML_Char*) {
        return XML_STATUS_ERROR;
    }

    // A general entity expat could not expand because its declaration would
    // sit in an external subset that is never read: as undefined as one
    // declared nowhere, so the document is refused the same way.
    static void XMLCALL onSkippedEntity(void* data, const XML_Char*, int isParameterEntity) {
        auto& glue = *static_cast<ExpatGlue*>(data);
        if (isParameterEntity) return;
        glue.refuse(XML_ErrorString(XML_ERROR_UNDEFINED_ENTITY));
    }

    // Stops the parser for a reason of ours, the document's fault.
    void refuse(std::string reason) {
        if (failure || stopReason) return;
        stopReason = std::move(reason);
        XML_StopParser(parser, XML_FALSE);
    }

    // What stopped the parser: a failure of ours inside a callback, else
    // the document's own fault.
    [[noreturn]] void throwFailure() const {
        if (failure) std::rethrow_exception(failure);
        throw TLMXError::parseError(errorMessage());
    }

    std::string errorMessage() const {
        std::string message;
        if (stopReason) {
            message = *stopReason;
        } else {
            const XML_Error code = XML_GetErrorCode(parser);
            const XML_LChar* text = code == XML_ERROR_NONE ? nullptr : XML_ErrorString(code);
            message = text && *text ? text : "Unknown XML parsing error";
        }
        const XML_Size line = XML_GetCurrentLineNumber(parser);
        if (line > 0) {
            message += cformat(" (line %lu, column %lu)", static_cast<unsigned long>(line + scannedLineBreaks),
                               static_cast<unsigned long>(XML_GetCurrentColumnNumber(parser) + 1));
        }
        return message;
    }
};

}  // namespace veltrana
