#include "Parsers/FrSky/FrSkyParallelDecoding.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Configuration/FrSkyError.hpp"
#include "Core/Support/Processors.hpp"
#include "Parsers/FrSky/FrSkyLineReading.hpp"

namespace veltrana::frsky {

namespace {

// Where a block's rows' minute changes: (first row, minute).
using BlockMinutes = std::vector<std::pair<std::size_t, long long>>;

// One thread's stretch of the log: its bytes (the buffer is kept from
// stretch to stretch, so the reading writes no fresh memory), its lines and
// where they stand among the log's lines.
struct Stretch {
    std::vector<char> buffer;
    std::string_view text;
    std::vector<std::string_view> lines;
    std::size_t firstLine = 0;
    bool plain = true;  // plain ASCII without a NUL
    BlockMinutes* minutes = nullptr;
};

// The file read from its start in stretches that end after a line break
// (the last one at the end of the file), so that no line is cut; the
// byte-order mark a spreadsheet puts before the header is left out. Taken
// by one thread at a time: it numbers the lines.
class StretchReader {
public:
    StretchReader(int fd, std::uint64_t size, std::uint64_t maxBytes)
        : fd_(fd),
          maxBytes_(maxBytes),
          // A small log is read in one stretch of its own size (one byte
          // more, so that its end shows in one read): filling a large
          // buffer of fresh memory would cost it more than reading it.
          readBytes_(static_cast<std::size_t>(std::min<std::uint64_t>(kReadingBytes, size + 1))) {}

    // The next stretch into `stretch`; false at the end of the file, or
    // once a read failed or the file outgrew the limit (failed()).
    bool next(Stretch& stretch) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (atEnd_ || failed_) return false;
        std::vector<char>& buffer = stretch.buffer;
        std::size_t held = carry_.size();
        // Room for a read and a long line's start carried over, made once:
        // growing it by what each stretch carries would fill it afresh.
        if (buffer.size() < held + readBytes_) buffer.resize(std::max(held + readBytes_, readBytes_ + readBytes_ / 8));
        if (held > 0) std::memcpy(buffer.data(), carry_.data(), held);
        std::size_t start = 0;
        std::size_t cut = 0;
        std::size_t unbroken = 0;  // bytes known to end no line break
        while (true) {
            if (buffer.size() - held < readBytes_) buffer.resize(buffer.size() * 2);
            const std::size_t before = held;
            const std::size_t got = readSome(buffer.data() + held);
            position_ += got;
            held += got;
            // A read error, or a file grown past the limit, is what the
            // reading one line after another reports.
            if (failed_ || position_ > maxBytes_) {
                failed_ = true;
                return false;
            }
            atEnd_ = got < readBytes_;
            if (!markChecked_ && (held >= 3 || atEnd_)) {
                markChecked_ = true;
                if (held >= 3 && std::memcmp(buffer.data(), "\xEF\xBB\xBF", 3) == 0) start = 3;
            }
            if (atEnd_) {
                cut = held;
                break;
            }
            // Only what was just read is searched (from two bytes before it,
            // for a break of three bytes cut by the read): the rest of a line
            // longer than a stretch was searched already.
            const std::size_t from = std::max(start, unbroken >= 2 ? unbroken - 2 : 0);
            const std::size_t end = endOfLastBreak(std::string_view(buffer.data() + from, held - from));
            if (end > 0) {
                cut = from + end;
                break;
            }
            // One line so far: read on, unless this is filler rather than a
            // long line (it would be read to its end, however long).
            if (std::memchr(buffer.data() + before, 0, got) != nullptr) {
                failed_ = true;
                return false;
            }
            unbroken = held;
        }
        carry_.assign(buffer.data() + cut, buffer.data() + held);
        stretch.text = std::string_view(buffer.data() + start, cut - start);
        stretch.lines.clear();
        stretch.plain = forEachLine(stretch.text, [&](std::string_view line) { stretch.lines.push_back(line); });
        stretch.firstLine = lines_;
        blocks_.push_back({position_ - held + start, cut - start, lines_, stretch.lines.size()});
        stretch.minutes = &minutes_.emplace_back();
        lines_ += stretch.lines.size();
        return true;
    }

