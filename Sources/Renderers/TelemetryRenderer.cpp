#include "Renderers/TelemetryRenderer.hpp"
#include "Core/Payloads/RawReadings.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <thread>
#include <typeinfo>
#include <vector>

#include "Core/Support/DecimalText.hpp"
#include "Core/Support/Format.hpp"
#include "Core/Support/Processors.hpp"
#include "Generators/Common/GPSFixReading.hpp"
#include "Renderers/SessionStatistics.hpp"

namespace veltrana {

class ReportSink {
public:
    virtual ~ReportSink() = default;
    virtual bool wants(LogCategory category) const = 0;
    virtual void log(std::string_view message, LogCategory category) = 0;
    // A line built in place, for the many data lines: append its text to
    // the buffer returned, then call endLine().
    virtual TextBuffer& beginLine(LogCategory category) = 0;
    virtual void endLine() = 0;
};

namespace {

constexpr std::size_t kCategoryCount = static_cast<std::size_t>(LogCategory::console) + 1;
// More threads than this only wait on the one writing.
constexpr unsigned kMostWorkers = 8;
// A session's lines are handed over for writing in blocks of about this
// size, so a long session never holds its whole text. A block and the room
// for its last line fill one large page (see LargePages.hpp).
constexpr std::size_t kBlockRoom = std::size_t{2} << 20;
constexpr std::size_t kBlockBytes = kBlockRoom - (std::size_t{64} << 10);
constexpr std::size_t kFirstRoom = std::size_t{64} << 10;
// A line longer than this still fits: its tail grows the block.
constexpr std::size_t kLineRoom = std::size_t{4} << 10;

// Every line straight to the logger, from the calling thread.
class LoggerSink final : public ReportSink {
public:
    explicit LoggerSink(OutputLogger& output) : output_(output) {}
    bool wants(LogCategory category) const override { return output_.wants(category); }
    void log(std::string_view message, LogCategory category) override { output_.log(message, category); }
    TextBuffer& beginLine(LogCategory category) override {
        category_ = category;
        line_.clear();
        return line_;
    }
    void endLine() override { output_.log(line_.view(), category_); }

private:
    OutputLogger& output_;
    TextBuffer line_;
    LogCategory category_ = LogCategory::data;
};

// Which categories the logger wants, and which it writes as whole blocks
// (the ends of their lines are then not kept).
struct CategoryRouting {
    std::array<bool, kCategoryCount> wanted{};
    std::array<bool, kCategoryCount> whole{};
};

// Lines as the logger would write them (prefixed, each ending in a
// newline), kept in runs of one category until they are written. Cleared
// blocks keep their memory for the next lines.
class LineBlock {
public:
    // Room for the next line: a little at first, since many sessions give
    // only a few lines (the summaries, a report without data lines), then a
    // whole block at once, as growing by doubling would copy it several times.
    void reserve() {
        if (text_.capacity() - text_.size() >= kLineRoom) {
            ownAhead();
            return;
        }
        text_.reserve(text_.capacity() < kFirstRoom ? kFirstRoom : kBlockRoom);
        owned_ = text_.size();
    }
    // Opens a line of `category` (whose ends are kept unless the logger
    // writes the category whole) and returns the text to append it to.
    TextBuffer& beginLine(LogCategory category, bool whole, std::string_view prefix) {
        if (runs_.empty() || runs_.back().category != category) {
            runs_.push_back({category, text_.size(), ends_.size()});
            keepEnds_ = !whole;
        }
        if (!prefix.empty()) text_.append(prefix);  // data lines have none
        return text_;
    }
    void endLine() {
        text_.push_back('\n');
        if (keepEnds_) ends_.push_back(text_.size() - runs_.back().textStart);
    }
    bool isFull() const { return text_.size() >= kBlockBytes; }

    void writeTo(OutputLogger& output, const std::array<bool, kCategoryCount>& whole) const {
        for (std::size_t r = 0; r < runs_.size(); ++r) {
            const Run& run = runs_[r];
            const bool last = r + 1 == runs_.size();
            const std::string_view text = text_.view().substr(run.textStart);
            if (whole[static_cast<std::size_t>(run.category)]) {
                // Written in one go: the run's end is all the logger needs.
                const std::size_t end = (last ? text_.size() : runs_[r + 1].textStart) - run.textStart;
                output.logPrefixedLines(text, std::span<const std::size_t>(&end, 1), run.category);
                continue;
            }
            const std::size_t endsEnd = last ? ends_.size() : runs_[r + 1].firstEnd;
            const std::span<const std::size_t> ends(ends_.data() + run.firstEnd, endsEnd - run.firstEnd);
            output.logPrefixedLines(text, ends, run.category);
        }
    }

    void clear() {
        text_.clear();
        ends_.clear();
        runs_.clear();
        owned_ = 0;
    }

private:
    // A block was last read by the thread writing the report, mostly on
    // another processor: each line stored into it would wait for that
    // processor to give up the cache lines, and every store behind it,
    // the worker's own, would wait too. Asking for the lines a little
    // ahead of the text overlaps those waits (on two processors they took
    // a fifth of the workers' time).
    void ownAhead() {
        const std::size_t until = std::min(text_.size() + kOwnAhead, text_.capacity());
        for (; owned_ < until; owned_ += kCacheLineBytes) prefetchForWriting(text_.data() + owned_);
    }
    static constexpr std::size_t kOwnAhead = 2048;

    struct Run {
        LogCategory category;
        std::size_t textStart;  // where its first line starts in text_
        std::size_t firstEnd;   // its first line's entry in ends_
    };

    TextBuffer text_;
    std::vector<std::size_t> ends_;  // offset past each line's newline, from its run's start
    std::vector<Run> runs_;
    bool keepEnds_ = true;
    std::size_t owned_ = 0;  // where the lines not yet asked for begin
};

// A session's lines, gathered into a block until it is written.
class BufferSink final : public ReportSink {
public:
    explicit BufferSink(const CategoryRouting& routing)
        : wanted_(routing.wanted), whole_(routing.whole), block_(std::make_unique<LineBlock>()) {
        for (std::size_t c = 0; c < kCategoryCount; ++c) prefixes_[c] = linePrefix(static_cast<LogCategory>(c));
    }

