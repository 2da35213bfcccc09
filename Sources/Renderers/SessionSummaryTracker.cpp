#include "Renderers/SessionSummaryTracker.hpp"

namespace veltrana {

void SessionSummaryTracker::recordValue(std::string_view sensor, std::string_view field, double value) {
    auto sensorIt = sensorData_.find(sensor);
    if (sensorIt == sensorData_.end()) sensorIt = sensorData_.emplace(std::string(sensor), Fields{}).first;
    Fields& fields = sensorIt->second;
    auto fieldIt = fields.find(field);
    if (fieldIt == fields.end()) {
        fields.emplace(std::string(field), FieldValues{value, value, value});
        return;
    }
    FieldValues& v = fieldIt->second;
    if (value < v.min) v.min = value;
    if (value > v.max) v.max = value;
    v.last = value;
}

const SessionSummaryTracker::FieldValues* SessionSummaryTracker::find(std::string_view sensor,
                                                                       std::string_view field) const {
    auto sensorIt = sensorData_.find(sensor);
    if (sensorIt == sensorData_.end()) return nullptr;
    auto fieldIt = sensorIt->second.find(field);
    return fieldIt == sensorIt->second.end() ? nullptr : &fieldIt->second;
}

std::optional<double> SessionSummaryTracker::getMin(std::string_view sensor, std::string_view field) const {
    const FieldValues* v = find(sensor, field);
    return v ? std::optional<double>(v->min) : std::nullopt;
}

std::optional<double> SessionSummaryTracker::getMax(std::string_view sensor, std::string_view field) const {
    const FieldValues* v = find(sensor, field);
    return v ? std::optional<double>(v->max) : std::nullopt;
}

std::optional<double> SessionSummaryTracker::getLast(std::string_view sensor, std::string_view field) const {
    const FieldValues* v = find(sensor, field);
    return v ? std::optional<double>(v->last) : std::nullopt;
}

}  // namespace veltrana
