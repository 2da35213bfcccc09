#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace veltrana {

// How a sensor's ground correction was obtained. Stored as its raw text,
// which equals the case name. Only altZero and groundDetection are ever
// produced; the other two read, write and describe like them.
enum class CalibrationMethod { altZero, groundDetection, manual, none };

std::string_view toText(CalibrationMethod method);
// The method whose raw text is `text` (case-sensitive), or nothing.
std::optional<CalibrationMethod> calibrationMethodFromText(std::string_view text);
// Display text: "AltZero Message", "Ground Detection Algorithm", ...
std::string_view description(CalibrationMethod method);

// One sensor's ground correction: the metres added to its raw altitudes to
// give heights above the ground (the negated mean of the ground readings),
// and how it was found.
struct AltitudeCalibration {
    CalibrationMethod method = CalibrationMethod::none;
    double correctionMeters = 0.0;
    double timestamp = 0.0;  // seconds: the AltZero message's time or the first reading's
    int sampleCount = 0;
    std::vector<double> rawReadingsUsed;  // metres, in reading order

    // Four lines: method, correction in metres and feet, time, sample count.
    std::string summary() const;

    // The JSON object with exactly the five fields, in field order.
    nlohmann::ordered_json toJSON() const;
    // Reads the five fields, all required; throws DomainError (domain
    // "AltitudeCalibration") naming the key that is missing or unreadable.
    static AltitudeCalibration fromJSON(const nlohmann::json& json);
    static AltitudeCalibration fromJSON(const nlohmann::ordered_json& json);

    bool operator==(const AltitudeCalibration&) const = default;
};

}  // namespace veltrana
