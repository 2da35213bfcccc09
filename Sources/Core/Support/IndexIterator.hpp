/*
 * Lets an object that offers only indexing be walked by loops and algorithms as a random-access
 * range. An iterator is a pointer to the range plus a position: moving and comparing touch only
 * the position, and the range is asked for an element only on dereference. The range must
 * therefore outlive its iterators and stay at its address.
 */
#pragma once

#include <compare>
#include <cstddef>
#include <iterator>

namespace veltrana {

// A random-access iterator over a range whose elements are made on demand
// by `range[index]` and handed out by value.
template <class Range, class Value>
class IndexIterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using reference = Value;
    using pointer = void;

    IndexIterator() = default;
    IndexIterator(const Range* range, std::size_t index) : range_(range), index_(index) {}

    Value operator*() const { return (*range_)[index_]; }
    // For elements that are themselves used like pointers (`it->field()`).
    Value operator->() const { return (*range_)[index_]; }
    // A negative `n` wraps as unsigned and the sum wraps back: position 5 with -2 reads element 3.
    Value operator[](difference_type n) const { return (*range_)[index_ + static_cast<std::size_t>(n)]; }
    IndexIterator& operator++() { ++index_; return *this; }
    IndexIterator operator++(int) { IndexIterator old = *this; ++index_; return old; }
    IndexIterator& operator--() { --index_; return *this; }
    IndexIterator operator--(int) { IndexIterator old = *this; --index_; return old; }
    IndexIterator& operator+=(difference_type n) { index_ += static_cast<std::size_t>(n); return *this; }
    IndexIterator& operator-=(difference_type n) { index_ -= static_cast<std::size_t>(n); return *this; }
    friend IndexIterator operator+(IndexIterator it, difference_type n) { return it += n; }
    friend IndexIterator operator+(difference_type n, IndexIterator it) { return it += n; }
    friend IndexIterator operator-(IndexIterator it, difference_type n) { return it -= n; }
    // Both positions turn signed before the subtraction, so 2 minus 5 gives -3.
    friend difference_type operator-(const IndexIterator& a, const IndexIterator& b) {
        return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    // The range is not compared, so iterators of different ranges at the same position count as
    // equal.
    friend bool operator==(const IndexIterator& a, const IndexIterator& b) { return a.index_ == b.index_; }
    friend auto operator<=>(const IndexIterator& a, const IndexIterator& b) { return a.index_ <=> b.index_; }

private:
    // Null after default construction: such an iterator can be assigned or compared, but not
    // dereferenced.
    const Range* range_ = nullptr;
    std::size_t index_ = 0;
};

}  // namespace veltrana
