#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltrana {

// The attributes of one sensor element, by name, as text. A log holds
// millions of sensor elements, so the pairs are packed into one buffer
// (each text preceded by its length) instead of a node-based map: a record's
// attributes cost one allocation and a few bytes per pair.
class TLMXAttributes {
public:
    TLMXAttributes() = default;
    TLMXAttributes(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs);

    // Forgets every pair; the buffer is kept for the next element's.
    void clear() {
        buffer_.clear();
        count_ = 0;
    }
    // Adds a pair whose name is not among the pairs yet (an XML parser's
    // attributes, which it never lets repeat), without looking.
    void add(std::string_view name, std::string_view value);
    // Sets the value of a name, replacing the value it had.
    void set(std::string_view name, std::string_view value);
    // The value of a name, or nothing when the element had no such attribute.
    std::optional<std::string_view> find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name).has_value(); }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The pairs in the order they were first set.
    std::vector<std::pair<std::string_view, std::string_view>> entries() const;

    // Equal when both hold the same names with the same values.
    friend bool operator==(const TLMXAttributes& a, const TLMXAttributes& b);

private:
    template <class F>
    void forEachPair(F&& f) const;

    std::string buffer_;
    std::uint32_t count_ = 0;
};

}  // namespace veltrana
