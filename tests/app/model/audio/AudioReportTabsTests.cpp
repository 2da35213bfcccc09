/*
 * Checks the parsers for trim reports, centre tones, telemetry warnings and the trainer state
 * against one shared fixture, then against malformed ones. Thresholds are read while the process
 * runs under a decimal-comma locale, which a scoped helper sets and undoes. The trainer state
 * differs from the other three: it returns an optional, and once its section is an object it
 * yields a fixed set of rows, even when none of them could be read.
 */
#include "model/audio/AudioReportTabs.hpp"

#include "model/audio/AudioReading.hpp"
#include "model/setup/ISPMDocument.hpp"
#include "support/ISPMFixtures.hpp"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace veltrana::app {
namespace {

using apptest::ISPMFixture;
using apptest::ispmFixtureDocument;

TEST(AudioReportTabs, TrimReportsNameTrimsAndCombineTypeLabels)
{
    const auto document = ispmFixtureDocument(ISPMFixture::audioCases);
    // Several reports on one trim join their type labels with a slash and keep repeats, as
    // "Voice/Voice/Tone" shows. An empty label and "None" are two distinct results, so neither may
    // be folded into the other.
    EXPECT_EQ(parseTrimReports(*document),
              (std::vector<TrimReportEntry>{{152, "Elevator", true, "Voice", "Elevator trim"},
                                            {157, "Trim 157", true, "Voice/Voice/Tone", ""},
                                            {0, "Trim 0", true, "None", ""},
                                            {151, "Aileron", true, "Analog", ""},
                                            {150, "Throttle", true, "", ""}}));
    // Named trims do not cover every id: 161 has a name, while 156 falls back to "Trim" plus its
    // number.
    EXPECT_EQ(trimName(161), "Right Top Trim");
    EXPECT_EQ(trimName(156), "Trim 156");
}

TEST(AudioReportTabs, CenterTonesReadOneReportObject)
{
    const auto document = ispmFixtureDocument(ISPMFixture::audioCases);
    EXPECT_EQ(parseCenterTones(*document),
              (std::vector<CenterToneEntry>{{101, "Right Knob", true, "Voice", "Centre"},
                                            {500, "EventId 500", false, "None", ""},
                                            {0, "EventId 0", true, "None", ""}}));
}

// Restores the C and Qt locales a test switched to a decimal comma.
class AudioWarningsCommaLocale {
public:
    // setlocale returns a pointer to storage that a later call may overwrite, so the name is
    // copied into a string before the body switches anything.
    AudioWarningsCommaLocale() : saved_(std::setlocale(LC_ALL, nullptr))
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The second locale is tried only if the first is not installed, since setlocale then
        // returns null. With neither present the C locale stays as it was, and only Qt's default
        // uses a comma.
        std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "fr_FR.UTF-8");
    }
    // Running this in a destructor keeps the comma locale from leaking into later tests, even when
    // a failed ASSERT returns early.
    ~AudioWarningsCommaLocale()
    {
        std::setlocale(LC_ALL, saved_.c_str());
        QLocale::setDefault(QLocale::c());
    }

private:
    std::string saved_;
};

TEST(AudioReportTabs, TelemetryWarningsFormatThresholdsWithADotUnderAnyLocale)
{
    // Must exist before the parse, because the thresholds are turned into text there and not when
    // they are compared.
    const AudioWarningsCommaLocale commaLocale;
    const auto document = ispmFixtureDocument(ISPMFixture::audioCases);
    const std::vector<TelemetryWarningEntry> warnings = parseWarnings(*document);
    // Stops the test on a wrong size, since the loop and the checks below index both the result
    // and the fixed arrays.
    ASSERT_EQ(warnings.size(), 8U);
    // Only the texts with a decimal part, such as "12.5", "100000.0" and "0.1", would show a comma
    // if formatting followed the locale.
    const char* thresholds[] = {"12", "12.5", "-3", "99999", "100000.0", "0.1", "0", "0"};
    const char* conditions[] = {"<", ">", "=", "=", "<", "<", "=", "="};
    for (std::size_t i = 0; i < warnings.size(); ++i) {
        EXPECT_EQ(warnings[i].threshold, thresholds[i]) << i;
        EXPECT_EQ(warnings[i].condition, conditions[i]) << i;
    }
    EXPECT_EQ(warnings[0], (TelemetryWarningEntry{"Flight Pack", true, "<", "12", false, 5, "Battery"}));
    EXPECT_TRUE(warnings[1].isDelta);
    EXPECT_EQ(warnings[6], (TelemetryWarningEntry{"Unknown", false, "=", "0", false, 0, ""}));
    // An empty name stays empty; "Threshold" with an "e" is not read; a text
    // "Warning" gives no speech.
    EXPECT_EQ(warnings[7], (TelemetryWarningEntry{"", false, "=", "0", false, 0, ""}));
}

TEST(AudioReportTabs, TrainerStateAlwaysHasThreeRowsOnceTheSectionIsAnObject)
{
    const auto cases = ispmFixtureDocument(ISPMFixture::audioCases);
    const auto state = parseTrainerState(*cases);
    // The optional is dereferenced next, so an absent state has to end the test here.
    ASSERT_TRUE(state.has_value());
    // The "InstructorSwitch" inside "Instructor" is not read; "Observer" adds no row.
    EXPECT_EQ(*state, (TrainerStateEntry{true,
                                         {{"Instructor Control", false, "Voice", "Instructor"},
                                          {"Student Control", true, "Analog", "Student"},
                                          {"No Student Signal", false, "None", ""}}}));

    const auto empty = parseTrainerState(*ispmFixtureDocument(ISPMFixture::audioBadElements));
    // Unusable contents are not the same as an absent section: the three rows still come back,
    // switched off, with type "None" and no speech.
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, (TrainerStateEntry{false,
                                         {{"Instructor Control", false, "None", ""},
                                          {"Student Control", false, "None", ""},
                                          {"No Student Signal", false, "None", ""}}}));
    EXPECT_EQ(trainerMasterRowLabel(), "Trainer Audio Reports");

    // Here there is no value at all, so callers have to test the optional before they read its
    // rows.
    for (ISPMFixture fixture : {ISPMFixture::emptyObject, ISPMFixture::wrongTypes, ISPMFixture::audioEventArray}) {
        EXPECT_FALSE(parseTrainerState(*ispmFixtureDocument(fixture)).has_value()) << static_cast<int>(fixture);
    }
    EXPECT_EQ(audioEmptyPlaceholder(AudioTab::trainerState),
              (AudioTabPlaceholderText{"Trainer State Reports", "person.2",
                                   "This model has no trainer state audio configuration."}));
}

TEST(AudioReportTabs, BadSectionsGiveNoRows)
{
    // The bad-elements fixture belongs in this list, though it still gives a trainer state above:
    // these three parsers return plain vectors, and for them unusable elements mean no rows.
    for (ISPMFixture fixture : {ISPMFixture::emptyObject, ISPMFixture::audioEventArray, ISPMFixture::wrongTypes,
                                ISPMFixture::audioBadElements}) {
        const auto document = ispmFixtureDocument(fixture);
        EXPECT_TRUE(parseTrimReports(*document).empty()) << static_cast<int>(fixture);
        EXPECT_TRUE(parseCenterTones(*document).empty()) << static_cast<int>(fixture);
        EXPECT_TRUE(parseWarnings(*document).empty()) << static_cast<int>(fixture);
    }
}

}  // namespace
}  // namespace veltrana::app
