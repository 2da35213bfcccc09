#pragma once

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <set>
#include <utility>
#include <vector>

#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Payloads/LinkCounterRuns.hpp"
#include "Core/Payloads/SensorPayload.hpp"
#include "Core/Support/FileReading.hpp"
#include "Core/Support/IndexIterator.hpp"
#include "Core/Support/OwnPagesAllocator.hpp"
#include "Core/Support/RankedBits.hpp"
#include "Parsers/TLM/FootingSearch.hpp"
#include "Parsers/TLM/Session.hpp"
#include "Parsers/TLM/TLMRecord.hpp"

namespace veltrana {

class ConfigurationManager;
class TLMParser;

// One session's records of a TLM log, each read from the log's bytes when
// it is asked for: a record is a value, not an element kept anywhere.
class TLMRecords {
public:
    using iterator = IndexIterator<TLMRecords, TLMRecord>;
    using const_iterator = iterator;
    using value_type = TLMRecord;

    TLMRecords() = default;
    // `count` records from the one whose handle is `firstHandle`.
    TLMRecords(const TLMParser* parser, std::uint64_t firstHandle, std::size_t count)
        : parser_(parser), firstHandle_(firstHandle), count_(count) {}
    // Every record of the log, sessions one after another.
    static TLMRecords wholeLog(const TLMParser* parser, std::size_t count) {
        TLMRecords records(parser, kWholeLog, count);
        return records;
    }

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    TLMRecord operator[](std::size_t i) const;
    TLMRecord front() const { return (*this)[0]; }
    TLMRecord back() const { return (*this)[count_ - 1]; }
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, count_); }
    // The same records as views, for the common telemetry interfaces (one
    // session's only).
    SessionRecords views() const;

private:
    // No record's handle: its session index would be past the last.
    static constexpr std::uint64_t kWholeLog = UINT64_MAX;

    const TLMParser* parser_ = nullptr;
    std::uint64_t firstHandle_ = 0;
    std::size_t count_ = 0;
};

// Reads a Spektrum .TLM log: holds its bytes or reads them as asked (see
// ByteHolding), finds the sessions, and keeps per session only where its
// records lie and when its clock starts again. A record is read from the bytes when it is asked for. Errors carry
// the domain "TLMParser" (DomainError); platform read failures come as
// FileSystemError.
//
// As a RecordSource a record's handle is its session's index (high 24 bits)
// and its file offset (low 40 bits).
class TLMParser final : public RecordSource {
public:
    static constexpr const char* kErrorDomain = "TLMParser";
    // How far into filler the bytes are read: a header block starting or
    // ending in the filler's byte lies within it.
    static constexpr std::uint64_t kFillerMargin = footing::kFillerMargin;

    explicit TLMParser(std::shared_ptr<OutputLogger> output,
                       std::shared_ptr<ConfigurationManager> configManager = nullptr);

    // How the log's bytes are held: a copy read once, which nothing done to
    // the file afterwards can touch (the window, which keeps a log open for
    // as long as the user likes, and whose pages read it again and again),
    // or left in the file and read a block at a time as passes go, which
    // costs a pass over a large log a few blocks of memory (the command
    // line, which reads a log in a few passes and is done), damaged or not.
    // A stretch skipped among a session's records stays where it is, held
    // or left in the file: the records are read stepping over it (see
    // gapsLeftInBytes_); a copy leaves the insides of filler unread.
    enum class ByteHolding { copy, onDemand };
    void setByteHolding(ByteHolding holding) { holding_ = holding; }
    // Whether the last parse left the bytes in the file.
    bool bytesLeftInFile() const { return bytes_.leftInFile(); }
    // Whether the file was cut or written over while its bytes were left in
    // it: what was read of it since may be zeros, not the log. Never for a
    // copy.
    bool logChangedWhileRead() const { return bytes_.fileChanged(); }
    // The same after reading every byte read so far once more and comparing
    // it with what was first read, where the file's times do not show it
    // untouched (BlockReader::recheck): also catches a log written over and
    // grown meanwhile. For the end of the work.
    bool logChangedOnRecheck() const { return bytes_.fileChangedOnRecheck(); }

