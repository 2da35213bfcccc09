#include "Parsers/FrSky/FrSkyAdapter.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <bit>
#include <charconv>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <limits>
#include <system_error>
#include <thread>
#include <typeinfo>
#include <utility>

#include "Core/Support/Format.hpp"
#include "Core/Support/Processors.hpp"
#include "Parsers/FrSky/FrSkyParser.hpp"
#include "Parsers/FrSky/FrSkyRowPayloads.hpp"

namespace veltrana {
namespace {

using frsky::escVoltageWord;
using frsky::hasReading;
using frsky::kExpansionOrder;
using frsky::kindBit;
using frsky::kindsOf;
using frsky::payloadOf;
using frsky::readingOf;
using frsky::RecordFields;
using frsky::RowFields;

void printLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

// For the forms given no logger: standard output, as a logger without a
// configuration writes it. One per thread, as a logger is used by one.
OutputLogger& consoleLogger() {
    thread_local OutputLogger logger;
    return logger;
}

const char* boolText(bool value) { return value ? "true" : "false"; }

// Appends a whole number in decimal, as std::to_string writes it.
void appendInteger(std::string& out, long long value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// Copies a short text to `out`; where it ends.
char* copyText(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// The registry's encoding of a 16-bit field as the adapter would store it:
// a result outside 0…65535 (or not a number) has no 16-bit form and is
// shown as it came, so it always reads as a mismatch.
std::optional<std::uint16_t> encodedWord(double result) {
    if (result >= 0.0 && result <= 65535.0) return static_cast<std::uint16_t>(std::trunc(result));
    return std::nullopt;
}

void appendEncoded(std::string& out, double result) {
    if (std::optional<std::uint16_t> word = encodedWord(result)) {
        appendInteger(out, *word);
    } else {
        appendShortestDecimalText(out, result);
    }
}

// The debug lines of a session's expansion, in order. A plain engine logger
// gets them in blocks of many lines, written exactly as line by line would
// write them (a long log has three lines a row); a logger of another kind
// gets each line through log() or logUnprefixed(), as it expects. Lines
// made apart (on other threads, for a plain logger) are collected by lines
// without a logger and handed on whole by write().
class DebugLines {
public:
    explicit DebugLines(OutputLogger& log) : log_(&log), inBlocks_(typeid(log) == typeid(OutputLogger)) {}
    DebugLines() : log_(nullptr), inBlocks_(true) {}
    ~DebugLines() { flush(); }
    DebugLines(const DebugLines&) = delete;
    DebugLines& operator=(const DebugLines&) = delete;

    // The text of a new line, to append to; `prefixed`: the category's
    // prefix goes before it, as log() puts it.
    std::string& begin(bool prefixed) {
        prefixed_ = prefixed;
        if (!inBlocks_) {
            line_.clear();
            return line_;
        }
        if (prefixed) block_ += linePrefix(LogCategory::debug);
        return block_;
    }
    void end() {
        if (!inBlocks_) {
            if (prefixed_) {
                log_->log(line_, LogCategory::debug);
            } else {
                log_->logUnprefixed(line_, LogCategory::debug);
            }
            return;
        }
        block_ += '\n';
        ends_.push_back(block_.size());
        if (block_.size() >= kBlockBytes) flush();
    }
    void line(std::string_view text, bool prefixed) {
        begin(prefixed).append(text);
        end();
    }
    // Writes the lines held; before anything else may write. Lines without
    // a logger keep theirs.
    void flush() {
        if (ends_.empty() || !log_) return;
        log_->logPrefixedLines(block_, ends_, LogCategory::debug);
        block_.clear();
        ends_.clear();
    }
    // Writes the lines held, then those `collected` holds, which it then no
    // longer does.
    void write(DebugLines& collected) {
        flush();
        if (collected.ends_.empty()) return;
        log_->logPrefixedLines(collected.block_, collected.ends_, LogCategory::debug);
        collected.block_.clear();
        collected.ends_.clear();
    }
    bool inBlocks() const { return inBlocks_; }

private:
    static constexpr std::size_t kBlockBytes = std::size_t{1} << 18;
    OutputLogger* log_;
    const bool inBlocks_;
    bool prefixed_ = false;
    std::string line_;
    std::string block_;
    std::vector<std::size_t> ends_;
};

// The registry's answers the cross-checks need, asked once for a run of
// rows instead of once a row.
class CrossChecks {
public:
    explicit CrossChecks(const ParserMetadataHelper& metadata) : metadata_(metadata) {
        escVoltage_ = metadata.getEncodingInfo("ESC", "voltage");
    }

    // Whether a check may run on any thread: it then asks the registry
    // nothing and writes nothing itself.
    bool standsAlone() const { return escVoltage_.has_value(); }

    void escVoltage(double volts, std::uint16_t stored, DebugLines& log) {
        if (!escVoltage_) log.flush();
        std::optional<double> result =
            escVoltage_ ? escVoltage_->encoding.encode(volts) : metadata_.encodeValue(volts, "ESC", "voltage");
        if (!result) return;  // the helper has said why
        if (encodedWord(*result) != stored) {
            std::string& line = log.begin(false);
            line += "⚠️ FrSkyAdapter: Metadata encoding mismatch for ESC.voltage: legacy=";
            appendInteger(line, stored);
            line += ", metadata=";
            appendEncoded(line, *result);
            log.end();
        }
    }

    static void fuel(std::int64_t rowIndex, double percent, std::uint32_t timestamp, DebugLines& log) {
        // Written into a buffer and appended whole, by length: a long log
        // has this line for nearly every row, and each append of a piece
        // (or of a pair of pointers, the library's general path) costs as
        // much as writing the piece.
        char text[64 + kShortestDecimalRoom];
        char* end = text + sizeof text;
        char* p = copyText(text, "Row ");
        p = std::to_chars(p, end, rowIndex).ptr;
        p = copyText(p, ": fuelPercent=");
        p = writeShortestDecimalText(p, percent);
        p = copyText(p, " ts=");
        p = std::to_chars(p, end, timestamp).ptr;
        log.line(std::string_view(text, static_cast<std::size_t>(p - text)), true);
    }

    // "FrSkyAdapter: Creating RX_TELEM record - …" for each of the eight
    // combinations, made once.
    static const std::string& creatingRxLine(bool rxVoltage, bool rssiSecondary, bool vfrSecondary) {
        static const std::array<std::string, 8> lines = [] {
            std::array<std::string, 8> made;
            for (unsigned n = 0; n < 8; ++n) {
                made[n] = std::string("FrSkyAdapter: Creating RX_TELEM record - hasRxVoltage=") +
                          boolText(n & 4) + ", hasRssiSecondary=" + boolText(n & 2) +
                          ", hasVfrSecondary=" + boolText(n & 1);
            }
            return made;
        }();
        return lines[(rxVoltage ? 4u : 0u) | (rssiSecondary ? 2u : 0u) | (vfrSecondary ? 1u : 0u)];
    }

private:
    const ParserMetadataHelper& metadata_;
    std::optional<EncodingInfo> escVoltage_;
};

// The debug lines of a row's expansion: how its RX telemetry record is
// made, and its fuel and the cross-check of the ESC voltage. The
// cross-check never changes a value.
template <class Row>
void logExpansion(const Row& row, std::uint8_t kinds, std::int64_t rowIndex, std::uint32_t timestamp,
                  CrossChecks& checks, DebugLines& debugLog) {
    if (kinds & kindBit(4)) {
        debugLog.line(CrossChecks::creatingRxLine(hasReading(row, kFrSkyRxVoltage),
                                                  hasReading(row, kFrSkyRssiSecondary),
                                                  hasReading(row, kFrSkyVfrSecondary)),
                      true);
    }
    if (kinds & kindBit(5)) {
        const std::optional<double> fuel = readingOf(row, kFrSkyFuelPercent);
        if (fuel) checks.fuel(rowIndex, *fuel, timestamp, debugLog);
        const std::optional<double> volts = readingOf(row, kFrSkyBatteryVoltage);
        if (volts) checks.escVoltage(*volts, escVoltageWord(*volts), debugLog);
    }
}

bool bySourceAddress(const FrSkySessionWrapper* a, const FrSkySessionWrapper* b) {
    return std::less<const RecordSource*>()(a, b);
}

// The tick value without a word about rows out of range.
std::uint32_t ticksOf(double secondsSinceBase) {
    constexpr double kTickLimit = 4294967296.0;  // 2^32
    const double ticks = secondsSinceBase * 100.0;
    if (!(ticks > 0.0)) return 0;  // before the start (or no usable time at all)
    if (ticks >= kTickLimit) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(ticks);
}

// Rows each thread makes the debug lines of at a time: a few of these
// shares' lines are held at once, never a long log's.
constexpr std::size_t kLineShareRows = 2048;

// Runs `round` on `threads` threads (the calling one among them) again and
// again, `between` running on one of them after every thread has finished
// a round and before any starts the next, until it answers false. The
// threads are started once, not once a round; with fewer threads than
// asked for, those started do the rounds (`round` claims its shares).
void runInRounds(unsigned threads, const std::function<void()>& round, const std::function<bool()>& between) {
    bool more = true;
    std::exception_ptr failure;
    auto afterRound = [&]() noexcept {
        try {
            more = between();
        } catch (...) {
            failure = std::current_exception();
            more = false;
        }
    };
    std::barrier<decltype(afterRound)> rounds(static_cast<std::ptrdiff_t>(threads), afterRound);
    auto work = [&] {
        while (more) {
            round();
            rounds.arrive_and_wait();
        }
    };
    std::vector<std::thread> started;
    for (unsigned t = 1; t < threads; ++t) {
        try {
            started.emplace_back(work);
        } catch (const std::system_error&) {
            rounds.arrive_and_drop();  // one thread fewer in every round
        }
    }
    work();
    for (std::thread& thread : started) thread.join();
    if (failure) std::rethrow_exception(failure);
}

// The kinds of every row of `rows` into `kinds`, and the rows' debug lines
// into `lines`, in row order, made on `workers` threads a share of rows at
// a time. For rows whose times all fit the 32-bit ticks (no row has a word
// of its own to write among the lines) and checks that stand alone.
void expandLinesInParallel(const FrSkyRows& rows, Instant base, const CrossChecks& checks, unsigned workers,
                           DebugLines& lines, std::vector<std::uint8_t>& kinds) {
    const std::size_t rowCount = rows.size();
    kinds.resize(rowCount);
    if (rowCount == 0) return;
    std::vector<DebugLines> shares(workers);
    std::size_t first = 0;  // the round's first row
    std::atomic<std::size_t> next{0};
    auto makeShares = [&] {
        for (std::size_t n; (n = next.fetch_add(1)) < workers;) {
            CrossChecks own = checks;
            const std::size_t begin = std::min(rowCount, first + n * kLineShareRows);
            const std::size_t end = std::min(rowCount, begin + kLineShareRows);
            for (std::size_t i = begin; i < end; ++i) {
                const RowFields fields{rows, i};
                kinds[i] = kindsOf(fields);
                logExpansion(fields, kinds[i], static_cast<std::int64_t>(i), ticksOf(rows.instant(i) - base), own,
                             shares[n]);
            }
        }
    };
    // The round's lines in row order, then on to the next round's rows.
    auto writeShares = [&] {
        for (DebugLines& share : shares) lines.write(share);
        first += workers * kLineShareRows;
        next = 0;
        return first < rowCount;
    };
    runInRounds(workers, makeShares, writeShares);
}

}  // namespace

// --- FrSkyRecordWrapper

FrSkyRecordWrapper::FrSkyRecordWrapper(SensorType type, std::uint32_t timestamp, std::int64_t fileOffset,
                                       std::shared_ptr<const FrSkyRows> rows, std::size_t position)
    : rows_(std::move(rows)),
      position_(static_cast<std::uint32_t>(position)),
      timestamp_(timestamp),
      fileOffset_(static_cast<std::uint32_t>(fileOffset)),
      sensorType_(type) {}

std::optional<SensorPayload> FrSkyRecordWrapper::sensorData() const {
    return payloadOf(RowFields{*rows_, position_}, sensorType_);
}

std::vector<FrSkyRecordWrapper> FrSkyRecordWrapper::expand(const FrSkyRecord& row, std::int64_t rowIndex,
                                                           std::uint32_t timestamp) {
    return expand(row, rowIndex, timestamp, ParserMetadataHelper());
}

std::vector<FrSkyRecordWrapper> FrSkyRecordWrapper::expand(const FrSkyRecord& row, std::int64_t rowIndex,
                                                           std::uint32_t timestamp,
                                                           const ParserMetadataHelper& metadata) {
    std::vector<FrSkyRecordWrapper> out;
    auto rows = std::make_shared<FrSkyRows>();
    rows->push_back(row);
    appendExpanded(row, rowIndex, timestamp, rows, 0, metadata, out, &consoleLogger());
    return out;
}

void FrSkyRecordWrapper::appendExpanded(const FrSkyRecord& row, std::int64_t rowIndex, std::uint32_t timestamp,
                                        const std::shared_ptr<const FrSkyRows>& rows, std::size_t position,
                                        const ParserMetadataHelper& metadata, std::vector<FrSkyRecordWrapper>& out,
                                        OutputLogger* debugLog) {
    const RecordFields fields{row};
    const std::uint8_t kinds = kindsOf(fields);
    if (debugLog) {
        CrossChecks checks(metadata);
        DebugLines lines(*debugLog);
        logExpansion(fields, kinds, rowIndex, timestamp, checks, lines);
    }
    for (std::size_t n = 0; n < std::size(kExpansionOrder); ++n) {
        if (kinds & kindBit(n)) out.emplace_back(kExpansionOrder[n], timestamp, rowIndex, rows, position);
    }
}

// --- FrSkySessionWrapper

FrSkySessionWrapper::FrSkySessionWrapper(const FrSkySession& session)
    : FrSkySessionWrapper(session, ParserMetadataHelper()) {}

FrSkySessionWrapper::FrSkySessionWrapper(const FrSkySession& session, const ParserMetadataHelper& metadata)
    : FrSkySessionWrapper(session, metadata, consoleLogger()) {}

FrSkySessionWrapper::FrSkySessionWrapper(const FrSkySession& session, const ParserMetadataHelper& metadata,
                                         OutputLogger& output)
    : FrSkySessionWrapper(FrSkySession(session), metadata, output) {}

FrSkySessionWrapper::FrSkySessionWrapper(FrSkySession&& session, const ParserMetadataHelper& metadata,
                                         OutputLogger& output)
    : sessionNumber_(session.sessionNumber),
      modelName_(std::move(session.modelName)),
      baseTimestamp_(session.baseTimestamp),
      rows_(std::move(session.records)),
      linkScales_(session.linkScales) {
    // Asked once: the per-row lines and the registry cross-check cost
    // nothing when debug lines are off.
    OutputLogger* debugLog = output.wants(LogCategory::debug) ? &output : nullptr;
    const std::size_t rowCount = rows_.size();
    std::optional<CrossChecks> checks;
    std::optional<DebugLines> lines;
    if (debugLog) {
        debugLog->log("Expanding " + std::to_string(rowCount) + " CSV rows into per-sensor records...",
                      LogCategory::debug);
        checks.emplace(metadata);
        lines.emplace(*debugLog);
    }
    // A long session's lines are made on several threads when no row has a
    // word of its own to put among them (a time beyond the tick range).
    std::vector<std::uint8_t> kindsAhead;
    const unsigned workers = rowCount >= 2 * kLineShareRows ? std::min(usableProcessors(), 8u) : 1;
    if (lines && workers > 1 && lines->inBlocks() && checks->standsAlone()) {
        bool allInTickRange = true;
        for (std::size_t i = 0; i < rowCount && allInTickRange; ++i) {
            allInTickRange = ticksOf(rows_.instant(i) - baseTimestamp_) < std::numeric_limits<std::uint32_t>::max();
        }
        if (allInTickRange) expandLinesInParallel(rows_, baseTimestamp_, *checks, workers, *lines, kindsAhead);
    }
    for (std::size_t i = 0; i < rowCount; ++i) {
        const RowFields fields{rows_, i};
        const auto index = static_cast<std::int64_t>(i);
        // The word about a row out of tick range comes now, once (after
        // the lines of the rows before).
        const double since = rows_.instant(i) - baseTimestamp_;
        const bool linesMade = !kindsAhead.empty();
        if (lines && !linesMade && ticksOf(since) == std::numeric_limits<std::uint32_t>::max()) lines->flush();
        const std::uint32_t ticks = tickValue(since, index);
        const std::uint8_t kinds = linesMade ? kindsAhead[i] : kindsOf(fields);
        if (lines && !linesMade) logExpansion(fields, kinds, index, ticks, *checks, *lines);
        if (kinds == 0) continue;
        if (runs_.empty() || runs_.back().kinds != kinds ||
            runs_.back().firstRow + (recordCount_ - runs_.back().firstRecord) / runs_.back().kindCount != i) {
            Run run{recordCount_, i, 0, kinds, 0, {}};
            for (std::size_t n = 0; n < std::size(kExpansionOrder); ++n) {
                if (kinds & kindBit(n)) run.order[run.kindCount++] = kExpansionOrder[n];
            }
            // ⌈2^64 / count⌉ (unused for a count of one).
            if (run.kindCount > 1) run.reciprocal = ~std::uint64_t{0} / run.kindCount + 1;
            runs_.push_back(run);
        }
        recordCount_ += runs_.back().kindCount;
    }
    if (lines) lines->flush();
    if (debugLog) debugLog->log("Expanded to " + std::to_string(recordCount_) + " sensor records", LogCategory::debug);
}

std::vector<FrSkySessionWrapper::Run>::const_iterator FrSkySessionWrapper::runOf(std::uint64_t handle) const {
    // The last run starting at or before the handle.
    if (runs_.size() <= 1) return runs_.begin();
    return std::prev(std::upper_bound(runs_.begin(), runs_.end(), handle,
                                      [](std::uint64_t h, const Run& r) { return h < r.firstRecord; }));
}

FrSkySessionWrapper::Place FrSkySessionWrapper::locate(std::uint64_t handle) const {
    const auto run = runOf(handle);
    const std::uint64_t within = handle - run->firstRecord;
    // A division by the run's kind count is a multiplication by its
    // reciprocal, exact for a 32-bit dividend; every record asked for pays
    // it, several times over a report.
    std::uint64_t rowsBefore = 0;
    if (run->kindCount == 1) {
        rowsBefore = within;
    } else if (within <= 0xFFFFFFFFu) {
        rowsBefore = static_cast<std::uint64_t>((static_cast<unsigned __int128>(run->reciprocal) * within) >> 64);
    } else {
        rowsBefore = within / run->kindCount;
    }
    const auto row = run->firstRow + static_cast<std::size_t>(rowsBefore);
    return {row, run->order[static_cast<std::size_t>(within - rowsBefore * run->kindCount)]};
}

std::uint32_t FrSkySessionWrapper::rowTicks(std::size_t row) const {
    return ticksOf(rows_.instant(row) - baseTimestamp_);
}

std::uint32_t FrSkySessionWrapper::timestamp(std::uint64_t handle) const {
    return rowTicks(locate(handle).row);
}

template <class Visit>
bool FrSkySessionWrapper::walk(std::uint64_t first, std::size_t count, Visit&& visit) const {
    if (count == 0) return true;
    if (first >= recordCount_ || count > recordCount_ - first) return false;
    auto run = runOf(first);
    const Place start = locate(first);
    std::size_t row = start.row;
    std::size_t kind = static_cast<std::size_t>(first - run->firstRecord) - (row - run->firstRow) * run->kindCount;
    for (std::size_t i = 0; i < count; ++i) {
        if (std::next(run) != runs_.end() && first + i == std::next(run)->firstRecord) {
            ++run;
            row = run->firstRow;
            kind = 0;
        }
        visit(i, Place{row, run->order[kind]});
        if (++kind == run->kindCount) {
            kind = 0;
            ++row;
        }
    }
    return true;
}

void FrSkySessionWrapper::sensorTypes(std::uint64_t first, std::uint64_t stride, std::size_t count,
                                      SensorType* out) const {
    if (stride == 1 && walk(first, count, [&](std::size_t i, const Place& place) { out[i] = place.type; })) return;
    RecordSource::sensorTypes(first, stride, count, out);
}

void FrSkySessionWrapper::timestamps(std::uint64_t first, std::uint64_t stride, std::size_t count,
                                     std::uint32_t* out) const {
    // The records of a row share its time: worked out once per row.
    std::size_t lastRow = std::numeric_limits<std::size_t>::max();
    std::uint32_t ticks = 0;
    const bool walked = stride == 1 && walk(first, count, [&](std::size_t i, const Place& place) {
        if (place.row != lastRow) {
            lastRow = place.row;
            ticks = rowTicks(place.row);
        }
        out[i] = ticks;
    });
    if (!walked) RecordSource::timestamps(first, stride, count, out);
}

std::optional<SensorPayload> FrSkySessionWrapper::sensorData(std::uint64_t handle) const {
    if (handle >= recordCount_) return std::nullopt;
    const Place place = locate(handle);
    return payloadOf(RowFields{rows_, place.row, linkScales_}, place.type);
}

bool FrSkySessionWrapper::sensorDataInto(std::uint64_t handle, SensorPayload& into) const {
    if (handle >= recordCount_) return false;
    const Place place = locate(handle);
    frsky::payloadInto(RowFields{rows_, place.row, linkScales_}, place.type, into);
    return true;
}

std::uint32_t FrSkySessionWrapper::tickValue(double secondsSinceBase, std::int64_t rowIndex) {
    const std::uint32_t ticks = ticksOf(secondsSinceBase);
    if (ticks == std::numeric_limits<std::uint32_t>::max() && secondsSinceBase * 100.0 >= 4294967296.0) {
        printLine("⚠️ FrSkyAdapter: Row " + std::to_string(rowIndex) + " lies " +
                  cformat("%.2f", secondsSinceBase) +
                  " s after the session start, beyond the 32-bit tick range; its timestamp is clamped to " +
                  std::to_string(ticks));
    }
    return ticks;
}

// --- FrSkyAdapter

FrSkyAdapter::FrSkyAdapter(std::vector<FrSkySession> frskySessions)
    : FrSkyAdapter(std::move(frskySessions), ParserMetadataHelper()) {}

FrSkyAdapter::FrSkyAdapter(std::vector<FrSkySession> frskySessions, const ParserMetadataHelper& metadata)
    : FrSkyAdapter(std::move(frskySessions), metadata, consoleLogger()) {}

FrSkyAdapter::FrSkyAdapter(std::vector<FrSkySession> frskySessions, const ParserMetadataHelper& metadata,
                           OutputLogger& output) {
    std::vector<FrSkySession> consumed = std::move(frskySessions);
    if (!consumed.empty() && !consumed.front().records.empty()) {
        const double seconds = std::floor(consumed.front().records.instant(0).secondsSince1970);
        const auto whole = static_cast<std::time_t>(seconds);
        std::tm tm{};
        if (localtime_r(&whole, &tm)) {
            fileDate_ = cformat("%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
        }
    }

    sessionWrappers_.reserve(consumed.size());
    for (FrSkySession& session : consumed) {
        // The wrapper takes the session's rows over.
        sessionWrappers_.push_back(std::make_unique<FrSkySessionWrapper>(std::move(session), metadata, output));
        sources_.push_back(sessionWrappers_.back().get());
    }
    std::sort(sources_.begin(), sources_.end(), bySourceAddress);

    const std::uint64_t firstCount = sessionWrappers_.empty() ? 0 : sessionWrappers_.front()->records().size();
    output.log("FrSkyAdapter initialized with " + std::to_string(sessionWrappers_.size()) + " sessions, " +
                   std::to_string(firstCount) + " expanded records",
               LogCategory::debug);
}

std::vector<const TelemetrySessionProtocol*> FrSkyAdapter::sessions() const {
    std::vector<const TelemetrySessionProtocol*> result;
    result.reserve(sessionWrappers_.size());
    for (const auto& wrapper : sessionWrappers_) result.push_back(wrapper.get());
    return result;
}

std::vector<std::reference_wrapper<const FrSkySessionWrapper>> FrSkyAdapter::sessionWrappers() const {
    std::vector<std::reference_wrapper<const FrSkySessionWrapper>> result;
    result.reserve(sessionWrappers_.size());
    for (const auto& wrapper : sessionWrappers_) result.emplace_back(*wrapper);
    return result;
}

SessionRecords FrSkyAdapter::getSessionRecords(int sessionNumber) const {
    if (sessionNumber < 1 || static_cast<std::size_t>(sessionNumber) > sessionWrappers_.size()) return {};
    return sessionWrappers_[static_cast<std::size_t>(sessionNumber) - 1]->records();
}

const FrSkySessionWrapper* FrSkyAdapter::sessionOf(RecordView record) const {
    // One of this log's sessions: found among the few by address.
    const RecordSource* source = record.source();
    auto found = std::lower_bound(sources_.begin(), sources_.end(), source,
                                  [](const FrSkySessionWrapper* s, const RecordSource* p) {
                                      return std::less<const RecordSource*>()(s, p);
                                  });
    if (found != sources_.end() && static_cast<const RecordSource*>(*found) == source) return *found;
    return nullptr;
}

std::optional<SensorPayload> FrSkyAdapter::parseSensorData(RecordView record) const {
    if (const FrSkySessionWrapper* session = sessionOf(record)) return session->sensorData(record.handle());
    // A record object made by expanding a row on its own.
    if (const auto* frsky = dynamic_cast<const FrSkyRecordWrapper*>(record.object())) return frsky->sensorData();
    return std::nullopt;
}

bool FrSkyAdapter::parseSensorDataInto(RecordView record, SensorPayload& into) const {
    if (const FrSkySessionWrapper* session = sessionOf(record)) return session->sensorDataInto(record.handle(), into);
    return TelemetryParserProtocol::parseSensorDataInto(record, into);
}

}  // namespace veltrana