    bool wants(LogCategory category) const override { return wanted_[static_cast<std::size_t>(category)]; }
    void log(std::string_view message, LogCategory category) override {
        if (!wants(category)) return;
        beginLine(category).append(message);
        endLine();
    }
    // Inlined where the sink's type is known: called for every data line.
    [[gnu::always_inline]] TextBuffer& beginLine(LogCategory category) override {
        const auto c = static_cast<std::size_t>(category);
        if (!wanted_[c]) {
            discarding_ = true;
            scratch_.clear();
            return scratch_;
        }
        discarding_ = false;
        block_->reserve();
        return block_->beginLine(category, whole_[c], prefixes_[c]);
    }
    [[gnu::always_inline]] void endLine() override {
        if (discarding_) return;
        block_->endLine();
        if (block_->isFull() && full_) full_();
    }

    // Called at a line's end once the buffer holds a block.
    void onFull(std::function<void()> full) { full_ = std::move(full); }

    void writeTo(OutputLogger& output) const { block_->writeTo(output, whole_); }
    void clear() { block_->clear(); }
    // Hands over the lines gathered so far for `fresh`, an empty block.
    std::unique_ptr<LineBlock> exchangeBlock(std::unique_ptr<LineBlock> fresh) {
        std::swap(block_, fresh);
        return fresh;
    }

private:
    const std::array<bool, kCategoryCount>& wanted_;
    const std::array<bool, kCategoryCount>& whole_;
    std::array<std::string_view, kCategoryCount> prefixes_;
    std::unique_ptr<LineBlock> block_;
    TextBuffer scratch_;
    bool discarding_ = false;
    std::function<void()> full_;
};

// The sinks of one report's passes: made once, so that a later pass writes
// into memory an earlier one has already touched.
class SinkPool {
public:
    explicit SinkPool(const CategoryRouting& routing) : routing_(routing) {}
    BufferSink& operator[](std::size_t i) {
        while (sinks_.size() <= i) sinks_.push_back(std::make_unique<BufferSink>(routing_));
        return *sinks_[i];
    }
    const std::array<bool, kCategoryCount>& whole() const { return routing_.whole; }
    // An empty block, one given back before if there is one.
    std::unique_ptr<LineBlock> freshBlock() {
        if (spare_.empty()) return std::make_unique<LineBlock>();
        std::unique_ptr<LineBlock> block = std::move(spare_.back());
        spare_.pop_back();
        return block;
    }
    void giveBack(std::unique_ptr<LineBlock> block) {
        block->clear();
        spare_.push_back(std::move(block));
    }

private:
    const CategoryRouting& routing_;
    std::vector<std::unique_ptr<BufferSink>> sinks_;
    std::vector<std::unique_ptr<LineBlock>> spare_;  // written, kept for the next full one
};

// Produces the lines of items 0..count-1 on `workers` threads and writes
// them to `output` in item order, as one thread would. At most a few items
// more than there are workers are in hand at once. The worker on the item
// being written writes each block it fills, and its last lines, itself,
// while the text is still in its processor's cache, and goes on in the same
// block; the rest is written from this thread. An item that fills a block
// while an earlier one is still being written goes on in a fresh block, as
// long as the blocks waiting are no more than the items in hand; past that
// its worker waits until its block is written.
// An item that throws has the lines it made before written, then its
// exception rethrown here after the workers stop.
void writeInOrder(OutputLogger& output, SinkPool& sinks, unsigned workers, std::size_t count,
                  const std::function<void(std::size_t, ReportSink&)>& produce) {
    if (count == 0) return;
    workers = static_cast<unsigned>(std::min<std::size_t>(std::max(workers, 1u), count));
    const std::size_t window = std::min<std::size_t>(count, workers + 2);
    const std::size_t mostWaiting = window;

    enum class State { idle, producing, full, done };
    struct Slot {
        explicit Slot(BufferSink& sink) : lines(sink) {}
        BufferSink& lines;
        std::deque<std::unique_ptr<LineBlock>> waiting;  // full blocks, oldest first
        State state = State::idle;
        std::size_t item = 0;  // while producing
        std::exception_ptr error;
    };
    struct Stopped {};

    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;     // the next item a worker takes
    std::size_t written = 0;  // items written so far
    std::size_t waitingBlocks = 0;
    // Whether this thread or a worker writing its own lines is writing to
    // `output` outside the lock: neither starts while the other does.
    bool writing = false;
    bool stop = false;
    // A worker writes the lines its item has gathered when everything before
    // them has been written and nothing else is being written; `lock` is
    // held on the way in and out. Whether it wrote them.
    auto writeOwnLines = [&](Slot& slot, std::unique_lock<std::mutex>& lock) {
        if (slot.item != written || !slot.waiting.empty() || writing) return false;
        writing = true;
        lock.unlock();
        // Written or not when the logger throws: the item then fails with
        // its lines gone, as this thread's failing write would end the report.
        struct Done {
            BufferSink& lines;
            std::unique_lock<std::mutex>& lock;
            bool& writing;
            ~Done() {
                lines.clear();
                lock.lock();
                writing = false;
            }
        } done{slot.lines, lock, writing};
        slot.lines.writeTo(output);
        return true;
    };
    std::vector<std::unique_ptr<Slot>> slots;
    for (std::size_t i = 0; i < window; ++i) {
        slots.push_back(std::make_unique<Slot>(sinks[i]));
        Slot& slot = *slots.back();
        slot.lines.onFull([&, &slot = slot] {
            std::unique_lock lock(mutex);
            if (writeOwnLines(slot, lock)) {
                lock.unlock();
                changed.notify_all();
                return;
            }
            if (waitingBlocks < mostWaiting) {
                ++waitingBlocks;
                slot.waiting.push_back(slot.lines.exchangeBlock(sinks.freshBlock()));
                lock.unlock();
                changed.notify_all();
                return;
            }
            slot.state = State::full;
            changed.notify_all();
            changed.wait(lock, [&] { return stop || slot.state == State::producing; });
            if (stop) throw Stopped{};
        });
    }

    auto work = [&] {
        for (;;) {
            std::size_t item = 0;
            Slot* slot = nullptr;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stop || next >= count || next < written + window; });
                if (stop || next >= count) return;
                item = next++;
                slot = slots[item % window].get();
                slot->state = State::producing;
                slot->item = item;
            }
            std::exception_ptr error;
            bool produced = false;
            try {
                produce(item, slot->lines);
                produced = true;
            } catch (const Stopped&) {
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::unique_lock lock(mutex);
                // The item's last lines, too, are best written from here.
                if (produced && !stop) {
                    try {
                        writeOwnLines(*slot, lock);
                    } catch (...) {
                        error = std::current_exception();
                    }
                }
                slot->error = error;
                slot->state = State::done;
            }
            changed.notify_all();
        }
    };

    std::vector<std::thread> threads;
    auto stopAll = [&] {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        for (std::thread& thread : threads) thread.join();
        threads.clear();
    };
    // The sinks outlive this call: they keep nothing of it once it ends.
    auto release = [&] {
        stopAll();
        for (const auto& slot : slots) {
            slot->lines.onFull(nullptr);
            slot->lines.clear();
            for (auto& block : slot->waiting) sinks.giveBack(std::move(block));
            slot->waiting.clear();
        }
    };
    struct StopOnExit {
        std::function<void()> stop;
        ~StopOnExit() { stop(); }
    } stopOnExit{release};
    for (unsigned i = 0; i < workers; ++i) threads.emplace_back(work);

    for (std::size_t item = 0; item < count; ++item) {
        Slot& slot = *slots[item % window];
        for (;;) {
            State state;
            std::unique_ptr<LineBlock> block;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] {
                    return !writing &&
                           (!slot.waiting.empty() || slot.state == State::full || slot.state == State::done);
                });
                state = slot.state;
                if (!slot.waiting.empty()) {
                    block = std::move(slot.waiting.front());
                    slot.waiting.pop_front();
                }
                writing = true;
            }
            if (block) {
                // A block the worker has gone on from, written while it works.
                block->writeTo(output, sinks.whole());
                {
                    std::lock_guard lock(mutex);
                    sinks.giveBack(std::move(block));
                    --waitingBlocks;
                    writing = false;
                }
                changed.notify_all();
                continue;
            }
            // The worker waits while its lines are written.
            slot.lines.writeTo(output);
            slot.lines.clear();
            if (state == State::done && slot.error) {
                const std::exception_ptr error = slot.error;
                stopAll();
                std::rethrow_exception(error);
            }
            {
                std::lock_guard lock(mutex);
                writing = false;
                if (state == State::full) {
                    slot.state = State::producing;
                } else {
                    slot.state = State::idle;
                    slot.error = nullptr;
                    written = item + 1;
                }
            }
            changed.notify_all();
            if (state == State::done) break;
        }
    }
}

}  // namespace

