#pragma once

#include "model/setup/SetupJson.hpp"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace veltrana::app {

// One curve of a mix. Values are raw, -2048 … 2047.
struct MixCurve {
    int id = 0;               // index in the mix's curves
    int flightModeIndex = 0;  // the same index
    std::int64_t points = 0;
    std::int64_t curveMode = 0;
    std::vector<std::int64_t> xValues;
    std::vector<std::int64_t> yValues;

    // "Off", "Standard", "Custom", or "Mode <n>".
    QString curveModeLabel() const;

    bool operator==(const MixCurve&) const = default;
};

struct MixInfo {
    enum class MixCategory { programmable, flapSystem, ailRudMix, eleFlpMix, raeMix };

    QString id;  // "pmix_<index>" or "acro_<key>"; the curve edits address mixes by it
    QString name;
    MixCategory category = MixCategory::programmable;
    QString inputSource;
    std::int64_t inputSourceId = 0;
    QString outputChannel;
    std::optional<std::int64_t> outputChannelIndex;  // absent when none or above 31
    std::int64_t conditionId = 0;                    // 0 none, 149 flight mode, else a switch
    QString conditionSwitch;
    bool isActive = false;
    std::int64_t activePositions = 0;  // bit mask of the condition positions
    std::vector<MixCurve> curves;
    std::vector<std::int64_t> speeds;
    std::vector<std::pair<QString, QString>> properties;  // (label, value) lines shown with the mix

    // The label of curve slot `slotIndex`: "Default" without condition, the
    // flight mode name for a flight-mode condition, else "Position <n>".
    QString slotLabel(std::int64_t slotIndex, const QStringList& flightModeNames) const;

    bool operator==(const MixInfo&) const = default;
};

// "Programmable Mix", "Flap System", "Aileron → Rudder", "Elevator → Flap",
// "Rudder-Ail-Ele".
QString mixCategoryRawValue(MixInfo::MixCategory category);
std::optional<MixInfo::MixCategory> mixCategoryFromRawValue(const QString& rawValue);

// One curve object ("Points", "CurveMode", "XValues", "YValues") as the
// curve at `index`; the throttle curve's slots are read the same way.
MixCurve readMixCurve(const SetupJson& curveObject, int index);

namespace MixExtractor {

// The programmable mixes of "CPCache"/"PMix" in order, then the system mixes
// of "CPCache"/"Acro" (FlapSys, AilRudMix, EleFlpMix, RaeMix) that are present.
std::vector<MixInfo> extractMixes(const SetupJson& rawJSON);

}  // namespace MixExtractor

}  // namespace veltrana::app
