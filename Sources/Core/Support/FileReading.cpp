#include "Core/Support/FileReading.hpp"
#include "Core/Support/OwnPagesAllocator.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <atomic>
#include <vector>
#include <utility>

#include "Core/Support/DomainError.hpp"
#include "Core/Support/Format.hpp"
#include "Core/Support/LargePages.hpp"
#include "Core/Support/Processors.hpp"

namespace veltrana {
namespace {

std::string sizeText(std::uint64_t bytes) {
    if (bytes >= 1024ull * 1024 * 1024) return cformat("%.1f GB", static_cast<double>(bytes) / (1024.0 * 1024 * 1024));
    if (bytes >= 1024ull * 1024) return cformat("%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024));
    return std::to_string(bytes) + " bytes";
}

[[noreturn]] void tooLarge(std::uint64_t size, std::uint64_t limit) {
    throw FileSystemError("File too large: " + sizeText(size) + " (the limit is " + sizeText(limit) + ")");
}

}  // namespace

void throwFileTooLarge(std::uint64_t size, std::uint64_t limit) { tooLarge(size, limit); }

std::uint64_t logFileSizeLimit() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return UINT64_MAX;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

ReadFileHandle openRegularFile(const std::string& path, std::uint64_t maxBytes, std::uint64_t* size) {
    // Non-blocking only for the opening itself: opening a FIFO for reading
    // would otherwise wait for a writer before the type could be checked.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw FileSystemError(std::strerror(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        throw FileSystemError(std::strerror(error));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw FileSystemError(S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "Not a regular file");
    }
    const auto bytes = static_cast<std::uint64_t>(info.st_size);
    if (bytes > maxBytes) {
        ::close(fd);
        tooLarge(bytes, maxBytes);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    ReadFileHandle file(::fdopen(fd, "rb"), &std::fclose);
    if (!file) {
        const int error = errno;
        ::close(fd);
        throw FileSystemError(std::strerror(error));
    }
    if (size) *size = bytes;
    return file;
}

std::string readFileBytes(const std::string& path, std::uint64_t maxBytes) {
    std::uint64_t size = 0;
    ReadFileHandle file = openRegularFile(path, maxBytes, &size);
    std::string bytes;
    try {
        bytes.reserve(static_cast<std::size_t>(size));
        char chunk[65536];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
            // A file growing while it is read is held to the same limit.
            if (bytes.size() + got > maxBytes) tooLarge(bytes.size() + got, maxBytes);
            bytes.append(chunk, got);
        }
    } catch (const std::bad_alloc&) {
        throw FileSystemError("File too large to load into memory: " + sizeText(size));
    }
    if (std::ferror(file.get())) throw FileSystemError(std::strerror(errno));
    return bytes;
}

void HeldBytes::reserve(std::size_t capacity) {
    const std::size_t expected = capacity;
    capacity = largePagesFor(capacity);
    data_ = static_cast<std::uint8_t*>(mapLargePages(capacity, data_, capacity_, expected));
    capacity_ = capacity;
}

HeldBytes::~HeldBytes() {
    if (!reader_) unmapLargePages(data_, capacity_);
}

HeldBytes::HeldBytes(HeldBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      reader_(std::move(other.reader_)) {}

HeldBytes& HeldBytes::operator=(HeldBytes&& other) noexcept {
    if (this != &other) {
        if (!reader_) unmapLargePages(data_, capacity_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        reader_ = std::move(other.reader_);
    }
    return *this;
}

HeldBytes readOnDemand(int fd, std::uint64_t bytes) {
    HeldBytes held;
    held.reader_ = BlockReader::open(fd, bytes);
    if (held.reader_) held.size_ = static_cast<std::size_t>(held.reader_->size());
    return held;
}

std::size_t readAt(int fd, char* data, std::size_t size, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

namespace {

// Below this a file is read on one thread.
constexpr std::uint64_t kParallelReadBytes = std::uint64_t{16} << 20;
constexpr unsigned kMostReaders = 4;
// Threads take parts of this size in turn: filling fresh memory costs some
// pages far more than others (those the system must first get back), so
// equal halves would leave one thread reading long after the other.
constexpr std::size_t kReadPartBytes = std::size_t{4} << 20;

// Reads `size` bytes at `offset` into `data` in parts on several threads:
// filling fresh memory costs the kernel more than copying the file's
// cached pages, and threads share it. Returns how many bytes from the
// start were read whole; fewer than `size` when the file shrank or a read
// failed, which the caller's sequential read then meets and reports.
std::size_t readInParts(int fd, std::uint8_t* data, std::size_t size, std::uint64_t offset) {
    const unsigned readers = static_cast<unsigned>(
        std::min<std::uint64_t>({usableProcessors(), kMostReaders, size / (kParallelReadBytes / 2)}));
    if (readers < 2) return 0;
    const std::size_t parts = (size + kReadPartBytes - 1) / kReadPartBytes;
    std::vector<std::size_t> got(parts, 0);
    std::atomic<std::size_t> nextPart{0};
    runOnThreads(readers, [&] {
        for (std::size_t i; (i = nextPart.fetch_add(1)) < parts;) {
            const std::size_t start = kReadPartBytes * i;
            const std::size_t length = std::min(size - start, kReadPartBytes);
            got[i] = readAt(fd, reinterpret_cast<char*>(data) + start, length, offset + start);
        }
    });
    std::size_t whole = 0;
    for (std::size_t i = 0; i < parts; ++i) {
        whole += got[i];
        if (whole != std::min(size, kReadPartBytes * (i + 1))) break;
    }
    return whole;
}

}  // namespace

HeldBytes readToEnd(std::FILE* file, std::uint64_t sizeHint, std::uint64_t maxBytes, std::uint64_t stopAt) {
    HeldBytes held;
    sizeHint = std::min(sizeHint, stopAt);
    try {
        // One byte more than expected, so that the end shows without a second block.
        held.reserve(static_cast<std::size_t>(std::min(sizeHint, maxBytes)) + 1);
        const off_t start = ::ftello(file);
        if (start >= 0 && sizeHint >= kParallelReadBytes && sizeHint <= maxBytes) {
            // A part read short leaves the rest to the reading below, which
            // then sees the file as it is now, as a reading in one go would.
            held.size_ = readInParts(::fileno(file), held.data_, static_cast<std::size_t>(sizeHint),
                                     static_cast<std::uint64_t>(start));
            if (held.size_ != 0 && ::fseeko(file, start + static_cast<off_t>(held.size_), SEEK_SET) != 0) {
                held.size_ = 0;
                ::fseeko(file, start, SEEK_SET);
            }
        }
        while (held.size_ < stopAt) {
            if (held.size_ == held.capacity_) held.reserve(held.capacity_ * 2);
            const std::size_t wanted = static_cast<std::size_t>(
                std::min<std::uint64_t>(held.capacity_ - held.size_, stopAt - held.size_));
            const std::size_t got = std::fread(held.data_ + held.size_, 1, wanted, file);
            held.size_ += got;
            // A file growing while it is read is held to the same limit.
            if (held.size_ > maxBytes) tooLarge(held.size_, maxBytes);
            if (got == 0) break;
        }
    } catch (const std::bad_alloc&) {
        throw FileSystemError("File too large to load into memory: " + sizeText(sizeHint));
    }
    if (std::ferror(file)) throw FileSystemError(std::strerror(errno));
    return held;
}

HeldBytes readAround(std::FILE* file, std::uint64_t bytes, const std::vector<FillerRun>& runs, std::uint64_t margin) {
    HeldBytes held;
    try {
        held.reserve(static_cast<std::size_t>(bytes));
    } catch (const std::bad_alloc&) {
        throw FileSystemError("File too large to load into memory: " + sizeText(bytes));
    }
    const int fd = ::fileno(file);
    std::uint64_t position = 0;
    auto readUpTo = [&](std::uint64_t end) {
        end = std::min(end, bytes);
        if (end <= position) return true;
        const auto count = static_cast<std::size_t>(end - position);
        const std::size_t got = readAt(fd, reinterpret_cast<char*>(held.data_) + position, count, position);
        held.size_ = static_cast<std::size_t>(position + got);
        position = end;
        return got == count;
    };
    for (const FillerRun& run : runs) {
        if (run.length <= 2 * margin) continue;
        if (!readUpTo(run.start + margin)) return held;
        position = std::max(position, run.end() - margin);
    }
    readUpTo(bytes);
    return held;
}

}  // namespace veltrana

namespace veltrana {

std::optional<FillerTail> findFillerTail(int fd, std::uint64_t size) {
    if (size < kFillerTailMinBytes) return std::nullopt;
    // The search moves the descriptor's offset, which a stream reading
    // through it takes as its own.
    const off_t before = ::lseek(fd, 0, SEEK_CUR);
    struct Restore {
        int fd;
        off_t offset;
        ~Restore() {
            if (offset >= 0) ::lseek(fd, offset, SEEK_SET);
        }
    } restore{fd, before};
    // The holes of a sparse file read as zeros: the end of its last data
    // extent is where a trailing hole begins, found without reading it.
    std::uint64_t scanFrom = size;
    bool trailingHole = false;
    for (off_t position = 0;;) {
        const off_t data = ::lseek(fd, position, SEEK_DATA);
        if (data < 0) {
            // ENXIO: nothing but hole from `position` on; any other error:
            // the file system cannot tell, and every byte is read.
            if (errno == ENXIO && static_cast<std::uint64_t>(position) < size) {
                scanFrom = static_cast<std::uint64_t>(position);
                trailingHole = true;
            }
            break;
        }
        const off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole < 0 || static_cast<std::uint64_t>(hole) >= size) break;
        position = hole;
    }
    std::uint8_t byte = 0;
    if (!trailingHole) {
        char last = 0;
        if (readAt(fd, &last, 1, size - 1) != 1) return std::nullopt;
        byte = static_cast<std::uint8_t>(last);
    }
    // Backwards from the end of the data in blocks, while every byte is
    // the repeated one. The first block is as long as the shortest tail:
    // most logs end in a record, and are done with one short read; the
    // blocks then grow, for a tail of megabytes.
    constexpr std::size_t kLargestBlock = std::size_t{1} << 20;
    const auto largest = static_cast<std::size_t>(std::min<std::uint64_t>(kLargestBlock, scanFrom));
    // Pages of its own, given back when the search ends: in the reading
    // thread's heap the block would stay resident under the log's lists.
    // Every byte is read into before it is looked at, so it is not zeroed.
    const auto release = [largest](char* pages) { OwnPagesAllocator<char>().deallocate(pages, largest); };
    const std::unique_ptr<char[], decltype(release)> buffer(OwnPagesAllocator<char>().allocate(largest), release);
    std::size_t block = static_cast<std::size_t>(std::min<std::uint64_t>(kFillerTailMinBytes, largest));
    std::uint64_t start = scanFrom;
    for (; start > 0; block = std::min(largest, block * 2)) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(block, start));
        if (readAt(fd, buffer.get(), count, start - count) != count) return std::nullopt;
        std::size_t i = count;
        while (i > 0 && static_cast<std::uint8_t>(buffer[i - 1]) == byte) --i;
        start -= count - i;
        if (i > 0) break;
    }
    if (size - start < kFillerTailMinBytes) return std::nullopt;
    return FillerTail{start, size - start, byte};
}

std::string fillerTailWarning(const FillerTail& tail) { return fillerWarning({tail}, tail.end()); }

void findFillerInside(int fd, std::uint64_t size, LogExtent& extent) {
    extent.runs = findFillerRuns(fd, size);
    if (extent.filler) {
        // The tail is the same run when its byte is a filler byte; of any
        // other byte it comes after every run.
        const std::uint64_t tailStart = extent.filler->start;
        std::erase_if(extent.runs, [&](const FillerRun& run) { return run.end() > tailStart; });
        extent.runs.push_back(*extent.filler);
    }
}

LogExtent measureLog(int fd, std::uint64_t size, const std::function<void(const std::string&)>& warn,
                     std::uint64_t overlap, FillerSearch search) {
    LogExtent extent;
    extent.filler = findFillerTail(fd, size);
    extent.bytes = size;
    if (extent.filler) {
        extent.bytes = std::min(size, extent.filler->start + overlap);
        extent.stopAt = extent.bytes;
    }
    std::uint64_t toRead = extent.bytes;
    if (search == FillerSearch::anywhere) {
        findFillerInside(fd, size, extent);
        for (const FillerRun& run : extent.runs) {
            if (run.end() <= extent.bytes) toRead -= run.length;
        }
    }
    if (toRead > logFileSizeLimit()) throwFileTooLarge(toRead, logFileSizeLimit());
    if (search == FillerSearch::anywhere && !extent.runs.empty()) {
        warn(fillerWarning(extent.runs, size));
    } else if (extent.filler) {
        warn(fillerTailWarning(*extent.filler));
    }
    return extent;
}

}  // namespace veltrana

