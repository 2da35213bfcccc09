#include "Parsers/TLMX/TLMXValueFilter.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Parsers/TLMX/TLMXScan.hpp"

namespace veltrana::tlmx {

namespace {

// The longest reference left out, "&#x0010FFFF;": a longer one (leading
// zeros without end) is handed on with the rest of its value.
constexpr std::size_t kLongestReference = 12;
// A character or reference cut by the end of the bytes at hand.
constexpr std::size_t kIncomplete = SIZE_MAX;

// ASCII bytes a value may hold as they are: not the control characters XML
// refuses, "<" (refused) and "&" (a reference, looked at whole).
constexpr std::array<bool, 256> kPlainBytes = [] {
    std::array<bool, 256> table{};
    for (std::size_t b = 0x20; b < 0x80; ++b) table[b] = true;
    table['\t'] = table['\n'] = table['\r'] = true;
    table['<'] = table['&'] = false;
    return table;
}();

// The length of the UTF-8 character starting `bytes` when it is one XML
// allows, written the one way UTF-8 allows; else 0.
std::size_t characterLength(const unsigned char* bytes, std::size_t size) {
    const unsigned lead = bytes[0];
    std::size_t length = 0;
    std::uint32_t c = 0;
    unsigned low = 0x80;  // the second byte's range, narrower after some leads
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // shorter forms of the same characters
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (k == size) return kIncomplete;
        const unsigned b = bytes[k];
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    return isXMLChar(c) ? length : 0;
}

// The length of the reference starting `text` ("&" to ";") when the parser
// takes it in a document without a document type; else 0.
std::size_t referenceLength(const char* text, std::size_t size) {
    const std::size_t span = std::min(size, kLongestReference);
    const void* semicolon = std::memchr(text + 1, ';', span - 1);
    if (!semicolon) return size < kLongestReference ? kIncomplete : 0;
    const auto length = static_cast<std::size_t>(static_cast<const char*>(semicolon) - text) + 1;
    return isPlainReference({text + 1, length - 2}) ? length : 0;
}

// The first byte from `at` on that ends a start tag or opens a value, or
// `size`: sixteen bytes at a time where the processor allows, as a tag of
// megabytes may be looked at here.
std::size_t nextTagByte(const char* data, std::size_t at, std::size_t size) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i apostrophe = _mm_set1_epi8('\'');
    const __m128i close = _mm_set1_epi8('>');
    for (; at + 16 <= size; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, apostrophe)),
                                           _mm_cmpeq_epi8(bytes, close));
        if (const int mask = _mm_movemask_epi8(found)) return at + static_cast<std::size_t>(__builtin_ctz(mask));
    }
#endif
    for (; at < size; ++at) {
        if (data[at] == '"' || data[at] == '\'' || data[at] == '>') return at;
    }
    return size;
}

// Where the value from `at` on ends (its quote `quote`), or `limit`: most
// values are a few bytes, found in the first sixteen.
std::size_t valueEnd(const char* data, std::size_t at, std::size_t limit, char quote) {
#if defined(__SSE2__)
    if (at + 16 <= limit) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        if (const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(quote)))) {
            return at + static_cast<std::size_t>(__builtin_ctz(mask));
        }
        at += 16;
    }
#endif
    const void* end = std::memchr(data + at, quote, limit - at);
    return end ? static_cast<std::size_t>(static_cast<const char*>(end) - data) : limit;
}

// Whether the byte before `at` ends a character, looking back no further
// than the data's start.
bool endsCharacter(const char* data, std::size_t at) {
    std::size_t continuations = 0;
    while (continuations < 3 && continuations < at &&
           (static_cast<unsigned char>(data[at - 1 - continuations]) & 0xC0) == 0x80) {
        ++continuations;
    }
    if (continuations == at) return false;
    const auto lead = static_cast<unsigned char>(data[at - 1 - continuations]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    return length == continuations + 1;
}

}  // namespace

void ValueFilter::resume(std::string_view token) {
    state_ = State::text;
    std::size_t at = 0;
    while (at < token.size() && state_ != State::sleeping) at = skipMarkup(token.data(), at, token.size());
    if (state_ != State::value) {
        state_ = State::sleeping;
        return;
    }
    // The token's bytes are the parser's already: leaving out starts at the
    // next character or reference.
    if (mode_ == Mode::drop && (inReference_ || !endsCharacter(token.data(), token.size()))) mode_ = Mode::keep;
}

ValueFilter::Filtered ValueFilter::filter(char* data, std::size_t size, bool ends) {
    std::size_t at = 0;
    std::size_t kept = 0;
    std::size_t keepFrom = 0;  // the first byte of the run kept since the last one left out
    while (at < size && state_ != State::sleeping) {
        if (state_ != State::value || mode_ != Mode::drop) {
            at = skipMarkup(data, at, size);
            continue;
        }
        if (kept != keepFrom) std::memmove(data + kept, data + keepFrom, at - keepFrom);
        kept += at - keepFrom;
        bool held = false;
        const std::size_t end = skipDroppedValue(data, at, size, ends, held);
        dropped_ += end - at;
        at = keepFrom = end;
        if (held) return {kept, at};
    }
    if (kept != keepFrom) std::memmove(data + kept, data + keepFrom, size - keepFrom);
    kept += size - keepFrom;
    return {kept, size};
}

