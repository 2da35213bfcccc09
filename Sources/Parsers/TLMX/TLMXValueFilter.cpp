#include "Parsers/TLMX/TLMXValueFilter.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "Parsers/TLMX/TLMXScan.hpp"
#include "Parsers/TLMX/TLMXText.hpp"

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

// The bytes that end a name, as far as following one needs: what comes
// between them is the parser's to judge, but for bytes left out of it.
bool endsName(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>' || c == '=' || c == '"' ||
           c == '\'' || c == '<';
}
bool isTagSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// ASCII bytes XML allows to start a name, and within one: bytes left out of
// a name are these alone.
bool startsASCIIName(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}
bool inASCIIName(char c) { return startsASCIIName(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }

// A digest of the bytes left out of a name (64-bit FNV-1a): two names cut
// alike differ past the bytes kept when their digests do.
constexpr std::uint64_t kDigestBasis = 14695981039346656037ull;
constexpr std::uint64_t kDigestPrime = 1099511628211ull;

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
    resuming_ = true;
    std::size_t at = 0;
    while (at < token.size() && state_ != State::sleeping) at = skipMarkup(token.data(), at, token.size());
    resuming_ = false;
    switch (state_) {
        case State::tagName:
        case State::startTag:
        case State::attributeName:
        case State::beforeValue:
        case State::endTag:
            return;
        case State::value:
            break;
        default:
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
        if (!dropping()) {
            at = skipMarkup(data, at, size);
            continue;
        }
        if (kept != keepFrom) std::memmove(data + kept, data + keepFrom, at - keepFrom);
        kept += at - keepFrom;
        bool held = false;
        const std::size_t end = skipDropped(data, at, size, ends, held);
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
            attributes_ = 0;
            tagCut_.reset();
            slash_ = false;
            nameLength_ = 0;
            nameCut_ = nameWhole_ = false;
            state_ = data[at] == '!'   ? State::bang
                     : data[at] == '?' ? State::instruction
                     : data[at] == '/' ? State::endTag
                                       : State::tagName;
            return state_ == State::tagName ? at : at + 1;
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
        case State::tagName:
        case State::endTag:
        case State::attributeName:
            return skipName(data, at, size);
        case State::beforeValue:
            return skipBeforeValue(data, at, size);
        case State::leftOut:  // only ever met while dropping
            state_ = State::sleeping;
            return at;
        case State::endTagRest: {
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

// Between a start tag's attributes: the count of them decides whether the
// next is read or left out.
std::size_t ValueFilter::skipStartTag(const char* data, std::size_t at, std::size_t size) {
    for (; at < size; ++at) {
        const char c = data[at];
        if (isTagSpace(c)) continue;
        if (c == '/') {
            slash_ = true;
            continue;
        }
        if (c == '>') {
            // An element that stays open is closed by an end tag to match.
            if (tagCut_ && !slash_) cutElements_.push_back(*tagCut_);
            state_ = State::sleeping;
            return at + 1;
        }
        slash_ = false;
        if (++attributes_ > kMostAttributesRead && !resuming_) {
            state_ = State::leftOut;
            part_ = Part::between;
            spaced_ = true;
            return at;
        }
        state_ = State::attributeName;
        return at;
    }
    return size;
}

std::size_t ValueFilter::skipBeforeValue(const char* data, std::size_t at, std::size_t size) {
    for (; at < size; ++at) {
        const char c = data[at];
        if (c == '"' || c == '\'') {
            state_ = State::value;
            mode_ = Mode::keep;
            quote_ = c;
            least_ = 0;
            inReference_ = false;
            return at + 1;
        }
        // Anything but "=" and white space is the parser's to refuse.
        if (c != '=' && !isTagSpace(c)) {
            state_ = State::sleeping;
            return at;
        }
    }
    return size;
}

std::size_t ValueFilter::skipName(const char* data, std::size_t at, std::size_t size) {
    for (; at < size; ++at) {
        if (endsName(data[at])) {
            nameEnded();
            return at;
        }
        if (++nameLength_ < kKeptName) continue;
        // The bytes the parser holds are its already: a name grown past
        // those kept before the filter woke is given whole.
        if (resuming_ || nameWhole_) {
            nameWhole_ = true;
            continue;
        }
        nameCut_ = true;
        nameDigest_ = kDigestBasis;
        return at + 1;
    }
    return size;
}

void ValueFilter::nameEnded() {
    if (state_ == State::tagName) {
        if (nameCut_) tagCut_ = nameDigest_;
        state_ = State::startTag;
    } else if (state_ == State::endTag) {
        if (nameCut_) {
            if (cutElements_.empty() || cutElements_.back() != nameDigest_) refused_ = true;
            if (!cutElements_.empty()) cutElements_.pop_back();
        }
        state_ = State::endTagRest;
    } else {
        state_ = State::beforeValue;
    }
    nameLength_ = 0;
    nameCut_ = nameWhole_ = false;
}

bool ValueFilter::dropping() const {
    switch (state_) {
        case State::value:
            return mode_ == Mode::drop;
        case State::tagName:
        case State::endTag:
        case State::attributeName:
            return nameCut_;
        case State::leftOut:
            return true;
        default:
            return false;
    }
}

std::size_t ValueFilter::skipDropped(const char* data, std::size_t at, std::size_t size, bool ends, bool& held) {
    if (state_ == State::value) return skipDroppedValue(data, at, size, ends, held);
    if (state_ == State::leftOut) return skipLeftOut(data, at, size, ends, held);
    return skipDroppedName(data, at, size);
}

std::size_t ValueFilter::skipDroppedName(const char* data, std::size_t at, std::size_t size) {
    for (; at < size; ++at) {
        const char c = data[at];
        if (endsName(c)) {
            nameEnded();
            return at;
        }
        if (!inASCIIName(c)) {
            // The rest is handed on for the parser to judge: an element's
            // name is then no longer cut the same way in both its tags.
            if (state_ != State::attributeName) refused_ = true;
            nameCut_ = false;
            nameWhole_ = true;
            return at;
        }
        nameDigest_ = (nameDigest_ ^ static_cast<unsigned char>(c)) * kDigestPrime;
    }
    return size;
}

// Attributes left out whole, each as XML has it (a name, "=", a quoted
// value, white space before the next), up to the tag's end, which is handed
// on. Whatever else comes is the parser's to judge, and the document's: it
// is refused here and read again without the filter.
std::size_t ValueFilter::skipLeftOut(const char* data, std::size_t at, std::size_t size, bool ends, bool& held) {
    const auto refuse = [&] {
        refused_ = true;
        state_ = State::sleeping;
        return at;
    };
    while (at < size) {
        const char c = data[at];
        switch (part_) {
            case Part::between:
                if (isTagSpace(c)) {
                    spaced_ = true;
                } else if (c == '>' || c == '/') {
                    state_ = State::startTag;
                    return at;
                } else if (spaced_ && startsASCIIName(c)) {
                    part_ = Part::name;
                } else {
                    return refuse();
                }
                ++at;
                break;
            case Part::name:
                if (inASCIIName(c)) {
                    ++at;
                } else {
                    part_ = Part::afterName;
                }
                break;
            case Part::afterName:
            case Part::beforeQuote:
                if (isTagSpace(c)) {
                    ++at;
                } else if (part_ == Part::afterName && c == '=') {
                    part_ = Part::beforeQuote;
                    ++at;
                } else if (part_ == Part::beforeQuote && (c == '"' || c == '\'')) {
                    quote_ = c;
                    part_ = Part::value;
                    ++at;
                } else {
                    return refuse();
                }
                break;
            case Part::value: {
                at = skipDroppedValue(data, at, size, ends, held);
                if (held || at == size) return at;
                if (data[at] != quote_) return refuse();
                ++at;
                ++attributesLeftOut_;
                part_ = Part::between;
                spaced_ = false;
                break;
            }
        }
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
