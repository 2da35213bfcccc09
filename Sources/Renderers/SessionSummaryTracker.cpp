/*
 * Gives each sensor and field pair a slot in one flat vector, with nested maps turning names into
 * slot positions. Recording by name resolves the position and then writes through recordAt(),
 * while the queries go through find(), which never creates a pair.
 */
#include "Renderers/SessionSummaryTracker.hpp"

namespace veltrana {

std::size_t SessionSummaryTracker::fieldIndex(std::string_view sensor, std::string_view field) {
    auto sensorIt = sensorData_.find(sensor);
    if (sensorIt == sensorData_.end()) sensorIt = sensorData_.emplace(std::string(sensor), Fields{}).first;
    Fields& fields = sensorIt->second;
    auto fieldIt = fields.find(field);
    if (fieldIt != fields.end()) return fieldIt->second;
    // The next free slot is the current size: with two pairs known, the third gets 2. Slots are
    // only appended until reset(), so a position stays good even when the vector reallocates.
    const std::size_t index = values_.size();
    values_.emplace_back();
    fields.emplace(std::string(field), index);
    return index;
}

// The index is not checked: it must come from fieldIndex() since the last reset(), and never be
// kUnresolved.
void SessionSummaryTracker::recordAt(std::size_t index, double value) {
    FieldValues& v = values_[index];
    v.extremes.add(value);
    v.last = value;
    v.recorded = true;
}

void SessionSummaryTracker::recordValue(std::string_view sensor, std::string_view field, double value) {
    recordAt(fieldIndex(sensor, field), value);
}

// A new sensor starts with an empty list, which the caller must size. Map nodes don't move, so the
// reference holds until reset().
std::vector<std::size_t>& SessionSummaryTracker::callerIndexes(std::string_view sensor) {
    auto it = callerIndexes_.find(sensor);
    if (it == callerIndexes_.end()) it = callerIndexes_.emplace(std::string(sensor), std::vector<std::size_t>{}).first;
    return it->second;
}

const SessionSummaryTracker::FieldValues* SessionSummaryTracker::find(std::string_view sensor,
                                                                       std::string_view field) const {
    auto sensorIt = sensorData_.find(sensor);
    if (sensorIt == sensorData_.end()) return nullptr;
    auto fieldIt = sensorIt->second.find(field);
    if (fieldIt == sensorIt->second.end()) return nullptr;
    const FieldValues& v = values_[fieldIt->second];
    // A pair made known by fieldIndex() but never given a value counts as absent, hiding the
    // default 0.0 in last.
    return v.recorded ? &v : nullptr;
}

std::optional<double> SessionSummaryTracker::getMin(std::string_view sensor, std::string_view field) const {
    const FieldValues* v = find(sensor, field);
    return v ? v->extremes.min() : std::nullopt;
}

std::optional<double> SessionSummaryTracker::getMax(std::string_view sensor, std::string_view field) const {
    const FieldValues* v = find(sensor, field);
    return v ? v->extremes.max() : std::nullopt;
}

std::optional<double> SessionSummaryTracker::getLast(std::string_view sensor, std::string_view field) const {
    const FieldValues* v = find(sensor, field);
    return v ? std::optional<double>(v->last) : std::nullopt;
}

}  // namespace veltrana
