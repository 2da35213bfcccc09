/*
 * Holds the table of audio tabs to one expected list covering order, raw value, caption and
 * section key, and checks the way back from raw value to tab. The order matters beyond the strip,
 * because callers take tabs by index. Reading a raw value is strict, and text that does not match
 * gives no tab.
 */
#include "model/setup/AudioTab.hpp"

#include <gtest/gtest.h>

namespace veltrana::app {
namespace {

// One expected tab. The section key is listed separately because it does not follow from the raw
// value: trimReports belongs to TrimReportList.
struct AudioTabExpectation {
    AudioTab tab;
    const char* rawValue;
    const char* label;
    const char* eventKey;
};

TEST(AudioTab, ThirteenTabsInStripOrderWithCaptionsAndSectionKeys)
{
    const AudioTabExpectation expected[] = {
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
    };
    // Stops the test on a size mismatch, since the loop indexes both lists with the same counter.
    ASSERT_EQ(allAudioTabs().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const AudioTab tab = allAudioTabs()[i];
        EXPECT_EQ(tab, expected[i].tab) << i;
        EXPECT_EQ(audioTabRawValue(tab), QString::fromLatin1(expected[i].rawValue));
        EXPECT_EQ(audioTabLabel(tab), QString::fromLatin1(expected[i].label));
        // Captions are drawn on two lines, so each needs exactly one break, even the three-word
        // "Model Start\nAlerts".
        EXPECT_EQ(audioTabLabel(tab).count(u'\n'), 1);
        EXPECT_EQ(audioTabEventKey(tab), QString::fromLatin1(expected[i].eventKey));
        // The round trip also fails if two tabs share a raw value.
        EXPECT_EQ(audioTabFromRawValue(audioTabRawValue(tab)), tab);
    }
}

TEST(AudioTab, RawValueMustMatchACaseNameExactly)
{
    // Neither case nor surrounding space is forgiven, and a caption is not accepted in place of
    // the name.
    for (const char* text : {"", "SwitchChange", "switchchange", "switchChange ", "Switch Change"}) {
        EXPECT_FALSE(audioTabFromRawValue(QString::fromLatin1(text)).has_value()) << text;
    }
    EXPECT_EQ(audioTabFromRawValue(QStringLiteral("centerTone")), AudioTab::centerTone);
}

}  // namespace
}  // namespace veltrana::app
