/*
 * Pins how the touch, stepping and custom report sections of a model file become table entries,
 * and which texts stand in for them when there is nothing to show. Each parser test builds a
 * document from a named fixture and compares the whole entry vector, so an extra, missing or
 * reordered entry fails just as a wrong field does. Malformed sections go through all three
 * parsers in one loop.
 */
#include "model/audio/AudioListTabs.hpp"

#include "model/audio/AudioReading.hpp"
#include "model/setup/ISPMDocument.hpp"
#include "support/ISPMFixtures.hpp"

#include <gtest/gtest.h>

namespace veltrana::app {
namespace {

using apptest::ISPMFixture;
using apptest::ispmFixtureDocument;

TEST(AudioListTabs, TouchReportsJoinTextItemsAndNumberEveryElement)
{
    const auto document = ispmFixtureDocument(ISPMFixture::audioCases);
    // Items "A", "", the number 5 and "B"; a text where the flag belongs.
    EXPECT_EQ(parseTouchReports(*document),
              (std::vector<TouchReportEntry>{{1, true, "A; B"}, {2, false, ""}}));
}

TEST(AudioListTabs, SteppingReportsNameTheInputByEventId)
{
    const auto document = ispmFixtureDocument(ISPMFixture::audioCases);
    // An id with a known name shows that name, as in "Right Knob"; any other falls back to
    // "EventId" plus its number, and 0 is treated no differently from 999.
    EXPECT_EQ(parseSteppingReports(*document),
              (std::vector<SteppingEntry>{{1, true, "EventId 999", "Step; up"},
                                          {2, false, "EventId 0", ""},
                                          {3, false, "Right Knob", ""}}));
}

TEST(AudioListTabs, CustomReportsReadIntervalSwitchAndSpeech)
{
    const auto document = ispmFixtureDocument(ISPMFixture::audioCases);
    // The second entry holds its id and interval as texts.
    EXPECT_EQ(parseCustomReports(*document),
              (std::vector<CustomReportEntry>{{true, "Switch E", 30, "Flight pack; RPM"},
                                              {false, "EventId 0", 0, ""}}));
}

TEST(AudioListTabs, BadSectionsGiveNoEntriesAndTheEmptyPlaceholder)
{
    for (ISPMFixture fixture : {ISPMFixture::emptyObject, ISPMFixture::audioEventArray, ISPMFixture::wrongTypes,
                                ISPMFixture::audioBadElements}) {
        const auto document = ispmFixtureDocument(fixture);
        // The fixture's enum number is streamed because four fixtures share these lines, and a
        // failure would not tell which one was loaded.
        EXPECT_TRUE(parseTouchReports(*document).empty()) << static_cast<int>(fixture);
        EXPECT_TRUE(parseSteppingReports(*document).empty()) << static_cast<int>(fixture);
        EXPECT_TRUE(parseCustomReports(*document).empty()) << static_cast<int>(fixture);
    }
    // The empty text describes the open model and the no-document text asks for a file, so their
    // titles differ too: "No Touch Switch Reports" against a plain "Stepping Reports".
    EXPECT_EQ(audioEmptyPlaceholder(AudioTab::touchSwitch),
              (AudioTabPlaceholderText{"No Touch Switch Reports", "hand.tap",
                                   "This model has no touch switch audio reports configured."}));
    EXPECT_EQ(audioNoDocumentPlaceholder(AudioTab::steppingReports),
              (AudioTabPlaceholderText{"Stepping Reports", "arrow.up.and.down",
                                   "Open an .ispm file to view stepping reports."}));
    EXPECT_EQ(audioNoDocumentPlaceholder(AudioTab::customReports),
              (AudioTabPlaceholderText{"Custom Reports", "text.bubble", "Open an .ispm file to view custom audio reports."}));
}

}  // namespace
}  // namespace veltrana::app
