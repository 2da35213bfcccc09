#include "Core/Support/BlockReading.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <system_error>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "Core/Support/FileReading.hpp"
#include "Core/Support/FillerRuns.hpp"
#include "Core/Support/Processors.hpp"

namespace veltrana {

namespace {

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

std::atomic<std::uint64_t> readersOpened{0};

std::uint64_t mixWord(std::uint64_t lane, std::uint64_t word) {
    constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
    constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
    lane += word * kPrime2;
    lane = (lane << 31) | (lane >> 33);
    return lane * kPrime1;
}

// The digest reads 64 bytes at a time as eight words, each word multiplying
// its two halves after a key of its place is laid over it: the multiplies
// are 32-bit ones, of which a vector unit does several at once. The keys
// move on by a word each stretch, and every sixteen stretches the sums are
// stirred, so that stretches trading places change the digest.
constexpr std::size_t kStretchBytes = 64;
constexpr std::size_t kStretchesPerRound = 16;

constexpr std::array<std::uint64_t, kStretchesPerRound + 8> digestKeys() {
    std::array<std::uint64_t, kStretchesPerRound + 8> keys{};
    std::uint64_t state = 0x243F6A8885A308D3ull;
    for (std::uint64_t& key : keys) {
        // splitmix64
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        key = z ^ (z >> 31);
    }
    return keys;
}
constexpr std::array<std::uint64_t, kStretchesPerRound + 8> kDigestKeys = digestKeys();
constexpr std::uint64_t kStirPrime = 0x9E3779B1u;

#if defined(__SSE2__)
struct DigestSums {
    __m128i sums[4];
    // The words themselves since the last stir, each bound for its
    // neighbour's sum: moved over once, at the stir, as the sum of their
    // moves would be.
    __m128i plain[4];
    DigestSums() {
        for (std::size_t i = 0; i < 4; ++i) {
            sums[i] = _mm_set_epi64x(static_cast<long long>(kDigestKeys[2 * i + 1] ^ 0x13198A2E03707344ull),
                                     static_cast<long long>(kDigestKeys[2 * i] ^ 0xA4093822299F31D0ull));
            plain[i] = _mm_setzero_si128();
        }
    }
    void stretch(const std::uint8_t* bytes, std::size_t keyAt) {
        for (std::size_t i = 0; i < 4; ++i) {
            const __m128i data = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
            const __m128i key = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kDigestKeys[keyAt + 2 * i]));
            const __m128i keyed = _mm_xor_si128(data, key);
            const __m128i product = _mm_mul_epu32(keyed, _mm_shuffle_epi32(keyed, _MM_SHUFFLE(0, 3, 0, 1)));
            // Each word also goes to its neighbour's sum as it is, so a
            // product of 0 (a half of 0 after the key) still counts it.
            plain[i] = _mm_add_epi64(plain[i], data);
            sums[i] = _mm_add_epi64(sums[i], product);
        }
    }
    void settle() {
        for (std::size_t i = 0; i < 4; ++i) {
            sums[i] = _mm_add_epi64(sums[i], _mm_shuffle_epi32(plain[i], _MM_SHUFFLE(1, 0, 3, 2)));
            plain[i] = _mm_setzero_si128();
        }
    }
    void stir() {
        settle();
        const __m128i prime = _mm_set1_epi64x(static_cast<long long>(kStirPrime));
        for (std::size_t i = 0; i < 4; ++i) {
            const __m128i key = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kDigestKeys[2 * i + 1]));
            const __m128i mixed = _mm_xor_si128(_mm_xor_si128(sums[i], _mm_srli_epi64(sums[i], 47)), key);
            const __m128i low = _mm_mul_epu32(mixed, prime);
            const __m128i high = _mm_mul_epu32(_mm_srli_epi64(mixed, 32), prime);
            sums[i] = _mm_add_epi64(low, _mm_slli_epi64(high, 32));
        }
    }
    std::array<std::uint64_t, 8> words() {
        settle();
        std::array<std::uint64_t, 8> out;
        std::memcpy(out.data(), sums, sizeof sums);
        return out;
    }
};
#else
std::uint64_t loadWord(const std::uint8_t* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

struct DigestSums {
    std::uint64_t sums[8];
    DigestSums() {
        for (std::size_t i = 0; i < 8; ++i) {
            sums[i] = kDigestKeys[i] ^ (i % 2 ? 0x13198A2E03707344ull : 0xA4093822299F31D0ull);
        }
    }
    void stretch(const std::uint8_t* bytes, std::size_t keyAt) {
        for (std::size_t i = 0; i < 8; ++i) {
            const std::uint64_t data = loadWord(bytes + 8 * i);
            const std::uint64_t keyed = data ^ kDigestKeys[keyAt + i];
            sums[i ^ 1] += data;
            sums[i] += (keyed & 0xFFFFFFFFu) * (keyed >> 32);
        }
    }
    void stir() {
        for (std::size_t i = 0; i < 8; ++i) sums[i] = (sums[i] ^ (sums[i] >> 47) ^ kDigestKeys[i + 1]) * kStirPrime;
    }
    std::array<std::uint64_t, 8> words() const {
        std::array<std::uint64_t, 8> out;
        std::memcpy(out.data(), sums, sizeof sums);
        return out;
    }
};
#endif

// The digest of `length` bytes from sums of type Sums, which digest a
// stretch at a time.
template <typename Sums>
inline __attribute__((always_inline)) std::uint64_t digestWith(const std::uint8_t* bytes, std::size_t length) {
    Sums sums;
    std::size_t at = 0;
    // Whole rounds first, their keys at places known beforehand.
    constexpr std::size_t kRoundBytes = kStretchesPerRound * kStretchBytes;
    for (; at + kRoundBytes <= length; at += kRoundBytes) {
        for (std::size_t stretch = 0; stretch < kStretchesPerRound; ++stretch) {
            sums.stretch(bytes + at + stretch * kStretchBytes, stretch);
        }
        sums.stir();
    }
    std::size_t stretch = 0;
    for (; at + kStretchBytes <= length; at += kStretchBytes) sums.stretch(bytes + at, stretch++);
    if (at < length) {
        // The last bytes padded with zeros: the length, mixed in below,
        // tells them from real ones.
        std::uint8_t last[kStretchBytes] = {};
        std::memcpy(last, bytes + at, length - at);
        sums.stretch(last, stretch);
    }
    std::uint64_t digest = length;
    for (std::uint64_t sum : sums.words()) digest = mixWord(digest, sum);
    digest ^= digest >> 29;
    // 0 stands for a block not read yet.
    return digest | 1;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELTRANA_WIDE_DIGEST 1
#define VELTRANA_WIDE __attribute__((target("avx2")))
// The same sums two at a time, where the processor has the wider vectors:
// the same digest in half the steps.
struct WideDigestSums {
    __m256i sums[2];
    __m256i plain[2];
    VELTRANA_WIDE WideDigestSums() {
        for (std::size_t i = 0; i < 2; ++i) {
            sums[i] = _mm256_set_epi64x(static_cast<long long>(kDigestKeys[4 * i + 3] ^ 0x13198A2E03707344ull),
                                        static_cast<long long>(kDigestKeys[4 * i + 2] ^ 0xA4093822299F31D0ull),
                                        static_cast<long long>(kDigestKeys[4 * i + 1] ^ 0x13198A2E03707344ull),
                                        static_cast<long long>(kDigestKeys[4 * i] ^ 0xA4093822299F31D0ull));
            plain[i] = _mm256_setzero_si256();
        }
    }
    VELTRANA_WIDE void stretch(const std::uint8_t* bytes, std::size_t keyAt) {
        for (std::size_t i = 0; i < 2; ++i) {
            const __m256i data = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32 * i));
            const __m256i key = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&kDigestKeys[keyAt + 4 * i]));
            const __m256i keyed = _mm256_xor_si256(data, key);
            const __m256i product = _mm256_mul_epu32(keyed, _mm256_shuffle_epi32(keyed, _MM_SHUFFLE(0, 3, 0, 1)));
            plain[i] = _mm256_add_epi64(plain[i], data);
            sums[i] = _mm256_add_epi64(sums[i], product);
        }
    }
    VELTRANA_WIDE void settle() {
        for (std::size_t i = 0; i < 2; ++i) {
            sums[i] = _mm256_add_epi64(sums[i], _mm256_shuffle_epi32(plain[i], _MM_SHUFFLE(1, 0, 3, 2)));
            plain[i] = _mm256_setzero_si256();
        }
    }
    VELTRANA_WIDE void stir() {
        settle();
        const __m256i prime = _mm256_set1_epi64x(static_cast<long long>(kStirPrime));
        for (std::size_t i = 0; i < 2; ++i) {
            const __m256i key = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&kDigestKeys[4 * i + 1]));
            const __m256i mixed = _mm256_xor_si256(_mm256_xor_si256(sums[i], _mm256_srli_epi64(sums[i], 47)), key);
            const __m256i low = _mm256_mul_epu32(mixed, prime);
            const __m256i high = _mm256_mul_epu32(_mm256_srli_epi64(mixed, 32), prime);
            sums[i] = _mm256_add_epi64(low, _mm256_slli_epi64(high, 32));
        }
    }
    VELTRANA_WIDE std::array<std::uint64_t, 8> words() {
        settle();
        std::array<std::uint64_t, 8> out;
        std::memcpy(out.data(), sums, sizeof sums);
        return out;
    }
};