namespace {

bool isAlwaysSkipped(SensorType type) { return type == SensorType::sessionStart || type == SensorType::nullSensor; }

// The kinds the fixed summary reads from their own payloads (GPS locations
// come through the session's stream of fixes).
bool isCountedOnItsOwn(SensorType type) {
    return type == SensorType::gpsStatus || type == SensorType::esc || type == SensorType::accelerometer ||
           type == SensorType::standardTelemetry;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

std::string lowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string uppercased(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The precision of a summary value, chosen by what the field name holds.
const char* summaryValueFormat(std::string_view field) {
    auto has = [&](std::string_view word) { return field.find(word) != std::string_view::npos; };
    if (has("Voltage") || has("Current")) return "%.2f";
    if (has("altitude")) return "%.1f";
    if (has("Latitude") || has("Longitude")) return "%.6f";
    return "%.0f";
}

// A usable fix: enough satellites and a clock that has been set.
bool statusHasValidFix(const GPSStatusData& status) {
    return status.isReading() && status.numSats >= 4 && status.timeUTC.rfind("00:00:00", 0) != 0;
}

}  // namespace

namespace {

// A kind's last record as decoded and described for a data line. Sensors
// often send the same reading many times over, and a record whose bytes
// are the last one's needs neither decoding nor describing again.
class LastDescription {
public:
    static constexpr std::size_t kKeyBytes = 16;  // a TLM record's sensor byte, number and payload

    bool isOf(std::span<const std::uint8_t> bytes) const {
        if (!known_ || bytes.size() != kKeyBytes) return false;
        std::uint64_t low, high;
        std::memcpy(&low, bytes.data(), 8);
        std::memcpy(&high, bytes.data() + 8, 8);
        return low == low_ && high == high_;
    }
    void remember(std::span<const std::uint8_t> bytes, std::string_view description) {
        known_ = bytes.size() == kKeyBytes && description.size() <= text_.size();
        if (!known_) return;
        std::memcpy(&low_, bytes.data(), 8);
        std::memcpy(&high_, bytes.data() + 8, 8);
        std::memcpy(text_.data(), description.data(), description.size());
        length_ = description.size();
    }
    void forget() { known_ = false; }
    std::string_view description() const { return {text_.data(), length_}; }

private:
    std::uint64_t low_ = 0;
    std::uint64_t high_ = 0;
    bool known_ = false;
    std::size_t length_ = 0;
    std::array<char, 240> text_;
};

// A short text kept for lines that all begin with it, copied as one block
// of fixed size: a copy of unknown length costs a call per line.
class LinePiece {
public:
    static constexpr std::size_t kRoom = 48;
    explicit LinePiece(std::string_view text = {}) { assign(text); }
    void assign(std::string_view text) {
        long_ = text.size() > kRoom;
        if (long_) {
            longText_.assign(text);
            return;
        }
        if (!text.empty()) std::memcpy(text_, text.data(), text.size());
        length_ = text.size();
    }
    // The text, then the `More` characters at `more` in the same copy.
    template <std::size_t More = 0>
    void writeTo(TextTail& out, const char* more = nullptr) const {
        if (long_) {
            out.text(longText_);
            if constexpr (More > 0) out.text(std::string_view(more, More));
            return;
        }
        out.raw(kRoom + More, [&](char* at) {
            std::memcpy(at, text_, kRoom);
            if constexpr (More > 0) std::memcpy(at + length_, more, More);
            return at + length_ + More;
        });
    }

private:
    char text_[kRoom] = {};
    std::size_t length_ = 0;
    bool long_ = false;
    std::string longText_;
};

// A data line's lead and session time ("Session 5, t=4:26.26"), written by
// hand: it is formatted once per data line of the report. Records come
// many to the second, so the text up to the second is kept and only the
// hundredths are written anew.
class SessionTimeWriter {
public:
    explicit SessionTimeWriter(std::string_view lead = {}) : lead_(lead) {}

    void write(TextTail& out, std::uint32_t ticks) {
        const std::uint32_t totalSeconds = ticks / 100;
        if (totalSeconds != seconds_) remember(totalSeconds);
        upToSecond_.writeTo<2>(out, kDigitPairs + 2 * (ticks - totalSeconds * 100));
    }

private:
    // The lead, then "m:ss." or "h:mm:ss.", at most "11930:27:52." from the
    // largest tick count. Kept out of line: most lines never call it.
    [[gnu::noinline]] void remember(std::uint32_t totalSeconds) {
        seconds_ = totalSeconds;
        const unsigned hours = totalSeconds / 3600;
        const unsigned minutes = (totalSeconds % 3600) / 60;
        char clock[16];
        char* at = clock;
        auto twoDigits = [&](unsigned value) {
            *at++ = static_cast<char>('0' + value / 10);
            *at++ = static_cast<char>('0' + value % 10);
        };
        if (hours == 0) {
            if (minutes >= 10) *at++ = static_cast<char>('0' + minutes / 10);
            *at++ = static_cast<char>('0' + minutes % 10);
        } else {
            at = std::to_chars(at, at + 10, hours).ptr;
            *at++ = ':';
            twoDigits(minutes);
        }
        *at++ = ':';
        twoDigits(totalSeconds % 60);
        *at++ = '.';
        upToSecond_.assign(lead_ + std::string(clock, at));
    }

    std::string lead_;
    std::uint32_t seconds_ = UINT32_MAX;  // no tick count has that many
    LinePiece upToSecond_;
};

}  // namespace

std::string sessionTimeText(std::uint32_t ticks) {
    std::string out;
    {
        TextTail tail(out, 20);
        SessionTimeWriter().write(tail, ticks);
    }
    return out;
}

void recordSummaryValues(SessionSummaryTracker& tracker, std::string_view key, const SensorPayload& payload,
                         bool gpsValid, const GPSFixReading* fix) {
    // Each field is named once per session; after that a value is recorded
    // by position, with no lookup by name (a long log records millions).
    std::vector<std::size_t>& indexes = tracker.callerIndexes(key);
    auto slot = [&](std::size_t ordinal, auto&& name) {
        if (indexes.size() <= ordinal) indexes.resize(ordinal + 1, SessionSummaryTracker::kUnresolved);
        std::size_t& index = indexes[ordinal];
        if (index == SessionSummaryTracker::kUnresolved) index = tracker.fieldIndex(key, name());
        return index;
    };
    // Every call site has its own ordinal (channels from 64 on), so a field
    // keeps its position whichever others a payload has.
    auto put = [&](std::size_t ordinal, std::string_view field, double value) {
        tracker.recordAt(slot(ordinal, [&] { return field; }), value);
    };
    // A raw field divided by its unit step, unless it is the sensor's "no reading" marker.
    auto putRaw = [&](std::size_t ordinal, std::string_view field, auto raw, double divisor, double factor = 1.0) {
        if (isMeasured(raw)) put(ordinal, field, raw / divisor * factor);
    };
    if (const auto* esc = std::get_if<ESCData>(&payload)) {
        if (isMeasured(esc->RPM)) put(0, "RPM", esc->RPM * 10.0 / 7.0);
        if (isMeasured16(esc->voltage)) put(1, "Voltage", esc->voltage / 100.0);
        putRaw(2, "Current", esc->current, 100.0);
        if (isMeasured16(esc->temperatureFET)) put(3, "TempFET", esc->temperatureFET / 10.0);
        if (esc->temperatureBEC) put(4, "TempBEC", *esc->temperatureBEC / 10.0);
        if (esc->currentBEC) put(5, "CurrentBEC", *esc->currentBEC / 10.0);
        if (esc->voltageBEC) put(6, "VoltageBEC", *esc->voltageBEC);
        if (isMeasured(esc->throttle)) put(7, "Throttle", esc->throttle / 2);
        if (isMeasured(esc->powerOut)) put(8, "Power", esc->powerOut / 2);
    } else if (const auto* vario = std::get_if<VariometerData>(&payload)) {
        putRaw(9, "altitude", vario->altitude, 10.0, kFeetPerMetre);
        putRaw(10, "Rate_0250ms", vario->deltaAltitude_0250ms, 10.0, kFeetPerMetre);
        putRaw(11, "Rate_0500ms", vario->deltaAltitude_0500ms, 10.0, kFeetPerMetre);
        putRaw(12, "Rate_1000ms", vario->deltaAltitude_1000ms, 10.0, kFeetPerMetre);
        putRaw(13, "Rate_1500ms", vario->deltaAltitude_1500ms, 10.0, kFeetPerMetre);
        putRaw(14, "Rate_2000ms", vario->deltaAltitude_2000ms, 10.0, kFeetPerMetre);
        putRaw(15, "Rate_3000ms", vario->deltaAltitude_3000ms, 10.0, kFeetPerMetre);
    } else if (const auto* rx = std::get_if<RXTelemetryData>(&payload)) {
        putRaw(16, "rxCombined_frameloss", rx->rxCombined_frameloss, 1.0);
        putRaw(17, "Holds", rx->holds, 1.0);
        if (isMeasured16(rx->rxVoltage)) put(18, "RXVoltage", rx->rxVoltage / 100.0);
        if (isMeasured(rx->rx1_frameloss)) put(19, "rx1_frameloss", static_cast<double>(rx->rx1_frameloss) - 128.0);
        if (rx->rx2_frameloss) put(20, "rx2_frameloss", *rx->rx2_frameloss);
        if (rx->rx3_frameloss) put(21, "rx3_frameloss", *rx->rx3_frameloss);
        if (rx->rx4_frameloss) put(22, "rx4_frameloss", *rx->rx4_frameloss);
    } else if (const auto* location = std::get_if<GPSLocationData>(&payload)) {
        // Positions before the fix are no altitude: they would show as the minimum.
        if (fix && fix->isFix && fix->altitude) put(23, "altitude", *fix->altitude * kFeetPerMetre);
        if (fix && fix->jump) return;  // no position, nor any of the rest of the record
        if (location->hasValidFix() && gpsValid) {
            put(24, "Latitude", location->latitude);
            put(25, "Longitude", location->longitude);
        }
        if (auto course = finiteReading(location->course)) put(26, "Course", normalisedCourse(*course));
        if (auto hdop = finiteReading(location->HDOP)) put(27, "HDOP", *hdop);
    } else if (const auto* status = std::get_if<GPSStatusData>(&payload)) {
        if (!status->isReading()) return;
        put(28, "Speed", status->speed);
        put(29, "SpeedKmh", status->speed * 1.852);
        put(30, "SpeedMph", status->speed * 1.15078);
        if (status->numSats > 3) put(31, "Satellites", status->numSats);
        put(32, "AltitudeHigh", status->altitudeHigh);
    } else if (const auto* battery = std::get_if<SmartBatteryData>(&payload)) {
        putRaw(33, "Voltage", battery->voltage, 100.0);
        putRaw(34, "Current", battery->current, 10.0);
        putRaw(35, "Capacity", battery->capacity, 1.0);
        putRaw(36, "Remaining", battery->remainingCapacity, 1.0);
        putRaw(37, "CellCount", battery->cellCount, 1.0);
    } else if (const auto* accel = std::get_if<AccelerometerData>(&payload)) {
        putRaw(38, "gForceX", accel->gForceX, 100.0);
        putRaw(39, "gForceY", accel->gForceY, 100.0);
        putRaw(40, "gForceZ", accel->gForceZ, 100.0);
        putRaw(41, "gForceXMax", accel->maxGForceX, 100.0);
        putRaw(42, "gForceYMax", accel->maxGForceY, 100.0);
        putRaw(43, "gForceZMax", accel->maxGForceZ, 100.0);
        putRaw(44, "gForceZMin", accel->minGForceZ, 100.0);
    } else if (const auto* gyro = std::get_if<Gyro3AxisData>(&payload)) {
        putRaw(45, "gyroX", gyro->gyroX, 1.0);
        putRaw(46, "gyroY", gyro->gyroY, 1.0);
        putRaw(47, "gyroZ", gyro->gyroZ, 1.0);
        putRaw(48, "gyroXMax", gyro->maxGyroX, 1.0);
        putRaw(49, "gyroYMax", gyro->maxGyroY, 1.0);
        putRaw(50, "gyroZMax", gyro->maxGyroZ, 1.0);
    } else if (const auto* telemetry = std::get_if<StandardTelemetryData>(&payload)) {
        putRaw(51, "Voltage", telemetry->voltage, 100.0);
        if (isMeasured(telemetry->temperature)) {
            const double celsius = telemetry->temperature / 10.0;
            put(52, "Temperature", celsius);
            put(53, "TemperatureF", celsius * 9.0 / 5.0 + 32.0);
        }
        putRaw(54, "Uptime", telemetry->uptime, 10.0);
        if (telemetry->carriesSignals()) {
            put(55, "RSSI", telemetry->RSSI);
            put(56, "dBm_A", telemetry->dBm_A);
        }
    } else if (const auto* radio = std::get_if<RadioInputData>(&payload)) {
        for (std::size_t i = 0; i < radio->channels.size(); ++i) {
            tracker.recordAt(slot(64 + i, [&] { return "Channel" + std::to_string(i + 1); }), radio->channels[i]);
        }
    } else if (const auto* flightControl = std::get_if<FlightCtrlStatusData>(&payload)) {
        putRaw(57, "FlightMode", flightControl->flightMode, 1.0);
    }
}

TelemetryRenderer::TelemetryRenderer(std::shared_ptr<const TelemetryParserProtocol> parser,
                                     std::shared_ptr<OutputLogger> output,
                                     std::shared_ptr<ConfigurationManager> configManager)
    : parser_(std::move(parser)), output_(std::move(output)), configManager_(std::move(configManager)) {
    // Held weakly: the hook is process-wide and outlives the renderer; it
    // must not keep a closed log's logger (and its file) alive.
    std::weak_ptr<OutputLogger> target = output_;
    GPSLocationData::debugOutput.install([target](std::string_view text) {
        if (auto logger = target.lock()) logger->log(text, LogCategory::data);
    });
}

unsigned TelemetryRenderer::defaultWorkers() { return std::min(usableProcessors(), kMostWorkers); }

void TelemetryRenderer::printSessionDetails() {
    // Only a plain engine logger is known to write a buffered block exactly
    // as it would write its lines one by one.
    printSessionDetails(typeid(*output_) == typeid(OutputLogger) ? defaultWorkers() : 0);
}

void TelemetryRenderer::printSessionDetails(unsigned workers) {
    const Snapshot snapshot = takeSnapshot();
    const std::vector<const TelemetrySessionProtocol*> sessions = parser_->sessions();
    std::optional<LoggerSink> direct;
    CategoryRouting routing;
    SinkPool sinks(routing);
    if (workers == 0) {
        direct.emplace(*output_);
    } else {
        for (std::size_t c = 0; c < kCategoryCount; ++c) {
            routing.wanted[c] = output_->wants(static_cast<LogCategory>(c));
            routing.whole[c] = output_->writesBlocksWhole(static_cast<LogCategory>(c));
        }
    }
    // Each session's lines, produced by `produce` and written in session order.
    auto eachSession = [&](const std::function<void(std::size_t, ReportSink&)>& produce) {
        if (direct) {
            for (std::size_t i = 0; i < sessions.size(); ++i) produce(i, *direct);
        } else {
            writeInOrder(*output_, sinks, workers, sessions.size(), produce);
        }
    };

    const bool configured = snapshot.config && snapshot.config->finalSummary;
    // The fixed summary's statistics, gathered from the payloads the data
    // lines decode anyway; a session without data lines gathers its own.
    std::vector<std::optional<SessionStatistics>> gathered(sessions.size());
    output_->log("Using configuration - filtering enabled sensors only", LogCategory::info);
    eachSession([&](std::size_t i, ReportSink& out) {
        renderDataOf(snapshot, *sessions[i], out, configured ? nullptr : &gathered[i]);
    });

    output_->log(configured ? "\n=== Session Summaries (PCF-Configured) ===" : "\n=== Session Summaries ===",
                 LogCategory::summary);
    std::vector<std::set<std::string>> recorded(sessions.size());
    eachSession([&](std::size_t i, ReportSink& out) {
        renderSummaryOf(snapshot, *sessions[i], out, recorded[i], gathered[i]);
    });
    bool summarised = false;
    std::set<std::string> allRecorded;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        if (isSessionSkipped(snapshot, sessions[i]->sessionNumber())) continue;
        summarised = true;
        allRecorded.merge(recorded[i]);
    }
    LoggerSink end(*output_);
    renderSummariesEnd(snapshot, configured && summarised, allRecorded, end);
}

TelemetryRenderer::Snapshot TelemetryRenderer::takeSnapshot() const {
    Snapshot snapshot;
    snapshot.config = configManager_ ? configManager_->config() : nullptr;
    for (unsigned raw = 0; raw < 256; ++raw) {
        snapshot.sensorEnabled[raw] = !configManager_ || configManager_->isSensorEnabled(static_cast<std::uint8_t>(raw));
    }
    return snapshot;
}

bool TelemetryRenderer::isSessionSkipped(const Snapshot& snapshot, int sessionNumber) const {
    if (!snapshot.config || !snapshot.config->sessionControl) return false;
    const auto& control = *snapshot.config->sessionControl;
    auto it = control.find(std::to_string(sessionNumber));
    return it != control.end() && !it->second.outputEnable;
}

void TelemetryRenderer::renderDataOf(const Snapshot& snapshot, const TelemetrySessionProtocol& session,
                                     ReportSink& out, std::optional<SessionStatistics>* gathered) const {
    if (isSessionSkipped(snapshot, session.sessionNumber())) {
        out.log("Skipping DATA output for session " + std::to_string(session.sessionNumber()) +
                    " (outputEnable=false in TCF)",
                LogCategory::debug);
        return;
    }
    renderSession(snapshot, session, out, gathered);
}

void TelemetryRenderer::renderSession(const Snapshot& snapshot, const TelemetrySessionProtocol& session,
                                      ReportSink& out, std::optional<SessionStatistics>* gathered) const {
    const int number = session.sessionNumber();
    const std::string numberText = std::to_string(number);
    out.log("\n=== Session #" + numberText + ": " + session.modelName() + " ===", LogCategory::info);
    out.log("Model: " + session.modelName(), LogCategory::info);

    const SessionRecords records = parser_->getSessionRecords(number);
    out.log("Total records in session: " + std::to_string(records.size()), LogCategory::info);

    std::array<std::size_t, 256> counts{};
    std::vector<SensorType> seen;  // in order of first appearance
    // Each record's kind, asked of the reader in one call and kept for the data lines.
    const bool dataLines = out.wants(LogCategory::data);
    std::vector<SensorType> kinds(records.size());
    records.sensorTypes(0, kinds);
    for (SensorType type : kinds) {
        if (counts[rawValue(type)]++ == 0) seen.push_back(type);
    }
    std::stable_sort(seen.begin(), seen.end(),
                     [](SensorType a, SensorType b) { return sensorTypeName(a) < sensorTypeName(b); });
    out.log("Sensor record counts:", LogCategory::info);
    for (SensorType type : seen) {
        if (isAlwaysSkipped(type)) continue;
        out.log("  " + std::string(sensorTypeName(type)) + ": " + std::to_string(counts[rawValue(type)]),
                LogCategory::info);
    }

    // One line per record: on a long log this is nearly all of the work, so
    // none of it is done when nobody sees data lines.
    if (!dataLines) return;
    SessionTimeWriter sessionTime("Session " + numberText + ", t=");
    unsigned radioHalf = 0;
    SessionStatistics stats;
    RecordTimestamps times;
    // The fixed summary's GPS fixes, read from the locations and statuses
    // decoded here rather than decoded again by the summary. That stream
    // needs each kind in time order; a session whose GPS records are not
    // has the summary read its fixes as lists, as before.
    const bool locationsTaken = snapshot.sensorEnabled[rawValue(SensorType::gpsLocation)];
    const bool feedingFixes = gathered && locationsTaken;
    bool fixesInOrder = true;
    std::optional<std::pair<std::uint32_t, std::int64_t>> lastLocation;
    std::optional<std::pair<std::uint32_t, std::int64_t>> lastStatus;
    SessionStatistics fixStats;
    GPSFixFeed fixes([&fixStats](const GPSFixFeed::Fix& fix) {
        ++fixStats.gpsLocationCount;
        fixStats.addGPSFix(fix.isFix, fix.altitude);
    });
    // Per kind: one payload, decoded into from record to record; the last
    // line's description; what follows each line's time ("s: GPS Status: ").
    struct KindLines {
        SensorPayload payload;
        LastDescription last;
        std::optional<LinePiece> head;
    };
    std::vector<KindLines> byKind(256);
    // The lines go to the sink's own type where it is known, so that a
    // line's opening and closing cost no call of their own.
    auto writeLines = [&](auto& sink) {
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            const SensorType type = kinds[i];
            if (isAlwaysSkipped(type) || !snapshot.sensorEnabled[rawValue(type)]) continue;
            const RecordView record = records[i];
            const std::uint32_t ticks = times.at(records, i);
            const bool fixRecord =
                feedingFixes && fixesInOrder && (type == SensorType::gpsLocation || type == SensorType::gpsStatus);
            if (fixRecord) {
                // Decoded or not, every record of the kind counts for the order.
                auto& last = type == SensorType::gpsLocation ? lastLocation : lastStatus;
                const std::pair<std::uint32_t, std::int64_t> key{ticks, record ? record->fileOffset() : 0};
                if (!record || (last && key < *last)) fixesInOrder = false;
                last = key;
            }
            KindLines& kind = byKind[rawValue(type)];
            SensorPayload& payload = kind.payload;
            LastDescription& lastLine = kind.last;
            const std::span<const std::uint8_t> bytes = parser_->recordBytes(record);
            // The kind's payload is still the one these bytes gave.
            const bool repeated = lastLine.isOf(bytes);
            if (!repeated && !parser_->parseSensorDataInto(record, payload)) {
                lastLine.forget();
                continue;
            }
            if (gathered && isCountedOnItsOwn(type)) stats.update(payload);
            if (fixRecord && fixesInOrder) {
                if (const auto* location = std::get_if<GPSLocationData>(&payload)) {
                    fixes.addLocation(ticks, *location);
                } else if (const auto* status = std::get_if<GPSStatusData>(&payload)) {
                    fixes.addStatus(ticks, *status);
                }
            }
            {
                // Room for the longest usual line: one growth of the buffer per line.
                TextTail tail(sink.beginLine(LogCategory::data), 192);
                sessionTime.write(tail, ticks);
                if (type == SensorType::radioInput) {
                    tail.text("s: Radio Input Record ");
                    tail.character(radioHalf == 0 ? '0' : '1');
                    radioHalf ^= 1u;
                    tail.text(": ");
                } else {
                    if (!kind.head) kind.head.emplace("s: " + std::string(sensorTypeName(type)) + ": ");
                    kind.head->writeTo(tail);
                }
                if (repeated) {
                    tail.text(lastLine.description());
                } else {
                    const std::size_t start = tail.mark();
                    asSensorData(payload).writeDescription(tail);
                    lastLine.remember(bytes, tail.since(start));
                }
            }
            sink.endLine();
        }
    };
    if (auto* buffered = dynamic_cast<BufferSink*>(&out)) {
        writeLines(*buffered);
    } else {
        writeLines(out);
    }
    if (feedingFixes && fixesInOrder) {
        fixes.finish();
        stats.takeGPSFixesOf(fixStats);
    }
    // Without locations taken there are no fixes to read.
    stats.gpsFixesRead = !locationsTaken || (feedingFixes && fixesInOrder);
    if (gathered) *gathered = stats;
}

