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

}  // namespace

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
        held->reader = id_;
        held->start = start;
    }
    std::rotate(blocks.begin(), held, std::next(held));
    newest_[static_cast<std::size_t>(lane)] = {id_, start, blocks.front().bytes.get()};
    return blocks.front().bytes.get() + (offset - start);
}

bool BlockReader::changed() const {
    if (shortRead_.load(std::memory_order_acquire)) return true;
    struct stat now {};
    if (::fstat(fd_, &now) != 0) return false;
    if (now.st_size < openedFileSize_) return true;
    const bool modified =
        now.st_mtim.tv_sec != openedModification_.tv_sec || now.st_mtim.tv_nsec != openedModification_.tv_nsec;
    return modified && now.st_size == openedFileSize_;
}

}  // namespace veltrana
