#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Configuration/LogCategory.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Support/DecimalText.hpp"
#include "Core/Support/Processors.hpp"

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

// The buffers a report's sessions are written into on worker threads, and
// the writer that hands them to the logger in session order.
namespace report {

inline constexpr std::size_t kCategoryCount = static_cast<std::size_t>(LogCategory::console) + 1;
// More threads than this only wait on the one writing.
inline constexpr unsigned kMostWorkers = 8;
// A session's lines are handed over for writing in blocks of about this
// size, so a long session never holds its whole text. A block and the room
// for its last line fill one large page (see LargePages.hpp).
inline constexpr std::size_t kBlockRoom = std::size_t{2} << 20;
inline constexpr std::size_t kBlockBytes = kBlockRoom - (std::size_t{64} << 10);
// Each sink's own room, enough for a session without data lines; a session
// that outgrows it goes on in a whole block from the report's few.
inline constexpr std::size_t kFirstRoom = std::size_t{64} << 10;
// Whole blocks held at once for the sessions after the one being written,
// however many workers there are: each such block is text nobody can write
// yet, and with one per worker and as many again waiting, eight workers
// held 40 MB of it. A session of a little more than one block holds two
// until its turn comes: with four, a worker two sessions ahead stopped on
// its first full block until the writer reached it (on two processors,
// a third or more of a long report's time); eight let two workers run on
// while the writer catches up.
inline constexpr std::size_t kMostBlocksAhead = 8;
// A line longer than this still fits: its tail grows the block.
inline constexpr std::size_t kLineRoom = std::size_t{4} << 10;

// Asks for the cache lines of `text` from `from` up to `until` for writing,
// four a turn (a block asks for sixteen or more at once); returns where it
// stopped, `until` or just past it.
inline std::size_t askForLines(const char* text, std::size_t from, std::size_t until) {
    for (; from + 4 * kCacheLineBytes <= until; from += 4 * kCacheLineBytes) {
        prefetchForWriting(text + from);
        prefetchForWriting(text + from + kCacheLineBytes);
        prefetchForWriting(text + from + 2 * kCacheLineBytes);
        prefetchForWriting(text + from + 3 * kCacheLineBytes);
    }
    for (; from < until; from += kCacheLineBytes) prefetchForWriting(text + from);
    return from;
}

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
    // only a few lines (the summaries, a report without data lines). False
    // when that little is used up: the lines then move to a whole block
    // (takeLinesOf), as growing by doubling would copy them several times.
    bool reserve() {
        if (text_.capacity() - text_.size() >= kLineRoom) {
            ownAhead();
            return true;
        }
        if (text_.capacity() >= kFirstRoom && text_.capacity() < kBlockRoom) return false;
        text_.reserve(kFirstRoom);
        owned_ = text_.size();
        return true;
    }
    // Room for a whole block of lines.
    void reserveWhole() { text_.reserve(kBlockRoom); }
    // Whether the lines of `from` fit in this block, empty, without it
    // growing.
    bool canTake(const LineBlock& from) const { return text_.empty() && from.text_.size() <= text_.capacity(); }
    // Moves the lines of `from` into this block, which is empty.
    void takeLinesOf(LineBlock& from) {
        text_.append(from.text_.view());
        ends_.assign(from.ends_.begin(), from.ends_.end());
        runs_.assign(from.runs_.begin(), from.runs_.end());
        keepEnds_ = from.keepEnds_;
        owned_ = text_.size();
        from.clear();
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
    // For lines written by a tail held open on the text: whether their ends
    // are kept, and the end of one, `size` being the text's past its newline.
    bool keepsEnds() const { return keepEnds_; }
    void keepEnd(std::size_t size) { ends_.push_back(size - runs_.back().textStart); }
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
    void ownAhead() { owned_ = askForLines(text_.data(), owned_, std::min(text_.size() + kOwnAhead, text_.capacity())); }

public:
    static constexpr std::size_t kOwnAhead = 2048;

private:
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
        if (!block_->reserve()) moveToWholeBlock();
        return block_->beginLine(category, whole_[c], prefixes_[c]);
    }
    [[gnu::always_inline]] void endLine() override {
        if (discarding_) return;
        block_->endLine();
        if (block_->isFull() && full_) full_();
    }

    class LineRun;

