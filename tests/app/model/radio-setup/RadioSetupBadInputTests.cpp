/*
 * Passes malformed setups through the info boxes and the mixes, rates and servos pages, feeding
 * each stage with what the one before produced: list, detail, then chart drawing or table and CSV.
 * Most results are dropped, because finishing without a crash or exception is the main check.
 */
#include "model/radio-setup/CurveChartGeometry.hpp"
#include "model/radio-setup/MixesPageState.hpp"
#include "model/radio-setup/RadioSetupHomeState.hpp"
#include "model/radio-setup/RatesExpoPageState.hpp"
#include "model/radio-setup/ServoRowConfig.hpp"
#include "model/radio-setup/ServosPageState.hpp"

#include "model/setup/ISPMDocument.hpp"
#include "support/ISPMFixtures.hpp"

#include <gtest/gtest.h>

namespace veltrana::app {
namespace {

using apptest::ISPMFixture;

// Every computation of the radio setup pages over the malformed setups: each
// must give an empty state or fallback texts, never fail.
TEST(RadioSetupBadInput, EveryPageComputationCopesWithMalformedSetups)
{
    for (ISPMFixture fixture : {ISPMFixture::wrongTypes, ISPMFixture::cpCacheArray, ISPMFixture::emptyObject,
                                ISPMFixture::channelsNonObject, ISPMFixture::cpCacheWithoutServo}) {
        const auto document = apptest::ispmFixtureDocument(fixture);
        EXPECT_GE(ispmInfoBoxes(*document, {}).size(), 2u);

        MixesPageState mixes;
        // Lists inactive mixes as well, so that their details and curves are computed too.
        mixes.setShowInactiveMixes(true);
        mixes.refresh(document.get());
        for (const MixInfo& mix : mixes.displayedMixes()) {
            for (const MixCurvePanelState& panel : MixesPageState::detail(mix).curvePanels) {
                curve_chart::mixCurveDrawing(panel.curve, {200, 150});
            }
        }

        RatesExpoPageState rates;
        rates.refresh(document.get());
        for (const RatesExpoListItem& item : rates.listItems()) {
            // get_if gives null when the entry holds the other kind, so each item goes to the
            // detail that fits it.
            if (const auto* axis = std::get_if<DrExpoAxis>(&item.entry)) DrExpoDetailState::make(*axis);
            if (const auto* throttle = std::get_if<ThrCurveInfo>(&item.entry)) {
                for (const ThrottleCardState& card : ThrottleCurveDetailState::make(*throttle).cards) {
                    curve_chart::throttleCurveDrawing(card.slot, {220, 200});
                }
            }
        }

        const auto servos = ServosPageState::servos(document.get());
        const auto displayed = ServosPageState::displayedServos(servos, true);
        // Uses the full row catalogue rather than a stored row choice, so hidden rows can't narrow
        // the test.
        ServosPageState::table(displayed, ServoRowDef::allRows(), document->rawJSON());
        ServosPageState::buildCSV(displayed, ServoRowDef::allRows(), document->rawJSON());
        // Computing the pages must leave the document unmodified, even where values had to be
        // replaced by fallbacks.
        EXPECT_FALSE(document->hasUnsavedChanges());
    }
}

}  // namespace
}  // namespace veltrana::app
