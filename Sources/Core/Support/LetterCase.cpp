/*
 * Folds letter case one code point at a time, without consulting a locale. Both public functions
 * share one path: decodeUTF8 takes a code point and its length from the bytes, and foldedCodePoint
 * maps capitals to small letters. foldCase then writes the result back as UTF-8, while
 * equalsIgnoringCase compares the folded values directly and builds no string. No state is kept
 * between calls.
 */
#include "Core/Support/LetterCase.hpp"

#include <cstddef>
#include <cstdint>

namespace veltrana {
namespace {

struct CodePoint {
    std::uint32_t value;
    std::size_t length;
};

constexpr std::uint32_t kLastCodePoint = 0x10FFFF;
// A lone byte 0xE9 becomes 0x1100E9, so it never compares equal to the letter U+00E9.
constexpr std::uint32_t kStrayByteBase = kLastCodePoint + 1;

// Decodes one UTF-8 sequence; a malformed byte stands for itself (mapped
// outside the Unicode range so that it never equals a real character, which
// is why a sequence past U+10FFFF is malformed too).
CodePoint decodeUTF8(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) return {b0, 1};
    // The bounds test comes before the read, so a sequence cut off by the end of the text falls
    // through to the stray-byte return.
    auto cont = [&](std::size_t k) { return k < s.size() && (byte(k) & 0xC0) == 0x80; };
    if ((b0 & 0xE0) == 0xC0 && cont(i + 1)) return {((b0 & 0x1Fu) << 6) | (byte(i + 1) & 0x3Fu), 2};
    if ((b0 & 0xF0) == 0xE0 && cont(i + 1) && cont(i + 2))
        return {((b0 & 0x0Fu) << 12) | ((byte(i + 1) & 0x3Fu) << 6) | (byte(i + 2) & 0x3Fu), 3};
    if ((b0 & 0xF8) == 0xF0 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
        const std::uint32_t value = ((b0 & 0x07u) << 18) | ((byte(i + 1) & 0x3Fu) << 12) |
                                    ((byte(i + 2) & 0x3Fu) << 6) | (byte(i + 3) & 0x3Fu);
        if (value <= kLastCodePoint) return {value, 4};
    }
    return {kStrayByteBase + b0, 1};
}

// Each code point maps to exactly one, and folding a result again changes nothing, which keeps
// folded keys stable. Stray-byte values match no range and come back unchanged.
std::uint32_t foldedCodePoint(std::uint32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c == 0x00B5) return 0x03BC;
    // 0x00D7 is the multiplication sign; adding 32 would turn it into the division sign.
    if (c >= 0x00C0 && c <= 0x00DE && c != 0x00D7) return c + 32;
    // Here capitals are even and their small letter follows: 0x0100 gives 0x0101, and 0x0101
    // stays.
    if ((c >= 0x0100 && c <= 0x012F) || (c >= 0x0132 && c <= 0x0137) || (c >= 0x014A && c <= 0x0177))
        return (c % 2 == 0) ? c + 1 : c;
    // In these ranges the pairs start on odd values: 0x0139 gives 0x013A.
    if ((c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E)) return (c % 2 == 1) ? c + 1 : c;
    if (c == 0x0178) return 0x00FF;
    if (c == 0x017F) return 's';
    if (c == 0x0386) return 0x03AC;
    if (c >= 0x0388 && c <= 0x038A) return c + 37;
    if (c == 0x038C) return 0x03CC;
    if (c == 0x038E || c == 0x038F) return c + 63;
    if ((c >= 0x0391 && c <= 0x03A1) || (c >= 0x03A3 && c <= 0x03AB)) return c + 32;
    // Final sigma folds to the ordinary small sigma, so both forms match the capital.
    if (c == 0x03C2) return 0x03C3;
    if (c >= 0x0400 && c <= 0x040F) return c + 80;
    if (c >= 0x0410 && c <= 0x042F) return c + 32;
    if ((c >= 0x0460 && c <= 0x0481) || (c >= 0x048A && c <= 0x04BF)) return (c % 2 == 0) ? c + 1 : c;
    return c;
}

// Writes a folded code point back in the shortest UTF-8; a stray byte goes
// back as the byte it was.
void appendUTF8(std::string& out, std::uint32_t c) {
    auto put = [&](std::uint32_t byte) { out.push_back(static_cast<char>(byte)); };
    // Tested first, since these values lie above 0x10000 and would otherwise be written as four
    // bytes.
    if (c >= kStrayByteBase) {
        put(c - kStrayByteBase);
    } else if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        put(0xC0 | (c >> 6));
        put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        put(0xE0 | (c >> 12));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    } else {
        put(0xF0 | (c >> 18));
        put(0x80 | ((c >> 12) & 0x3F));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string foldCase(std::string_view text) {
    std::string out;
    // No folding needs more bytes than its source, so this one reservation is enough.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const CodePoint point = decodeUTF8(text, i);
        appendUTF8(out, foldedCodePoint(point.value));
        i += point.length;
    }
    return out;
}

// Each text has its own index because equal letters can differ in length: 's' is one byte, U+017F,
// which folds to it, is two.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[j]);
        if (ca < 0x80 && cb < 0x80) {
            if (foldedCodePoint(ca) != foldedCodePoint(cb)) return false;
            ++i;
            ++j;
            continue;
        }
        CodePoint pa = decodeUTF8(a, i);
        CodePoint pb = decodeUTF8(b, j);
        if (foldedCodePoint(pa.value) != foldedCodePoint(pb.value)) return false;
        i += pa.length;
        j += pb.length;
    }
    // Both must be used up, or a text would equal any longer one it begins.
    return i == a.size() && j == b.size();
}

}  // namespace veltrana
