/*
 * Computes SHA-256 over data that arrives in pieces of differing sizes. Input goes through update,
 * which passes whole 64-byte blocks to compress and keeps the remainder in pending_ for the next
 * call. compress picks one of two routes by the flag set at construction: the processor's SHA
 * instructions or plain arithmetic. Both advance the same eight words in state_, so they are
 * interchangeable from block to block. hexDigest pads and finishes a copy, so more data can follow
 * after a digest has been read.
 */
#include "Core/Support/Sha256.hpp"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace veltrana {
namespace {

// Both routes read this table: the portable one a word per round, the other four words per group.
// Its order therefore matters to both.
constexpr std::array<std::uint32_t, 64> kRound{
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// `bits` must lie in 1 to 31, since shifting a 32-bit value by 32 is undefined.
constexpr std::uint32_t rotateRight(std::uint32_t value, int bits) { return (value >> bits) | (value << (32 - bits)); }

#if defined(__x86_64__)
// A whole log is hashed each time it is opened: with the processor's SHA
// instructions a 100 MB log takes a tenth of the time the portable rounds do.
bool processorHasSHA() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    // compressWithSHA also uses byte shuffles (SSSE3) and a blend (SSE4.1), so the SHA bit alone
    // is not enough. This is worked out before the second query, which overwrites `c`.
    const bool ssse3AndSSE41 = (c & bit_SSSE3) && (c & bit_SSE4_1);
    if (!ssse3AndSSE41 || !__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return (b & bit_SHA) != 0;
}

// The target attribute enables these instructions for this function alone; on a processor without
// them it would stop on an illegal instruction, so call it only when processorHasSHA() is true.
// `blocks` needs no alignment, as the loads are unaligned ones.
__attribute__((target("sha,ssse3,sse4.1"))) void compressWithSHA(std::array<std::uint32_t, 8>& state,
                                                                  const std::uint8_t* blocks, std::size_t count) {
    // Reverses the bytes within each 32-bit lane, because SHA-256 reads words big-endian: the
    // bytes 61 62 63 80 become 0x61626380.
    const __m128i byteOrder = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    // The instructions keep the state as ABEF and CDGH.
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
    // From low lane to high, the shuffles give b a d c and h g f e; joining their halves gives f e
    // b a (ABEF read from the top) and h g d c (CDGH).
    dcba = _mm_shuffle_epi32(dcba, 0xB1);
    hgfe = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(dcba, hgfe, 8);
    __m128i cdgh = _mm_blend_epi16(hgfe, dcba, 0xF0);
    for (const std::uint8_t* block = blocks; count > 0; --count, block += 64) {
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        // Each group of four words, from the block and then from the groups
        // before it, runs four rounds.
        __m128i words[4];
        for (int group = 0; group < 16; ++group) {
            // `words` is a ring of the last four groups. In group 5, `w` still holds group 1, and
            // before1, before2 and before3 are groups 4, 3 and 2.
            __m128i& w = words[group % 4];
            if (group < 4) {
                w = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * group)), byteOrder);
            } else {
                const __m128i& before1 = words[(group + 3) % 4];
                const __m128i& before2 = words[(group + 2) % 4];
                const __m128i& before3 = words[(group + 1) % 4];
                // The same schedule as in compressPortably, four words at once: msg1 adds s0 to
                // the words 16 back, the alignr picks the words 7 back, and msg2 adds s1. msg2
                // must come last, because its upper two words depend on the lower two it has just
                // finished.
                w = _mm_sha256msg1_epu32(w, before3);
                w = _mm_add_epi32(w, _mm_alignr_epi8(before1, before2, 4));
                w = _mm_sha256msg2_epu32(w, before1);
            }
            __m128i message = _mm_add_epi32(
                w, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRound[4 * static_cast<std::size_t>(group)])));
            // One instruction runs two rounds from the low two lanes of `message`. The old ABEF is
            // then the new CDGH, so the variables swap roles here and swap back in the second
            // call; the shuffle between them brings down the upper two lanes.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            message = _mm_shuffle_epi32(message, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    // Undoes the rearrangement made before the loop, so state_ is again a to h in order, as
    // compressPortably and hexDigest expect.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), _mm_alignr_epi8(dchg, feba, 8));
}
#endif

}  // namespace

