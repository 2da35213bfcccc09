#pragma once

#include <cmath>
#include <span>

namespace veltrana {

// The mean of the values; 0 without values.
inline double meanOf(std::span<const double> values) {
    if (values.empty()) return 0.0;
    double sum = 0.0;
    for (double value : values) sum += value;
    return sum / static_cast<double>(values.size());
}

// The spread of the values around their own mean, divided by their count
// (not count − 1: the values are the whole ground sample, not a draw from
// it); 0 without values.
inline double populationStandardDeviation(std::span<const double> values) {
    if (values.empty()) return 0.0;
    const double mean = meanOf(values);
    double squares = 0.0;
    for (double value : values) squares += (value - mean) * (value - mean);
    return std::sqrt(squares / static_cast<double>(values.size()));
}

}  // namespace veltrana