std::size_t ValueFilter::skipMarkup(const char* data, std::size_t at, std::size_t size) {
    switch (state_) {
        case State::text: {
            const void* open = std::memchr(data + at, '<', size - at);
            if (!open) return size;
            state_ = State::tagOpen;
            return static_cast<std::size_t>(static_cast<const char*>(open) - data) + 1;
        }
        case State::tagOpen:
            matched_ = 0;
            state_ = data[at] == '!'   ? State::bang
                     : data[at] == '?' ? State::instruction
                     : data[at] == '/' ? State::endTag
                                       : State::startTag;
            return state_ == State::startTag ? at : at + 1;
        case State::bang: {
            // Anything but a comment or a section of character data here is
            // a document type, which is followed no further.
            constexpr std::string_view kComment = "--";
            constexpr std::string_view kData = "[CDATA[";
            if (matched_ == 0) cdata_ = data[at] == '[';
            const std::string_view opening = cdata_ ? kData : kComment;
            if (data[at] != opening[matched_]) {
                state_ = State::sleeping;
                return at;
            }
            if (++matched_ == opening.size()) {
                state_ = cdata_ ? State::cdata : State::comment;
                matched_ = 0;
            }
            return at + 1;
        }
        case State::comment:
        case State::cdata:
        case State::instruction: {
            const char run = state_ == State::comment ? '-' : state_ == State::cdata ? ']' : '?';
            const std::size_t needed = state_ == State::instruction ? 1 : 2;
            for (; at < size; ++at) {
                if (data[at] == '>' && matched_ >= needed) {
                    state_ = State::text;
                    return at + 1;
                }
                matched_ = data[at] == run ? matched_ + 1 : 0;
            }
            return size;
        }
        case State::endTag: {
            const void* close = std::memchr(data + at, '>', size - at);
            if (!close) return size;
            state_ = State::text;
            return static_cast<std::size_t>(static_cast<const char*>(close) - data) + 1;
        }
        case State::startTag:
            return skipStartTag(data, at, size);
        case State::value:
            return skipKeptValue(data, at, size);
        case State::sleeping:
            break;
    }
    return size;
}

// A start tag's short values are passed over here, in one loop; only a value
// that reaches the end of the bytes at hand or kKept bytes is followed byte
// by byte.
std::size_t ValueFilter::skipStartTag(const char* data, std::size_t at, std::size_t size) {
    for (; at < size; ++at) {
        at = nextTagByte(data, at, size);
        if (at == size) break;
        const char c = data[at];
        if (c == '>') {
            state_ = State::sleeping;
            return at + 1;
        }
        const std::size_t limit = std::min(size, at + 1 + kKept);
        if (const std::size_t end = valueEnd(data, at + 1, limit, c); end < limit) {
            at = end;
            continue;
        }
        state_ = State::value;
        mode_ = Mode::keep;
        quote_ = c;
        least_ = 0;
        inReference_ = false;
        return at + 1;
    }
    return size;
}

std::size_t ValueFilter::skipKeptValue(const char* data, std::size_t at, std::size_t size) {
    // Each byte decodes to one byte at most: a value that ends before its
    // bytes could reach kKept needs no counting. Past kKept, the value is
    // kept on to the end of a character or reference.
    std::size_t room = size - at;
    if (mode_ == Mode::keep) room = least_ < kKept ? std::min(room, kKept - least_) : 1;
    if (const void* quote = std::memchr(data + at, quote_, room)) {
        state_ = State::startTag;
        return static_cast<std::size_t>(static_cast<const char*>(quote) - data) + 1;
    }
    if (mode_ == Mode::pass) return size;
    // A reference decodes to one byte at least; a carriage return followed
    // by a line feed to one space with it.
    for (const std::size_t end = at + room; at < end; ++at) {
        const char c = data[at];
        if (inReference_) {
            if (c == ';') {
                inReference_ = false;
                ++least_;
            }
        } else if (c == '&') {
            inReference_ = true;
        } else if (c != '\r') {
            ++least_;
        }
    }
    if (mode_ == Mode::keep && least_ >= kKept && !inReference_ && endsCharacter(data, at)) mode_ = Mode::drop;
    return at;
}

std::size_t ValueFilter::skipDroppedValue(const char* data, std::size_t at, std::size_t size, bool ends,
                                          bool& held) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    const auto quote = static_cast<unsigned char>(quote_);
    while (at < size) {
        while (at < size && kPlainBytes[bytes[at]] && bytes[at] != quote) ++at;
        if (at == size) break;
        // The value's end, and whatever the parser might refuse, are handed
        // on: the value is kept from there to its end.
        if (bytes[at] == quote) {
            mode_ = Mode::pass;
            return at;
        }
        const std::size_t length = bytes[at] == '&'  ? referenceLength(data + at, size - at)
                                   : bytes[at] >= 0x80 ? characterLength(bytes + at, size - at)
                                                       : 0;
        if (length == kIncomplete && !ends) {
            held = true;
            return at;
        }
        if (length == 0 || length == kIncomplete) {
            mode_ = Mode::pass;
            return at;
        }
        at += length;
    }
    return at;
}

}  // namespace veltrana::tlmx
