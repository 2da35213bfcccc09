#include "Parsers/TLMX/TLMXScan.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace veltrana::tlmx {

namespace {

constexpr std::string_view kOpen = "<sensor";
// A longer element, or one with more attributes, is no writer's: the parser reads it.
constexpr std::size_t kLongest = 16 * 1024;
constexpr std::size_t kMostAttributes = 32;

// What a byte inside a quoted value means to the scanner.
enum ValueByte : std::uint8_t { kText, kQuote, kReference, kOdd };

// Control characters (which the parser would normalise or refuse), "<"
// (refused), ">" (legal, but no writer's), and anything beyond ASCII (whose
// meaning depends on the document's encoding) are left to the parser.
constexpr std::array<std::uint8_t, 256> kValueBytes = [] {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t b = 0; b < table.size(); ++b) table[b] = (b < 0x20 || b >= 0x7F) ? kOdd : kText;
    table['"'] = kQuote;
    table['&'] = kReference;
    table['<'] = kOdd;
    table['>'] = kOdd;
    return table;
}();

// Attribute names of ASCII letters, digits, "_", "." and "-" (no ":", which
// a parser reading namespaces would treat apart), starting with a letter or "_".
enum NameByte : std::uint8_t { kNotName, kNameStart, kNameChar };
constexpr std::array<std::uint8_t, 256> kNameBytes = [] {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t b = 0; b < table.size(); ++b) {
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_') table[b] = kNameStart;
        if ((b >= '0' && b <= '9') || b == '.' || b == '-') table[b] = kNameChar;
    }
    return table;
}();

bool isSpace(char c) { return c == ' ' || c == '\t'; }
bool isNameStart(char c) { return kNameBytes[static_cast<unsigned char>(c)] == kNameStart; }
bool isNameChar(char c) { return kNameBytes[static_cast<unsigned char>(c)] != kNotName; }

void appendUTF8(std::uint32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The character a character reference's text ("#65", "#x41") stands for.
bool characterReference(std::string_view reference, std::uint32_t& c) {
    const bool hex = reference.size() > 1 && reference[1] == 'x';
    const std::string_view digits = reference.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8) return false;
    c = 0;
    for (const char d : digits) {
        std::uint32_t value = 0;
        if (d >= '0' && d <= '9') {
            value = static_cast<std::uint32_t>(d - '0');
        } else if (hex && (d | 0x20) >= 'a' && (d | 0x20) <= 'f') {
            value = static_cast<std::uint32_t>((d | 0x20) - 'a' + 10);
        } else {
            return false;
        }
        c = c * (hex ? 16 : 10) + value;
    }
    return isXMLChar(c);
}

