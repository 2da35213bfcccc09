/*
 * Checks what the radio setup home page shows: the info boxes built from a document, and the
 * overall state built from the manager. RadioSetupHomeState::make() returns a snapshot, so the
 * last test calls it again after each step as it takes one manager through load, edit, failed
 * load, loading and close.
 */
#include "model/radio-setup/RadioSetupHomeState.hpp"

#include "model/logging/ConsoleLogger.hpp"
#include "model/setup/ISPMDocument.hpp"
#include "model/setup/ISPMManager.hpp"
#include "support/ISPMFixtures.hpp"
#include "support/RecordingApplicationServices.hpp"

#include <gtest/gtest.h>

namespace veltrana::app {
namespace {

using apptest::ISPMFixture;

// Returns a pointer into boxes, valid while that vector lives unchanged, or null when the kind is
// absent. Callers here dereference it at once, so they must ask for a kind the fixture provides.
const ISPMInfoBox* homeStateBox(const std::vector<ISPMInfoBox>& boxes, ISPMInfoBox::Kind kind)
{
    for (const ISPMInfoBox& box : boxes) {
        if (box.kind == kind) return &box;
    }
    return nullptr;
}

TEST(ISPMInfoBoxes, FullFixtureShowsSixBoxes)
{
    const auto document = apptest::ispmFixtureDocument(ISPMFixture::full);
    // The history paths are passed in beside the document, and each one becomes a row with its
    // file name and full path.
    const auto boxes = ispmInfoBoxes(*document, {"/models/History/MyModel_1.ispm"});
    ASSERT_EQ(boxes.size(), 6u);
    const auto* identity = homeStateBox(boxes, ISPMInfoBox::Kind::identity);
    EXPECT_EQ(identity->rows[1], QStringList({"Category:", "Helicopter"}));
    // Notes come last and keep their trailing line break.
    EXPECT_EQ(identity->rows.back(), QStringList({"Notes:", "Check blade grips\n"}));
    EXPECT_EQ(homeStateBox(boxes, ISPMInfoBox::Kind::configuration)->rows[0],
              QStringList({"Stick Mode:", "Mode 2 (Throttle Left)"}));
    const auto* modes = homeStateBox(boxes, ISPMInfoBox::Kind::flightModes);
    EXPECT_EQ(modes->title, "Flight Modes (3)");
    EXPECT_EQ(modes->rows[0], QStringList({"0", "Normal"}));
    EXPECT_EQ(homeStateBox(boxes, ISPMInfoBox::Kind::namedChannels)->rows[0][0], "Ch 1");
    const auto* audio = homeStateBox(boxes, ISPMInfoBox::Kind::audioEvents);
    EXPECT_EQ(audio->rows[0], QStringList({"Switch Change", "1 entry"}));
    EXPECT_EQ(audio->rows[1][1], "1 entry");
    const auto* history = homeStateBox(boxes, ISPMInfoBox::Kind::versionHistory);
    EXPECT_EQ(history->title, "Version History (1)");
    EXPECT_EQ(history->rows[0], QStringList({"MyModel_1.ispm", "/models/History/MyModel_1.ispm"}));
}

TEST(ISPMInfoBoxes, EmptySetupShowsOnlyTheFirstTwoBoxesWithoutNotes)
{
    const auto document = apptest::ispmFixtureDocument(ISPMFixture::emptyObject);
    const auto boxes = ispmInfoBoxes(*document, {});
    ASSERT_EQ(boxes.size(), 2u);
    // One row fewer than with notes: the notes row is left out, whereas missing numbers are still
    // shown as 0.
    EXPECT_EQ(boxes[0].rows.size(), 5u);
    EXPECT_EQ(boxes[0].rows[3], QStringList({"File Version:", "0"}));
    EXPECT_EQ(boxes[1].rows[2], QStringList({"Channels:", "0"}));
}

TEST(RadioSetupHomeState, FollowsTheManager)
{
    ConsoleLogger console;
    apptest::RecordingApplicationServices desktop;
    ISPMManager manager(&console, &desktop);
    apptest::ISPMFixtureFolder folder;

    RadioSetupHomeState state = RadioSetupHomeState::make(manager);
    EXPECT_FALSE(state.showsDocumentCommands);
    EXPECT_EQ(state.mainArea, RadioSetupHomeState::MainArea::empty);
    EXPECT_TRUE(state.fileLabel.text.isEmpty());

    manager.loadFile(folder.write(ISPMFixture::full));
    state = RadioSetupHomeState::make(manager);
    EXPECT_TRUE(state.showsDocumentCommands);
    EXPECT_FALSE(state.saveEnabled);
    EXPECT_EQ(state.mainArea, RadioSetupHomeState::MainArea::summary);
    EXPECT_EQ(state.fileLabel, (ISPMFileLabelState{"MyModel.ispm", false}));

    // A single edit both enables saving and marks the file label as modified.
    manager.updateSpeechText(121, 1, "Middle");
    state = RadioSetupHomeState::make(manager);
    EXPECT_TRUE(state.saveEnabled);
    EXPECT_EQ(state.fileLabel, (ISPMFileLabelState{"MyModel.ispm (modified)", true}));

    // The file holds a top-level array and is refused. The document loaded before stays open, so
    // the summary remains and the error appears as a banner beside it.
    manager.loadFile(folder.write(ISPMFixture::topLevelArray, "Broken.ispm"));
    state = RadioSetupHomeState::make(manager);
    EXPECT_EQ(state.mainArea, RadioSetupHomeState::MainArea::summary);
    EXPECT_EQ(state.errorBanner, "Invalid ISPM format: File is not a JSON dictionary");

    // Loading takes precedence over the summary, although a document is still open.
    manager.setIsLoading(true);
    EXPECT_EQ(RadioSetupHomeState::make(manager).mainArea, RadioSetupHomeState::MainArea::loading);
    manager.setIsLoading(false);
    // Closing also clears the error left by the refused file.
    manager.closeFile();
    state = RadioSetupHomeState::make(manager);
    EXPECT_FALSE(state.showsDocumentCommands);
    EXPECT_TRUE(state.errorBanner.isEmpty());
}

}  // namespace
}  // namespace veltrana::app
