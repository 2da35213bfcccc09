#pragma once

#include <chrono>

namespace veltrana::app {

// How long one turn of the event loop may spend on a slice of long work
// before it hands the rest to a later turn. A fixed count of items per turn
// took five times as long on a busy machine as on an idle one (the thread
// shares its core), and stalled the window there; a budget in wall-clock
// time shrinks the slice with the machine's load. A frame is 16 ms: a slice
// leaves most of it to painting and input.
class TurnBudget {
public:
    static constexpr std::chrono::milliseconds kSlice{4};

    explicit TurnBudget(std::chrono::steady_clock::duration budget = kSlice)
        : end_(std::chrono::steady_clock::now() + budget)
    {
    }
    // Whether the slice is over; the caller stops at the next item.
    bool spent() const { return std::chrono::steady_clock::now() >= end_; }

private:
    std::chrono::steady_clock::time_point end_;
};

}  // namespace veltrana::app
