/*
 * Keeps one constant table that ties each audio tab to its identity, caption and JSON key. Lookups
 * from a tab index the table directly, while the lookup from a raw value searches it row by row.
 * The list of all tabs is derived from the same table, so its order follows the rows.
 */
#include "model/setup/AudioTab.hpp"

namespace veltrana::app {
namespace {

// The key cannot be derived from the raw value: touchSwitch goes with "TouchReports", so each row
// spells out both.
struct AudioTabRow {
    AudioTab tab;
    const char* rawValue;
    const char* label;
    const char* eventKey;
};

// Indexed by the enumeration's value.
constexpr std::array<AudioTabRow, 13> audioTabRows{{
    {AudioTab::switchChange, "switchChange", "Switch\nChange", "SwitchReports"},
    {AudioTab::customReports, "customReports", "Custom\nReports", "CustomReports"},
    {AudioTab::touchSwitch, "touchSwitch", "Touch\nSwitch", "TouchReports"},
    {AudioTab::trimReports, "trimReports", "Trim\nReports", "TrimReportList"},
    {AudioTab::telemetryWarnings, "telemetryWarnings", "Telemetry\nWarnings", "TelemetryWarnings"},
    {AudioTab::steppingReports, "steppingReports", "Stepping\nReports", "SteppingReports"},
    {AudioTab::trainerState, "trainerState", "Trainer\nState", "TrainerStateReport"},
    {AudioTab::centerTone, "centerTone", "Center\nTone", "CenterTones"},
    {AudioTab::modelStartAlerts, "modelStartAlerts", "Model Start\nAlerts", "ModelStartWarningList"},
    {AudioTab::preflightChecklist, "preflightChecklist", "Pre-Flight\nChecklist", "PreflightCheckLists"},
    {AudioTab::spokenFlightMode, "spokenFlightMode", "Spoken\nFlight Mode", "SpokenFlightModes"},
    {AudioTab::bindingAlerts, "bindingAlerts", "Binding\nAlerts", "BindingAlerts"},
    {AudioTab::timerReports, "timerReports", "Timer\nReports", "TimerReportList"},
}};

// The enumerator's value is the row number, with no search and no bounds check: touchSwitch is 2
// and reads the third row. Reordering the enumeration or the table alone would return another
// tab's texts.
const AudioTabRow& rowOf(AudioTab tab) { return audioTabRows[static_cast<std::size_t>(tab)]; }

}  // namespace

const std::array<AudioTab, 13>& allAudioTabs()
{
    // Built once, on the first call; callers may keep the reference, as the array lives until the
    // program ends.
    static const std::array<AudioTab, 13> tabs = [] {
        std::array<AudioTab, 13> result{};
        for (std::size_t i = 0; i < audioTabRows.size(); ++i) result[i] = audioTabRows[i].tab;
        return result;
    }();
    return tabs;
}

QString audioTabRawValue(AudioTab tab) { return QString::fromLatin1(rowOf(tab).rawValue); }

std::optional<AudioTab> audioTabFromRawValue(const QString& rawValue)
{
    for (const AudioTabRow& row : audioTabRows) {
        if (rawValue == QLatin1String(row.rawValue)) return row.tab;
    }
    return std::nullopt;
}

QString audioTabLabel(AudioTab tab) { return QString::fromLatin1(rowOf(tab).label); }

QString audioTabEventKey(AudioTab tab) { return QString::fromLatin1(rowOf(tab).eventKey); }

}  // namespace veltrana::app
