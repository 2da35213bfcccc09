/*
 * Keeps the two outermost readings on each side of a stream and decides, only when asked, whether
 * the outer one is a lone glitch. The header's add() handles repeats and inner values and passes
 * the rest to addOutermost; min() and max() then fall back to the second value where loneEnds
 * marks the first.
 */
#include "Core/Support/ReadingExtremes.hpp"

#include <cmath>

namespace veltrana {

LoneEnds loneEnds(double lowest, double secondLowest, double secondHighest, double highest, std::size_t count,
                  bool lowFixed, bool highFixed) {
    LoneEnds lone;
    if (count < 5) return lone;
    // With -10000, 0 and 300 outermost, whole is 10300 and rest 300; 10300 exceeds 1500, so the
    // low end is lone. A rest of zero never counts, so one value apart from otherwise equal ones
    // is kept.
    const auto stretches = [](double whole, double rest) { return rest > 0 && whole > 5 * rest; };
    lone.low = !lowFixed && stretches(highest - lowest, highest - secondLowest);
    const double first = lone.low ? secondLowest : lowest;
    lone.high = !highFixed && stretches(highest - first, secondHighest - first);
    return lone;
}

void ReadingExtremes::addOutermost(double value) {
    // The count test matters for a first reading of 0, which equals the initial lastAdded_.
    if (!std::isfinite(value) || (count_ > 0 && value == lastAdded_)) return;
    lastAdded_ = value;
    if (count_ == 0) {
        lowest_ = secondLowest_ = highest_ = secondHighest_ = value;
    } else if (count_ == 1) {
        // Strictly beyond only: the first of equal extremes stays first.
        if (value < lowest_) {
            secondLowest_ = lowest_;
            lowest_ = value;
        } else {
            // The second reading fills both sides: 3 then 5 gives lowest 3, second lowest 5,
            // highest 5, second highest 3.
            secondLowest_ = value;
        }
        if (value > highest_) {
            secondHighest_ = highest_;
            highest_ = value;
        } else {
            secondHighest_ = value;
        }
    } else {
        if (value < lowest_) {
            secondLowest_ = lowest_;
            lowest_ = value;
        } else if (value < secondLowest_) {
            secondLowest_ = value;
        }
        if (value > highest_) {
            secondHighest_ = highest_;
            highest_ = value;
        } else if (value > secondHighest_) {
            secondHighest_ = value;
        }
    }
    ++count_;
}

LoneEnds ReadingExtremes::lone() const {
    return loneEnds(lowest_, secondLowest_, secondHighest_, highest_, count_);
}

std::optional<double> ReadingExtremes::min() const {
    if (count_ == 0) return std::nullopt;
    return lone().low ? secondLowest_ : lowest_;
}

std::optional<double> ReadingExtremes::max() const {
    if (count_ == 0) return std::nullopt;
    return lone().high ? secondHighest_ : highest_;
}

}  // namespace veltrana