VELTRANA_WIDE std::uint64_t wideDigest(const std::uint8_t* bytes, std::size_t length) {
    return digestWith<WideDigestSums>(bytes, length);
}
#undef VELTRANA_WIDE
#endif

// A fast digest of a block's bytes, to tell whether they are still what
// they were. Not meant to withstand a crafted collision, only an honest
// rewrite of the file.
std::uint64_t blockDigest(const std::uint8_t* bytes, std::size_t length) {
#if defined(VELTRANA_WIDE_DIGEST)
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide) return wideDigest(bytes, length);
#endif
    return digestWith<DigestSums>(bytes, length);
}

}  // namespace

std::uint64_t blockDigestOf(const std::uint8_t* bytes, std::size_t length) { return blockDigest(bytes, length); }

std::uint64_t narrowBlockDigestOf(const std::uint8_t* bytes, std::size_t length) {
    return digestWith<DigestSums>(bytes, length);
}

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
    lookForFiller(start, bytes);
    const std::uint64_t digest = blockDigest(bytes, blockLength(start));
    if (!kept.compare_exchange_strong(known, digest, std::memory_order_release, std::memory_order_relaxed) &&
        known != digest) {
        bytesDiffer_.store(true, std::memory_order_release);
    }
}

// A block holds whole windows: each is looked at in the block that starts it.
static_assert(BlockReader::kBlockBytes % kFillerWindowBytes == 0);

