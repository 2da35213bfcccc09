/*
 * Converts an altitude calibration to and from JSON and renders it as text for people. Both
 * fromJSON overloads run through one decode template, which checks presence and type key by key
 * and throws a DomainError at the first problem, so a caller gets a fully decoded calibration or
 * an exception. toJSON writes the same five keys that decode requires. The method travels as the
 * text from toText, which calibrationMethodFromText reverses.
 */
#include "Generators/Common/AltitudeCalibration.hpp"

#include <limits>

#include <nlohmann/json.hpp>

#include "Core/Support/DomainError.hpp"
#include "Core/Support/Format.hpp"
#include "Generators/Common/AltitudeDataPoint.hpp"

namespace veltrana {
namespace {

constexpr const char* kDomain = "AltitudeCalibration";

// Codes of the decoding failures (named apart from the configuration's own
// DecodingFailure, which a unity batch may hold beside this file).
enum CalibrationFailure { notAnObject = 1, missingKey = 2, wrongType = 3, unknownMethod = 4 };

// Returns a reference into the caller's document, valid as long as that document is. A key that is
// present with a null value counts as found and is refused later by the type check.
template <class Json>
const Json& requiredKey(const Json& json, const char* key) {
    auto it = json.find(key);
    if (it == json.end()) {
        throw DomainError(kDomain, missingKey, cformat("Altitude calibration is missing the key \"%s\"", key));
    }
    return *it;
}

// Does not return, so callers can go on after the check as if the type were right.
[[noreturn]] void wrongTypeFor(const char* key, const char* expected) {
    throw DomainError(kDomain, wrongType, cformat("Altitude calibration key \"%s\" is not %s", key, expected));
}

// Accepts integers as well as fractions: 3 is read as 3.0. A number written as a text is refused.
template <class Json>
double numberAt(const Json& json, const char* key) {
    const Json& value = requiredKey(json, key);
    if (!value.is_number()) wrongTypeFor(key, "a number");
    return value.template get<double>();
}

// A template because nlohmann::json and nlohmann::ordered_json are different types. The order of
// the checks decides which error is reported: an empty object fails on "method". Keys not asked
// for here are ignored.
template <class Json>
AltitudeCalibration decode(const Json& json) {
    if (!json.is_object()) throw DomainError(kDomain, notAnObject, "Altitude calibration is not a JSON object");

    AltitudeCalibration calibration;
    const Json& method = requiredKey(json, "method");
    if (!method.is_string()) wrongTypeFor("method", "a text");
    auto parsed = calibrationMethodFromText(method.template get<std::string>());
    if (!parsed) {
        throw DomainError(kDomain, unknownMethod,
                          "Unknown altitude calibration method \"" + method.template get<std::string>() + "\"");
    }
    calibration.method = *parsed;
    calibration.correctionMeters = numberAt(json, "correctionMeters");
    calibration.timestamp = numberAt(json, "timestamp");

    const Json& count = requiredKey(json, "sampleCount");
    // A whole number written with a decimal point, such as 12.0, is a floating-point value to the
    // library and is refused.
    if (!count.is_number_integer()) wrongTypeFor("sampleCount", "an integer");
    auto wide = count.template get<long long>();
    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) {
        wrongTypeFor("sampleCount", "an integer in range");
    }
    calibration.sampleCount = static_cast<int>(wide);

    const Json& readings = requiredKey(json, "rawReadingsUsed");
    if (!readings.is_array()) wrongTypeFor("rawReadingsUsed", "an array of numbers");
    calibration.rawReadingsUsed.reserve(readings.size());
    // One element that is not a number rejects the whole calibration; an empty array is accepted.
    for (const Json& reading : readings) {
        if (!reading.is_number()) wrongTypeFor("rawReadingsUsed", "an array of numbers");
        calibration.rawReadingsUsed.push_back(reading.template get<double>());
    }
    return calibration;
}

}  // namespace

// These texts are the stored form of the method. Changing one would make calibrations saved with
// the old text fail to decode.
std::string_view toText(CalibrationMethod method) {
    switch (method) {
        case CalibrationMethod::altZero:
            return "altZero";
        case CalibrationMethod::groundDetection:
            return "groundDetection";
        case CalibrationMethod::manual:
            return "manual";
        case CalibrationMethod::none:
            return "none";
    }
    // Reached just for a value outside the enumeration.
    return "none";
}

// Searches by comparing with toText, so the spellings are kept in one place. The match is exact,
// letter case included. A new method must be added to this list as well, or it could be written
// but not read back.
std::optional<CalibrationMethod> calibrationMethodFromText(std::string_view text) {
    for (CalibrationMethod method : {CalibrationMethod::altZero, CalibrationMethod::groundDetection,
                                     CalibrationMethod::manual, CalibrationMethod::none}) {
        if (toText(method) == text) return method;
    }
    return std::nullopt;
}

// Wording for display, used by summary(); it is not what calibrationMethodFromText accepts.
std::string_view description(CalibrationMethod method) {
    switch (method) {
        case CalibrationMethod::altZero:
            return "AltZero Message";
        case CalibrationMethod::groundDetection:
            return "Ground Detection Algorithm";
        case CalibrationMethod::manual:
            return "Manual Correction";
        case CalibrationMethod::none:
            return "No Calibration";
    }
    return "No Calibration";
}

// Four lines with no line feed after the last, the correction given in metres and in feet.
std::string AltitudeCalibration::summary() const {
    std::string text = "Method: ";
    text += description(method);
    cformatAppend(text, "\nCorrection: %.1fm (%.1fft)", correctionMeters, correctionMeters * kFeetPerMetre);
    cformatAppend(text, "\nTimestamp: %.2fs", timestamp);
    cformatAppend(text, "\nSamples: %d", sampleCount);
    return text;
}

// The ordered type keeps the keys in the order they are set here. A key renamed here has to be
// renamed in decode too.
nlohmann::ordered_json AltitudeCalibration::toJSON() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["method"] = std::string(toText(method));
    json["correctionMeters"] = correctionMeters;
    json["timestamp"] = timestamp;
    json["sampleCount"] = sampleCount;
    json["rawReadingsUsed"] = rawReadingsUsed;
    return json;
}

AltitudeCalibration AltitudeCalibration::fromJSON(const nlohmann::json& json) {
    return decode(json);
}

AltitudeCalibration AltitudeCalibration::fromJSON(const nlohmann::ordered_json& json) {
    return decode(json);
}

}  // namespace veltrana