    void parseFile(const std::string& path);

    // The records of one session in file order; empty for a number that
    // names no session.
    TLMRecords getRecords(int inSession) const;
    // The same records as views onto the bytes held.
    SessionRecords sessionRecords(int inSession) const { return getRecords(inSession).views(); }
    // Every record of the log in file order, read as it is asked for.
    TLMRecords records() const { return TLMRecords::wholeLog(this, totalRecords_); }

    // The record a view of this reader stands for; nothing for a view of
    // anything else.
    std::optional<TLMRecord> recordOf(RecordView view) const;
    // The record at a position of the whole log's record order (sessions
    // one after another).
    TLMRecord recordAtPosition(std::size_t position) const;
    // A view's (or a copy of one of this log's records') position in the
    // whole log's record order, and its session's number.
    struct Position {
        std::size_t index = 0;
        int sessionNumber = 0;
    };
    std::optional<Position> positionOf(RecordView view) const;
    // The session's number of a view of this reader's, from its handle
    // alone; nothing for any other view (a copy of a record among them).
    std::optional<int> viewSessionNumber(RecordView view) const {
        if (view.source() != this) return std::nullopt;
        return static_cast<int>(sessionIndexOf(view.handle())) + 1;
    }
    // Where the numbered session's first record stands in that order.
    std::size_t firstPositionOf(int sessionNumber) const;

    // The record's payload decoded by its kind; a new value on every call.
    std::optional<SensorPayload> parseSensorData(const TLMRecord& record) const;
    // The same for a view of this reader's; nothing for any other view.
    std::optional<SensorPayload> parseSensorData(RecordView view) const;
    // A view of this reader's decoded into `into` (see decodeSensorPayload);
    // false for any other view.
    bool parseSensorDataInto(RecordView view, SensorPayload& into) const;
    // What a view of this reader's is decoded from: its sensor byte, its
    // record number and its payload. Empty for any other view.
    std::span<const std::uint8_t> recordBytes(RecordView view) const {
        if (view.source() != this) return {};
        return {at(view.handle()) + 4, 2 + TLMRecord::kPayloadSize};
    }
    // The same bytes where they alone decide the payload, as the telemetry
    // parser interface hands them out for passes that reuse one record's
    // payload for the next record of equal bytes: empty for an older radio's
    // link record that repeats another record, since equal bytes that
    // repeat nothing decode to link counts.
    // The same holds for a link record whose counts break their runs, which
    // takes its neighbours to tell.
    std::span<const std::uint8_t> bytesDecidingPayload(RecordView view) const {
        if (view.source() != this) return {};
        const std::uint8_t* record = at(view.handle());
        if (isLinkRecordByte(record[4]) && linkVerdict(view.handle()) != 0) return {};
        return {record + 4, 2 + TLMRecord::kPayloadSize};
    }

    // A GPS location completed with the thousands of metres that only a GPS
    // status record carries. Nothing when the location record is not a GPS
    // location; the status record's own kind is not checked.
    std::optional<GPSLocationData> parseGPSLocationData(const TLMRecord& locationRecord,
                                                        const TLMRecord* statusRecord = nullptr) const;

    // The header generation of the numbered session; the newer one for a
    // number that names no session.
    HeaderGeneration generationOfSession(int sessionNumber) const;

    std::span<const Session> sessions() const { return sessions_; }
    // The session's supplemental header blocks in file order, the
    // end-of-headers block last when present, read again from the bytes.
    std::vector<SupplementalHeader> supplementalHeaders(const Session& session) const;
    // The size of the file read: the bytes held and the stretches taken out
    // of them.
    std::uint64_t fileSize() const { return bytes_.size() + (gapsLeftInBytes_ ? 0 : removedBytes()); }
    const std::optional<std::string>& fileDate() const { return fileDate_; }
    const std::optional<std::string>& lastParsedFile() const { return lastParsedFile_; }
    std::size_t totalRecordCount() const { return totalRecords_; }
    // The bytes of the last parse's skipped stretches together, as their
    // warnings give them: what the log lost to damage and filler.
    std::uint64_t skippedBytes() const { return skippedBytes_; }
    std::size_t sessionCount() const { return sessions_.size(); }
    const std::shared_ptr<OutputLogger>& output() const { return output_; }
    const std::shared_ptr<ConfigurationManager>& configManager() const { return configManager_; }

