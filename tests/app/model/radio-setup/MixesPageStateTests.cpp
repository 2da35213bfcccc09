/*
 * Checks the texts, sections and selection that MixesPageState derives from a setup document or
 * from hand-built MixInfo values. refresh() takes the document, and together with the
 * show-inactive flag it decides which rows are listed, which mix is selected and which placeholder
 * appears. The static detail and position functions need just a MixInfo, so the rules for labels,
 * speeds and badges are tested without a document.
 */
#include "model/radio-setup/MixesPageState.hpp"

#include "model/setup/ISPMDocument.hpp"
#include "support/ISPMFixtures.hpp"

#include <gtest/gtest.h>

namespace veltrana::app {
namespace {

using apptest::ISPMFixture;

TEST(MixesPageState, CurveFixtureShowsOneActiveMixWithItsCurvePanel)
{
    const auto document = apptest::ispmFixtureDocument(ISPMFixture::curves);
    MixesPageState page;
    page.refresh(document.get());
    EXPECT_EQ(page.content(), MixesPageState::Content::list);
    EXPECT_EQ(page.activeCountText(), "1 active mix");
    EXPECT_TRUE(page.showsInactiveToggle());
    // No select() call came before this: refresh() itself picked the listed mix.
    EXPECT_EQ(page.selectedMixId(), "pmix_0");

    const auto sections = page.sections();
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].title, "Programmable Mixes");
    ASSERT_EQ(sections[0].rows.size(), 1u);
    EXPECT_EQ(sections[0].rows[0].name, "PMix 1");

    const auto detail = page.selectedDetail();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->statusText, "Active");
    ASSERT_EQ(detail->properties.size(), 4u);
    EXPECT_EQ(detail->properties[3], std::make_pair(QStringLiteral("Flight Modes"), QStringLiteral("FM1, FM2")));
    ASSERT_EQ(detail->curvePanels.size(), 1u);
    const MixCurvePanelState& panel = detail->curvePanels[0];
    EXPECT_EQ(QStringList({panel.label, panel.pointsText, panel.modeLabel}).join(" · "),
              "Flight Mode 1 · 3 points · Standard");
    EXPECT_EQ(panel.badgeText(), "Expo: OFF");
    EXPECT_TRUE(panel.editable);
    ASSERT_EQ(panel.rows.size(), 3u);
    EXPECT_EQ(panel.rows[0].yPercent, "-100.0");
    EXPECT_EQ(panel.rows[1].yPercent, "50.0");
    EXPECT_EQ(panel.rows[2].yPercent, "100.0");
    // The table keeps the raw value beside the rounded percentage, so 1023 stays visible where the
    // percentage reads 50.0.
    EXPECT_EQ(panel.rows[1].y, "1023");
    EXPECT_EQ(panel.speedText, "Speed: 10");
}

TEST(MixesPageState, ShowInactiveListsTheEmptySlotAndKeepsTheSelection)
{
    const auto document = apptest::ispmFixtureDocument(ISPMFixture::curves);
    MixesPageState page;
    page.refresh(document.get());
    page.setShowInactiveMixes(true);
    const auto sections = page.sections();
    ASSERT_EQ(sections[0].rows.size(), 2u);
    EXPECT_EQ(sections[0].rows[1].name, "PMix 2 (empty)");
    EXPECT_FALSE(sections[0].rows[1].active);  // shown with the "Off" badge
    // The count covers active mixes alone, so listing the empty slot doesn't change it.
    EXPECT_EQ(page.activeCountText(), "1 active mix");

    page.select("pmix_1");
    // Hiding inactive mixes takes pmix_1 off the list, and the selection falls back to pmix_0
    // without another refresh().
    page.setShowInactiveMixes(false);  // the selected slot leaves the list
    EXPECT_EQ(page.selectedMixId(), "pmix_0");
}

TEST(MixesPageState, EmptyStates)
{
    MixesPageState page;
    page.refresh(nullptr);
    EXPECT_EQ(page.content(), MixesPageState::Content::noDocument);
    EXPECT_EQ(page.placeholder().title, "No Setup File Loaded");
    EXPECT_EQ(page.activeCountText(), "");

    // A document without mixes differs from no document: the content is empty, not noDocument, and
    // the placeholder depends on the flag. The hint to enable the toggle gives way to another
    // title once the toggle is on.
    const auto empty = apptest::ispmFixtureDocument(ISPMFixture::emptyObject);
    page.refresh(empty.get());
    EXPECT_EQ(page.content(), MixesPageState::Content::empty);
    EXPECT_FALSE(page.showsInactiveToggle());
    EXPECT_EQ(page.placeholder().title, "No active mixes found.");
    EXPECT_EQ(page.placeholder().hint, "Enable \"Show Inactive\" to see empty mix slots.");
    page.setShowInactiveMixes(true);
    EXPECT_EQ(page.placeholder().title, "No mix data in this file.");
    EXPECT_FALSE(page.selectedMixId());
}

