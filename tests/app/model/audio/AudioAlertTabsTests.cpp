/*
 * Checks how the audio part of a model setup document becomes rows for the alert tabs. Each parser
 * takes the whole document and returns plain entries that are compared as a list, so their order
 * matters as much as their content. The fixtures range from a full setup through odd cases to
 * sections of the wrong type, which must give fewer or no rows rather than an error.
 */
#include "model/audio/AudioAlertTabs.hpp"

#include "model/audio/AudioReading.hpp"
#include "model/setup/ISPMDocument.hpp"
#include "support/ISPMFixtures.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace veltrana::app {
namespace {

using apptest::ISPMFixture;
using apptest::ispmFixtureDocument;

TEST(AudioAlertTabs, FlightModesKeepFileOrderAndGenerateMissingNames)
{
    // The rows come back as 2, 0, 1, not sorted by index. An empty name stays empty, and the
    // largest 64-bit index shows a number one higher than its type can hold.
    const auto document = ispmFixtureDocument(ISPMFixture::audioCases);
    EXPECT_EQ(parseFlightModes(*document),
              (std::vector<FlightModeEntry>{
                  {2, "Flight Mode 3", true, "Tone", "Cruise"},
                  {0, "Flight Mode 1", false, "Alarm", "Launch"},  // a name given as a number
                  {1, "", false, "None", ""},
                  {std::numeric_limits<std::int64_t>::max(), "Flight Mode 9223372036854775808", false, "None", ""}}));
    // The shown number is the index plus one: -1 gives 0, and the smallest index gives
    // -9223372036854775807.
    EXPECT_EQ(generatedFlightModeName(-1), "Flight Mode 0");
    EXPECT_EQ(generatedFlightModeName(std::numeric_limits<std::int64_t>::min()),
              "Flight Mode -9223372036854775807");
}

TEST(AudioAlertTabs, BindingAlertsAreNamedByPosition)
{
    // The first four positions have fixed names; from the fifth on the name is "Alert" and the
    // position counted from 1.
    const auto document = ispmFixtureDocument(ISPMFixture::audioCases);
    EXPECT_EQ(parseBindingAlerts(*document),
              (std::vector<BindingAlertEntry>{{"Binding", true, "Voice", "Binding"},
                                              {"Bind Complete", false, "Vibration", "Bound"},
                                              {"Telemetry", false, "Analog", "Link"},
                                              {"Bind Failed", false, "None", "Failed"},
                                              {"Alert 5", false, "None", ""},
                                              {"Alert 6", false, "None", ""}}));
    // Two alerts: only the first two names.
    nlohmann::ordered_json setup = apptest::ispmFixtureJson(ISPMFixture::full);
    // The full setup holds one alert, so the added empty object makes two.
    setup["AudioEvent"]["BindingAlerts"].push_back(nlohmann::ordered_json::object());
    const std::vector<BindingAlertEntry> two = parseBindingAlerts(*apptest::ispmFixtureDocument(setup));
    ASSERT_EQ(two.size(), 2U);
    EXPECT_EQ(two[0].name, "Binding");
    EXPECT_EQ(two[1].name, "Bind Complete");
}

TEST(AudioAlertTabs, ModelStartListsAnalogInputsFirstWhateverTheFileOrder)
{
    const auto document = ispmFixtureDocument(ISPMFixture::audioCases);
    EXPECT_EQ(parseModelStartAlerts(*document),
              (std::vector<ModelStartEntry>{{"Analog Input", "Throttle", true, "50", "Voice", "Throttle high"},
                                            {"Servo Output", "Gear", false, "12.5", "Alarm", "Gear position"},
                                            {"Switch", "Switch H", true, "3.1", "None", "Motor armed"},
                                            {"Switch", "Unknown", false, "0", "None", ""}}));
    // One non-object element hides its own list only.
    const std::vector<ModelStartEntry> bad = parseModelStartAlerts(*ispmFixtureDocument(ISPMFixture::audioBadElements));
    // The analog rows are gone, while servo outputs and switches keep theirs.
    ASSERT_EQ(bad.size(), 2U);
    EXPECT_EQ(bad[0].category, "Servo Output");
    EXPECT_EQ(bad[1].category, "Switch");
}

TEST(AudioAlertTabs, ChecklistKeepsNonEmptyTextsEvenWhenDisabled)
{
    const auto cases = parsePreflight(*ispmFixtureDocument(ISPMFixture::audioCases));
    ASSERT_TRUE(cases.has_value());
    EXPECT_EQ(*cases, (PreflightEntry{false, {"Check fuel", "Range test"}}));
    EXPECT_EQ(preflightStatusText(*cases), "Disabled");

    // A checklist without usable texts is still an entry, disabled and with an empty list. That
    // differs from the fixtures in the loop below, which give no value at all.
    const auto empty = parsePreflight(*ispmFixtureDocument(ISPMFixture::audioBadElements));
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, (PreflightEntry{false, {}}));
    EXPECT_EQ(preflightNoItemsText(), "No checklist items configured.");
    EXPECT_EQ(preflightStatusText(*parsePreflight(*ispmFixtureDocument(ISPMFixture::full))), "Enabled");

    for (ISPMFixture fixture : {ISPMFixture::emptyObject, ISPMFixture::wrongTypes, ISPMFixture::audioEventArray}) {
        EXPECT_FALSE(parsePreflight(*ispmFixtureDocument(fixture)).has_value()) << static_cast<int>(fixture);
    }
}

TEST(AudioAlertTabs, TimersListKnownEventsInFixedOrder)
{
    // Each timer keeps its place even without rows: the second entry is empty, so the reset event
    // still belongs to the third, titled Timer 3.
    const auto document = ispmFixtureDocument(ISPMFixture::audioCases);
    // "OneMinute" (capital O) and a text under "TimerStop" give no row.
    EXPECT_EQ(parseTimerReports(*document),
              (std::vector<TimerEntry>{{{{"Timer Start", "Tone", "Go"},
                                         {"One Minute", "None", ""},
                                         {"20 Seconds", "Voice", "Twenty"}}},
                                       {},
                                       {{{"Timer Reset", "Vibration", "Reset"}}}}));
    EXPECT_EQ(timerTitle(0), "Timer 1");
    EXPECT_EQ(timerTitle(2), "Timer 3");
}

TEST(AudioAlertTabs, BadSectionsGiveNoRows)
{
    // The number printed on failure is the fixture's enum value, the only hint to which round of
    // the loop failed.
    for (ISPMFixture fixture : {ISPMFixture::emptyObject, ISPMFixture::audioEventArray, ISPMFixture::wrongTypes,
                                ISPMFixture::audioBadElements}) {
        const auto document = ispmFixtureDocument(fixture);
        EXPECT_TRUE(parseFlightModes(*document).empty()) << static_cast<int>(fixture);
        EXPECT_TRUE(parseBindingAlerts(*document).empty()) << static_cast<int>(fixture);
        EXPECT_TRUE(parseTimerReports(*document).empty()) << static_cast<int>(fixture);
    }
    // Only wrongTypes is checked here; audioBadElements could not join in, as it still yields two
    // model start rows.
    EXPECT_TRUE(parseModelStartAlerts(*ispmFixtureDocument(ISPMFixture::wrongTypes)).empty());
}

}  // namespace
}  // namespace veltrana::app
