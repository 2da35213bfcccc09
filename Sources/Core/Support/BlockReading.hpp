#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <thread>

namespace veltrana {

// A file's first bytes left in the file and read as they are asked for, a
// block at a time, into a few buffers each thread reuses: a pass over a
// large log then holds a few blocks per thread instead of a copy of the
// whole log, and a later pass reads the blocks again from the system's
// cache, which costs about what copying them cost.
//
// A pointer handed out stays good on its thread until that thread reads
// kBlocksPerLane other blocks through the same lane: enough for a record,
// its neighbours and a look-up elsewhere, not for a walk over a session.
// A walk nested in a pass (a session's findings, made the first time a
// record asks for them) reads through a lane of its own, so that the
// pass's pointers outlive it; a block the pass holds it reads where the
// pass keeps it, and such a pointer stays good until the pass reads on.
//
// A file cut short while it is read gives zeros past its new end; the
// reader then says it changed, and what was read from it is not the log.
class BlockReader {
public:
    // Bytes to a block, read in one call.
    static constexpr std::size_t kBlockBytes = std::size_t{64} << 10;
    // A block holds this many bytes past its end too: any read of at most
    // this many bytes starting in a block lies whole in its buffer.
    static constexpr std::size_t kReach = 256;
    // Half a megabyte a lane: a report reads a session's records in a few
    // passes one after the other (their kinds, then their lines), and a
    // session of several minutes is then still at hand for the next pass
    // instead of read again from the file. With four blocks, the full report
    // of a log of 350 KB sessions read each of its bytes 4.4 times from the
    // file; with eight, 3.2 times.
    static constexpr std::size_t kBlocksPerLane = 8;
    // Where a walk reads: the pass at hand, or a walk nested in it.
    enum class Lane : std::uint8_t { pass = 0, nested = 1 };

    // Reads the first `bytes` bytes of the open descriptor `fd`, which is
    // duplicated, so the caller may close its own. Nothing when `bytes` is 0
    // or the descriptor is not a regular file of at least that size.
    static std::unique_ptr<BlockReader> open(int fd, std::uint64_t bytes);
    ~BlockReader();
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    std::uint64_t size() const { return size_; }

    // The bytes from `offset` (below size()) on: at least kReach of them,
    // or up to size(), may be read through the pointer (see reachFrom).
    const std::uint8_t* at(std::uint64_t offset, Lane lane = Lane::pass) const {
        const Newest& newest = newest_[static_cast<std::size_t>(lane)];
        if (newest.reader == id_ && offset - newest.start < kBlockBytes) return newest.bytes + (offset - newest.start);
        return fetch(offset, lane);
    }
    // How many bytes from `offset` at() hands out in one piece.
    std::uint64_t reachFrom(std::uint64_t offset) const {
        const std::uint64_t blockEnd = offset / kBlockBytes * kBlockBytes + kBlockBytes + kReach;
        return (blockEnd < size_ ? blockEnd : size_) - offset;
    }

    // Whether the file changed under the reader: a read came short, it is
    // now shorter than when opened, or it was written over in place (its
    // modification time moved while it did not grow), or recheck() found
    // bytes that differ from those first read. A file that only grew, as a
    // log still being recorded does, keeps the bytes read as they were.
    bool changed() const;

    // Reads every block read so far once more and compares it with what it
    // held when it was first read (each block's digest was kept then): a
    // file written over and grown in the same stretch looks, by its size
    // and modification time alone, like a log still being recorded. Then
    // answers changed(). Costs one more read of the bytes, from the
    // system's cache, and a digest of them; meant for the end of a reader's
    // work. A file nothing wrote to since it was opened (untouchedSinceOpened)
    // still holds the bytes first read, and is not read again.
    bool recheck() const;

    // Whether nothing has written to the file since it was opened, as its
    // size and times tell: every write, cut or setting of its times moves
    // its change time, which no call sets to a time of its own choosing.
    // A file system keeps that time only to a step of its own (two seconds
    // on FAT), and a write within the step of the one before leaves it
    // where it stood: so only a change time that stood at least `settled`
    // before the file was opened tells.
    static constexpr std::chrono::seconds kSettledChange{5};
    bool untouchedSinceOpened(std::chrono::nanoseconds settled = kSettledChange) const;

    // Whether none of the windows where a run of filler would show
    // (kFillerWindowBytes apart, see findFillerRuns) begins like filler, each
    // block looked at as it was first read and every block read: a search
    // that reads every block anyway then needs no look of its own. False
    // while a block is unread or once a window may begin filler.
    bool fillerRuledOut() const;
    // Whether a block read so far has a window that may begin filler.
    bool fillerSeen() const { return fillerSeen_.load(std::memory_order_acquire); }