// Filler runs anywhere in a log.
namespace veltrana {
namespace {

constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

std::uint64_t repeated(std::uint8_t byte) { return 0x0101010101010101ull * byte; }

// How many of the first `count` bytes equal `byte`.
std::size_t leadingRun(const std::uint8_t* bytes, std::size_t count, std::uint8_t byte) {
    const std::uint64_t word = repeated(byte);
    std::size_t i = 0;
    for (std::uint64_t w; count - i >= 8; i += 8) {
        std::memcpy(&w, bytes + i, 8);
        if (w != word) break;
    }
    while (i < count && bytes[i] == byte) ++i;
    return i;
}

// How many of the last `count` bytes equal `byte`.
std::size_t trailingRun(const std::uint8_t* bytes, std::size_t count, std::uint8_t byte) {
    std::size_t i = count;
    while (i > 0 && bytes[i - 1] == byte) --i;
    return count - i;
}

// Where the run of `byte` going on at `from` ends; holes of a sparse file
// are zeros and are stepped over unread.
std::uint64_t runEnd(int fd, std::uint64_t from, std::uint64_t size, std::uint8_t byte, std::vector<std::uint8_t>& buffer) {
    std::uint64_t position = from;
    while (position < size) {
        if (byte == 0) {
            const off_t data = ::lseek(fd, static_cast<off_t>(position), SEEK_DATA);
            if (data < 0 && errno == ENXIO) return size;
            if (data > static_cast<off_t>(position)) {
                position = std::min<std::uint64_t>(size, static_cast<std::uint64_t>(data));
                continue;
            }
        }
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - position));
        const std::size_t got = readAt(fd, reinterpret_cast<char*>(buffer.data()), wanted, position);
        const std::size_t same = leadingRun(buffer.data(), got, byte);
        position += same;
        if (same < wanted) return position;
    }
    return size;
}

