#include "Core/Configuration/SessionControl.hpp"

namespace veltrana::config {

SessionControl SessionControl::decode(const JsonNode& node) {
    SessionControl entry;
    entry.sessionEnable = node.requiredBool("sessionEnable");
    entry.outputEnable = node.requiredBool("outputEnable");
    entry.startTime = node.optionalString("startTime");
    entry.endTime = node.optionalString("endTime");
    entry.flightDetection = node.optionalString("flightDetection");
    entry.gpxOutputEnable = node.optionalBool("gpxOutputEnable");
    return entry;
}

OrderedJson SessionControl::encode() const {
    OrderedJson json = OrderedJson::object();
    json["sessionEnable"] = sessionEnable;
    json["outputEnable"] = outputEnable;
    if (startTime) json["startTime"] = *startTime;
    if (endTime) json["endTime"] = *endTime;
    if (flightDetection) json["flightDetection"] = *flightDetection;
    if (gpxOutputEnable) json["gpxOutputEnable"] = *gpxOutputEnable;
    return json;
}

}  // namespace veltrana::config
