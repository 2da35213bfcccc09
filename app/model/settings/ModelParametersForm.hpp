#pragma once

#include <QString>

#include <array>
#include <optional>
#include <utility>

#include "model/telemetry/ResolvedFlightSettings.hpp"

namespace veltrana::app {

// The fifteen texts of the model parameters page, as typed.
struct ModelParametersTexts {
    QString cellCountText;
    QString capacityText;
    QString motorKVText;
    QString motorMaxCurrentText;
    QString motorWattageText;
    QString motorSize;
    QString propDiameterText;
    QString propPitchText;
    QString propBladesText;
    QString propMaterial;
    QString edfFanDiameterText;
    QString edfBladeCountText;
    QString edfTWRText;
    QString escMaxCurrentText;
    QString flyingStyle;

    bool operator==(const ModelParametersTexts&) const = default;
};

// Menu items as (label, stored text); the first stores nothing.
extern const std::array<std::pair<const char*, const char*>, 4> kFlyingStyleItems;
extern const std::array<std::pair<const char*, const char*>, 6> kPropMaterialItems;

// The ESC current as the page shows it: unrounded, whole numbers without
// decimals ("52.6", "50"), so that showing and leaving stores what was there.
QString escMaxCurrentDisplayText(double amperes);

// The texts for the resolved parameters (50 A and empty fields without).
ModelParametersTexts modelParametersTexts(const std::optional<ResolvedModelParameters>& resolved);
// "Reset to Defaults": 50 A, everything else empty.
ModelParametersTexts defaultModelParametersTexts();

// The record a save stores: texts that do not count are absent; the ESC
// current falls back to the resolved one, then 50; the pole count is
// carried over (14 without resolved parameters). Integers outside the
// record's range count as absent.
ResolvedModelParameters modelParametersFromTexts(const ModelParametersTexts& texts,
                                                 const std::optional<ResolvedModelParameters>& resolved);

// "Estimated peak: 47.5 A, avg: 17.5 A" for the flying style; empty for no
// style. An ESC text that is no number counts as 50 A.
QString flyingStyleEstimateLine(const QString& escMaxCurrentText, const QString& flyingStyle);

}  // namespace veltrana::app