// Where the run of `byte` that reaches `to` begins, not before `floor`.
std::uint64_t runStart(int fd, std::uint64_t to, std::uint64_t floor, std::uint8_t byte, std::vector<std::uint8_t>& buffer) {
    std::uint64_t position = to;
    while (position > floor) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), position - floor));
        if (readAt(fd, reinterpret_cast<char*>(buffer.data()), count, position - count) != count) return position;
        const std::size_t same = trailingRun(buffer.data(), count, byte);
        position -= same;
        if (same < count) return position;
    }
    return position;
}

// Whether the window at `offset` is one filler byte throughout; `byte`
// receives it.
bool fillerWindowAt(int fd, std::uint64_t offset, std::vector<std::uint8_t>& buffer, std::uint8_t& byte) {
    std::uint8_t probe[kFillerProbeBytes];
    if (readAt(fd, reinterpret_cast<char*>(probe), kFillerProbeBytes, offset) != kFillerProbeBytes) return false;
    byte = probe[0];
    if (!mayBeginFiller(probe)) return false;
    const auto window = static_cast<std::size_t>(kFillerWindowBytes);
    // Sized only once a window may be filler: most logs have none, and the
    // block would otherwise stay resident beside the log.
    if (buffer.empty()) buffer.resize(kBlockBytes);
    return readAt(fd, reinterpret_cast<char*>(buffer.data()), window, offset) == window &&
           leadingRun(buffer.data(), window, byte) == window;
}

}  // namespace

