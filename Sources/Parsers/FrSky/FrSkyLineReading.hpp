#pragma once

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Core/Support/DomainError.hpp"
#include "Core/Support/FileReading.hpp"
#include "Parsers/FrSky/FrSkyRowDecoder.hpp"

// The text of a FrSky log as lines and cells: read a block at a time, cut
// at every line break the format allows, split at commas sixteen bytes at a
// time where the processor compares that many at once (eight elsewhere).
// Inline: each runs once per line or per byte of a long log.
namespace veltrana::frsky {

#if defined(__SSE2__)
// One bit per byte of the sixteen at `bytes` (the first byte in the lowest
// bit): which equal `c`, and which are below 0x0E or 0x80 and above (the
// bytes a line break or a multi-byte character can start with).
inline unsigned bytesEqual16(const char* bytes, char c) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
}
inline unsigned breakOrWideBytes16(const char* bytes) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    // Signed, bytes of 0x80 and above are negative: one comparison finds both.
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(0x0E))));
}
inline bool hasWideByte16(const char* bytes) {
    return _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes))) != 0;
}
// Set bits among sixteen (a portable build has no population count).
inline std::size_t bitCount16(unsigned x) {
    x = x - ((x >> 1) & 0x5555u);
    x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
    x = (x + (x >> 4)) & 0x0F0Fu;
    return (x + (x >> 8)) & 0x1Fu;
}
#endif

inline bool isValidUTF8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        // Plain ASCII runs, sixteen or eight bytes at a time.
#if defined(__SSE2__)
        while (end - p >= 16 && !hasWideByte16(reinterpret_cast<const char*>(p))) p += 16;
#endif
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ull) break;
            p += 8;
        }
        if (p >= end) break;
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t n;
        std::uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            n = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end - p) < n) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((p[k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[k] & 0x3F);
        }
        if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        p += n;
    }
    return true;
}

// Byte length of the line break at `i` (LF, VT, FF, CR, NEL, LS, PS), or 0.
inline std::size_t lineBreakLength(std::string_view s, std::size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x0A && c <= 0x0D) return 1;
    if (c == 0xC2) return i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85 ? 2 : 0;
    if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80) {
        unsigned char c2 = static_cast<unsigned char>(s[i + 2]);
        return c2 == 0xA8 || c2 == 0xA9 ? 3 : 0;
    }
    return 0;
}

// What tells a file rewritten in place: its size and modification time.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

inline std::optional<FileStamp> fileStamp(std::FILE* file) {
    struct stat info {};
    if (::fstat(::fileno(file), &info) != 0) return std::nullopt;
    return FileStamp{static_cast<std::uint64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
                     static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

// Whether any byte of the word is below `n` (n <= 128).
constexpr bool hasByteBelow(std::uint64_t word, std::uint64_t n) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    return ((word - kOnes * n) & ~word & (kOnes * 0x80)) != 0;
}

// Calls onLine with each non-empty line of the text, in order. Returns
// whether the text is plain ASCII without a NUL: the bytes that could make
// it anything else (a multi-byte character, filler) are looked at anyway,
// as candidates for a line break, so a reader learns it for nothing.
template <class OnLine>
bool forEachLine(std::string_view text, OnLine&& onLine) {
    std::size_t start = 0;
    std::size_t i = 0;
    const std::size_t size = text.size();
    bool plain = true;
    while (i < size) {
        // Bytes 0x0E…0x7F are never part of a line break: sixteen or eight
        // at a time.
#if defined(__SSE2__)
        while (size - i >= 16) {
            const unsigned candidates = breakOrWideBytes16(text.data() + i);
            if (candidates) {
                i += static_cast<std::size_t>(std::countr_zero(candidates));
                break;
            }
            i += 16;
        }
#endif
        while (size - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            if (hasByteBelow(word, 0x0E) || (word & 0x8080808080808080ull)) break;
            i += 8;
        }
        if (i >= size) break;
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0 || c >= 0x80) plain = false;
        if (c > 0x0D && c != 0xC2 && c != 0xE2) {
            ++i;
            continue;
        }
        std::size_t n = lineBreakLength(text, i);
        if (n == 0) {
            ++i;
            continue;
        }
        if (i > start) onLine(text.substr(start, i - start));
        i += n;
        start = i;
    }
    if (size > start) onLine(text.substr(start));
    return plain;
}

// Where the text's last line break ends; 0 when it has none.
inline std::size_t endOfLastBreak(std::string_view text) {
    for (std::size_t i = text.size(); i-- > 0;) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x0A && c <= 0x0D) return i + 1;
        if (c == 0x85 && i >= 1 && static_cast<unsigned char>(text[i - 1]) == 0xC2) return i + 1;
        if ((c == 0xA8 || c == 0xA9) && i >= 2 && static_cast<unsigned char>(text[i - 1]) == 0x80 &&
            static_cast<unsigned char>(text[i - 2]) == 0xE2)
            return i + 1;
    }
    return 0;
}

// Reads an open file from its start in blocks that end after a line break
// (the last one at the end of the file), so that no line is cut, and hands
// each to onBlock with its offset in the file; the byte-order mark a
// spreadsheet puts before the header is left out. Only a block's worth of the file is held at a time (more for
// a line longer than a block). Returns the bytes read; throws
// FileSystemError as readFileBytes does.
// The block readLineBlocks reads at a time.
inline constexpr std::size_t kLineBlockBytes = std::size_t{1} << 19;