void TelemetryRenderer::renderSummaryOf(const Snapshot& snapshot, const TelemetrySessionProtocol& session,
                                        ReportSink& out, std::set<std::string>& recorded,
                                        const std::optional<SessionStatistics>& gathered) const {
    if (isSessionSkipped(snapshot, session.sessionNumber())) {
        out.log("Skipping summary for session " + std::to_string(session.sessionNumber()) +
                    " (outputEnable=false in TCF)",
                LogCategory::debug);
        return;
    }
    if (snapshot.config && snapshot.config->finalSummary) {
        renderFinalSummary(snapshot, session, recorded, out);
    } else {
        renderSessionSummary(snapshot, session, out, gathered ? &*gathered : nullptr);
    }
}

void TelemetryRenderer::renderSummariesEnd(const Snapshot& snapshot, bool summarised,
                                           const std::set<std::string>& recorded, ReportSink& out) const {
    if (!summarised) return;

    // A field asked for under a name the report never records (or one this
    // log simply lacks) would otherwise vanish from every session without a
    // word; it is named once for the whole log.
    std::vector<std::string> missing;
    for (const config::SummaryItem& item : snapshot.config->finalSummary->items) {
        if (uppercased(item.sensor) == "DATE") continue;
        for (const auto& [field, fieldAnalyses] : item.fields) {
            std::string name = item.sensor + "." + field;
            if (!recorded.contains(name) && std::find(missing.begin(), missing.end(), name) == missing.end()) {
                missing.push_back(std::move(name));
            }
        }
    }
    if (!missing.empty()) {
        out.log("Summary fields never recorded in this log: " + joined(missing, ", "), LogCategory::info);
    }
}

