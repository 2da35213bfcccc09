/*
 * Checks the rates and expo page from list to detail. refresh() turns a document into list items,
 * each holding either an axis or the throttle curve, and keeps or resets the selection. The make()
 * functions of the two detail states then turn one such entry into tables, cards and captions, and
 * they also accept hand-built values, which is how the cases missing from the fixtures are
 * reached.
 */
#include "model/radio-setup/RatesExpoPageState.hpp"

#include "model/setup/ISPMDocument.hpp"
#include "support/ISPMFixtures.hpp"

#include <gtest/gtest.h>

namespace veltrana::app {
namespace {

using apptest::ISPMFixture;

TEST(RatesExpoPageState, CurveFixtureListsTheAxisThenTheThrottle)
{
    const auto document = apptest::ispmFixtureDocument(ISPMFixture::curves);
    RatesExpoPageState page;
    page.refresh(document.get());
    EXPECT_EQ(page.content(), RatesExpoPageState::Content::list);
    // The throttle is a list item but isn't counted as an axis, so two items give a count of one.
    EXPECT_EQ(page.axisCountText(), "1 axes");
    const auto& items = page.listItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text(), "Aileron");
    EXPECT_EQ(items[0].symbol(), "arrow.left.and.right");
    EXPECT_EQ(items[1].id(), "throttle");
    EXPECT_EQ(items[1].text(), "Throttle");
    EXPECT_EQ(items[1].symbol(), "gauge.with.dots.needle.33percent");
    EXPECT_EQ(page.selectedAxisId(), "drexpo_0");