// Appends `value` with its references replaced by what they stand for;
// false for a reference to anything but a predefined entity or a character.
bool decodeInto(std::string_view value, std::string& out) {
    for (std::size_t i = 0; i < value.size();) {
        if (value[i] != '&') {
            out += value[i++];
            continue;
        }
        const std::size_t semicolon = value.find(';', i);
        if (semicolon == std::string_view::npos) return false;
        const std::string_view reference = value.substr(i + 1, semicolon - i - 1);
        i = semicolon + 1;
        if (reference == "amp") {
            out += '&';
        } else if (reference == "lt") {
            out += '<';
        } else if (reference == "gt") {
            out += '>';
        } else if (reference == "quot") {
            out += '"';
        } else if (reference == "apos") {
            out += '\'';
        } else if (std::uint32_t c = 0; !reference.empty() && reference[0] == '#' && characterReference(reference, c)) {
            appendUTF8(c, out);
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

bool isXMLChar(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

bool isPlainReference(std::string_view reference) {
    std::uint32_t c = 0;
    return reference == "amp" || reference == "lt" || reference == "gt" || reference == "quot" ||
           reference == "apos" || (!reference.empty() && reference[0] == '#' && characterReference(reference, c));
}

bool asciiCompatibleStart(std::string_view head) {
    head = head.substr(0, 4);
    return head.find('\0') == std::string_view::npos && (head.empty() || static_cast<unsigned char>(head[0]) < 0xFE);
}

// Kept whole: one forward walk over an element's bytes, the hottest path of a TLMX read, its spans local to it.
ElementShape scanPlainSensor(std::string_view text, std::size_t& length, ScannedAttributes& attributes,
                             std::string& decoded) {
    const std::size_t size = std::min(text.size(), kLongest);
    // Running out of text is waiting for more, unless the element is too long anyway.
    const ElementShape ranOut = text.size() <= kLongest ? ElementShape::incomplete : ElementShape::doubtful;
    const char* const p = text.data();
    if (text.substr(0, kOpen.size()) != kOpen) {
        return text.size() < kOpen.size() && kOpen.starts_with(text) ? ranOut : ElementShape::doubtful;
    }
    struct Span {
        std::size_t nameAt, nameLength, valueAt, valueLength;
        bool references;
    };
    std::array<Span, kMostAttributes> spans;
    std::size_t count = 0;
    std::size_t i = kOpen.size();
    for (;;) {
        const std::size_t spaceAt = i;
        while (i < size && isSpace(p[i])) ++i;
        if (i >= size) return ranOut;
        if (p[i] == '/') {
            if (i + 1 >= size) return ranOut;
            if (p[i + 1] != '>') return ElementShape::doubtful;
            length = i + 2;
            break;
        }
        // Attributes are separated by white space; ">" would open an element with content.
        if (i == spaceAt || !isNameStart(p[i]) || count == spans.size()) return ElementShape::doubtful;
        Span& span = spans[count++];
        span.nameAt = i;
        while (i < size && isNameChar(p[i])) ++i;
        span.nameLength = i - span.nameAt;
        while (i < size && isSpace(p[i])) ++i;
        if (i >= size) return ranOut;
        if (p[i++] != '=') return ElementShape::doubtful;
        while (i < size && isSpace(p[i])) ++i;
        if (i >= size) return ranOut;
        if (p[i++] != '"') return ElementShape::doubtful;
        span.valueAt = i;
        span.references = false;
        for (;; ++i) {
            if (i >= size) return ranOut;
            const std::uint8_t kind = kValueBytes[static_cast<unsigned char>(p[i])];
            if (kind == kText) continue;
            if (kind == kQuote) break;
            if (kind == kOdd) return ElementShape::doubtful;
            span.references = true;
        }
        span.valueLength = i - span.valueAt;
        ++i;
    }
    // A repeated attribute makes the element ill-formed: the parser says so.
    for (std::size_t a = 1; a < count; ++a) {
        for (std::size_t b = 0; b < a; ++b) {
            if (spans[a].nameLength == spans[b].nameLength && p[spans[a].nameAt] == p[spans[b].nameAt] &&
                std::memcmp(p + spans[a].nameAt, p + spans[b].nameAt, spans[a].nameLength) == 0) {
                return ElementShape::doubtful;
            }
        }
    }
    // Decoded values are never longer than their texts: reserved once, the
    // buffer does not move while the views into it are made.
    std::size_t withReferences = 0;
    for (std::size_t a = 0; a < count; ++a) {
        if (spans[a].references) withReferences += spans[a].valueLength;
    }
    decoded.clear();
    decoded.reserve(withReferences);
    std::array<std::pair<std::size_t, std::size_t>, kMostAttributes> decodedAt{};
    for (std::size_t a = 0; a < count; ++a) {
        if (!spans[a].references) continue;
        decodedAt[a].first = decoded.size();
        if (!decodeInto(std::string_view(p + spans[a].valueAt, spans[a].valueLength), decoded)) {
            return ElementShape::doubtful;
        }
        decodedAt[a].second = decoded.size() - decodedAt[a].first;
    }
    attributes.resize(count);
    for (std::size_t a = 0; a < count; ++a) {
        attributes[a].first = std::string_view(p + spans[a].nameAt, spans[a].nameLength);
        attributes[a].second = spans[a].references
                                   ? std::string_view(decoded.data() + decodedAt[a].first, decodedAt[a].second)
                                   : std::string_view(p + spans[a].valueAt, spans[a].valueLength);
    }
    return ElementShape::plain;
}

PlainRun scanPlainRun(
    std::string_view data, std::size_t at, bool dataEnds, ScannedAttributes& attributes, std::string& decoded,
    const std::function<bool(std::span<const std::pair<std::string_view, std::string_view>>)>& element) {
    PlainRun run{at, 0, false};
    std::size_t lineBreaks = 0;
    for (;;) {
        std::size_t length = 0;
        const ElementShape shape = scanPlainSensor(data.substr(at), length, attributes, decoded);
        if (shape == ElementShape::doubtful) return run;
        const std::size_t end = at + length;
        // What follows the element decides whether it is one of a run.
        if (shape == ElementShape::incomplete || end == data.size()) {
            run.needMore = !dataEnds;
            return run;
        }
        if (data[end] != '\n') return run;
        run.end = end;
        run.lineBreaks = lineBreaks;
        if (!element(attributes)) return run;
        std::size_t next = end;
        for (; next < data.size() && (isSpace(data[next]) || data[next] == '\n'); ++next) {
            if (data[next] == '\n') ++lineBreaks;
        }
        if (data.compare(next, kOpen.size(), kOpen) != 0) return run;
        at = next;
    }
}

}  // namespace veltrana::tlmx