    SensorType sensorType(std::uint64_t handle) const override;
    std::uint32_t timestamp(std::uint64_t handle) const override;
    std::uint32_t sessionTimestamp(std::uint64_t handle) const override;
    std::int64_t fileOffset(std::uint64_t handle) const override {
        return static_cast<std::int64_t>(fileOffsetOf(handle & TLMRecord::kOffsetMask));
    }
    std::uint8_t sensorID(std::uint64_t handle) const override { return at(handle)[4]; }
    void sensorTypes(std::uint64_t first, std::uint64_t stride, std::size_t count, SensorType* out) const override;
    void timestamps(std::uint64_t first, std::uint64_t stride, std::size_t count, std::uint32_t* out) const override;
    void sensorIDs(std::uint64_t first, std::uint64_t stride, std::size_t count, std::uint8_t* out) const override;
    void sessionTimestamps(const std::uint64_t* handles, std::size_t count, std::uint32_t* out) const override;

private:
    friend class TLMRecords;

    // A session start record inside a session's data: the session time
    // counts again from its time.
    struct ClockMark {
        std::uint64_t offset = 0;
        std::uint32_t base = 0;
    };
    // Where a session's records lie: two words, kept for the sessions that
    // have records only, as a log may be made of millions of sessions
    // without one (withRecords_ tells which have them). Its record count is
    // where the next area's records begin in the whole log's order.
    struct Area {
        // The handle of the session's first record: its held offset and,
        // above it, the session's index.
        std::uint64_t firstHandle = 0;
        std::size_t firstPosition = 0;  // in the whole log's record order

        std::uint64_t start() const { return firstHandle & TLMRecord::kOffsetMask; }
        std::size_t sessionIndex() const { return sessionIndexOf(firstHandle); }
    };
    // What a session with records finds out about them when first asked.
    // The clock's marks take a pass over the session's records, made the
    // first time a session time is asked for: a report or an export, which
    // read the records' own times, never waits for it.
    struct Findings {
        // Side by side, as neither fills the word it stands in.
        std::once_flag marksFound;
        std::once_flag linksJudged;
        // Set once linkVerdicts is made: a record's verdict is then a bit
        // test, without call_once's setup on every link record decoded.
        std::atomic<bool> linksReady{false};
        // The same for the clock's marks, which every session time asks for.
        std::atomic<bool> marksReady{false};
        // Null for the many sessions without a restart.
        std::unique_ptr<std::vector<ClockMark>> marks;
        // Two bits a record of the session, in record order (kRepeats,
        // kStray), found the first time a link record is decoded
        // (linksJudged); null for the sessions where no record has either.
        std::unique_ptr<std::uint64_t[]> linkVerdicts;
    };
    // What a link record's verdict says: it repeats another record
    // (repeatsAnotherRecord), its counts are no reading (strayLinkCountMarks).
    static constexpr unsigned kRepeats = 1, kStray = 2;
    static constexpr unsigned kVerdictBits = 2, kVerdictsPerWord = 64 / kVerdictBits;

    // Reads the bytes of the log's `extent` (held, or left in the file; its
    // runs are taken) and finds its sessions, the filler inside the log
    // known before or, unless `fillerKnown`, found while they are found.
    void readAndFindSessions(std::FILE* file, std::uint64_t size, LogExtent& extent, bool fillerKnown);
    // Runs the session search over the bytes held: whether it went to their
    // end (false when it stopped for filler found only then, fillerSettled).
    bool findSessions();
    // Whether no filler lies inside a log searched before that was known
    // (fillerPending_): then the lines held are said and the search may go
    // on. Otherwise filler_ receives the runs, for a search stepping over
    // them, and the lines are dropped.
    bool fillerSettled();
    void sayHeldLines();
    // The rules the search and the reader read the bytes by.
    FootingEvidence evidence() const { return FootingEvidence(bytes_, filler_); }
    // One warning for each stretch skipped: the filler and what around it
    // could not be read. Counts the bytes skipped (skippedBytes).
    void warnOfSkippedStretches(std::uint64_t fileSize);
    // Closes the gaps in the held offsets, so that each session's records
    // lie one after another there; the bytes stay where they are.
    void closeGaps();
    // Every record lies whole between two gaps, so that reading it at the
    // file offset its held offset stands for reads the bytes it had with
    // the gaps taken out: a gap begins where a record of the open session
    // ends on its grid, and the grid begins again where the gap ends.
    void cutRecords();
    void log(const std::string& message, LogCategory category) const {
        if (fillerPending_) {
            // Held only if it is to be said: a line the logger drops would
            // fill the room for held lines, and settling the filler early
            // reads the whole file once more.
            if (!output_->wants(category)) return;
            fillerPending_->text += message;
            fillerPending_->lines.emplace_back(fillerPending_->text.size(), category);
        } else {
            output_->log(message, category);
        }
    }

