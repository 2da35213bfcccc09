#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Support/BlockReading.hpp"
#include "Core/Support/FillerRuns.hpp"

namespace veltrana {

// The largest configuration, mapping or registry file the system reads.
inline constexpr std::uint64_t kConfigurationFileSizeLimit = 64ull * 1024 * 1024;

// The largest log the system tries to read: the machine's physical memory
// (a log is held whole, and its records take a few times its size).
std::uint64_t logFileSizeLimit();

using ReadFileHandle = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Opens a file for reading after checking that it is a regular file (or a
// link to one) of at most `maxBytes`: a device (/dev/zero) would be read
// until memory runs out and a FIFO would block for ever. `size` receives
// the file's size. Throws FileSystemError with the platform's description,
// "Not a regular file" or "File too large: …".
ReadFileHandle openRegularFile(const std::string& path, std::uint64_t maxBytes, std::uint64_t* size = nullptr);

// Throws the FileSystemError of a file over the size limit.
[[noreturn]] void throwFileTooLarge(std::uint64_t size, std::uint64_t limit);

// The whole content of a file in one string, with the checks of
// openRegularFile. Throws FileSystemError as that does, and also when the
// content does not fit in memory.
std::string readFileBytes(const std::string& path, std::uint64_t maxBytes);

// Bytes read from a file, held in one block of memory of their own, or
// left in the file and read as they are asked for (readOnDemand).
class HeldBytes {
public:
    HeldBytes() = default;
    ~HeldBytes();
    HeldBytes(HeldBytes&& other) noexcept;
    HeldBytes& operator=(HeldBytes&& other) noexcept;
    HeldBytes(const HeldBytes&) = delete;
    HeldBytes& operator=(const HeldBytes&) = delete;

    // All the bytes, for bytes held; null for bytes left in the file.
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

    // Whether the bytes are left in the file rather than held.
    bool leftInFile() const { return reader_ != nullptr; }
    // The reader of bytes left in the file; null for bytes held.
    const BlockReader* reader() const { return reader_.get(); }
    // The bytes from `offset` (below size()) on, reachFrom(offset) of them
    // in one piece. Bytes left in the file come from a buffer of the calling
    // thread's that stays good for a while (see BlockReader); `lane` says
    // whether the walk is nested in another.
    using Lane = BlockReader::Lane;
    const std::uint8_t* at(std::uint64_t offset, Lane lane = Lane::pass) const {
        return reader_ ? reader_->at(offset, lane) : data_ + offset;
    }
    std::uint64_t reachFrom(std::uint64_t offset) const {
        return reader_ ? reader_->reachFrom(offset) : size_ - offset;
    }
    // Whether the file changed under bytes left in it since they were
    // opened (see BlockReader::changed); held bytes never change.
    bool fileChanged() const { return reader_ && reader_->changed(); }
    // The same after the bytes read so far were read once more and compared,
    // where the file may have been written to (BlockReader::recheck).
    bool fileChangedOnRecheck() const { return reader_ && reader_->recheck(); }
    // For a first walk over all the bytes from their start, on this
    // thread: while the returned object lives, another thread reads the
    // blocks of bytes left in the file ahead of it (BlockReader::ReadAhead).
    // Nothing for bytes held.
    std::unique_ptr<BlockReader::ReadAhead> readAheadOfWalk() const {
        return reader_ ? std::make_unique<BlockReader::ReadAhead>(*reader_) : nullptr;
    }
    // Whether no run of filler lies among bytes left in the file, as far as
    // the blocks read so far tell (BlockReader::fillerRuledOut), and whether
    // one may (BlockReader::fillerSeen). Never for bytes held.
    bool fillerRuledOut() const { return reader_ && reader_->fillerRuledOut(); }
    bool fillerSeen() const { return reader_ && reader_->fillerSeen(); }

private:
    friend HeldBytes readToEnd(std::FILE* file, std::uint64_t sizeHint, std::uint64_t maxBytes, std::uint64_t stopAt);
    friend HeldBytes readAround(std::FILE* file, std::uint64_t bytes, const std::vector<FillerRun>& runs,
                                std::uint64_t margin);
    friend HeldBytes readOnDemand(int fd, std::uint64_t bytes);
    void reserve(std::size_t capacity);

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::unique_ptr<BlockReader> reader_;
};

// Reads up to `size` bytes at `offset` of an open descriptor, going on
// after interrupted and partial reads: fewer only at the file's end or on
// an error.
std::size_t readAt(int fd, char* data, std::size_t size, std::uint64_t offset);

// Reads an opened file from where it stands to its end, expecting about
// `sizeHint` bytes; a file that grows meanwhile is held to `maxBytes`.
// With `stopAt`, no more than that many bytes are read. Throws
// FileSystemError as readFileBytes does.
HeldBytes readToEnd(std::FILE* file, std::uint64_t sizeHint, std::uint64_t maxBytes,
                    std::uint64_t stopAt = UINT64_MAX);

// The first `bytes` bytes of an open descriptor left in the file and read
// as they are asked for (BlockReader): nothing is read now, and a pass over
// them holds a few blocks. Empty when `bytes` is 0 or the descriptor is not
// a regular file that long; the caller then reads them.
HeldBytes readOnDemand(int fd, std::uint64_t bytes);

// The first `bytes` bytes of an opened file, held at their own offsets,
// except the insides of the filler runs: of each only `margin` bytes at
// either end are read, the rest is never touched and costs no memory. Fewer
// bytes when the file is shorter. Throws FileSystemError as readFileBytes
// does.
HeldBytes readAround(std::FILE* file, std::uint64_t bytes, const std::vector<FillerRun>& runs, std::uint64_t margin);

// A file's end made of one byte repeated: a run of filler that reaches the
// file's end, of any byte.
using FillerTail = FillerRun;
inline constexpr std::uint64_t kFillerTailMinBytes = kFillerRunMinBytes;

// The filler at the end of the first `size` bytes of an open file, found
// without reading the holes of a sparse file and holding only a small
// buffer; absent when the run of the last byte is shorter than
// kFillerTailMinBytes or cannot be read.
std::optional<FillerTail> findFillerTail(int fd, std::uint64_t size);

// The warning a reader gives for the filler it left unread.
std::string fillerTailWarning(const FillerTail& tail);

// Where a reader looks for filler: only at the file's end, or anywhere
// (a reader that steps over the runs inside its log).
enum class FillerSearch { tail, anywhere };

// What of an open log its reader reads, the filler tail left out.
struct LogExtent {
    std::optional<FillerTail> filler;
    // With FillerSearch::anywhere: every run of filler in file order, the
    // tail (when there is one) last.
    std::vector<FillerRun> runs;
    std::uint64_t bytes = 0;            // to be read: the file's size, or up to the filler
    std::uint64_t stopAt = UINT64_MAX;  // where reading stops; nowhere without a filler
};

// Fills in the runs of an extent measured with FillerSearch::tail as
// FillerSearch::anywhere would have: for a reader that only learns late
// whether it needs them (see BlockReader::fillerRuledOut).
void findFillerInside(int fd, std::uint64_t size, LogExtent& extent);

// Finds the filler tail of an open log of `size` bytes, refuses the log
// (FileSystemError) when what is left to read is over logFileSizeLimit(),
// then hands `warn` the filler's one warning. `overlap` bytes of the filler
// are read too, for a reader whose last record may end in the filler's byte.
// The runs inside the log do not count against the limit: their reader
// leaves them unread.
LogExtent measureLog(int fd, std::uint64_t size, const std::function<void(const std::string&)>& warn,
                     std::uint64_t overlap = 0, FillerSearch search = FillerSearch::tail);

}  // namespace veltrana