void BlockReader::lookForFiller(std::uint64_t start, const std::uint8_t* bytes) const {
    for (std::uint64_t window = start; window < start + kBlockBytes && window + kFillerWindowBytes <= size_;
         window += kFillerWindowBytes) {
        if (mayBeginFiller(bytes + (window - start))) fillerSeen_.store(true, std::memory_order_release);
    }
}

bool BlockReader::fillerRuledOut() const {
    if (fillerSeen()) return false;
    for (std::uint64_t block = 0; block < blockCount(); ++block) {
        if (blockDigests_[block].load(std::memory_order_acquire) == 0) return false;
    }
    return true;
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
    reader->openedChange_ = info.st_ctim;
    ::clock_gettime(CLOCK_REALTIME, &reader->openedAt_);
    reader->id_ = readersOpened.fetch_add(1, std::memory_order_relaxed) + 1;
    return reader;
}

BlockReader::~BlockReader() { ::close(fd_); }

const std::uint8_t* BlockReader::fetch(std::uint64_t offset, Lane lane) const {
    ThreadBlocks& lanes = threadBlocks();
    std::array<Block, kBlocksPerLane>& blocks = lanes.lanes[static_cast<std::size_t>(lane)];
    const std::uint64_t start = offset / kBlockBytes * kBlockBytes;
    const auto isWanted = [&](const Block& block) { return block.reader == id_ && block.start == start; };
    auto held = std::find_if(blocks.begin(), blocks.end(), isWanted);
    if (held == blocks.end() && lane == Lane::nested) {
        // A walk nested in a pass mostly reads the pass's own records: the
        // pass's block is read in place, left where it stands in the pass's
        // lane. The pass reads nothing until the nested walk is done, so the
        // block stays as long as the walk needs it.
        std::array<Block, kBlocksPerLane>& pass = lanes.lanes[static_cast<std::size_t>(Lane::pass)];
        const auto inPass = std::find_if(pass.begin(), pass.end(), isWanted);
        if (inPass != pass.end()) {
            newest_[static_cast<std::size_t>(lane)] = {id_, start, inPass->bytes.get()};
            return inPass->bytes.get() + (offset - start);
        }
    }
    if (held == blocks.end()) {
        // The block read longest ago gives its buffer.
        held = std::prev(blocks.end());
        // A nested walk may still name it as the block it read last.
        Newest& nested = newest_[static_cast<std::size_t>(Lane::nested)];
        if (held->bytes && nested.bytes == held->bytes.get()) nested.reader = 0;
        // Left unset: a small log's block costs only the pages it fills.
        if (!held->bytes) held->bytes.reset(new std::uint8_t[kBufferBytes]);
        ReadAhead* const ahead = lane == Lane::pass ? readAhead_.load(std::memory_order_acquire) : nullptr;
        if (!ahead || !ahead->take(start, held->bytes)) readBlock(start, held->bytes.get());
        noteBlock(start, held->bytes.get());
        held->reader = id_;
        held->start = start;
    }
    std::rotate(blocks.begin(), held, std::next(held));
    newest_[static_cast<std::size_t>(lane)] = {id_, start, blocks.front().bytes.get()};
    return blocks.front().bytes.get() + (offset - start);
}