    // std::get throws if the selected entry is the throttle, so this relies on refresh() having
    // selected the axis.
    const auto& axis = std::get<DrExpoAxis>(page.selectedItem()->entry);
    const DrExpoDetailState detail = DrExpoDetailState::make(axis);
    EXPECT_EQ(detail.switchLabel, "Switch: Switch B");
    EXPECT_EQ(detail.positionsText, "2 positions");
    // High and low values are equal at each position here, so one Rate and one Expo column are
    // enough.
    EXPECT_EQ(detail.rateTable.columns, QStringList({"Position", "Rate", "Expo"}));
    ASSERT_EQ(detail.rateTable.rows.size(), 2u);
    EXPECT_EQ(detail.rateTable.rows[1], QStringList({"Pos 2", "75%", "30%"}));
    // Shading alternates and starts with the second row.
    EXPECT_EQ(detail.rateTable.shaded, std::vector<bool>({false, true}));
    ASSERT_EQ(detail.expoCards.size(), 2u);
    EXPECT_EQ(detail.expoCards[0].caption, "Pos 1: Rate 100%, Expo 0%");
    EXPECT_EQ(detail.expoCards[1].caption, "Pos 2: Rate 75%, Expo 30%");
    EXPECT_EQ(detail.expoCards[1].rate, 75);
}

TEST(RatesExpoPageState, UnequalHighAndLowGiveTheFiveColumnTable)
{
    DrExpoAxis axis;
    axis.axisName = "Elevator";
    // The fields are index, high rate, low rate, high expo and low expo. The first position has
    // rates 100 and 70, and that one difference switches the whole table to five columns, though
    // the second position has equal values.
    axis.positions = {RatePosition{0, 100, 70, 0, 0}, RatePosition{1, 90, 90, 10, 10}};
    const DrExpoDetailState detail = DrExpoDetailState::make(axis);
    EXPECT_EQ(detail.rateTable.columns, QStringList({"Position", "Rate Hi", "Rate Lo", "Expo Hi", "Expo Lo"}));
    EXPECT_EQ(detail.rateTable.rows[0], QStringList({"Pos 1", "100%", "70%", "0%", "0%"}));
    EXPECT_EQ(detail.switchLabel, "");

    axis.positions.resize(1);
    // Makes the low rate equal to the high one again for the single position that is left.
    axis.positions[0].rateLow = 100;
    EXPECT_EQ(DrExpoDetailState::make(axis).positionsText, "1 position");
    axis.positions.clear();
    const DrExpoDetailState none = DrExpoDetailState::make(axis);
    EXPECT_EQ(none.positionsText, "0 positions");
    // With no positions there is nothing unequal, so the table keeps its three columns and has no
    // cards.
    EXPECT_EQ(none.rateTable.columns.size(), 3);
    EXPECT_TRUE(none.expoCards.empty());
}

TEST(RatesExpoPageState, ThrottleDetailCountsCustomCurvesAndSummarisesTheOnes)
{
    const auto document = apptest::ispmFixtureDocument(ISPMFixture::curves);
    const auto curve = RatesExpoExtractor::extractThrCurve(document->rawJSON());
    ASSERT_TRUE(curve);
    const ThrottleCurveDetailState detail = ThrottleCurveDetailState::make(*curve);
    // Cards are made for custom curves alone, while the summary lists both: FM 2 as linear and FM
    // 3 as custom with 5 points.
    EXPECT_EQ(detail.countText, "1 custom of 2 curves");
    EXPECT_EQ(detail.switchLabel, "Switch: " + curve->conditionName);
    ASSERT_EQ(detail.cards.size(), 1u);
    EXPECT_EQ(detail.cards[0].title, "Flight Mode 3");
    ASSERT_EQ(detail.cards[0].rows.size(), 5u);
    EXPECT_EQ(detail.cards[0].rows[0], QStringList({"1", "-100.0", "-100.0"}));
    EXPECT_EQ(detail.cards[0].rows[4], QStringList({"5", "100.0", "100.0"}));
    // The text about linear curves is filled when there is no custom curve, as in the
    // default-constructed case below.
    EXPECT_TRUE(detail.linearText.isEmpty());
    ASSERT_EQ(detail.summary.size(), 2u);
    EXPECT_EQ(detail.summary[0].flightMode, "FM 2");
    EXPECT_EQ(detail.summary[0].type, "Linear");
    EXPECT_EQ(detail.summary[1].flightMode, "FM 3");
    EXPECT_EQ(detail.summary[1].type, "Custom");
    EXPECT_EQ(detail.summary[1].points, "5");

    const ThrottleCurveDetailState empty = ThrottleCurveDetailState::make(ThrCurveInfo{});
    EXPECT_EQ(empty.countText, "0 custom of 0 curves");
    EXPECT_EQ(empty.linearText, "All throttle curves are linear (default).");
    EXPECT_TRUE(empty.summary.empty());
}

TEST(RatesExpoPageState, EmptyStatesAndSelectionAcrossDocuments)
{
    RatesExpoPageState page;
    page.refresh(nullptr);
    EXPECT_EQ(page.content(), RatesExpoPageState::Content::noDocument);
    EXPECT_EQ(page.placeholder().hint, "Open or select an .ispm file to view rates and expo.");

    const auto empty = apptest::ispmFixtureDocument(ISPMFixture::emptyObject);
    page.refresh(empty.get());
    EXPECT_EQ(page.content(), RatesExpoPageState::Content::empty);
    EXPECT_EQ(page.placeholder().title, "No rate/expo data in this file.");
    EXPECT_EQ(page.axisCountText(), "");

    const auto full = apptest::ispmFixtureDocument(ISPMFixture::full);
    page.refresh(full.get());
    // Selects an axis that the next document lacks, to show that a stale id isn't kept: the
    // selection falls back to the first axis, and to none once the document is gone.
    page.select("drexpo_2");
    const auto curves = apptest::ispmFixtureDocument(ISPMFixture::curves);
    page.refresh(curves.get());  // the new file has no third axis
    EXPECT_EQ(page.selectedAxisId(), "drexpo_0");
    page.refresh(nullptr);
    EXPECT_FALSE(page.selectedAxisId());
    EXPECT_EQ(page.selectedItem(), nullptr);
}

}  // namespace
}  // namespace veltrana::app