    // The record's bytes, good for a few other records' reads on this thread
    // (see HeldBytes::at); a walk nested in a pass reads through its own lane.
    [[gnu::always_inline]] const std::uint8_t* at(std::uint64_t handle,
                                                  HeldBytes::Lane lane = HeldBytes::Lane::pass) const {
        return heldAt(handle & TLMRecord::kOffsetMask, lane);
    }
    // The bytes at a held offset, at the file offset it stands for where
    // the gaps are left among them. Inline: nearly every record read goes
    // through it, and a call costs an undamaged log's reading a few percent.
    // Where no gap is left among them, one test tells how the bytes are
    // held, as before gaps were left in place.
    [[gnu::always_inline]] const std::uint8_t* heldAt(std::uint64_t held, HeldBytes::Lane lane) const {
        if (plainReader_) return plainReader_->at(held, lane);
        if (plainData_) return plainData_ + held;
        return bytes_.at(gapsLeftInBytes_ ? steppedOffsetOf(held) : held, lane);
    }
    // How many bytes from a held offset heldAt hands out in one piece: never
    // across a gap left among them.
    std::uint64_t heldReachFrom(std::uint64_t held) const;
    // The held offsets' end.
    std::uint64_t heldSize() const { return bytes_.size() - (gapsLeftInBytes_ ? removedBytes() : 0); }
    // Calls `visit(k, bytes)` for `count` steps of `stride` bytes from the
    // held offset `first`, each with at least `reach` bytes to read.
    template <typename Visit>
    void walk(std::uint64_t first, std::uint64_t stride, std::size_t count, std::size_t reach, HeldBytes::Lane lane,
              Visit visit) const;
    static bool isLinkRecordByte(std::uint8_t sensorID) {
        return sensorID == rawValue(SensorType::rxTelemetryAlt) || sensorID == rawValue(SensorType::rxTelemetry);
    }
    // Whether the link record at `offset` (bytes `record`), of an older
    // radio's session whose records lie in [first, end), has its first
    // twelve payload bytes repeat those of a record of another kind before
    // it in its session, or of a GPS location (or its position) shortly
    // after it.
    bool repeatsAnotherRecord(const std::uint8_t* record, std::uint64_t offset, std::uint64_t first,
                              std::uint64_t end, HeldBytes::Lane lane) const;
    // The verdict (kRepeats, kStray) on the link record at `handle`, its
    // session's link records judged the first time one is asked for;
    // 0 for a record of any other kind.
    unsigned linkVerdict(std::uint64_t handle) const;
    static unsigned verdictIn(const Findings& findings, const Area& area, std::uint64_t handle);
    unsigned verdictOnceJudged(std::uint64_t handle, const Area& area) const;
    void judgeLinkRecords(std::size_t sessionIndex, const Area& area, Findings& findings) const;
    // The record's verdict where it is a link record, else 0.
    unsigned verdictOf(std::uint64_t handle, std::uint8_t sensorID) const {
        return isLinkRecordByte(sensorID) ? linkVerdict(handle) : 0;
    }
    // A decoded payload of a stray link record is read for its receiver
    // voltage alone.
    static void dropStrayCounts(unsigned verdict, SensorPayload& payload);
    // A record (bytes `record`) whose decode takes its session's
    // generation or its verdict, decoded into `into`.
    bool parseJudgedInto(std::uint64_t handle, const std::uint8_t* record, SensorPayload& into) const;
    // The handle of a copy of one of this log's records; nothing for any other.
    std::optional<std::uint64_t> handleOfOwnRecord(const TLMRecord& record) const;
    HeaderGeneration generationOf(std::uint64_t handle) const {
        return sessions_[sessionIndexOf(handle)].generation();
    }
    static std::size_t sessionIndexOf(std::uint64_t handle) {
        return static_cast<std::size_t>(handle >> TLMRecord::kOffsetBits);
    }
    static std::uint64_t handleOf(const Area& area, std::size_t index) {
        return area.firstHandle + index * TLMRecord::kSize;
    }
    TLMRecord recordAt(std::uint64_t handle) const;
    std::span<const Area> areas() const { return {areas_.get(), areaCount_}; }
    // The session's area; null for a session without records.
    const Area* areaOf(std::size_t sessionIndex) const {
        return sessionIndex < withRecords_.size() && withRecords_[sessionIndex]
                   ? &areas_[withRecords_.rank(sessionIndex)]
                   : nullptr;
    }
    std::size_t recordCountOf(const Area& area) const {
        const auto slot = static_cast<std::size_t>(&area - areas_.get());
        const std::size_t end = slot + 1 < areaCount_ ? areas_[slot + 1].firstPosition : totalRecords_;
        return end - area.firstPosition;
    }
    // Nothing for a session without records, which is never asked.
    Findings* findingsOf(std::size_t sessionIndex) const;
    std::span<const ClockMark> clockMarksOf(std::size_t sessionIndex) const;
    // A record's session time, given its session and that session's marks.
    std::uint32_t sessionTimeOf(std::uint64_t handle, const Session& session, std::span<const ClockMark> marks) const;

