/*
 * Translates one session's settings between a JSON entry and a SessionControl, and record-clock
 * times between seconds, hundredths and text. SessionControl::decode insists on the two enables
 * but leaves the flight list to decodeFlights, which passes over bad elements instead of throwing.
 * encode writes back only what is present, while newEntry builds its JSON directly and includes
 * null times that encode would leave out.
 */
#include "Core/Configuration/SessionControl.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "Core/Support/Format.hpp"

namespace veltrana::config {
namespace {

// A missing key or a value that is no array gives nothing, while [] or an array of only unusable
// elements gives an empty vector, which encode writes as [].
std::optional<std::vector<StoredFlight>> decodeFlights(const OrderedJson& entry) {
    const auto found = entry.find("flights");
    if (found == entry.end() || !found->is_array()) return std::nullopt;
    std::vector<StoredFlight> flights;
    for (const OrderedJson& element : *found) {
        if (!element.is_object()) continue;
        const auto takeoff = element.find("takeoff");
        const auto landing = element.find("landing");
        if (takeoff == element.end() || landing == element.end() || !takeoff->is_string() || !landing->is_string())
            continue;
        flights.push_back({takeoff->get<std::string>(), landing->get<std::string>()});
    }
    return flights;
}

}  // namespace

std::string sessionTimeString(std::uint32_t hundredths) {
    // 7523 hundredths give 7523 / 6000 = 1 minute, 75 % 60 = 15 seconds and 23 hundredths:
    // "1:15.23".
    return cformat("%u:%02u.%02u", hundredths / 6000u, (hundredths / 100u) % 60u, hundredths % 100u);
}

std::optional<std::uint32_t> sessionHundredths(double seconds) {
    // For 73.84 the product lies just under 7384 and floor alone would give 7383; the small
    // addition lifts it over.
    const double hundredths = std::floor(seconds * 100.0 + 1e-6);
    // The negated comparison also refuses NaN, which a plain "< 0.0" would let through to the
    // cast.
    if (!(hundredths >= 0.0) || hundredths > 4294967295.0) return std::nullopt;
    return static_cast<std::uint32_t>(hundredths);
}

SessionControl SessionControl::decode(const JsonNode& node) {
    SessionControl entry;
    entry.sessionEnable = node.requiredBool("sessionEnable");
    entry.outputEnable = node.requiredBool("outputEnable");
    entry.startTime = node.optionalString("startTime");
    entry.endTime = node.optionalString("endTime");
    entry.flightDetection = node.optionalString("flightDetection");
    entry.gpxOutputEnable = node.optionalBool("gpxOutputEnable");
    if (node.json().is_object()) entry.flights = decodeFlights(node.json());
    return entry;
}

OrderedJson SessionControl::newEntry() {
    OrderedJson entry = OrderedJson::object();
    entry["sessionEnable"] = true;
    entry["outputEnable"] = true;
    entry["startTime"] = nullptr;
    entry["endTime"] = nullptr;
    entry["flightDetection"] = "undefined";
    entry["gpxOutputEnable"] = false;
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
    if (flights) {
        OrderedJson list = OrderedJson::array();
        // Each inner pair starts with a string, so nlohmann builds an object from them, not an
        // array of arrays.
        for (const StoredFlight& flight : *flights) list.push_back({{"takeoff", flight.takeoff}, {"landing", flight.landing}});
        json["flights"] = std::move(list);
    }
    return json;
}

}  // namespace veltrana::config