void BlockReader::readBlock(std::uint64_t start, std::uint8_t* buffer) const {
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockBytes + kReach, size_ - start));
    const std::size_t got = readAt(fd_, reinterpret_cast<char*>(buffer), wanted, start);
    if (got < wanted) shortRead_.store(true, std::memory_order_release);
    // What a cut took reads as zeros, and so does a reach past the bytes'
    // end.
    std::memset(buffer + got, 0, wanted + kReach - got);
}

std::uint64_t BlockReader::blockCount() const { return (size_ + kBlockBytes - 1) / kBlockBytes; }

bool BlockReader::untouchedSinceOpened(std::chrono::nanoseconds settled) const {
    struct stat now {};
    if (::fstat(fd_, &now) != 0) return false;
    if (now.st_size != openedFileSize_ || !sameTime(now.st_mtim, openedModification_) ||
        !sameTime(now.st_ctim, openedChange_)) {
        return false;
    }
    const auto sinceEpoch = [](const timespec& t) {
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    };
    return sinceEpoch(openedChange_) + settled <= sinceEpoch(openedAt_);
}

bool BlockReader::recheck() const {
    if (untouchedSinceOpened()) return changed();
    // A few blocks to a read: the system's cache gives them in one call.
    // The threads the process may use take turns at the reads, so the wait
    // at the end of a run on a large log is a fraction of one pass.
    constexpr std::size_t kBlocksPerRead = 16;
    const std::uint64_t blocks = blockCount();
    const std::uint64_t reads = (blocks + kBlocksPerRead - 1) / kBlocksPerRead;
    const unsigned threads = static_cast<unsigned>(std::min<std::uint64_t>(usableProcessors(), reads));
    // Made here, so that a failure to get them is the caller's to hear of.
    std::vector<std::unique_ptr<std::uint8_t[]>> buffers;
    for (unsigned t = 0; t < std::max(threads, 1u); ++t) buffers.emplace_back(new std::uint8_t[kBlocksPerRead * kBlockBytes]);
    std::atomic<unsigned> nextBuffer{0};
    std::atomic<std::uint64_t> nextRead{0};
    runOnThreads(threads, [&] {
        const unsigned mine = nextBuffer.fetch_add(1, std::memory_order_relaxed);
        if (mine >= buffers.size()) return;
        std::uint8_t* buffer = buffers[mine].get();
        for (std::uint64_t read = nextRead.fetch_add(1, std::memory_order_relaxed); read < reads && !changed();
             read = nextRead.fetch_add(1, std::memory_order_relaxed)) {
            const std::uint64_t first = read * kBlocksPerRead;
            const std::uint64_t start = first * kBlockBytes;
            const std::size_t wanted =
                static_cast<std::size_t>(std::min<std::uint64_t>(kBlocksPerRead * kBlockBytes, size_ - start));
            const std::size_t got = readAt(fd_, reinterpret_cast<char*>(buffer), wanted, start);
            if (got < wanted) shortRead_.store(true, std::memory_order_release);
            for (std::uint64_t block = first; block < std::min(blocks, first + kBlocksPerRead); ++block) {
                const std::uint64_t kept = blockDigests_[block].load(std::memory_order_relaxed);
                const std::size_t at = static_cast<std::size_t>((block - first) * kBlockBytes);
                const std::size_t length = blockLength(block * kBlockBytes);
                if (kept == 0 || at + length > got) continue;
                if (blockDigest(buffer + at, length) != kept) bytesDiffer_.store(true, std::memory_order_release);
            }
        }
    });
    return changed();
}

