#pragma once

#include <QString>

#include <optional>

#include "Core/Configuration/JsonDecoding.hpp"

namespace veltrana::app {

// The flight detection section with every default filled in; what a flight
// detection run and its settings page work with.
struct ResolvedFlightDetection {
    bool escEnabled = true;
    double escCurrentThresholdPercent = 0.2;
    double escMinDurationSeconds = 10.0;
    double escUpperThresholdPercent = 0.5;
    double escUpperMinDurationSeconds = 3.0;
    int escRollingAverageSamples = 10;
    double escGapToleranceSeconds = 5.0;
    bool altitudeEnabled = true;
    // Taken as written; "auto", "barometer" and "gps" mean something.
    QString altitudeSensor = QStringLiteral("auto");
    double altitudeTakeoffThresholdFeet = 25.0;
    int altitudeRollingAverageSamples = 10;
    double altitudeLandingSigmaMultiplier = 2.0;
    bool autoTimeEnabled = true;
    double autoTimePaddingSeconds = 15.0;

    bool operator==(const ResolvedFlightDetection&) const = default;
};

// The model parameters section's "defaultModel": the model's ESC, battery,
// motor, propeller and ducted-fan figures and its flying style.
struct ResolvedModelParameters {
    double escMaxCurrent = 50.0;  // amperes
    int motorPoles = 14;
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

// None when the section has no "defaultModel" object.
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
