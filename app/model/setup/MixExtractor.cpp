/*
 * Turns the "CPCache" part of a setup's JSON tree into a flat list of MixInfo values for display.
 * extractMixes walks the "PMix" array and then the fixed mixes under "Acro", handing each JSON
 * object to a builder for its kind. The builders share the helpers that label channels, read
 * curves and trim names, and they look up display names by numeric id. The result is a snapshot:
 * nothing here writes to the tree, so after an edit the mixes have to be extracted again. The
 * remaining functions turn curve modes, curve slots and categories into text, and category text
 * back into a category.
 */
#include "model/setup/MixExtractor.hpp"

#include "model/setup/SetupLookups.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

namespace veltrana::app {

using namespace json_reads;

namespace {

// The "ConditionId" value for which slotLabel names a mix's curves after flight modes instead of
// switch positions.
constexpr std::int64_t flightModeCondition = 149;

// A missing member and one holding only spaces or tabs both come back empty, so callers need a
// single isEmpty() test to choose their fallback name.
QString trimmedStringMember(const SetupJson& object, std::string_view key)
{
    return trimmedSpacesAndTabs(stringMember(object, key).value_or(QString()));
}

// Takes a channel index from 0 and shows it from 1, so index 2 gives "Ch 3". The servo's own long
// name is preferred, then the name of its function; an index outside the "Servo" array still
// yields the bare prefix.
QString channelLabel(std::int64_t channelIndex, const SetupJson& cpCache)
{
    const QString prefix = QStringLiteral("Ch %1").arg(channelIndex + 1);
    const SetupJson* servos = objectArrayMember(cpCache, "Servo");
    if (!servos || channelIndex < 0 || static_cast<std::uint64_t>(channelIndex) >= servos->size()) return prefix;
    const SetupJson& servo = (*servos)[static_cast<std::size_t>(channelIndex)];

    const QString longName = trimmedStringMember(servo, "NameLong");
    if (!longName.isEmpty()) return prefix + QStringLiteral(" — ") + longName;
    const std::int64_t functionId = integerMember(servo, "Name").value_or(0);
    const QString function = ServoFunctionLookup::name(functionId);
    // A function name of "None" or a plain "Ch <id>" tells the reader nothing beyond the prefix,
    // so it is not appended.
    if (function != QLatin1String("None") && function != QStringLiteral("Ch %1").arg(functionId)) {
        return prefix + QStringLiteral(" — ") + function;
    }
    return prefix;
}

// Fills outputChannel and outputChannelIndex from "OutChan": 48 is channel 1.
void readOutputChannel(MixInfo& mix, const SetupJson& mixObject, const SetupJson& cpCache)
{
    const std::int64_t out = integerMember(mixObject, "OutChan").value_or(0);
    if (out >= 48) {
        mix.outputChannel = channelLabel(out - 48, cpCache);
        // The index is filled only for 0 to 31, that is "OutChan" 48 to 79. A value of 80 still
        // gets the label "Ch 33" but leaves outputChannelIndex as it was.
        if (out - 48 < 32) mix.outputChannelIndex = out - 48;
    } else {
        mix.outputChannel = QStringLiteral("None");
    }
}

// Each curve is numbered by its place in the "Curve" array, and that number serves as both its id
// and its flight mode index.
std::vector<MixCurve> extractCurves(const SetupJson& mixObject)
{
    std::vector<MixCurve> curves;
    const SetupJson* array = objectArrayMember(mixObject, "Curve");
    if (!array) return curves;
    int index = 0;
    for (const SetupJson& curveObject : *array) curves.push_back(readMixCurve(curveObject, index++));
    return curves;
}

// Flap and elevator targets are stored in 1/327.36 percent.
QString targetPercentages(const std::vector<std::int64_t>& targets)
{
    QStringList parts;
    for (std::size_t k = 0; k < targets.size(); ++k) {
        // Zero targets are left out, but the others keep the number of their place: {0, 16368}
        // gives "FM2: 50.0%".
        if (targets[k] == 0) continue;
        parts << QStringLiteral("FM%1: ").arg(k + 1) +
                     QString::asprintf("%.1f%%", static_cast<double>(targets[k]) / 327.36);
    }
    return parts.join(QStringLiteral(", "));
}

MixInfo programmableMix(const SetupJson& mixObject, std::size_t index, const SetupJson& cpCache)
{
    MixInfo mix;
    // The id counts from 0 while the fallback name below counts from 1, so the first unnamed mix
    // is "pmix_0" and "PMix 1". ISPMDocument's curve edits address a mix by an id of this form, so
    // the two must stay in step.
    mix.id = QStringLiteral("pmix_%1").arg(index);
    mix.category = MixInfo::MixCategory::programmable;
    mix.inputSourceId = integerMember(mixObject, "AnalogId").value_or(0);
    mix.inputSource = ServoSourceLookup::name(mix.inputSourceId);
    readOutputChannel(mix, mixObject, cpCache);
    // Both a source and an output are needed; a missing member reads as 0 and so makes the mix
    // inactive.
    mix.isActive = mix.inputSourceId != 0 && integerMember(mixObject, "OutChan").value_or(0) != 0;
    const QString mixName = trimmedStringMember(mixObject, "MixName");
    if (!mixName.isEmpty()) {
        mix.name = mixName;
    } else {
        mix.name = QStringLiteral("PMix %1").arg(index + 1);
        if (!mix.isActive) mix.name += QStringLiteral(" (empty)");
    }
    mix.conditionId = integerMember(mixObject, "ConditionId").value_or(0);
    mix.conditionSwitch = ServoSourceLookup::conditionName(mix.conditionId);
    mix.activePositions = integerMember(mixObject, "ActivePositions").value_or(0);
    mix.curves = extractCurves(mixObject);
    mix.speeds = integerArrayMember(mixObject, "Speed");
    if (const auto trim = integerMember(mixObject, "TrimId"); trim && *trim != 0) {
        mix.properties.emplace_back(QStringLiteral("Trim"), ServoSourceLookup::name(*trim));
    }
    return mix;
}

MixInfo flapSystem(const SetupJson& flapSys)
{
    MixInfo mix;
    mix.id = QStringLiteral("acro_FlapSys");
    mix.name = QStringLiteral("Flap System");
    mix.category = MixInfo::MixCategory::flapSystem;
    mix.conditionId = integerMember(flapSys, "ConditionId").value_or(0);
    // The condition also supplies the input source text here, while inputSourceId is still read
    // from "AnalogId", so the text and the id need not name the same source.
    if (mix.conditionId == 0) {
        mix.inputSource = QStringLiteral("Flaperon System");
        mix.conditionSwitch = QStringLiteral("None");
    } else {
        mix.inputSource = ServoSourceLookup::name(mix.conditionId);
        mix.conditionSwitch = mix.inputSource;
    }
    mix.inputSourceId = integerMember(flapSys, "AnalogId").value_or(0);
    mix.outputChannel = QStringLiteral("SourceId 130 → Flap channels");
    mix.activePositions = 0;

    const std::vector<std::int64_t> flapTargets = integerArrayMember(flapSys, "FlapTarget");
    const std::vector<std::int64_t> elevatorTargets = integerArrayMember(flapSys, "ElevatorTarget");
    const auto anySet = [](const std::vector<std::int64_t>& values) {
        return std::any_of(values.begin(), values.end(), [](std::int64_t v) { return v != 0; });
    };
    // Activity is judged by the targets alone: one non-zero flap or elevator target is enough, and
    // the curves play no part.
    mix.isActive = anySet(flapTargets) || anySet(elevatorTargets);

    static const std::array<const char*, 3> curveKeys{"Curve", "CurveFlap", "CurveAileron"};
    for (int k = 0; k < 3; ++k) {
        if (const SetupJson* curveObject = objectMember(flapSys, curveKeys[static_cast<std::size_t>(k)])) {
            // The curve keeps the number of its key even when an earlier key is absent. With only
            // "Curve" and "CurveAileron" present the ids are 0 and 2, so an id is not always the
            // position in mix.curves.
            mix.curves.push_back(readMixCurve(*curveObject, k));
        }
    }
    mix.speeds = integerArrayMember(flapSys, "Speed");
    if (anySet(flapTargets)) mix.properties.emplace_back(QStringLiteral("Flap Positions"), targetPercentages(flapTargets));
    if (anySet(elevatorTargets)) {
        mix.properties.emplace_back(QStringLiteral("Elevator Comp."), targetPercentages(elevatorTargets));
    }
    return mix;
}

MixInfo acroMix(const SetupJson& mixObject, const char* key, MixInfo::MixCategory category,
                const QString& defaultLabel, const SetupJson& cpCache)
{
    MixInfo mix;
    mix.id = QStringLiteral("acro_") + QLatin1String(key);
    mix.category = category;
    const QString mixName = trimmedStringMember(mixObject, "MixName");
    mix.name = mixName.isEmpty() ? defaultLabel : mixName;
    mix.inputSourceId = integerMember(mixObject, "AnalogId").value_or(0);
    mix.inputSource = mix.inputSourceId == 0 ? QStringLiteral("System") : ServoSourceLookup::name(mix.inputSourceId);
    readOutputChannel(mix, mixObject, cpCache);
    mix.conditionId = integerMember(mixObject, "ConditionId").value_or(0);
    mix.conditionSwitch = ServoSourceLookup::conditionName(mix.conditionId);
    mix.activePositions = integerMember(mixObject, "ActivePositions").value_or(0);
    mix.curves = extractCurves(mixObject);
    mix.speeds = integerArrayMember(mixObject, "Speed");
    // A curve counts only over the points it declares; a negative count
    // declares none.
    const bool anyCurveMoves = std::any_of(mix.curves.begin(), mix.curves.end(), [](const MixCurve& curve) {
        // Clamping comes before the cast to unsigned; otherwise a count of -1 would become a huge
        // number and take in the whole array.
        const auto declared = static_cast<std::uint64_t>(std::max<std::int64_t>(curve.points, 0));
        // The declared count may exceed the stored values, and the smaller of the two keeps the
        // end iterator inside the vector. With 2 points declared and Y values {0, 0, 50}, only the
        // first two are looked at and the curve does not count as moving.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(declared, curve.yValues.size()));
        return std::any_of(curve.yValues.begin(), curve.yValues.begin() + static_cast<std::ptrdiff_t>(n),
                           [](std::int64_t y) { return y != 0; });
    });
    mix.isActive = mix.activePositions != 0 && anyCurveMoves;
    return mix;
}

// Source and output are fixed texts for this mix, and no curves or speeds are read, so active
// positions alone decide whether it is active.
MixInfo rollMix(const SetupJson& raeMix)
{
    MixInfo mix;
    mix.id = QStringLiteral("acro_RaeMix");
    mix.category = MixInfo::MixCategory::raeMix;
    const QString mixName = trimmedStringMember(raeMix, "MixName");
    mix.name = mixName.isEmpty() ? QStringLiteral("Rudder-Ail-Ele Mix") : mixName;
    mix.inputSource = QStringLiteral("Rudder (System)");
    mix.inputSourceId = 178;
    mix.outputChannel = QStringLiteral("Aileron + Elevator");
    mix.conditionId = integerMember(raeMix, "ConditionId").value_or(0);
    mix.conditionSwitch = ServoSourceLookup::conditionName(mix.conditionId);
    mix.activePositions = integerMember(raeMix, "ActivePositions").value_or(0);
    mix.isActive = mix.activePositions != 0;
    static const std::array<std::pair<const char*, const char*>, 4> percentages{{
        {"Aileron %", "FpPercentAileron"},
        {"Elevator %", "FpPercentElevator"},
        {"Aileron R %", "FpPercentAileronRight"},
        {"Elevator R %", "FpPercentElevatorRight"},
    }};
    for (const auto& [label, key] : percentages) {
        // A percentage of 0 is still listed; only a key without an integer value is left out.
        if (const auto value = integerMember(raeMix, key)) {
            mix.properties.emplace_back(QLatin1String(label), QString::number(*value));
        }
    }
    return mix;
}

}  // namespace

// Missing numbers read as 0. The point count is copied as stored and not matched against the X and
// Y arrays, so code that loops up to it must check their sizes too.
MixCurve readMixCurve(const SetupJson& curveObject, int index)
{
    MixCurve curve;
    curve.id = index;
    curve.flightModeIndex = index;
    curve.points = integerMember(curveObject, "Points").value_or(0);
    curve.curveMode = integerMember(curveObject, "CurveMode").value_or(0);
    curve.xValues = integerArrayMember(curveObject, "XValues");
    curve.yValues = integerArrayMember(curveObject, "YValues");
    return curve;
}

// Other modes are shown by number, for example "Mode 5", since a file or an unchecked curve mode
// edit can hold a value not listed here.
QString MixCurve::curveModeLabel() const
{
    switch (curveMode) {
    case 0: return QStringLiteral("Off");
    case 16: return QStringLiteral("Standard");
    case 80: return QStringLiteral("Custom");
    default: return QStringLiteral("Mode %1").arg(curveMode);
    }
}

// slotIndex counts from 0. Without a condition the answer is "Default" whatever the slot; under
// the flight mode condition, slot 3 with only three names falls back to "Flight Mode 4".
QString MixInfo::slotLabel(std::int64_t slotIndex, const QStringList& flightModeNames) const
{
    if (conditionId == 0) return QStringLiteral("Default");
    if (conditionId == flightModeCondition) {
        if (slotIndex >= 0 && slotIndex < flightModeNames.size()) return flightModeNames[slotIndex];
        return QStringLiteral("Flight Mode %1").arg(slotIndex + 1);
    }
    return QStringLiteral("Position %1").arg(slotIndex + 1);
}

// mixCategoryFromRawValue compares against these exact texts, so they must stay distinct, and
// rewording one stops the old text from being recognised.
QString mixCategoryRawValue(MixInfo::MixCategory category)
{
    switch (category) {
    case MixInfo::MixCategory::programmable: return QStringLiteral("Programmable Mix");
    case MixInfo::MixCategory::flapSystem: return QStringLiteral("Flap System");
    case MixInfo::MixCategory::ailRudMix: return QStringLiteral("Aileron → Rudder");
    case MixInfo::MixCategory::eleFlpMix: return QStringLiteral("Elevator → Flap");
    case MixInfo::MixCategory::raeMix: return QStringLiteral("Rudder-Ail-Ele");
    }
    return {};
}

std::optional<MixInfo::MixCategory> mixCategoryFromRawValue(const QString& rawValue)
{
    using Category = MixInfo::MixCategory;
    // A category missing from this list is never found from its text, so a new one has to be added
    // here as well as to the switch above.
    for (Category category : {Category::programmable, Category::flapSystem, Category::ailRudMix, Category::eleFlpMix,
                              Category::raeMix}) {
        if (mixCategoryRawValue(category) == rawValue) return category;
    }
    return std::nullopt;
}

namespace MixExtractor {

// Programmable mixes come first in array order, then the flap system and the other "Acro" mixes in
// a fixed order. Without a filled "CPCache" object the list is empty.
std::vector<MixInfo> extractMixes(const SetupJson& rawJSON)
{
    std::vector<MixInfo> mixes;
    const SetupJson* cpCache = objectMember(rawJSON, "CPCache");
    if (!cpCache || cpCache->empty()) return mixes;

    if (const SetupJson* programmable = objectArrayMember(*cpCache, "PMix")) {
        // Unused mixes are kept too, so the number in each "pmix_<n>" id remains the mix's
        // position in the "PMix" array.
        for (std::size_t i = 0; i < programmable->size(); ++i) {
            mixes.push_back(programmableMix((*programmable)[i], i, *cpCache));
        }
    }
    if (const SetupJson* acro = objectMember(*cpCache, "Acro")) {
        if (const SetupJson* flapSys = objectMember(*acro, "FlapSys")) mixes.push_back(flapSystem(*flapSys));
        if (const SetupJson* ailRud = objectMember(*acro, "AilRudMix")) {
            mixes.push_back(acroMix(*ailRud, "AilRudMix", MixInfo::MixCategory::ailRudMix,
                                    QStringLiteral("Aileron → Rudder"), *cpCache));
        }
        if (const SetupJson* eleFlp = objectMember(*acro, "EleFlpMix")) {
            mixes.push_back(acroMix(*eleFlp, "EleFlpMix", MixInfo::MixCategory::eleFlpMix,
                                    QStringLiteral("Elevator → Flap"), *cpCache));
        }
        if (const SetupJson* rae = objectMember(*acro, "RaeMix")) mixes.push_back(rollMix(*rae));
    }
    return mixes;
}

}  // namespace MixExtractor

}  // namespace veltrana::app
