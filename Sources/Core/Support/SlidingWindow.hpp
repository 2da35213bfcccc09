#pragma once

#include <cstddef>
#include <deque>

namespace veltrana {

// A window over the most recent values with their running sum and sum of
// squares, so that every mean and spread costs O(1) however large the
// configured window is. The sums are rebuilt from the held values once per
// window length of removals, so rounding cannot build up over a long session.
//
// A capacity of 0 or less holds nothing: every push is dropped at once and
// the window stays empty (no mean), which is how the detectors treat a
// non-positive rolling size.
class SlidingWindow {
public:
    explicit SlidingWindow(long long capacity) : capacity_(capacity) {}

    // Appends the value; drops the oldest when the window already held
    // `capacity` or more values before the append.
    void push(double value) {
        bool full = static_cast<long long>(values_.size()) >= capacity_;
        values_.push_back(value);
        sum_ += value;
        sumSquares_ += value * value;
        if (full) {
            double oldest = values_.front();
            values_.pop_front();
            if (values_.empty()) {
                sum_ = 0.0;
                sumSquares_ = 0.0;
                return;
            }
            sum_ -= oldest;
            sumSquares_ -= oldest * oldest;
            if (++removalsSinceRebuild_ >= values_.size()) rebuild();
        }
    }

    std::size_t size() const { return values_.size(); }
    bool empty() const { return values_.empty(); }
    double sum() const { return sum_; }
    double sumSquares() const { return sumSquares_; }
    // Only meaningful when not empty.
    double mean() const { return sum_ / static_cast<double>(values_.size()); }

private:
    void rebuild() {
        sum_ = 0.0;
        sumSquares_ = 0.0;
        for (double v : values_) {
            sum_ += v;
            sumSquares_ += v * v;
        }
        removalsSinceRebuild_ = 0;
    }

    long long capacity_;
    std::deque<double> values_;
    double sum_ = 0.0;
    double sumSquares_ = 0.0;
    std::size_t removalsSinceRebuild_ = 0;
};

}  // namespace veltrana