void TelemetryRenderer::renderSessionSummary(const Snapshot& snapshot, const TelemetrySessionProtocol& session,
                                             ReportSink& out, const SessionStatistics* gathered) const {
    const int number = session.sessionNumber();
    SessionStatistics stats = gathered ? *gathered : SessionStatistics{};
    // Nothing left to read when the data lines read every kind, GPS fixes included.
    const SessionRecords records =
        gathered && gathered->gpsFixesRead ? SessionRecords() : parser_->getSessionRecords(number);
    GPSFixCursor fixes(*parser_, records, snapshot.sensorEnabled[rawValue(SensorType::gpsLocation)],
                       snapshot.sensorEnabled[rawValue(SensorType::gpsStatus)]);
    RecordKinds kinds;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const SensorType type = kinds.at(records, i);
        if (isAlwaysSkipped(type) || !snapshot.sensorEnabled[rawValue(type)]) continue;
        const RecordView record = records[i];
        if (type == SensorType::gpsLocation) {
            // Read from the stream of fixes, which decodes each location once.
            if (const GPSFixReading* reading = fixes.readingOf(record)) {
                ++stats.gpsLocationCount;
                stats.addGPSFix(*reading);
            }
        } else if (!gathered && isCountedOnItsOwn(type)) {
            // The only other kinds the statistics read: the rest are not decoded.
            if (std::optional<SensorPayload> payload = parser_->parseSensorData(*record)) stats.update(*payload);
        }
    }

    std::vector<std::string> parts;
    if (stats.gpsLocationCount >= 1) {
        parts.push_back("GPS: " + std::to_string(stats.gpsLocationCount) + " records");
        if (stats.maxGroundSpeed()) parts.push_back(cformat("Max Speed: %.1f m/s", *stats.maxGroundSpeed()));
        if (stats.maxAltitude()) parts.push_back(cformat("Max Alt: %.1f m", *stats.maxAltitude()));
        if (stats.minAltitude()) parts.push_back(cformat("Min Alt: %.1f m", *stats.minAltitude()));
    }
    if (stats.escCount > 0) {
        parts.push_back("ESC: " + std::to_string(stats.escCount) + " records");
        if (stats.maxRPM()) parts.push_back("Max RPM: " + std::to_string(*stats.maxRPM()));
        if (stats.maxCurrent()) parts.push_back(cformat("Max Current: %.1f A", *stats.maxCurrent()));
        if (stats.maxTempFET()) parts.push_back(cformat("Max Temp: %.1f°C", *stats.maxTempFET()));
    }
    if (stats.accelCount > 0) {
        parts.push_back("Accel: " + std::to_string(stats.accelCount) + " records");
        if (stats.maxGForce()) parts.push_back(cformat("Max G: %.1f", *stats.maxGForce()));
    }
    if (stats.rxCount > 0) {
        parts.push_back("RX: " + std::to_string(stats.rxCount) + " records");
        if (stats.minRSSI()) parts.push_back("Min RSSI: " + std::to_string(*stats.minRSSI()));
    }
    out.log("Session " + std::to_string(number) + ": " + joined(parts, ", "), LogCategory::summary);
    out.log("", LogCategory::summary);
}