BlockReader::ReadAhead::ReadAhead(const BlockReader& reader) : reader_(reader), walker_(std::this_thread::get_id()) {
    // Worth a thread only where the walk takes a while, and only beside it.
    constexpr std::uint64_t kLeastBlocks = 32;
    if (reader.blockCount() < kLeastBlocks || usableProcessors() < 2) return;
    for (Slot& slot : slots_) {
        slot.buffer.reset(new (std::nothrow) std::uint8_t[kBufferBytes]);
        // Without the memory the walk reads every block itself.
        if (!slot.buffer) return;
    }
    try {
        thread_ = std::thread([this, beside = currentProcessor()] {
            stayOffProcessor(beside);
            run();
        });
    } catch (const std::system_error&) {
        return;
    }
    reader_.readAhead_.store(this, std::memory_order_release);
}

BlockReader::ReadAhead::~ReadAhead() {
    if (!thread_.joinable()) return;
    reader_.readAhead_.store(nullptr, std::memory_order_release);
    stop_.store(true, std::memory_order_release);
    // Moved on, so that a wait for room ends.
    taken_.fetch_add(1, std::memory_order_release);
    taken_.notify_one();
    thread_.join();
}

bool BlockReader::ReadAhead::take(std::uint64_t start, std::unique_ptr<std::uint8_t[]>& buffer) {
    if (std::this_thread::get_id() != walker_) return false;
    const std::uint64_t block = start / kBlockBytes;
    // Looked at again, or read before this walk began.
    if (block < taken_.load(std::memory_order_relaxed)) return false;
    Slot& slot = slots_[block % kSlots];
    std::uint64_t next = next_.load(std::memory_order_acquire);
    while (block >= next) {
        // Not taken on by the other thread: read here, and the blocks before
        // it, which the walk passed over, are not read at all.
        if (next_.compare_exchange_weak(next, block + 1, std::memory_order_acq_rel)) {
            taken_.store(block + 1, std::memory_order_release);
            taken_.notify_one();
            return false;
        }
    }
    // Being read. The walk looks at a block faster than it is read: rather
    // than wait, it reads the next block nobody has taken on, while there
    // is room for it. Else the wait spins a little, a block's read being
    // over in microseconds, before it sleeps.
    std::uint64_t holds = slot.holds.load(std::memory_order_acquire);
    for (int spins = 0; holds != block + 1; holds = slot.holds.load(std::memory_order_acquire)) {
        if (readNext()) continue;
        if (spins++ < 512) {
#if defined(__x86_64__)
            _mm_pause();
#endif
            continue;
        }
        slot.holds.wait(holds, std::memory_order_acquire);
    }
    buffer.swap(slot.buffer);
    taken_.store(block + 1, std::memory_order_release);
    taken_.notify_one();
    return true;
}

bool BlockReader::ReadAhead::readNext() {
    const std::uint64_t blocks = reader_.blockCount();
    std::uint64_t block = next_.load(std::memory_order_acquire);
    while (block < blocks && block < taken_.load(std::memory_order_acquire) + kSlots) {
        if (!next_.compare_exchange_weak(block, block + 1, std::memory_order_acq_rel)) continue;
        // Claimed: the walk now waits for it, so it is read whatever comes.
        Slot& slot = slots_[block % kSlots];
        reader_.readBlock(block * kBlockBytes, slot.buffer.get());
        slot.holds.store(block + 1, std::memory_order_release);
        slot.holds.notify_one();
        return true;
    }
    return false;
}

void BlockReader::ReadAhead::run() {
    while (!stop_.load(std::memory_order_acquire)) {
        const std::uint64_t taken = taken_.load(std::memory_order_acquire);
        if (readNext()) continue;
        if (next_.load(std::memory_order_acquire) >= reader_.blockCount()) return;
        // No room until the walk takes a block.
        taken_.wait(taken, std::memory_order_acquire);
    }
}

bool BlockReader::changed() const {
    if (shortRead_.load(std::memory_order_acquire) || bytesDiffer_.load(std::memory_order_acquire)) return true;
    struct stat now {};
    if (::fstat(fd_, &now) != 0) return false;
    if (now.st_size < openedFileSize_) return true;
    return !sameTime(now.st_mtim, openedModification_) && now.st_size == openedFileSize_;
}

}  // namespace veltrana
