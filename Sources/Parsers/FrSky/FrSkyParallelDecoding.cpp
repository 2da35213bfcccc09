#include "Parsers/FrSky/FrSkyParallelDecoding.hpp"

#include <algorithm>
#include <atomic>
#include <optional>
#include <string_view>
#include <utility>

#include <unistd.h>

#include "Core/Configuration/FrSkyError.hpp"
#include "Core/Support/FileReading.hpp"
#include "Core/Support/Processors.hpp"

namespace veltrana::frsky {

namespace {

// Where a block's rows' minute changes: (first row, minute).
using BlockMinutes = std::vector<std::pair<std::size_t, long long>>;

// What the workers share besides the rows: the next block to take, and
// whether one of them found a reason for all to stop.
struct SharedProgress {
    std::atomic<std::size_t> nextBlock{0};
    std::atomic<bool> unusual{false};
    std::atomic<bool> changed{false};
};

// One worker's buffers and decoding state, kept from block to block.
struct BlockDecoder {
    explicit BlockDecoder(std::size_t cellCount)
        : cells(cellCount), clock(FrSkyRowDecoder::LocalClock::deferring()) {}
    std::vector<char> buffer;
    std::vector<std::string_view> cells;
    FrSkyRowDecoder::LocalClock clock;
    Instant instant;
    std::uint64_t present = 0;
    FrSkyRowDecoder::Values values{};
};

// Reads one block again and decodes its lines into their rows, noting
// where the rows' minute changes. False when the workers should stop: a
// line needs its warning, or the file is not what the first reading saw.
bool decodeBlock(int fd, const LineBlock& block, std::size_t cellCount, const NeededCells& neededCells,
                 const FrSkyRowDecoder::Plan& plan, BlockDecoder& decoder, SharedProgress& progress,
                 FrSkyRows& rows, BlockMinutes& blockMinutes) {
    if (decoder.buffer.size() < block.size) decoder.buffer.resize(block.size);
    if (readAt(fd, decoder.buffer.data(), block.size, block.offset) != block.size) {
        progress.changed = true;
        return false;
    }
    std::size_t line = block.firstLine;
    const std::size_t end = block.firstLine + block.lines;
    bool stop = false;
    forEachLine(std::string_view(decoder.buffer.data(), block.size), [&](std::string_view text) {
        if (stop) return;
        if (line == end) {
            // More lines than the first reading found: never written past
            // the rows made for them.
            progress.changed = true;
            stop = true;
            return;
        }
        const std::size_t i = line++;
        if (i == 0) return;  // the header
        if (neededCells.split(text, decoder.cells) != cellCount) {
            progress.unusual = true;
            stop = true;
            return;
        }
        try {
            FrSkyRowDecoder::decodeRow(decoder.cells, plan, &decoder.clock, decoder.instant, decoder.present,
                                       decoder.values);
        } catch (const FrSkyError&) {
            progress.unusual = true;
            stop = true;
            return;
        }
        if (decoder.present & ~plan.fields) {  // a quantity with no column made for it
            progress.unusual = true;
            stop = true;
            return;
        }
        rows.setRow(i - 1, decoder.instant, decoder.present, decoder.values);
        if (blockMinutes.empty() || blockMinutes.back().second != decoder.clock.notedMinute()) {
            blockMinutes.emplace_back(i - 1, decoder.clock.notedMinute());
        }
    });
    if (stop) return false;
    if (line != end) {
        progress.changed = true;
        return false;
    }
    return true;
}

// The rows' times from their minutes in row order, each minute converted
// as one thread converts it. False when a minute has no time of its own.
bool setMinuteStarts(const std::vector<LineBlock>& blocks, const std::vector<BlockMinutes>& minutes,
                     FrSkyRows& rows) {
    FrSkyRowDecoder::LocalClock clock;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const std::size_t blockEnd = blocks[b].firstLine + blocks[b].lines - 1;  // past its last row
        const BlockMinutes& blockMinutes = minutes[b];
        for (std::size_t m = 0; m < blockMinutes.size(); ++m) {
            const std::optional<double> start = clock.minuteStart(blockMinutes[m].second);
            if (!start) return false;
            const std::size_t last = m + 1 < blockMinutes.size() ? blockMinutes[m + 1].first : blockEnd;
            for (std::size_t i = blockMinutes[m].first; i < last; ++i) {
                rows.setInstant(i, Instant(*start + rows.instant(i).secondsSince1970));
            }
        }
    }
    return true;
}

}  // namespace

unsigned defaultDecodeWorkers() { return std::min(usableProcessors(), 8u); }

ParallelDecoding decodeInParallel(int fd, const std::vector<LineBlock>& blocks, std::size_t cellCount,
                                  const NeededCells& neededCells, const FrSkyRowDecoder::Plan& plan,
                                  unsigned workers, FrSkyRows& rows, bool readToFileEnd) {
    const std::size_t rowCount = blocks.back().firstLine + blocks.back().lines - 1;
    rows.prepareRows(rowCount, plan.fields);
    std::vector<BlockMinutes> minutes(blocks.size());
    SharedProgress progress;

    auto work = [&] {
        BlockDecoder decoder(cellCount);
        try {
            for (std::size_t b; (b = progress.nextBlock.fetch_add(1)) < blocks.size();) {
                if (progress.unusual.load(std::memory_order_relaxed) ||
                    progress.changed.load(std::memory_order_relaxed))
                    return;
                if (!decodeBlock(fd, blocks[b], cellCount, neededCells, plan, decoder, progress, rows, minutes[b]))
                    return;
            }
        } catch (...) {
            // Whatever went wrong is met again, and reported, one line
            // after another.
            progress.unusual = true;
        }
    };
    runOnThreads(workers, work);

    if (progress.changed) return ParallelDecoding::changed;
    // Grown since the first reading: a byte past its end (where a filler
    // tail left unread does not begin).
    char probe = 0;
    const LineBlock& last = blocks.back();
    if (readToFileEnd && ::pread(fd, &probe, 1, static_cast<off_t>(last.offset + last.size)) != 0) {
        return ParallelDecoding::changed;
    }
    if (progress.unusual) return ParallelDecoding::unusual;
    return setMinuteStarts(blocks, minutes, rows) ? ParallelDecoding::decoded : ParallelDecoding::unusual;
}

}  // namespace veltrana::frsky