void TelemetryRenderer::renderFinalSummary(const Snapshot& snapshot, const TelemetrySessionProtocol& session,
                                           std::set<std::string>& recorded, ReportSink& out) const {
    const int number = session.sessionNumber();
    const std::string numberText = std::to_string(number);
    const auto& items = snapshot.config->finalSummary->items;
    const bool debug = out.wants(LogCategory::debug);
    out.log("Generating session summary with " + std::to_string(items.size()) + " sensor(s) configured",
                 LogCategory::debug);

    SessionSummaryTracker tracker;
    std::array<bool, 256> seen{};
    bool gpsValid = false;
    const SessionRecords records = parser_->getSessionRecords(number);
    GPSFixCursor fixes(*parser_, records, snapshot.sensorEnabled[rawValue(SensorType::gpsLocation)],
                       snapshot.sensorEnabled[rawValue(SensorType::gpsStatus)]);
    for (RecordView record : records) {
        const SensorType type = record->sensorType();
        if (isAlwaysSkipped(type)) continue;
        const std::uint8_t raw = rawValue(type);
        seen[raw] = true;
        const std::string_view key = sensorTypeConfigName(type);
        if (!snapshot.sensorEnabled[raw]) {
            if (debug) out.log("Skipping disabled sensor: " + std::string(key), LogCategory::debug);
            continue;
        }
        const std::optional<SensorPayload> payload = parser_->parseSensorData(*record);
        if (!payload) continue;
        if (const auto* status = std::get_if<GPSStatusData>(&*payload)) gpsValid = statusHasValidFix(*status);
        recordSummaryValues(tracker, key, *payload, gpsValid, fixes.readingOf(record));
    }

    if (debug) {
        std::set<std::string> names;
        for (unsigned raw = 0; raw < 256; ++raw) {
            if (seen[raw]) names.insert(std::string(sensorTypeConfigName(static_cast<SensorType>(raw))));
        }
        out.log("Sensors found in session " + numberText + ": " +
                         joined(std::vector<std::string>(names.begin(), names.end()), ", "),
                     LogCategory::debug);
    }

    std::vector<std::string> parts;
    for (const config::SummaryItem& item : items) {
        out.log("Processing summary for sensor: " + item.sensor, LogCategory::debug);
        if (uppercased(item.sensor) == "DATE") {
            if (std::optional<std::string> date = parser_->fileDate()) {
                const std::string& d = *date;
                const std::string year = d.substr(0, 4);
                const std::string month = d.size() > 4 ? d.substr(4, 2) : std::string();
                const std::string day = d.size() > 6 ? d.substr(6) : std::string();
                const std::string part = "Date: " + year + "-" + month + "-" + day;
                parts.push_back(part);
                out.log("Added to summary: " + part, LogCategory::debug);
            } else {
                out.log("No file date available", LogCategory::debug);
            }
            continue;
        }
        for (const auto& [field, fieldAnalyses] : item.fields) {
            if (tracker.getLast(item.sensor, field)) recorded.insert(item.sensor + "." + field);
            for (const std::string& analysis : fieldAnalyses.analyses()) {
                const std::string kind = lowercased(analysis);
                std::optional<double> value;
                const char* suffix = nullptr;
                if (kind == "min") {
                    value = tracker.getMin(item.sensor, field);
                    suffix = "(min)";
                } else if (kind == "max") {
                    value = tracker.getMax(item.sensor, field);
                    suffix = "(max)";
                } else if (kind == "last") {
                    value = tracker.getLast(item.sensor, field);
                    suffix = "(last)";
                } else {
                    out.log("Unknown analysis type: " + analysis, LogCategory::debug);
                    continue;
                }
                if (!value) {
                    out.log("No data found for " + item.sensor + "." + field + " (" + analysis +
                                     ") - check sensor name matches data",
                                 LogCategory::debug);
                    continue;
                }
                const std::string part =
                    item.sensor + " " + field + suffix + "=" + cformat(summaryValueFormat(field), *value);
                parts.push_back(part);
                out.log("Added to summary: " + part, LogCategory::debug);
            }
        }
    }

    if (!parts.empty()) {
        out.log("Session " + numberText + ": " + joined(parts, "  "), LogCategory::summary);
    } else {
        out.log("Session " + numberText + " summary: No data collected for configured parameters",
                     LogCategory::info);
        out.log("Check that sensors are enabled in 'sensorFilter' and recorded data during session",
                     LogCategory::info);
    }
    out.log("", LogCategory::summary);
}

}  // namespace veltrana
