#pragma once

#include <QString>

#include <optional>

#include "Core/Configuration/FlightDetectionSettings.hpp"
#include "Core/Configuration/JsonDecoding.hpp"
#include "Core/Configuration/ModelParametersSection.hpp"

namespace veltrana::app {

// The flight detection section with every default (the engine's) filled
// in; what a flight detection run and its settings page work with.
struct ResolvedFlightDetection {
    bool escEnabled = kFlightDetectionDefaults.escEnabled;
    double escCurrentThresholdPercent = kFlightDetectionDefaults.escCurrentThresholdPercent;
    double escMinDurationSeconds = kFlightDetectionDefaults.escMinDurationSeconds;
    double escUpperThresholdPercent = kFlightDetectionDefaults.escUpperThresholdPercent;
    double escUpperMinDurationSeconds = kFlightDetectionDefaults.escUpperMinDurationSeconds;
    int escRollingAverageSamples = static_cast<int>(kFlightDetectionDefaults.escRollingAverageSamples);
    double escGapToleranceSeconds = kFlightDetectionDefaults.escGapToleranceSeconds;
    bool altitudeEnabled = kFlightDetectionDefaults.altitudeEnabled;
    // Taken as written; "auto", "barometer" and "gps" mean something.
    QString altitudeSensor = QString::fromUtf8(rawValue(kFlightDetectionDefaults.altitudeSensor));
    double altitudeTakeoffThresholdFeet = kFlightDetectionDefaults.altitudeTakeoffThresholdFeet;
    int altitudeRollingAverageSamples = static_cast<int>(kFlightDetectionDefaults.altitudeRollingAverageSamples);
    double altitudeLandingSigmaMultiplier = kFlightDetectionDefaults.altitudeLandingSigmaMultiplier;
    bool autoTimeEnabled = kAutoTimeRangeDefaults.enabled;
    double autoTimePaddingSeconds = kAutoTimeRangeDefaults.paddingSeconds;

    bool operator==(const ResolvedFlightDetection&) const = default;
};

// The model parameters section's "defaultModel": the model's ESC, battery,
// motor, propeller and ducted-fan figures and its flying style.
struct ResolvedModelParameters {
    double escMaxCurrent = config::kDefaultESCMaxCurrent;  // amperes
    int motorPoles = static_cast<int>(config::kDefaultMotorPoles);
    std::optional<int> batteryCellCount;
    std::optional<int> batteryCapacityMAh;
    std::optional<int> motorKV;
    std::optional<double> motorMaxContinuousCurrent;
    std::optional<int> motorWattage;
    std::optional<QString> motorSize;
    std::optional<double> propDiameter;
    std::optional<double> propPitch;
    std::optional<int> propBlades;
    std::optional<QString> propMaterial;
    std::optional<int> edfFanDiameter;
    std::optional<int> edfBladeCount;
    std::optional<double> edfThrustToWeightRatio;
    std::optional<QString> flyingStyle;

    bool operator==(const ResolvedModelParameters&) const = default;
};

// Values are taken only with their JSON type: a double from any number, an
// integer from a whole number within the int range (12 and 12.0, not 12.5),
// a flag from true/false, a text from a string. Anything else, and a nested
// object given as something else, falls back to the default.
ResolvedFlightDetection readResolvedFlightDetection(const OrderedJson& section);

// Read by the engine's decoder of the section, keeping going past faults: a
// faulty figure takes its default (a missing or faulty "ESCMaxCurrent" the
// default current, "motorPoles" 14), the others stay. None when the section
// has no "defaultModel" object.
std::optional<ResolvedModelParameters> readResolvedModelParameters(const OrderedJson& section);

// The altitude sources the engine's flight detection knows.
bool isKnownAltitudeSensor(const QString& sensor);
// The flight detection section in the nested shape it is read from; the
// altitude sensor only when the engine knows it (it drops the whole section
// on any other text).
OrderedJson flightDetectionJSON(const ResolvedFlightDetection& settings);
// A "defaultModel" object: ESC current and pole count always, the optional
// figures that are present; 50 A and 14 poles without parameters.
OrderedJson defaultModelJSON(const std::optional<ResolvedModelParameters>& parameters);
// The model parameters section at one level with its default model
// replaced: the other members (the per-model table) stay, an inherit marker
// goes, and a missing per-model table is added empty.
OrderedJson modelParametersWithDefaultModel(const OrderedJson* oldSection, const OrderedJson& defaultModel);

}  // namespace veltrana::app
