#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace veltrana {

// A list of at most Capacity values stored inline, so that a payload record
// holding a list stays a plain value without a heap allocation. Payload lists
// come from a 14-byte payload (or are rebuilt from one), so 14 elements are
// the most any of them needs.
template <class T, std::size_t Capacity>
class InlineList {
public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;
    static constexpr std::size_t kCapacity = Capacity;

    constexpr InlineList() = default;

    // Takes at most Capacity values from the list; the rest are dropped.
    constexpr InlineList(std::initializer_list<T> values) { assign(std::span<const T>(values.begin(), values.size())); }

    // Takes at most Capacity values from the range; the rest are dropped.
    template <class Iterator>
    constexpr InlineList(Iterator first, Iterator last) {
        for (; first != last && size_ < Capacity; ++first) items_[size_++] = static_cast<T>(*first);
    }

    // Replaces the contents with the values; false (and only the first
    // Capacity values kept) when there are more than fit.
    constexpr bool assign(std::span<const T> values) {
        size_ = static_cast<std::uint8_t>(std::min(values.size(), Capacity));
        std::copy_n(values.begin(), size_, items_.begin());
        return values.size() <= Capacity;
    }

    // Appends a value; false when the list is full.
    constexpr bool push_back(const T& value) {
        if (size_ >= Capacity) return false;
        items_[size_++] = value;
        return true;
    }

    constexpr void clear() { size_ = 0; }
    constexpr std::size_t size() const { return size_; }
    constexpr bool empty() const { return size_ == 0; }
    static constexpr std::size_t capacity() { return Capacity; }

    constexpr T& operator[](std::size_t i) { return items_[i]; }
    constexpr const T& operator[](std::size_t i) const { return items_[i]; }
    constexpr T* data() { return items_.data(); }
    constexpr const T* data() const { return items_.data(); }
    constexpr iterator begin() { return items_.data(); }
    constexpr iterator end() { return items_.data() + size_; }
    constexpr const_iterator begin() const { return items_.data(); }
    constexpr const_iterator end() const { return items_.data() + size_; }
    constexpr std::span<const T> span() const { return {items_.data(), size_}; }

    friend constexpr bool operator==(const InlineList& a, const InlineList& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    std::array<T, Capacity> items_{};
    std::uint8_t size_ = 0;
    static_assert(Capacity <= 255, "the size is kept in one byte");
};

// The two list kinds payload records hold.
using ByteList = InlineList<std::uint8_t, 14>;
using WordList = InlineList<std::uint16_t, 14>;

}  // namespace veltrana