    // While it lives, a thread of its own reads the file's blocks from the
    // start, ahead of the walk on the thread that made it, and hands each to
    // that walk's pass lane when it comes to it: a first walk over a whole
    // large log (the search for its sessions) then leaves much of the
    // copying out of the system's cache to another processor, and mostly
    // digests and looks at the bytes. The two take the blocks in turn from
    // one count, so none is read twice: the walk reads a block itself when
    // the other thread has not come to it, and so never waits for one that
    // has not been started, and while it waits for one it reads the next
    // ahead itself. A block asked for out of order, or on another
    // thread, is read as ever. Nothing is started for a small file or on one
    // processor.
    class ReadAhead {
    public:
        explicit ReadAhead(const BlockReader& reader);
        ~ReadAhead();
        ReadAhead(const ReadAhead&) = delete;
        ReadAhead& operator=(const ReadAhead&) = delete;

    private:
        friend class BlockReader;
        // Blocks read ahead and not yet taken: a megabyte.
        static constexpr std::size_t kSlots = 16;
        struct Slot {
            // The number of the block last read into the buffer, plus 1; 0
            // before the first.
            std::atomic<std::uint64_t> holds{0};
            std::unique_ptr<std::uint8_t[]> buffer;
        };
        // Gives the walk the block at `start`, read ahead, in exchange for
        // `buffer`; false, with nothing exchanged, for a block the walk is
        // to read itself.
        bool take(std::uint64_t start, std::unique_ptr<std::uint8_t[]>& buffer);
        // Reads the first block neither thread has taken on into its slot,
        // where there is room for it; whether it did. The thread reading
        // ahead does nothing else, and the walk does it while it waits.
        bool readNext();
        void run();
        const BlockReader& reader_;
        std::thread::id walker_;
        std::array<Slot, kSlots> slots_;
        // The first block neither thread has taken on to read.
        std::atomic<std::uint64_t> next_{0};
        // The blocks before this one the walk is done with; the thread
        // reading ahead stays within kSlots of it.
        std::atomic<std::uint64_t> taken_{0};
        std::atomic<bool> stop_{false};
        std::thread thread_;
    };

private:
    struct Block {
        std::uint64_t reader = 0;  // the reader's number; 0 for none
        std::uint64_t start = 0;
        std::unique_ptr<std::uint8_t[]> bytes;
    };
    struct ThreadBlocks {
        // Newest first in each lane.
        std::array<std::array<Block, kBlocksPerLane>, 2> lanes;
    };
    // Each lane's newest block again, where nearly every read lands: plain
    // words, which a read finds without the check for a thread's first use
    // that the blocks themselves take.
    struct Newest {
        std::uint64_t reader;  // 0 for none
        std::uint64_t start;
        const std::uint8_t* bytes;
    };
    static inline constinit thread_local std::array<Newest, 2> newest_{};
    // Room for a block, its reach, and a reach past the bytes' end.
    static constexpr std::size_t kBufferBytes = kBlockBytes + 2 * kReach;
    static ThreadBlocks& threadBlocks() {
        thread_local ThreadBlocks blocks;
        return blocks;
    }
    BlockReader(int fd, std::uint64_t size);
    const std::uint8_t* fetch(std::uint64_t offset, Lane lane) const;
    // Reads the block at `start`, its reach and zeros past what the file
    // gave into `buffer` (kBufferBytes).
    void readBlock(std::uint64_t start, std::uint8_t* buffer) const;
    // Keeps the digest of the block at `start` when it is first read; a
    // block read again with other bytes marks the file changed.
    void noteBlock(std::uint64_t start, const std::uint8_t* bytes) const;
    // Notes a window of the block at `start` that may begin filler.
    void lookForFiller(std::uint64_t start, const std::uint8_t* bytes) const;
    std::size_t blockLength(std::uint64_t start) const;
    std::uint64_t blockCount() const;

    int fd_ = -1;
    std::uint64_t size_ = 0;
    // Numbers, not addresses, tell readers apart: a later reader may take
    // the address of one gone while threads still hold its blocks.
    std::uint64_t id_ = 0;
    off_t openedFileSize_ = 0;
    timespec openedModification_{};
    timespec openedChange_{};
    timespec openedAt_{};  // the system's clock when the file was opened
    mutable std::atomic<bool> shortRead_{false};
    mutable std::atomic<bool> bytesDiffer_{false};
    mutable std::atomic<bool> fillerSeen_{false};
    // Each block's digest as it was first read (never 0); 0 for a block not
    // read yet.
    std::unique_ptr<std::atomic<std::uint64_t>[]> blockDigests_;
    // The read-ahead of a first walk, while there is one.
    mutable std::atomic<ReadAhead*> readAhead_{nullptr};
};

// The digest BlockReader keeps of a block's bytes, worked out with the
// widest vectors the processor has, and the same worked out with those of
// every processor the build runs on: the two always agree.
std::uint64_t blockDigestOf(const std::uint8_t* bytes, std::size_t length);
std::uint64_t narrowBlockDigestOf(const std::uint8_t* bytes, std::size_t length);

}  // namespace veltrana