TEST(MixesPageState, BuiltInMixesHaveTheirOwnSectionAndFlapCurvesAreReadOnly)
{
    const auto document = apptest::ispmFixtureDocument(ISPMFixture::curvesWithAcro);
    MixesPageState page;
    // Set before refresh() here and after it in other tests; the flag takes effect in either
    // order.
    page.setShowInactiveMixes(true);
    page.refresh(document.get());
    const auto sections = page.sections();
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[1].title, "Built-in Mixes");

    MixInfo flap;
    flap.id = "acro_FlapSys";
    flap.category = MixInfo::MixCategory::flapSystem;
    // No condition is set, so the label falls back to the curve's own number, 3, without adding
    // one.
    flap.curves = {MixCurve{3, 3, 2, 16, {-2048, 2047}, {0, 100}}};
    const auto detail = MixesPageState::detail(flap);
    ASSERT_EQ(detail.curvePanels.size(), 1u);
    EXPECT_EQ(detail.curvePanels[0].label, "Curve 3");
    EXPECT_FALSE(detail.curvePanels[0].editable);
    EXPECT_EQ(detail.curvePanels[0].badgeText(), "Expo: OFF");  // shown, not clickable
}

TEST(MixesPageState, ActivePositionTexts)
{
    struct Case {
        std::int64_t condition;
        std::int64_t positions;
        const char* label;
        const char* value;
    };
    // Positions are a bit mask counted from bit 0: 3 is binary 11 and gives FM1 and FM2, 5 is
    // binary 101 and gives Pos 1 and Pos 3. 0xFFFF reads as All, while 0x400 sets bit 10 alone,
    // which names no position and so gives None.
    for (const Case& c : {Case{149, 3, "Flight Modes", "FM1, FM2"}, Case{121, 5, "Switch Positions", "Pos 1, Pos 3"},
                          Case{0, 0xFFFF, "Default", "All"}, Case{121, 0x400, "Switch Positions", "None"}}) {
        MixInfo mix;
        mix.conditionId = c.condition;
        mix.activePositions = c.positions;
        EXPECT_EQ(MixesPageState::activePositionsLabel(mix), c.label);
        EXPECT_EQ(MixesPageState::activePositionsDescription(mix), c.value);
        EXPECT_EQ(MixesPageState::detail(mix).properties.size(), 4u);
    }
    MixInfo none;
    // Without a condition or positions the detail has three properties instead of four.
    EXPECT_EQ(MixesPageState::detail(none).properties.size(), 3u);
}

TEST(MixesPageState, CurvePanelTextsAndSpeedRules)
{
    MixInfo mix;
    mix.id = "pmix_0";
    mix.conditionId = 0;
    // Speeds are looked up by curve index. 0 and 0xFFFE give no text, 7 gives "Speed: 7", and
    // index 3 lies past the end of the list and gives an empty text.
    mix.speeds = {0, 0xFFFE, 7};
    // Captures mix by reference, so the later change of conditionId reaches the panels made after
    // it.
    const auto panel = [&](int index, std::int64_t mode) {
        return MixCurvePanelState::make(mix, MixCurve{index, index, 2, mode, {0, 1}, {0, 1}});
    };
    EXPECT_EQ(panel(0, 16).label, "Default");
    EXPECT_EQ(panel(0, 16).speedText, "");
    EXPECT_EQ(panel(1, 16).speedText, "");
    EXPECT_EQ(panel(2, 80).speedText, "Speed: 7");
    EXPECT_EQ(panel(3, 80).speedText, "");
    EXPECT_EQ(panel(2, 80).badgeText(), "Expo: ON");
    // A mode other than 16 or 80 is shown by its number and has no badge text.
    EXPECT_EQ(panel(0, 32).modeLabel, "Mode 32");
    EXPECT_EQ(panel(0, 32).badgeText(), "");
    mix.conditionId = 122;
    // Index 1 becomes Position 2, since positions are numbered from one.
    EXPECT_EQ(panel(1, 16).label, "Position 2");
}

}  // namespace
}  // namespace veltrana::app
