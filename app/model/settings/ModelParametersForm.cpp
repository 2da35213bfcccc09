/*
 * Converts between resolved model parameters and the editable texts of a settings page, in both
 * directions. modelParametersTexts fills the texts, and modelParametersFromTexts reads them back
 * for a save, taking from the resolved record what the texts cannot supply. Text that cannot be
 * read becomes an absent value instead of an error, except for the ESC current, which falls back
 * to a number. flyingStyleEstimateLine works straight from the page's texts, so it needs no stored
 * record.
 */
#include "model/settings/ModelParametersForm.hpp"

#include <cmath>
#include <limits>

#include "model/settings/SettingsNumberText.hpp"

namespace veltrana::app {

const std::array<std::pair<const char*, const char*>, 4> kFlyingStyleItems{{
    {"None", ""}, {"Mild", "mild"}, {"Typical", "typical"}, {"Aggressive (3D)", "aggressive"}}};

const std::array<std::pair<const char*, const char*>, 6> kPropMaterialItems{{
    {"\u2014", ""}, {"Wood", "Wood"}, {"Carbon Fiber", "Carbon Fiber"}, {"Nylon", "Nylon"},
    {"Plastic", "Plastic"}, {"Other", "Other"}}};

namespace {

using config::kDefaultESCMaxCurrent;

QString integerText(const std::optional<int>& value)
{
    return value ? QString::number(*value) : QString();
}

QString realText(const std::optional<double>& value)
{
    return value ? shortestRealText(*value) : QString();
}

// The parser works in 64 bits, so the range is checked before narrowing: 2147483648 becomes absent
// here, where a bare cast would store a different number.
std::optional<int> readIntField(const QString& text)
{
    const std::optional<std::int64_t> value = readIntegerText(text);
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

// The first item of each menu carries an empty text, so choosing None or the dash comes out as an
// absent value.
std::optional<QString> plainText(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

}  // namespace

QString escMaxCurrentDisplayText(double amperes)
{
    // The finite test is needed because infinity equals its own truncation, and the 1e15 bound
    // keeps the cast within long long. 50.0 gives "50", while 52.6 goes on to shortestRealText.
    if (std::isfinite(amperes) && amperes == std::trunc(amperes) && std::fabs(amperes) < 1e15) {
        return QString::number(static_cast<long long>(amperes));
    }
    return shortestRealText(amperes);
}

ModelParametersTexts modelParametersTexts(const std::optional<ResolvedModelParameters>& resolved)
{
    ResolvedModelParameters p = resolved.value_or(ResolvedModelParameters{});
    ModelParametersTexts t;
    t.cellCountText = integerText(p.batteryCellCount);
    t.capacityText = integerText(p.batteryCapacityMAh);
    t.motorKVText = integerText(p.motorKV);
    t.motorMaxCurrentText = realText(p.motorMaxContinuousCurrent);
    t.motorWattageText = integerText(p.motorWattage);
    t.motorSize = p.motorSize.value_or(QString());
    t.propDiameterText = realText(p.propDiameter);
    t.propPitchText = realText(p.propPitch);
    t.propBladesText = integerText(p.propBlades);
    t.propMaterial = p.propMaterial.value_or(QString());
    t.edfFanDiameterText = integerText(p.edfFanDiameter);
    t.edfBladeCountText = integerText(p.edfBladeCount);
    t.edfTWRText = realText(p.edfThrustToWeightRatio);
    t.escMaxCurrentText = escMaxCurrentDisplayText(p.escMaxCurrent);
    t.flyingStyle = p.flyingStyle.value_or(QString());
    return t;
}

ModelParametersTexts defaultModelParametersTexts()
{
    ModelParametersTexts t;
    t.escMaxCurrentText = escMaxCurrentDisplayText(kDefaultESCMaxCurrent);
    return t;
}

ResolvedModelParameters modelParametersFromTexts(const ModelParametersTexts& t,
                                                 const std::optional<ResolvedModelParameters>& resolved)
{
    ResolvedModelParameters p;
    // An ESC text of "abc" with a resolved 60 A stores 60; without a resolved record it stores the
    // default.
    p.escMaxCurrent = readRealText(t.escMaxCurrentText)
                          .value_or(resolved ? resolved->escMaxCurrent : kDefaultESCMaxCurrent);
    // No text holds the pole count, so it must be copied here or a save would reset it to the
    // record's default.
    p.motorPoles = resolved ? resolved->motorPoles : ResolvedModelParameters{}.motorPoles;
    p.batteryCellCount = readIntField(t.cellCountText);
    p.batteryCapacityMAh = readIntField(t.capacityText);
    p.motorKV = readIntField(t.motorKVText);
    p.motorMaxContinuousCurrent = readRealText(t.motorMaxCurrentText);
    p.motorWattage = readIntField(t.motorWattageText);
    p.motorSize = plainText(t.motorSize);
    p.propDiameter = readRealText(t.propDiameterText);
    p.propPitch = readRealText(t.propPitchText);
    p.propBlades = readIntField(t.propBladesText);
    p.propMaterial = plainText(t.propMaterial);
    p.edfFanDiameter = readIntField(t.edfFanDiameterText);
    p.edfBladeCount = readIntField(t.edfBladeCountText);
    p.edfThrustToWeightRatio = readRealText(t.edfTWRText);
    p.flyingStyle = plainText(t.flyingStyle);
    return p;
}

QString flyingStyleEstimateLine(const QString& escMaxCurrentText, const QString& flyingStyle)
{
    if (flyingStyle.isEmpty()) return {};
    // These starting factors serve "aggressive" and also any style text not recognised below.
    double peak = 1.1;
    double average = 0.5;
    if (flyingStyle == QStringLiteral("mild")) {
        peak = 0.75;
        average = 0.25;
    } else if (flyingStyle == QStringLiteral("typical")) {
        peak = 0.95;
        average = 0.35;
    }
    // At 60 A, mild gives 60 * 0.75 = 45.0 and 60 * 0.25 = 15.0.
    const double maximum = readRealText(escMaxCurrentText).value_or(kDefaultESCMaxCurrent);
    return QStringLiteral("Estimated peak: ") + oneDecimalText(maximum * peak) + QStringLiteral(" A, avg: ") +
           oneDecimalText(maximum * average) + QStringLiteral(" A");
}

}  // namespace veltrana::app