    // Called at a line's end once the buffer holds a block.
    void onFull(std::function<void()> full) { full_ = std::move(full); }
    // Called for an empty whole block when the lines outgrow the sink's own
    // room; without it the sink grows a block of its own.
    void onOutgrown(std::function<std::unique_ptr<LineBlock>()> outgrown) { outgrown_ = std::move(outgrown); }

    void writeTo(OutputLogger& output) const { block_->writeTo(output, whole_); }
    // Drops the lines; the sink goes on in the block it holds.
    void clear() { block_->clear(); }
    // Drops the lines and returns the whole block the sink was given, if it
    // holds one, going back to its own room.
    std::unique_ptr<LineBlock> clearAndRelease() {
        block_->clear();
        return backToOwnRoom();
    }
    // Moves the lines back into the sink's own room where they fit in it,
    // and returns the whole block the sink was given: a session's last few
    // lines then hold no whole block while they wait their turn.
    std::unique_ptr<LineBlock> returnToOwnRoom() {
        if (!own_ || !own_->canTake(*block_)) return nullptr;
        own_->takeLinesOf(*block_);
        return backToOwnRoom();
    }
    // Hands over the lines gathered so far for `fresh`, an empty block.
    std::unique_ptr<LineBlock> exchangeBlock(std::unique_ptr<LineBlock> fresh) {
        std::swap(block_, fresh);
        return fresh;
    }

private:
    // The sink goes on in its own room, and the whole block it was given,
    // if any, is returned.
    std::unique_ptr<LineBlock> backToOwnRoom() {
        if (!own_) return nullptr;
        std::swap(block_, own_);
        return std::move(own_);
    }
    [[gnu::noinline]] void moveToWholeBlock() {
        if (!outgrown_) {
            block_->reserveWhole();
            return;
        }
        std::unique_ptr<LineBlock> whole = outgrown_();
        whole->takeLinesOf(*block_);
        own_ = std::exchange(block_, std::move(whole));
        block_->reserve();
    }

    const std::array<bool, kCategoryCount>& wanted_;
    const std::array<bool, kCategoryCount>& whole_;
    std::array<std::string_view, kCategoryCount> prefixes_;
    std::unique_ptr<LineBlock> block_;
    std::unique_ptr<LineBlock> own_;  // the sink's own room, while it writes into a block it was given
    TextBuffer scratch_;
    bool discarding_ = false;
    std::function<void()> full_;
    std::function<std::unique_ptr<LineBlock>()> outgrown_;
};

// Lines of one category one after another, as a session's data lines are
// written: one tail is held open on the sink's block between them, so a
// line costs no room check of the block's, no run's bookkeeping and no tail
// opened and closed. Those are left to the few lines where the room runs
// short or the block fills. Nothing else may write to the sink while the
// run is open.
class BufferSink::LineRun {
public:
    LineRun(BufferSink& sink, LogCategory category) : sink_(sink), category_(category) {}
    ~LineRun() { close(); }
    LineRun(const LineRun&) = delete;
    LineRun& operator=(const LineRun&) = delete;

    [[gnu::always_inline]] TextTail& beginLine() {
        // One test a line for both the room and the lines ahead.
        if (tail_.mark() >= checkAt_) [[unlikely]] {
            prepare();
        } else if (!prefix_.empty()) {
            tail_.text(prefix_);
        }
        return tail_;
    }
    [[gnu::always_inline]] void endLine() {
        tail_.character('\n');
        if (keepEnds_) sink_.block_->keepEnd(tail_.mark());
        if (tail_.mark() >= kBlockBytes) [[unlikely]] full();
    }

private:
    [[gnu::noinline]] void prepare() {
        // A run not yet open has no room.
        if (tail_.room() < kLineRoom) {
            open();
        } else if (!prefix_.empty()) {
            tail_.text(prefix_);
        }
        // The block's lines a little ahead of the text are asked for (see
        // LineBlock::ownAhead), in runs of several lines.
        if (tail_.mark() + LineBlock::kOwnAhead / 2 > owned_) ownAhead();
        // Where the room runs short or the lines ahead run low, counted from
        // the text's first character: a tail that grows only has more room.
        const std::size_t capacity = tail_.mark() + tail_.room();
        const std::size_t roomShort = capacity >= kLineRoom ? capacity - (kLineRoom - 1) : 0;
        const std::size_t aheadLow = owned_ >= LineBlock::kOwnAhead / 2 ? owned_ - (LineBlock::kOwnAhead / 2 - 1) : 0;
        checkAt_ = std::min(roomShort, aheadLow);
    }
    [[gnu::noinline]] void open() {
        close();
        // As a line of its own: the block's room, a run of the category,
        // the prefix.
        TextBuffer& text = sink_.beginLine(category_);
        discarding_ = sink_.discarding_;
        keepEnds_ = !discarding_ && sink_.block_->keepsEnds();
        prefix_ = sink_.prefixes_[static_cast<std::size_t>(category_)];
        tail_.reopen(text, 0);
        owned_ = tail_.mark();
    }
    void close() { tail_.close(); }
    [[gnu::noinline]] void full() {
        close();
        checkAt_ = 0;
        if (!discarding_ && sink_.full_) sink_.full_();
    }
    [[gnu::noinline]] void ownAhead() {
        const std::size_t at = tail_.mark();
        const std::size_t until = at + std::min(LineBlock::kOwnAhead, tail_.room());
        owned_ = askForLines(tail_.data(), std::max(owned_, at), until);
    }

