#pragma once

#include <QString>

#include <array>
#include <optional>

namespace veltrana::app {

// The thirteen kinds of audio event of a setup, in tab-strip order. Each one
// shows one section of the setup's "AudioEvent" object.
enum class AudioTab {
    switchChange,
    customReports,
    touchSwitch,
    trimReports,
    telemetryWarnings,
    steppingReports,
    trainerState,
    centerTone,
    modelStartAlerts,
    preflightChecklist,
    spokenFlightMode,
    bindingAlerts,
    timerReports,
};

// All tabs in tab-strip order.
const std::array<AudioTab, 13>& allAudioTabs();

// The case name ("switchChange"); it is also the tab's identity.
QString audioTabRawValue(AudioTab tab);
// The tab named exactly (letter case included) by `rawValue`, else nothing.
std::optional<AudioTab> audioTabFromRawValue(const QString& rawValue);

// The two-line caption: two words or phrases joined by one line feed.
QString audioTabLabel(AudioTab tab);
// The key of the tab's section in the setup's "AudioEvent" object, spelled as
// the transmitter writes it.
QString audioTabEventKey(AudioTab tab);

}  // namespace veltrana::app
