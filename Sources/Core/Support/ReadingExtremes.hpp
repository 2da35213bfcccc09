#pragma once

#include <cstddef>
#include <optional>

namespace veltrana {

// Which ends of a set of values are a single sample stretching that side
// of the range more than five times over: a glitch (a -10,000 ft vario
// reading in a 300 ft flight, one 350 m/s speed among 30 m/s ones), not the
// flight. The low end is judged first; the high end is then judged on what
// is left. A side the caller fixed (a user's axis limit) is never one, and
// a set of fewer than five values has none.
//
// The rule reads only the set's two outermost values on each side, given
// in ascending order, so a caller that sees millions of values keeps four.
// The graph's axes and the session summaries use this one rule, so a value
// the chart leaves out as a glitch is never a summary's maximum either. A
// barometric altitude reaches neither as a glitch: the altitude rule
// (AltitudeGlitches) has already judged it no reading, for every page and
// export alike; this rule stays for the quantities without a rate bound.
struct LoneEnds {
    bool low = false;
    bool high = false;
};
LoneEnds loneEnds(double lowest, double secondLowest, double secondHighest, double highest, std::size_t count,
                  bool lowFixed = false, bool highFixed = false);

// The smallest and the largest of a stream of readings, leaving out a
// lone glitch at either end (loneEnds). A value that is not finite is no
// reading and is not taken. A value equal to the one just added is the
// same reading again, not a second sample: receivers repeat a sensor's
// last reading in the records that follow it, and some logs hold every
// record twice (one log's single 680-knot GPS status is two records), so
// a glitch written twice in a row is still one glitch, as it is one point
// of the time-bucketed states the graph draws.
class ReadingExtremes {
public:
    // A session adds millions: a repeat, or a reading strictly inside the
    // two outermost on each side, which changes nothing but the count, is
    // taken here without a call.
    void add(double value) {
        if (count_ > 0 && value == lastAdded_) return;
        if (count_ >= 2 && value > secondLowest_ && value < secondHighest_) {
            lastAdded_ = value;
            ++count_;
            return;
        }
        addOutermost(value);
    }

    // The readings taken, a repeat of the one before not counted.
    std::size_t count() const { return count_; }
    // Nothing before the first reading.
    std::optional<double> min() const;
    std::optional<double> max() const;

private:
    // Any other value: a first or second reading, one not finite, or one
    // that may be among the outermost.
    void addOutermost(double value);
    LoneEnds lone() const;

    std::size_t count_ = 0;
    double lastAdded_ = 0.0;
    // The smallest two and the largest two so far (equal values counted
    // apart); the second of each side is meaningful from two readings on.
    double lowest_ = 0.0;
    double secondLowest_ = 0.0;
    double highest_ = 0.0;
    double secondHighest_ = 0.0;
};

}  // namespace veltrana