    BufferSink& sink_;
    const LogCategory category_;
    TextTail tail_;
    std::string_view prefix_;
    bool discarding_ = false;
    bool keepEnds_ = false;
    std::size_t owned_ = 0;    // where the lines not yet asked for begin
    std::size_t checkAt_ = 0;  // where a line next looks at both
};

// Any sink's lines of one category, each opened and closed by the sink.
class LinesOneByOne {
public:
    LinesOneByOne(ReportSink& sink, LogCategory category) : sink_(sink), category_(category) {}
    TextTail& beginLine() {
        // Room for the longest usual line: one growth of the buffer per line.
        tail_.reopen(sink_.beginLine(category_), 192);
        return tail_;
    }
    void endLine() {
        tail_.close();
        sink_.endLine();
    }

private:
    ReportSink& sink_;
    const LogCategory category_;
    TextTail tail_;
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
    // An empty whole block, one given back before if there is one.
    std::unique_ptr<LineBlock> freshBlock() {
        if (spare_.empty()) {
            auto block = std::make_unique<LineBlock>();
            block->reserveWhole();
            ++blocksMade_;
            if (blockMade_) blockMade_(blocksMade_);
            return block;
        }
        std::unique_ptr<LineBlock> block = std::move(spare_.back());
        spare_.pop_back();
        return block;
    }
    void giveBack(std::unique_ptr<LineBlock> block) {
        block->clear();
        spare_.push_back(std::move(block));
    }
    // Whole blocks made so far: the most that were ever in use at once.
    std::size_t blocksMade() const { return blocksMade_; }
    // Called with blocksMade() each time a block is made, on the thread
    // taking it (under its writer's lock): a test's way to know when the
    // items in hand have taken their blocks.
    void onBlockMade(std::function<void(std::size_t)> made) { blockMade_ = std::move(made); }

private:
    const CategoryRouting& routing_;
    std::vector<std::unique_ptr<BufferSink>> sinks_;
    std::vector<std::unique_ptr<LineBlock>> spare_;  // written, kept for the next full one
    std::size_t blocksMade_ = 0;
    std::function<void(std::size_t)> blockMade_;
};

// Produces the lines of items 0..count-1 on `workers` threads and writes
// them to `output` in item order, as one thread would. At most a few items
// more than there are workers are in hand at once. The worker on the item
// being written writes each block it fills, and its last lines, itself,
// while the text is still in its processor's cache, and goes on in the same
// block; the rest is written from this thread. An item whose lines outgrow
// its sink's own room, or that fills a block while an earlier one is still
// being written, goes on in a whole block of the pool's as long as the
// items after the one being written hold fewer than kMostBlocksAhead; past
// that its worker waits, for a block to be written or for its turn. So the
// text held at once is a few blocks, whatever the number of workers.
// An item that throws has the lines it made before written, then its
// exception rethrown here after the workers stop.
void writeInOrder(OutputLogger& output, SinkPool& sinks, unsigned workers, std::size_t count,
                  const std::function<void(std::size_t, ReportSink&)>& produce);

}  // namespace report

}  // namespace veltrana