    std::shared_ptr<OutputLogger> output_;
    std::shared_ptr<ConfigurationManager> configManager_;
    HeldBytes bytes_;
    ByteHolding holding_ = ByteHolding::copy;
    // A log left in the file whose filler is not known yet, and what the
    // search has said meanwhile.
    struct FillerPending {
        int fd = -1;
        std::uint64_t fileSize = 0;
        // The lines one after another, and where each ends.
        std::string text;
        std::vector<std::pair<std::size_t, LogCategory>> lines;
    };
    std::unique_ptr<FillerPending> fillerPending_;
    FootingSearch::SessionList sessions_;
    // The models the sessions point to, each once: a node keeps its place
    // as the set grows.
    std::set<SessionModel> models_;
    // One per session with records, in session order, and the findings
    // beside each (by the same index).
    std::unique_ptr<Area[]> areas_;
    std::size_t areaCount_ = 0;
    std::unique_ptr<Findings[]> findings_;
    // A bit per session, set when it has records: its rank is the
    // session's index among areas_.
    RankedBits withRecords_;
    std::size_t totalRecords_ = 0;
    // The runs of filler in the file, which no record is cut from.
    std::vector<FillerRun> filler_;
    // Where each session's records end in the file, as the search found
    // them: at the next session's headers unless filler ends them first.
    // Dropped once the records are counted.
    decltype(FootingSearch::Found::dataEnds) dataEnds_;
    // The stretches skipped inside a session's records, [from, to) in the
    // file: closed in the held offsets once the sessions are found.
    FootingSearch::Stretches gaps_;
    // Every stretch skipped, [from, to) in the file, for its warning.
    FootingSearch::Stretches skipped_;
    std::uint64_t skippedBytes_ = 0;
    // Where the bytes held stand in the file past each gap taken out: the
    // held offset from which `removed` bytes lie before, in held order.
    struct Shift {
        std::uint64_t held = 0;
        std::uint64_t removed = 0;
    };
    std::vector<Shift> shifts_;
    // Whether gaps stay among the bytes (held, or left in the file) and a
    // held offset is read at the file offset it stands for: false where the
    // search left none.
    bool gapsLeftInBytes_ = false;
    // Once the records are cut, where no gap stays among the bytes: the
    // reader of bytes left in the file, or the bytes held (see heldAt).
    const BlockReader* plainReader_ = nullptr;
    const std::uint8_t* plainData_ = nullptr;
    // The held offsets between two gaps, [start, start + length), and what
    // lies before them in the file: the last a thread looked up, as a pass
    // reads thousands of records between two gaps. Told apart by a number
    // for each parse that left gaps among its bytes, never by an address,
    // which a later reader may take.
    struct GapFreeSpan {
        std::uint64_t parse;  // 0 for none
        std::uint64_t start;
        std::uint64_t length;
        std::uint64_t removed;
    };
    static inline constinit thread_local GapFreeSpan lastSpan_{};
    std::uint64_t parseNumber_ = 0;
    // fileOffsetOf, where the gaps are left among the bytes.
    std::uint64_t steppedOffsetOf(std::uint64_t held) const {
        const GapFreeSpan& span = lastSpan_;
        if (span.parse == parseNumber_ && held - span.start < span.length) return held + span.removed;
        return lookUpSpan(held);
    }
    // Finds the span of a held offset, notes it as the thread's last, and
    // gives the file offset.
    std::uint64_t lookUpSpan(std::uint64_t held) const;
    std::uint64_t removedBytes() const { return shifts_.empty() ? 0 : shifts_.back().removed; }
    std::uint64_t fileOffsetOf(std::uint64_t held) const;
    // Nothing for an offset inside a gap.
    std::optional<std::uint64_t> heldOffsetOf(std::uint64_t file) const;
    // The same, or for an offset inside a gap, where the bytes behind the
    // gap are held (a session whose first records were skipped starts there).
    std::uint64_t heldOffsetFrom(std::uint64_t file) const;
    std::optional<std::string> fileDate_;
    std::optional<std::string> lastParsedFile_;
};