bool mayBeginFiller(const std::uint8_t* probe) {
    const std::uint8_t byte = probe[0];
    return (byte == 0x00 || byte == 0xFF) && leadingRun(probe, kFillerProbeBytes, byte) == kFillerProbeBytes;
}

std::vector<FillerRun> findFillerRuns(int fd, std::uint64_t size) {
    std::vector<FillerRun> runs;
    const off_t before = ::lseek(fd, 0, SEEK_CUR);
    std::vector<std::uint8_t> buffer;
    std::uint64_t floor = 0;  // the end of the last run found
    for (std::uint64_t window = 0; window + kFillerWindowBytes <= size;) {
        std::uint8_t byte = 0;
        if (!fillerWindowAt(fd, window, buffer, byte)) {
            window += kFillerWindowBytes;
            continue;
        }
        const std::uint64_t start = runStart(fd, window, floor, byte, buffer);
        const std::uint64_t end = runEnd(fd, window + kFillerWindowBytes, size, byte, buffer);
        if (end - start >= kFillerRunMinBytes) runs.push_back({start, end - start, byte});
        floor = end;
        window = (end + kFillerWindowBytes - 1) / kFillerWindowBytes * kFillerWindowBytes;
    }
    if (before >= 0) ::lseek(fd, before, SEEK_SET);
    return runs;
}

std::string fillerWarning(const std::vector<FillerRun>& runs, std::uint64_t fileSize) {
    if (runs.empty()) return {};
    const FillerRun& first = runs.front();
    const std::string what = "(all " + cformat("0x%02X", first.byte) + " from offset " + std::to_string(first.start) + ")";
    if (runs.size() == 1) {
        const char* where = first.end() >= fileSize ? " bytes at the end of the file " : " bytes of filler ";
        return "Skipped " + std::to_string(first.length) + where + what + ": no telemetry there";
    }
    std::uint64_t total = 0;
    for (const FillerRun& run : runs) total += run.length;
    return "Skipped " + std::to_string(total) + " bytes of filler in " + std::to_string(runs.size()) +
           " runs (the first " + what.substr(1) + ": no telemetry there";
}

}  // namespace veltrana
