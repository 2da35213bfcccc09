/*
 * Escapes text for XML and repairs what XML cannot carry. A table sorts out bytes that need no
 * attention, and appendXMLEscaped copies unbroken stretches of them in one append. Markup
 * characters become entities, malformed UTF-8 becomes U+FFFD, and characters not allowed in XML
 * 1.0 are dropped. utf8SequenceLength judges the multi-byte sequences.
 */
#include "Core/Support/XMLText.hpp"

#include <array>
#include <cstdint>

namespace veltrana {
namespace {

// Per byte: 0 plain, 1 needs a look (markup, control, or start of a multi-byte sequence).
constexpr std::array<std::uint8_t, 256> makeClassTable() {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = 1;
    t['&'] = t['<'] = t['>'] = t['"'] = t['\''] = 1;
    for (int c = 0x80; c < 0x100; ++c) t[c] = 1;
    return t;
}
constexpr std::array<std::uint8_t, 256> kNeedsLook = makeClassTable();

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence starting at text[i] (i at a byte
// >= 0x80), or 0 when there is none (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF).
std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    const std::size_t left = text.size() - i;
    const auto cont = [&](std::size_t k) { return (byte(k) & 0xC0) == 0x80; };
    // C0 and C1 are left out, as they could only begin overlong forms. In each branch the
    // remaining length is tested before any following byte is read.
    if (b0 >= 0xC2 && b0 <= 0xDF) return left >= 2 && cont(i + 1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (left < 3) return 0;
        const unsigned char b1 = byte(i + 1);
        // These two bounds shut out overlong forms below U+0800 and the surrogates from U+D800 on.
        if (b0 == 0xE0 && b1 < 0xA0) return 0;
        if (b0 == 0xED && b1 >= 0xA0) return 0;
        return cont(i + 1) && cont(i + 2) ? 3 : 0;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (left < 4) return 0;
        const unsigned char b1 = byte(i + 1);
        // Likewise for four bytes: below 0x90 after F0 is overlong, and 0x90 or more after F4 lies
        // above U+10FFFF.
        if (b0 == 0xF0 && b1 < 0x90) return 0;
        if (b0 == 0xF4 && b1 >= 0x90) return 0;
        return cont(i + 1) && cont(i + 2) && cont(i + 3) ? 4 : 0;
    }
    return 0;
}

}  // namespace

// `text` must not view into `out`, whose storage may move as it grows.
void appendXMLEscaped(std::string& out, std::string_view text, XMLTextContext context) {
    const bool attribute = context == XMLTextContext::attribute;
    // Bytes from runStart up to `i` are accepted but not yet copied. Each replacement first
    // flushes that run, then restarts it behind the replaced bytes. For "a<b", "a" is flushed,
    // "&lt;" is added, and "b" follows in the append after the loop.
    std::size_t runStart = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!kNeedsLook[c]) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            const std::size_t length = utf8SequenceLength(text, i);
            // These two are valid UTF-8 but not XML characters, so they are dropped with no
            // replacement.
            if (length == 3 && c == 0xEF && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                static_cast<unsigned char>(text[i + 2]) >= 0xBE) {
                out.append(text, runStart, i - runStart);  // U+FFFE, U+FFFF
                i += 3;
                runStart = i;
                continue;
            }
            if (length > 0) {
                i += length;
                continue;
            }
            // Only one byte is skipped, so a valid character right after a bad byte survives. A
            // sequence cut short, such as E2 82 at the end, yields two replacement characters.
            out.append(text, runStart, i - runStart);
            out += kReplacement;
            ++i;
            runStart = i;
            continue;
        }
        std::string_view replacement;
        switch (c) {
            case '&': replacement = "&amp;"; break;
            case '<': replacement = "&lt;"; break;
            case '>': replacement = "&gt;"; break;
            case '"': replacement = "&quot;"; break;
            case '\'': replacement = "&apos;"; break;
            // Escaped in both contexts, because an XML parser turns a literal carriage return into
            // a line feed.
            case '\r': replacement = "&#13;"; break;
            // A parser turns a literal tab or line feed in an attribute into a space; in element
            // text both survive and stay in the run.
            case '\t':
                if (!attribute) {
                    ++i;
                    continue;
                }
                replacement = "&#9;";
                break;
            case '\n':
                if (!attribute) {
                    ++i;
                    continue;
                }
                replacement = "&#10;";
                break;
            default: replacement = ""; break;  // a control character XML 1.0 cannot hold
        }
        out.append(text, runStart, i - runStart);
        out += replacement;
        ++i;
        runStart = i;
    }
    out.append(text, runStart, n - runStart);
}

std::string xmlEscaped(std::string_view text, XMLTextContext context) {
    std::string out;
    // Enough when nothing needs escaping; otherwise the string grows as it goes.
    out.reserve(text.size());
    appendXMLEscaped(out, text, context);
    return out;
}

}  // namespace veltrana
