#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Support/ReadingExtremes.hpp"

namespace veltrana {

// Values of one session recorded per (sensor, field), answering the
// smallest, the largest and the last of them for the configured session
// summary. Keys are compared exactly (case-sensitive).
//
// Only the three answers are ever asked for, so each pair keeps what they
// need as it goes instead of every value: a long log records millions of
// values. The smallest and the largest leave out a lone glitch sample
// (ReadingExtremes), as the graph's axes do.
class SessionSummaryTracker {
public:
    SessionSummaryTracker() = default;

    void recordValue(std::string_view sensor, std::string_view field, double value);

    // The same by position: a pair is looked up by name once, then each
    // value is an array write. `fieldIndex` makes the pair known (without a
    // value, which queries still answer with nothing) and gives its position.
    std::size_t fieldIndex(std::string_view sensor, std::string_view field);
    void recordAt(std::size_t index, double value);
    // Positions a caller keeps per sensor, by its own ordinal of each field;
    // kUnresolved until the caller resolves them with fieldIndex.
    static constexpr std::size_t kUnresolved = static_cast<std::size_t>(-1);
    std::vector<std::size_t>& callerIndexes(std::string_view sensor);

    // Nothing when the sensor or the field has no value.
    std::optional<double> getMin(std::string_view sensor, std::string_view field) const;
    std::optional<double> getMax(std::string_view sensor, std::string_view field) const;
    std::optional<double> getLast(std::string_view sensor, std::string_view field) const;

    // Forgets every value.
    void reset() {
        sensorData_.clear();
        values_.clear();
        callerIndexes_.clear();
    }

private:
    struct FieldValues {
        ReadingExtremes extremes;
        double last = 0.0;
        bool recorded = false;
    };
    using Fields = std::map<std::string, std::size_t, std::less<>>;

    const FieldValues* find(std::string_view sensor, std::string_view field) const;

    std::map<std::string, Fields, std::less<>> sensorData_;
    std::vector<FieldValues> values_;
    std::map<std::string, std::vector<std::size_t>, std::less<>> callerIndexes_;
};

}  // namespace veltrana