// Bytes from `stopAt` on are not read, nor those of the `skipped` runs (in
// file order): the text before a run is handed over as a block of its own,
// its last line ending there, and the text after it starts a new block. An
// empty buffer starts at a block; a caller that knows the file is small
// hands in a smaller one, as filling a block of fresh memory costs a small
// log more than reading it.
template <class OnBlock>
std::uint64_t readLineBlocks(std::FILE* file, std::uint64_t maxBytes, std::vector<char>& buffer, OnBlock&& onBlock,
                             std::uint64_t stopAt = UINT64_MAX, std::span<const FillerRun> skipped = {}) {
    if (std::fseek(file, 0, SEEK_SET) != 0) throw FileSystemError(std::strerror(errno));
    if (buffer.empty()) buffer.resize(kLineBlockBytes);
    std::uint64_t total = 0;
    std::uint64_t position = 0;  // in the file, of the next byte to read
    std::uint64_t offset = 0;    // of the bytes held
    std::size_t held = 0;
    bool atStart = true;
    auto nextRun = skipped.begin();
    while (true) {
        while (nextRun != skipped.end() && nextRun->end() <= position) ++nextRun;
        const std::uint64_t readUpTo = nextRun == skipped.end() ? stopAt : std::min(stopAt, nextRun->start);
        if (held == buffer.size()) buffer.resize(buffer.size() * 2);
        const std::size_t room = buffer.size() - held;
        const std::size_t wanted =
            position >= readUpTo ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(room, readUpTo - position));
        const std::size_t got = wanted == 0 ? 0 : std::fread(buffer.data() + held, 1, wanted, file);
        total += got;
        position += got;
        // A file growing while it is read is held to the same limit.
        if (total > maxBytes) throwFileTooLarge(total, maxBytes);
        held += got;
        const bool atRun = got == wanted && readUpTo < stopAt && position >= readUpTo;
        const bool atEnd = !atRun && (got < wanted || position >= stopAt);
        std::string_view text(buffer.data(), held);
        if (atStart && (text.size() >= 3 || atEnd || atRun)) {
            atStart = false;
            if (text.starts_with("\xEF\xBB\xBF")) {
                text.remove_prefix(3);
                std::memmove(buffer.data(), buffer.data() + 3, held - 3);
                held -= 3;
                offset = 3;
                text = std::string_view(buffer.data(), held);
            }
        }
        if (atEnd) {
            if (std::ferror(file)) throw FileSystemError(std::strerror(errno));
            onBlock(text, offset);
            return total;
        }
        if (atRun) {
            if (held > 0) onBlock(text, offset);
            held = 0;
            position = nextRun->end();
            offset = position;
            if (::fseeko(file, static_cast<off_t>(position), SEEK_SET) != 0) throw FileSystemError(std::strerror(errno));
            continue;
        }
        const std::size_t cut = endOfLastBreak(text);
        if (cut == 0) continue;  // one line so far: read on
        onBlock(text.substr(0, cut), offset);
        std::memmove(buffer.data(), buffer.data() + cut, held - cut);
        held -= cut;
        offset += cut;
    }
}

// The commas among eight bytes: the top bit of each comma byte set (the
// first byte in the lowest bits on a little-endian machine).
inline std::uint64_t commaBits(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    const std::uint64_t x = word ^ 0x2C2C2C2C2C2C2C2Cull;
    return ~(((x & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | x) & 0x8080808080808080ull;
}

// Cuts a line at its commas, into `cells` (cleared first).
inline void splitCells(std::string_view line, std::vector<std::string_view>& cells) {
    cells.clear();
    const char* const data = line.data();
    const std::size_t size = line.size();
    std::size_t start = 0;
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; size - i >= 8; i += 8) {
            std::uint64_t commas = commaBits(data + i);
            while (commas) {
                const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(commas)) / 8;
                cells.push_back(line.substr(start, at - start));
                start = at + 1;
                commas &= commas - 1;
            }
        }
    }
    for (; i < size; ++i) {
        if (data[i] == ',') {
            cells.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    cells.push_back(line.substr(start));
}

// Which of a line's cells the mapping reads.
inline std::vector<bool> mappedCells(std::size_t cellCount, const ColumnIndices& indices) {
    std::vector<bool> mapped(cellCount, false);
    auto mark = [&](const std::optional<std::size_t>& index) {
        if (index && *index < cellCount) mapped[*index] = true;
    };
    mark(indices.dateIndex);
    mark(indices.timeIndex);
    for (const auto* index :
         {&indices.gpsAltitudeIndex, &indices.latitudeIndex, &indices.longitudeIndex,
          &indices.gpsCombinedLatLonIndex, &indices.gpsCombinedLonLatIndex, &indices.gpsCourseIndex,
          &indices.gpsSpeedIndex, &indices.barometerAltitudeIndex, &indices.verticalSpeedIndex,
          &indices.rssiPrimaryIndex, &indices.rssiSecondaryIndex, &indices.vfrPrimaryIndex,
          &indices.vfrSecondaryIndex, &indices.rxVoltageIndex, &indices.txVoltageIndex, &indices.currentIndex,
          &indices.batteryVoltageIndex, &indices.fuelPercentIndex, &indices.rfPowerIndex, &indices.accelXIndex,
          &indices.accelYIndex, &indices.accelZIndex, &indices.temp1Index, &indices.temp2Index,
          &indices.distanceIndex, &indices.satellitesIndex, &indices.linkSNRIndex, &indices.rfModeIndex,
          &indices.downlinkRSSIIndex, &indices.downlinkSNRIndex, &indices.antennaIndex}) {
        mark(*index);
    }
    for (const auto& index : indices.lipoCellIndex) mark(index);
    return mapped;
}

}  // namespace veltrana::frsky
