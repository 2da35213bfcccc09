/*
 * Covers the small readers that turn raw JSON values into labels, joined speech texts and
 * threshold strings, then two rules that span the audio tabs. Tables of input and expected text
 * drive the reader tests and stream the input on failure. The later tests check the placeholders
 * of each listed tab and run the parsers one after another on one document to show that reading
 * leaves it untouched.
 */
#include "model/audio/AudioReading.hpp"

#include "model/audio/AudioAlertTabs.hpp"
#include "model/audio/AudioListTabs.hpp"
#include "model/audio/AudioReportTabs.hpp"
#include "model/setup/ISPMDocument.hpp"
#include "support/ISPMFixtures.hpp"

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <utility>

namespace veltrana::app {
namespace {

using apptest::ISPMFixture;
using apptest::ispmFixtureDocument;
using J = SetupJson;

TEST(AudioReading, AnnouncementLabelsReadOnlyIntegerTypes)
{
    // A number counts by its value, so 2.0 reads as 2 while 2.5, texts and booleans give "None".
    // The large negative case catches narrowing: its low 32 bits are 1, so a cut to a 32-bit
    // integer would wrongly yield "Tone".
    const std::pair<J, const char*> cases[] = {
        {J{{"type", 1}}, "Tone"},    {J{{"type", 2}}, "Voice"},     {J{{"type", 3}}, "Vibration"},
        {J{{"type", 9}}, "Analog"},  {J{{"type", 11}}, "Alarm"},    {J{{"type", 12}}, "None"},
        {J{{"type", 0}}, "None"},    {J{{"type", 2.0}}, "Voice"},   {J{{"type", 2.5}}, "None"},
        {J{{"type", "2"}}, "None"},  {J{{"type", true}}, "None"},   {J::object(), "None"},
        {J{{"type", -9223372036854775807LL}}, "None"},
    };
    for (const auto& [item, label] : cases) {
        EXPECT_EQ(audio_reading::announcementTypeLabelOf(item), label) << item.dump();
    }
}

TEST(AudioReading, SpeechListTextJoinsNonEmptyTexts)
{
    // Empty and non-text data are skipped without leaving a stray separator, and spaces inside a
    // text are kept. A list that holds something other than objects is dropped whole: "A" followed
    // by 1 gives "", not "A".
    const std::pair<J, const char*> cases[] = {
        {J{{"R", J::array({J{{"data", "A"}}, J{{"data", ""}}, J{{"data", 5}}, J{{"data", "B"}}})}}, "A; B"},
        {J{{"R", J::array({J{{"data", " spaced "}}, J{{"type", 2}}})}}, " spaced "},
        {J{{"R", J::array({J{{"data", "A"}}, 1})}}, ""},  // one element no object
        {J{{"R", J{{"data", "A"}}}}, ""},
        {J::object(), ""},
    };
    for (const auto& [entry, text] : cases) {
        EXPECT_EQ(audio_reading::speechListText(entry, "R"), QString::fromUtf8(text)) << entry.dump();
    }
}

TEST(AudioReading, ThresholdsUseOneDecimalFromTheLimitUp)
{
    // Whole numbers print without decimals while their magnitude is below the limit: 99999 gives
    // "99999", but 100000 and -100000 reach it and gain ".0". Fractions round to one decimal on
    // either side, so 0.05 gives "0.1". With a limit of 1e300, 1e6 stays a plain "1000000".
    const std::tuple<double, double, const char*> cases[] = {
        {12, 100000, "12"},     {12.5, 100000, "12.5"},        {-3, 100000, "-3"},
        {99999, 100000, "99999"}, {100000, 100000, "100000.0"}, {-100000, 100000, "-100000.0"},
        {0.05, 100000, "0.1"},  {3.14, 1e300, "3.1"},           {1e6, 1e300, "1000000"},
    };
    for (const auto& [value, limit, text] : cases) {
        EXPECT_EQ(audio_reading::thresholdText(value, limit), text) << value;
    }
}

TEST(AudioReading, EveryTabHasItsNoDocumentAndEmptyPlaceholder)
{
    // A set drops duplicates, so a title copied from one tab to another would make the count below
    // fall short.
    std::set<QString> noDocumentTitles;
    for (AudioTab tab : allAudioTabs()) {
        const AudioTabPlaceholderText noDocument = audioNoDocumentPlaceholder(tab);
        const AudioTabPlaceholderText empty = audioEmptyPlaceholder(tab);
        EXPECT_TRUE(noDocument.description.startsWith("Open an .ispm file to view")) << noDocument.title.toStdString();
        EXPECT_TRUE(empty.description.startsWith("This model has no")) << empty.title.toStdString();
        // The icon belongs to the tab and not to the reason it is blank, so both placeholders must
        // share it.
        EXPECT_EQ(noDocument.icon, empty.icon);
        noDocumentTitles.insert(noDocument.title);
    }
    EXPECT_EQ(noDocumentTitles.size(), 13U);
    const std::pair<AudioTab, AudioTabPlaceholderText> spotChecks[] = {
        {AudioTab::timerReports,
         {"Timer Reports", "clock.badge.checkmark", "Open an .ispm file to view timer reports."}},
        {AudioTab::preflightChecklist,
         {"Pre-Flight Checklist", "checklist", "Open an .ispm file to view the pre-flight checklist."}},
        {AudioTab::centerTone, {"Center Tone", "circle.dotted", "Open an .ispm file to view center tone settings."}},
        {AudioTab::spokenFlightMode,
         {"Spoken Flight Mode", "megaphone", "Open an .ispm file to view flight mode announcements."}},
    };
    for (const auto& [tab, placeholder] : spotChecks) EXPECT_EQ(audioNoDocumentPlaceholder(tab), placeholder);
    EXPECT_EQ(audioEmptyPlaceholder(AudioTab::preflightChecklist).title, "Pre-Flight Checklist");
    EXPECT_EQ(audioEmptyPlaceholder(AudioTab::spokenFlightMode).title, "No Flight Mode Announcements");
    EXPECT_EQ(audioEmptyPlaceholder(AudioTab::modelStartAlerts).description,
              "This model has no model start warnings configured.");
}

TEST(AudioReading, ReadingEveryTabChangesNothing)
{
    // The JSON is kept aside so that its text can be compared with the document's after the reads.
    const apptest::ISPMFixtureJson setup = apptest::ispmFixtureJson(ISPMFixture::audioCases);
    const auto document = ispmFixtureDocument(setup);
    parseTouchReports(*document);
    parseSteppingReports(*document);
    parseCustomReports(*document);
    parseTrimReports(*document);
    parseCenterTones(*document);
    parseWarnings(*document);
    parseTrainerState(*document);
    parseFlightModes(*document);
    parseBindingAlerts(*document);
    parseModelStartAlerts(*document);
    parsePreflight(*document);
    parseTimerReports(*document);
    EXPECT_FALSE(document->hasUnsavedChanges());
    // The unsaved flag alone would not be enough: a lookup that inserts a missing key, as a
    // non-const operator[] does in nlohmann::json, can alter the text without setting the flag.
    EXPECT_EQ(document->jsonText(), apptest::ispmFixtureText(setup));
}

}  // namespace
}  // namespace veltrana::app
