#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace veltrana {

// Values of one session recorded per (sensor, field), answering the
// smallest, the largest and the last of them for the configured session
// summary. Keys are compared exactly (case-sensitive).
//
// Only the three answers are ever asked for, so each pair keeps them as it
// goes instead of every value: a long log records millions of values. The
// answers are those of a scan in recording order in which a later value
// replaces the running extreme only when strictly beyond it.
class SessionSummaryTracker {
public:
    SessionSummaryTracker() = default;

    void recordValue(std::string_view sensor, std::string_view field, double value);

    // Nothing when the sensor or the field has no value.
    std::optional<double> getMin(std::string_view sensor, std::string_view field) const;
    std::optional<double> getMax(std::string_view sensor, std::string_view field) const;
    std::optional<double> getLast(std::string_view sensor, std::string_view field) const;

    // Forgets every value.
    void reset() { sensorData_.clear(); }

private:
    struct FieldValues {
        double min = 0.0;
        double max = 0.0;
        double last = 0.0;
    };
    using Fields = std::map<std::string, FieldValues, std::less<>>;

    const FieldValues* find(std::string_view sensor, std::string_view field) const;

    std::map<std::string, Fields, std::less<>> sensorData_;
};

}  // namespace veltrana
