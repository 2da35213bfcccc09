/*
 * Stores name and value texts back to back in one string, each behind a four-byte length. The pair
 * a=12 takes 4 + 1 + 4 + 2 = 11 bytes. Lookups walk the buffer from the front through
 * forEachPair(), so their cost grows with the number of pairs. The views handed out point into the
 * buffer and are good only until the next change to it.
 */
#include "Parsers/TLMX/TLMXAttributes.hpp"

#include <cstring>
#include <stdexcept>

namespace veltrana {

namespace {

void appendText(std::string& buffer, std::string_view text) {
    if (text.size() > UINT32_MAX) throw std::length_error("attribute text too long");
    auto length = static_cast<std::uint32_t>(text.size());
    // The length is copied byte by byte because it can land at an unaligned position; readText()
    // undoes this the same way.
    char bytes[sizeof length];
    std::memcpy(bytes, &length, sizeof length);
    buffer.append(bytes, sizeof length);
    buffer.append(text);
}

// Expects `at` on a length field and leaves it just behind the text, where the next length field
// or the buffer's end is.
std::string_view readText(std::string_view buffer, std::size_t& at) {
    std::uint32_t length = 0;
    std::memcpy(&length, buffer.data() + at, sizeof length);
    at += sizeof length;
    std::string_view text = buffer.substr(at, length);
    at += length;
    return text;
}

}  // namespace

// Calls f with name, value and the position of the value's length field, which set() needs for
// replacing. The walk ends early once f returns false.
template <class F>
void TLMXAttributes::forEachPair(F&& f) const {
    std::size_t at = 0;
    while (at < buffer_.size()) {
        std::string_view name = readText(buffer_, at);
        const std::size_t valueAt = at;
        std::string_view value = readText(buffer_, at);
        if (!f(name, value, valueAt)) return;
    }
}

TLMXAttributes::TLMXAttributes(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
    for (const auto& [name, value] : pairs) set(name, value);
}

void TLMXAttributes::set(std::string_view name, std::string_view value) {
    std::optional<std::size_t> existing;
    forEachPair([&](std::string_view n, std::string_view, std::size_t valueAt) {
        if (n != name) return true;
        existing = valueAt;
        return false;
    });
    if (existing) {
        // Rebuild the value in place: its length may differ from the old one.
        std::size_t at = *existing;
        std::string_view old = readText(buffer_, at);
        std::string replacement;
        appendText(replacement, value);
        // The old length field goes together with its text: changing "12" to "345" swaps 6 bytes
        // for 7. The pair keeps its place and the count stays as it is.
        buffer_.replace(*existing, sizeof(std::uint32_t) + old.size(), replacement);
        return;
    }
    add(name, value);
}

// A name added twice would be counted twice, and find() would return only the first value.
void TLMXAttributes::add(std::string_view name, std::string_view value) {
    appendText(buffer_, name);
    appendText(buffer_, value);
    ++count_;
}

std::optional<std::string_view> TLMXAttributes::find(std::string_view name) const {
    std::optional<std::string_view> found;
    forEachPair([&](std::string_view n, std::string_view v, std::size_t) {
        if (n != name) return true;
        found = v;
        return false;
    });
    return found;
}

std::vector<std::pair<std::string_view, std::string_view>> TLMXAttributes::entries() const {
    std::vector<std::pair<std::string_view, std::string_view>> result;
    result.reserve(count_);
    forEachPair([&](std::string_view n, std::string_view v, std::size_t) {
        result.emplace_back(n, v);
        return true;
    });
    return result;
}

bool operator==(const TLMXAttributes& a, const TLMXAttributes& b) {
    if (a.count_ != b.count_) return false;
    bool same = true;
    a.forEachPair([&](std::string_view n, std::string_view v, std::size_t) {
        // A name missing from b compares unequal even to an empty value. As names are distinct and
        // the counts match, checking a's pairs against b is enough, whatever their order.
        same = b.find(n) == std::optional<std::string_view>(v);
        return same;
    });
    return same;
}

}  // namespace veltrana