// The TLM record a view stands for, from whichever TLM log it is, or the
// TLMRecord object it views; nothing for a record of any other kind of log.
std::optional<TLMRecord> tlmRecordOf(RecordView view);

template <typename Visit>
inline void TLMParser::walk(std::uint64_t first, std::uint64_t stride, std::size_t count, std::size_t reach,
                                   HeldBytes::Lane lane, Visit visit) const {
    std::size_t k = 0;
    while (k < count) {
        const std::uint64_t offset = first + k * stride;
        const std::uint8_t* p = heldAt(offset, lane);
        const std::uint64_t piece = heldReachFrom(offset);
        // The steps whose reach lies within this piece; the last step of
        // the bytes may reach past them, as it always could.
        std::size_t steps = count - k;
        if (stride > 0 && piece >= reach) steps = std::min<std::uint64_t>(steps, (piece - reach) / stride + 1);
        if (piece < reach) steps = 1;
        for (const std::size_t end = k + steps; k < end; ++k, p += stride) visit(k, p);
    }
}

// Inline: a pass decodes nearly every record through it, and the wrapper's
// check and this one then cost one call.
inline bool TLMParser::parseSensorDataInto(RecordView view, SensorPayload& into) const {
    if (view.source() != this) return false;
    const std::uint8_t* record = at(view.handle());
    const std::uint8_t sensorID = record[4];
    // Only a link record has a verdict, and only a link record and the
    // receiver status (0x7E) read otherwise in an older radio's session
    // (its 0xFE reads the same in any): every other record is decoded by
    // its bytes alone.
    if (!isLinkRecordByte(sensorID) && sensorID != rawValue(SensorType::standardTelemetry)) {
        return decodeSensorPayload(sensorID, record[5], {record + 6, TLMRecord::kPayloadSize}, into);
    }
    return parseJudgedInto(view.handle(), record, into);
}

inline TLMRecord TLMRecords::operator[](std::size_t i) const {
    if (firstHandle_ == kWholeLog) return parser_->recordAtPosition(i);
    return parser_->recordAt(firstHandle_ + i * TLMRecord::kSize);
}

inline SessionRecords TLMRecords::views() const {
    if (!parser_ || count_ == 0 || firstHandle_ == kWholeLog) return {};
    return SessionRecords(parser_, firstHandle_, TLMRecord::kSize, count_);
}

}  // namespace veltrana
