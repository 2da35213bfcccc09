#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Core/Configuration/OutputLogger.hpp"
#include "Renderers/ReportSinks.hpp"
#include "support/TestSupport.hpp"

using namespace veltrana;

// Items written in order by several workers: the text must come out as one
// thread writes it, and the whole blocks in use at once must stay a few,
// however many workers there are and however long the items.

namespace {

// Line `line` of item `item`, about 100 characters (a report's data line).
std::string itemLine(std::size_t item, std::size_t line) {
    std::string text = "Session " + std::to_string(item) + ", t=" + std::to_string(line) + "s: ";
    text.append(70 + (item * 7 + line) % 23, static_cast<char>('a' + (item + line) % 26));
    return text;
}

struct WrittenItems {
    std::string text;
    std::size_t blocksMade = 0;
};

// Writes items of `lengths` lines with `workers` threads, each line opened
// and closed by the sink or all through a run held open on it, the blocks
// keeping each line's end or not; `before` runs at the start of each item
// on its worker, `blockMade` each time the pool makes a block.
WrittenItems writeItems(const std::vector<std::size_t>& lengths, unsigned workers,
                        const std::function<void(std::size_t)>& before = nullptr, bool throughRun = false,
                        bool keepingEnds = false, std::function<void(std::size_t)> blockMade = nullptr) {
    OutputLogger output;
    report::CategoryRouting routing;
    for (std::size_t c = 0; c < report::kCategoryCount; ++c) {
        routing.wanted[c] = output.wants(static_cast<LogCategory>(c));
        routing.whole[c] = !keepingEnds && output.writesBlocksWhole(static_cast<LogCategory>(c));
    }
    report::SinkPool sinks(routing);
    sinks.onBlockMade(std::move(blockMade));
    WrittenItems written;
    test::StdoutCapture capture;
    report::writeInOrder(output, sinks, workers, lengths.size(), [&](std::size_t item, ReportSink& out) {
        if (before) before(item);
        if (throughRun) {
            report::BufferSink::LineRun run(dynamic_cast<report::BufferSink&>(out), LogCategory::data);
            for (std::size_t line = 0; line < lengths[item]; ++line) {
                run.beginLine().text(itemLine(item, line));
                run.endLine();
            }
            return;
        }
        for (std::size_t line = 0; line < lengths[item]; ++line) {
            out.beginLine(LogCategory::data).append(itemLine(item, line));
            out.endLine();
        }
    });
    std::fflush(stdout);
    written.text = capture.finish();
    written.blocksMade = sinks.blocksMade();
    return written;
}

std::string expectedText(const std::vector<std::size_t>& lengths) {
    std::string text;
    for (std::size_t item = 0; item < lengths.size(); ++item) {
        for (std::size_t line = 0; line < lengths[item]; ++line) text += itemLine(item, line) + "\n";
    }
    return text;
}

// What the items' workers have done so far, as they tell it: the later
// items started and the blocks the pool made. The first item's worker waits
// on it for what the test needs to have happened.
class ItemProgress {
public:
    void laterStarted() { tell([this] { ++laterStarted_; }); }
    void blockMade(std::size_t made) { tell([this, made] { blocksMade_ = made; }); }