    bool failed() const { return failed_; }
    // Once the threads are done: the lines read, and each stretch's place
    // and its rows' minutes, in file order.
    std::size_t lines() const { return lines_; }
    const std::deque<LineBlock>& blocks() const { return blocks_; }
    const std::deque<BlockMinutes>& minutes() const { return minutes_; }

private:
    // Up to readBytes_ at position_: fewer only at the end of the file.
    std::size_t readSome(char* data) {
        std::size_t done = 0;
        while (done < readBytes_) {
            const ssize_t got = ::pread(fd_, data + done, readBytes_ - done, static_cast<off_t>(position_ + done));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) failed_ = true;
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

    std::mutex mutex_;
    const int fd_;
    const std::uint64_t maxBytes_;
    const std::size_t readBytes_;
    std::uint64_t position_ = 0;
    std::vector<char> carry_;  // the bytes after the last stretch's last line break
    std::size_t lines_ = 0;
    bool atEnd_ = false;
    bool failed_ = false;
    bool markChecked_ = false;
    // Deques: a stretch's minutes stay where they are while others are added.
    std::deque<LineBlock> blocks_;
    std::deque<BlockMinutes> minutes_;
};

// One thread's decoding state, kept from stretch to stretch.
struct StretchDecoder {
    explicit StretchDecoder(std::size_t cellCount)
        : cells(cellCount), clock(FrSkyRowDecoder::LocalClock::deferring()) {}
    std::vector<std::string_view> cells;
    FrSkyRowDecoder::LocalClock clock;
    Instant instant;
    std::uint64_t present = 0;
    FrSkyRowDecoder::Values values;
    FrSkyRows::WideCursor cursor;
};

// Decodes a stretch's lines into their rows, noting where the rows' minute
// changes. False at the first line that needs the reading one line after
// another.
bool decodeStretch(const Stretch& stretch, const RowScanner& scanner, std::size_t capacity, StretchDecoder& decoder,
                   FrSkyRows& rows) {
    if (!stretch.plain) {
        // Filler (a run of NULs) is stepped over, with its warning, only by
        // the reading one line after another.
        if (!isValidUTF8(stretch.text) || std::memchr(stretch.text.data(), 0, stretch.text.size()) != nullptr) {
            return false;
        }
    }
    BlockMinutes& minutes = *stretch.minutes;
    for (std::size_t n = 0; n < stretch.lines.size(); ++n) {
        const std::size_t line = stretch.firstLine + n;
        if (line == 0) continue;  // the header
        const std::size_t row = line - 1;
        if (row >= capacity) return false;  // grown past what the file's size allowed for
        try {
            if (scanner.decode(stretch.lines[n], &decoder.clock, decoder.instant, decoder.present, decoder.values,
                               decoder.cells) != scanner.cellCount()) {
                return false;
            }
        } catch (const FrSkyError&) {
            return false;
        }
        if (decoder.present & ~scanner.plan().fields) return false;  // a quantity with no column made for it
        rows.setRow(row, decoder.instant, decoder.present, decoder.values, decoder.cursor);
        if (minutes.empty() || minutes.back().second != decoder.clock.notedMinute()) {
            minutes.emplace_back(row, decoder.clock.notedMinute());
        }
    }
    return true;
}

// The rows' times from their minutes in row order, each minute converted
// as one thread converts it. False when a minute has no time of its own.
bool setMinuteStarts(const std::deque<LineBlock>& blocks, const std::deque<BlockMinutes>& minutes, FrSkyRows& rows) {
    FrSkyRowDecoder::LocalClock clock;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const BlockMinutes& blockMinutes = minutes[b];
        for (std::size_t m = 0; m < blockMinutes.size(); ++m) {
            const std::optional<double> start = clock.minuteStart(blockMinutes[m].second);
            if (!start) return false;
            // Past the block's last row: its minutes exist only when it has rows.
            const std::size_t last = m + 1 < blockMinutes.size() ? blockMinutes[m + 1].first
                                                                  : blocks[b].firstLine + blocks[b].lines - 1;
            for (std::size_t i = blockMinutes[m].first; i < last; ++i) {
                rows.setInstant(i, Instant(*start + rows.instant(i).secondsSince1970));
            }
        }
    }
    return true;
}

}  // namespace

unsigned defaultDecodeWorkers() { return std::min(usableProcessors(), 8u); }

bool readOnce(int fd, std::uint64_t size, std::uint64_t maxBytes, unsigned workers,
              const std::function<std::optional<RowScanner>(std::string_view header)>& layoutOf,
              std::size_t& lineCount, FrSkyRows& rows) {
    StretchReader reader(fd, size, maxBytes);
    workers = std::max(workers, 1u);
    std::vector<Stretch> stretches(workers);

    // The header first, on this thread: the stretch holding it is decoded
    // by the first thread to start.
    while (reader.lines() == 0) {
        if (!reader.next(stretches[0])) return false;
    }
    const std::optional<RowScanner> layout = layoutOf(stretches[0].lines.front());
    if (!layout) return false;

    // Room for as many rows as the file could hold (a line of the header's
    // cells has at least a comma between each two and a line break), each
    // as wide as the mapped quantities: the rows are written where they
    // stay, and the pages of rows the log does not have are never touched.
    // A count of a large page of instants or more is rounded up to whole
    // ones, so that the rows start on a large page of their own (the
    // instants' column comes first): the two parts' last pages are then the
    // only ones partly used. A small log's rows stay small.
    constexpr std::size_t kInstantsPerLargePage = (std::size_t{2} << 20) / sizeof(double);
    std::size_t capacity = static_cast<std::size_t>(size / std::max<std::size_t>(layout->cellCount(), 1)) + 1;
    if (capacity >= kInstantsPerLargePage) {
        capacity = (capacity + kInstantsPerLargePage - 1) / kInstantsPerLargePage * kInstantsPerLargePage;
    }
    try {
        rows.prepareRows(capacity, layout->plan().fields);
    } catch (const std::bad_alloc&) {
        return false;  // no room to spare: rows grown as they come
    }

    std::atomic<unsigned> nextStretch{0};
    std::atomic<bool> unusual{false};
    auto work = [&] {
        const unsigned own = nextStretch.fetch_add(1);
        if (own >= stretches.size()) return;  // more threads than asked for
        Stretch& stretch = stretches[own];
        try {
            StretchDecoder decoder(layout->cellCount());
            bool pending = own == 0;  // the header's stretch
            while (!unusual.load(std::memory_order_relaxed)) {
                if (!pending && !reader.next(stretch)) return;
                pending = false;
                if (!decodeStretch(stretch, *layout, capacity, decoder, rows)) {
                    unusual = true;
                    return;
                }
            }
        } catch (...) {
            // Whatever went wrong is met again, and reported, one line
            // after another.
            unusual = true;
        }
    };
    runOnThreads(workers, work);

    if (unusual || reader.failed() || reader.lines() < 2) return false;
    lineCount = reader.lines();
    rows.resize(lineCount - 1);
    return setMinuteStarts(reader.blocks(), reader.minutes(), rows);
}

}  // namespace veltrana::frsky
