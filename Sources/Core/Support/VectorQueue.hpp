#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace veltrana {

// A first-in, first-out queue in one vector. The readings of a long
// session pass hundreds of thousands of items through queues that hold a
// handful at a time: this one allocates nothing once its vector has grown,
// and reaches any item held with one index, where a deque allocates a block
// every few dozen items and walks its map to index.
template <class T>
class VectorQueue {
public:
    bool empty() const { return head_ == items_.size(); }
    std::size_t size() const { return items_.size() - head_; }
    T& front() { return items_[head_]; }
    const T& front() const { return items_[head_]; }
    T& back() { return items_.back(); }
    const T& back() const { return items_.back(); }
    T& operator[](std::size_t i) { return items_[head_ + i]; }
    const T& operator[](std::size_t i) const { return items_[head_ + i]; }
    std::span<T> items() { return {items_.data() + head_, size()}; }
    std::span<const T> items() const { return {items_.data() + head_, size()}; }
    auto begin() { return items_.begin() + static_cast<std::ptrdiff_t>(head_); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin() + static_cast<std::ptrdiff_t>(head_); }
    auto end() const { return items_.end(); }

    void push_back(T item) { items_.push_back(std::move(item)); }
    template <class... Arguments>
    T& emplace_back(Arguments&&... arguments) {
        return items_.emplace_back(std::forward<Arguments>(arguments)...);
    }
    void pop_front() { dropFront(1); }
    // Drops the first `count` items held.
    void dropFront(std::size_t count) {
        head_ += count;
        if (head_ == items_.size()) {
            clear();
        } else if (head_ > 64 && head_ * 2 > items_.size()) {
            // Dropped ones are erased in bulk, once they are most of what is held.
            items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
    }
    void clear() {
        items_.clear();
        head_ = 0;
    }

private:
    std::vector<T> items_;  // from items_[head_] on
    std::size_t head_ = 0;
};

}  // namespace veltrana