bool Sha256::processorInstructionsAvailable() {
#if defined(__x86_64__)
    // The processor is asked once per process; the initialisation of a local static is
    // thread-safe.
    static const bool available = processorHasSHA();
    return available;
#else
    return false;
#endif
}

Sha256::Sha256(Rounds rounds)
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19},
      processorRounds_(rounds == Rounds::fastest && processorInstructionsAvailable()) {}

// `blocks` must hold count * 64 bytes. A count of 0 changes nothing, which update relies on when
// less than a block is left.
void Sha256::compress(const std::uint8_t* blocks, std::size_t count) {
#if defined(__x86_64__)
    if (processorRounds_) return compressWithSHA(state_, blocks, count);
#endif
    for (; count > 0; --count, blocks += 64) compressPortably(blocks);
}

void Sha256::compressPortably(const std::uint8_t* block) {
    std::array<std::uint32_t, 64> w;
    for (int i = 0; i < 16; ++i) {
        // The casts come before the shifts because a byte would otherwise be promoted to a signed
        // int, which a shift by 24 can overflow.
        w[i] = static_cast<std::uint32_t>(block[4 * i]) << 24 | static_cast<std::uint32_t>(block[4 * i + 1]) << 16 |
               static_cast<std::uint32_t>(block[4 * i + 2]) << 8 | static_cast<std::uint32_t>(block[4 * i + 3]);
    }
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 = rotateRight(w[i - 15], 7) ^ rotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = rotateRight(w[i - 2], 17) ^ rotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    std::uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t s1 = rotateRight(e, 6) ^ rotateRight(e, 11) ^ rotateRight(e, 25);
        const std::uint32_t choice = (e & f) ^ (~e & g);
        const std::uint32_t t1 = h + s1 + choice + kRound[i] + w[i];
        const std::uint32_t s0 = rotateRight(a, 2) ^ rotateRight(a, 13) ^ rotateRight(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = s0 + majority;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The block's result is added to the state from before it, modulo 2^32, rather than replacing
    // it.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
}

// Between calls pendingSize_ stays below 64. For example, 100 bytes compress one block and leave
// 36 pending; 30 more first give 28 to fill that block, and the last 2 become the new remainder.
void Sha256::update(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    length_ += size;
    if (pendingSize_ > 0) {
        const std::size_t taken = std::min(size, pending_.size() - pendingSize_);
        std::memcpy(pending_.data() + pendingSize_, bytes, taken);
        pendingSize_ += taken;
        bytes += taken;
        size -= taken;
        if (pendingSize_ < pending_.size()) return;
        compress(pending_.data(), 1);
        pendingSize_ = 0;
    }
    const std::size_t blocks = size / pending_.size();
    compress(bytes, blocks);
    bytes += blocks * pending_.size();
    size -= blocks * pending_.size();
    std::memcpy(pending_.data(), bytes, size);
    pendingSize_ = size;
}

std::string Sha256::hexDigest() const {
    Sha256 last = *this;
    // Taken from this object, not from the copy, whose own length_ grows with the padding.
    const std::uint64_t bits = length_ * 8;
    const std::uint8_t marker = 0x80;
    last.update(&marker, 1);
    // Zeros run up to 56 pending bytes, so that the 8 length bytes exactly fill the block and
    // update compresses it. For "abc" that is 3 bytes, the marker, 52 zeros and the length 24. If
    // the marker leaves more than 56 pending, the zeros run on into a further block.
    const std::uint8_t zero = 0;
    while (last.pendingSize_ != 56) last.update(&zero, 1);
    std::uint8_t lengthBytes[8];
    for (int i = 0; i < 8; ++i) lengthBytes[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    last.update(lengthBytes, sizeof lengthBytes);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (std::uint32_t word : last.state_) {
        for (int shift = 28; shift >= 0; shift -= 4) text.push_back(kDigits[(word >> shift) & 0xF]);
    }
    return text;
}

std::string Sha256::hexDigestOf(std::string_view bytes) {
    Sha256 hash;
    hash.update(bytes);
    return hash.hexDigest();
}

}  // namespace veltrana