    // A start hook holding the first item back until `ready(later items
    // started, blocks made)` holds. The ceiling only keeps a broken writer
    // from hanging the test: it fails it, saying what never happened.
    std::function<void(std::size_t)> holdingFirstUntil(std::function<bool(std::size_t, std::size_t)> ready,
                                                       std::string what) {
        return [this, ready = std::move(ready), what = std::move(what)](std::size_t item) {
            if (item != 0) return laterStarted();
            std::unique_lock lock(mutex_);
            if (!changed_.wait_for(lock, std::chrono::minutes(2), [&] { return ready(laterStarted_, blocksMade_); })) {
                ADD_FAILURE() << "the first item was held for two minutes, and still not " << what << " (later items "
                              << laterStarted_ << " started, " << blocksMade_ << " blocks made)";
            }
        };
    }
    std::function<void(std::size_t)> countingBlocks() {
        return [this](std::size_t made) { blockMade(made); };
    }

private:
    template <class Change>
    void tell(Change change) {
        {
            std::lock_guard lock(mutex_);
            change();
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t laterStarted_ = 0;
    std::size_t blocksMade_ = 0;
};

// About 100 bytes a line: 600 lines outgrow a sink's own room, 20,000 fill
// a block, 45,000 fill two.
const std::vector<std::vector<std::size_t>> kItemLengths = {
    {45000, 45000, 45000, 45000, 45000, 45000},                           // every item several blocks
    {5, 600, 20000, 3, 45000, 600, 600, 600, 600, 600, 600, 0, 25000, 1},  // mixed
    {600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600},           // each just outgrows its room
};

}  // namespace

TEST(OrderedReportWriter, ManyWorkersShareAFewBlocksAndWriteAsOneThread) {
    for (const std::vector<std::size_t>& lengths : kItemLengths) {
        const std::string expected = expectedText(lengths);
        for (unsigned workers : {1u, 2u, 8u}) {
            for (const auto& [throughRun, keepingEnds] : {std::pair{false, false}, {true, false}, {true, true}}) {
                const WrittenItems written = writeItems(lengths, workers, nullptr, throughRun, keepingEnds);
                EXPECT_TRUE(written.text == expected) << "workers " << workers << ", items " << lengths.size()
                                                      << ", run " << throughRun << ", ends " << keepingEnds;
                // The items after the one being written hold at most
                // kMostBlocksAhead; the one being written one more.
                EXPECT_LE(written.blocksMade, report::kMostBlocksAhead + 1) << "workers " << workers;
            }
        }
    }
}

// The item being written outgrows its own room only after the items after
// it have taken every block they may: it must still get one, or nothing
// would ever be written again.
TEST(OrderedReportWriter, ItemBeingWrittenGetsABlockWhenTheLaterOnesHoldTheirShare) {
    // One block's worth for each block the later items may hold, then a
    // short one that must wait for room.
    std::vector<std::size_t> lengths = {30000};
    lengths.insert(lengths.end(), report::kMostBlocksAhead, 25000);
    lengths.push_back(600);
    const std::size_t holders = report::kMostBlocksAhead;
    ItemProgress progress;
    // Until the later items have taken every block they may.
    const auto holdFirst = progress.holdingFirstUntil(
        [&](std::size_t, std::size_t blocksMade) { return blocksMade >= holders; },
        "had the later items taken their share of blocks");
    const WrittenItems written =
        writeItems(lengths, static_cast<unsigned>(holders + 1), holdFirst, false, false, progress.countingBlocks());
    EXPECT_TRUE(written.text == expectedText(lengths));
    EXPECT_EQ(written.blocksMade, report::kMostBlocksAhead + 1);
}

// Items a little longer than a block each: their last lines, a few hundred,
// go back to their sink's own room once the item is done, so that an item
// waiting its turn holds one block, not two. Held two each, four items done
// ahead of a slow first one took every block the later items may hold.
TEST(OrderedReportWriter, ItemsDoneAheadHoldNoBlockForTheirLastFewLines) {
    std::vector<std::size_t> lengths;
    for (std::size_t item = 0; item < 6; ++item) {
        // The first line past a block, and 300 more: about 30 KB.
        std::size_t bytes = 0, lines = 0;
        while (bytes < report::kBlockBytes) bytes += itemLine(item, lines++).size() + 1;
        lengths.push_back(lines + 300);
    }
    ItemProgress progress;
    // Until the fifth item is under way, the four before it done.
    const auto holdFirst = progress.holdingFirstUntil([](std::size_t started, std::size_t) { return started >= 5; },
                                                      "had the fifth item started");
    const WrittenItems written = writeItems(lengths, 2, holdFirst, true);
    EXPECT_TRUE(written.text == expectedText(lengths));
    EXPECT_LE(written.blocksMade, report::kMostBlocksAhead);
}
