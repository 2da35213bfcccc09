#include "Core/Support/BlockReading.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "Core/Support/FileReading.hpp"

namespace veltrana {

namespace {

std::atomic<std::uint64_t> readersOpened{0};

std::uint64_t loadWord(const std::uint8_t* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

std::uint64_t mixWord(std::uint64_t lane, std::uint64_t word) {
    constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
    constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
    lane += word * kPrime2;
    lane = (lane << 31) | (lane >> 33);
    return lane * kPrime1;
}

// A fast digest of a block's bytes, to tell whether they are still what
// they were: four independent lanes over 8-byte words, so the multiplies
// overlap. Not meant to withstand a crafted collision, only an honest
// rewrite of the file.
std::uint64_t blockDigest(const std::uint8_t* bytes, std::size_t length) {
    std::uint64_t lanes[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                              0x082EFA98EC4E6C89ull};
    std::size_t i = 0;
    for (; i + 32 <= length; i += 32) {
        for (std::size_t lane = 0; lane < 4; ++lane) lanes[lane] = mixWord(lanes[lane], loadWord(bytes + i + 8 * lane));
    }
    for (; i + 8 <= length; i += 8) lanes[0] = mixWord(lanes[0], loadWord(bytes + i));
    std::uint8_t tail[8] = {};
    std::memcpy(tail, bytes + i, length - i);
    lanes[1] = mixWord(lanes[1], loadWord(tail));
    std::uint64_t digest = length;
    for (std::uint64_t lane : lanes) digest = mixWord(digest, lane);
    digest ^= digest >> 29;
    // 0 stands for a block not read yet.
    return digest | 1;
}

}  // namespace

BlockReader::BlockReader(int fd, std::uint64_t size)
    : fd_(fd), size_(size), blockDigests_(new std::atomic<std::uint64_t>[(size + kBlockBytes - 1) / kBlockBytes]()) {}

std::size_t BlockReader::blockLength(std::uint64_t start) const {
    return static_cast<std::size_t>(std::min<std::uint64_t>(kBlockBytes, size_ - start));
}

void BlockReader::noteBlock(std::uint64_t start, const std::uint8_t* bytes) const {
    std::atomic<std::uint64_t>& kept = blockDigests_[start / kBlockBytes];
    std::uint64_t known = kept.load(std::memory_order_relaxed);
    // Digested the first time only: a pass that reads a block again costs
    // no more than it did.
    if (known != 0) return;
    const std::uint64_t digest = blockDigest(bytes, blockLength(start));
    if (!kept.compare_exchange_strong(known, digest, std::memory_order_relaxed) && known != digest) {
        bytesDiffer_.store(true, std::memory_order_release);
    }
}

std::unique_ptr<BlockReader> BlockReader::open(int fd, std::uint64_t bytes) {
    if (bytes == 0) return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) < bytes) {
        return nullptr;
    }
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return nullptr;
    std::unique_ptr<BlockReader> reader(new BlockReader(own, bytes));
    reader->openedFileSize_ = info.st_size;
    reader->openedModification_ = info.st_mtim;
    reader->id_ = readersOpened.fetch_add(1, std::memory_order_relaxed) + 1;
    return reader;
}

BlockReader::~BlockReader() { ::close(fd_); }

const std::uint8_t* BlockReader::fetch(std::uint64_t offset, Lane lane) const {
    std::array<Block, kBlocksPerLane>& blocks = threadBlocks().lanes[static_cast<std::size_t>(lane)];
    const std::uint64_t start = offset / kBlockBytes * kBlockBytes;
    auto held = std::find_if(blocks.begin(), blocks.end(),
                             [&](const Block& block) { return block.reader == id_ && block.start == start; });
    if (held == blocks.end()) {
        // The block read longest ago gives its buffer.
        held = std::prev(blocks.end());
        // Left unset: a small log's block costs only the pages it fills.
        if (!held->bytes) held->bytes.reset(new std::uint8_t[kBufferBytes]);
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockBytes + kReach, size_ - start));
        const std::size_t got = readAt(fd_, reinterpret_cast<char*>(held->bytes.get()), wanted, start);
        if (got < wanted) shortRead_.store(true, std::memory_order_release);
        // What a cut took reads as zeros, and so does a reach past the
        // bytes' end.
        std::memset(held->bytes.get() + got, 0, wanted + kReach - got);
        noteBlock(start, held->bytes.get());
        held->reader = id_;
        held->start = start;
    }
    std::rotate(blocks.begin(), held, std::next(held));
    newest_[static_cast<std::size_t>(lane)] = {id_, start, blocks.front().bytes.get()};
    return blocks.front().bytes.get() + (offset - start);
}

bool BlockReader::recheck() const {
    // A few blocks to a read: the system's cache gives them in one call.
    constexpr std::size_t kBlocksPerRead = 16;
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kBlocksPerRead * kBlockBytes]);
    const std::uint64_t blocks = (size_ + kBlockBytes - 1) / kBlockBytes;
    for (std::uint64_t first = 0; first < blocks && !changed(); first += kBlocksPerRead) {
        const std::uint64_t start = first * kBlockBytes;
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(kBlocksPerRead * kBlockBytes, size_ - start));
        const std::size_t got = readAt(fd_, reinterpret_cast<char*>(buffer.get()), wanted, start);
        if (got < wanted) shortRead_.store(true, std::memory_order_release);
        for (std::uint64_t block = first; block < std::min(blocks, first + kBlocksPerRead); ++block) {
            const std::uint64_t kept = blockDigests_[block].load(std::memory_order_relaxed);
            const std::size_t at = static_cast<std::size_t>((block - first) * kBlockBytes);
            const std::size_t length = blockLength(block * kBlockBytes);
            if (kept == 0 || at + length > got) continue;
            if (blockDigest(buffer.get() + at, length) != kept) bytesDiffer_.store(true, std::memory_order_release);
        }
    }
    return changed();
}

bool BlockReader::changed() const {
    if (shortRead_.load(std::memory_order_acquire) || bytesDiffer_.load(std::memory_order_acquire)) return true;
    struct stat now {};
    if (::fstat(fd_, &now) != 0) return false;
    if (now.st_size < openedFileSize_) return true;
    const bool modified =
        now.st_mtim.tv_sec != openedModification_.tv_sec || now.st_mtim.tv_nsec != openedModification_.tv_nsec;
    return modified && now.st_size == openedFileSize_;
}

}  // namespace veltrana
