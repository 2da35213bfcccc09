/*
 * Exercises the state behind the switch change tab, from listing controls to writing an edited
 * speech text. Edits go one way: commitEdit changes only the document, and a later refresh
 * compares the document with the state and reports which rows, texts, types and controls changed.
 * Expansion belongs to the state object, starts from the enabled controls and lasts until a file
 * of another name is shown. So a test must refresh before it reads the state, and again after each
 * commit.
 */
#include "model/audio/AudioSwitchChange.hpp"

#include "model/setup/ISPMDocument.hpp"
#include "support/ISPMFixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace veltrana::app {
namespace {

using apptest::ISPMFixture;
using apptest::ISPMFixtureJson;
using apptest::ispmFixtureDocument;
using apptest::ispmFixtureJson;

// Copies the ids into a vector so that they compare and print as a list. The expectations are in
// ascending order whatever the order of toggling, so the container behind expandedSwitches() has
// to iterate sorted.
std::vector<std::int64_t> switchChangeExpandedIds(const AudioSwitchChangeState& state)
{
    return {state.expandedSwitches().begin(), state.expandedSwitches().end()};
}

std::size_t switchChangeControlCount(const AudioSwitchChangeState& state)
{
    std::size_t count = 0;
    for (const SwitchSectionState& section : state.sections()) count += section.controls.size();
    return count;
}

// The controls come from a fixed list and not from the file, so even an empty object shows all 11
// switches and 8 analog inputs. Configuration read from a file only fills these rows in.
TEST(AudioSwitchChange, FileWithoutAudioEventListsEveryControlUnconfigured)
{
    const auto document = ispmFixtureDocument(ISPMFixture::emptyObject);
    AudioSwitchChangeState state;
    state.refresh(document.get());

    // Later checks index sections 0 and 1, so a wrong state or count has to stop the test first.
    ASSERT_EQ(state.content(), AudioSwitchChangeState::Content::sections);
    ASSERT_EQ(state.sections().size(), 2U);  // no "Other"
    EXPECT_EQ(state.sections()[0].title, "Digital Switches");
    EXPECT_EQ(state.sections()[0].controls.size(), 11U);
    EXPECT_EQ(state.sections()[1].title, "Analog Inputs");
    EXPECT_EQ(state.sections()[1].controls.size(), 8U);
    EXPECT_TRUE(state.expandedSwitches().empty());
    for (const SwitchSectionState& section : state.sections()) {
        for (const SwitchControlRowState& control : section.controls) {
            EXPECT_FALSE(control.expanded);
            EXPECT_EQ(control.indicatorSymbol(), "plus");
            EXPECT_EQ(control.enabledSymbol(), "circle");
            // Positions are filled in while the control is still collapsed, so expanding it needs
            // no further read of the document.
            EXPECT_FALSE(control.positions.empty()) << control.controlName.toStdString();
            for (const SwitchPositionRowState& position : control.positions) {
                EXPECT_EQ(position.typeLabel, "None");
                EXPECT_EQ(position.text, "");
            }
        }
    }
    EXPECT_EQ(AudioSwitchChangeState::fieldPrompt(), QStringLiteral("\u2014"));
}

TEST(AudioSwitchChange, PlaceholderOnlyWithoutDocument)
{
    AudioSwitchChangeState state;
    // A null document is a valid argument and means that no file is open.
    state.refresh(nullptr);
    EXPECT_EQ(state.content(), AudioSwitchChangeState::Content::noDocument);
    EXPECT_EQ(state.placeholder(), (AudioTabPlaceholderText{"Switch Change Reports", "switch.2",
                                                        "Open an .ispm file to view switch change audio reports."}));
    EXPECT_TRUE(state.sections().empty());
}

TEST(AudioSwitchChange, RowsShowPositionsFromZeroWithTypeLabelsAndTexts)
{
    const auto document = ispmFixtureDocument(ISPMFixture::audioCases);
    AudioSwitchChangeState state;
    state.refresh(document.get());
    const SwitchControlRowState* gear = state.control(121);
    // control() returns a pointer that is null for an unlisted id, hence the check before the
    // fields are read.
    ASSERT_NE(gear, nullptr);
    EXPECT_EQ(gear->controlName, "Switch B");
    EXPECT_EQ(gear->enabledSymbol(), "checkmark.circle.fill");
    ASSERT_EQ(gear->positions.size(), 3U);
    // Labels count positions from 0, matching the position argument of commitEdit. The middle row
    // shows that a position without a report keeps its place, so "Gear up" stays at index 2.
    const char* expected[][3] = {{"Pos 0", "Voice", "Gear down"}, {"Pos 1", "None", ""}, {"Pos 2", "Tone", "Gear up"}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(gear->positions[i].positionLabel, expected[i][0]);
        EXPECT_EQ(gear->positions[i].typeLabel, expected[i][1]);
        EXPECT_EQ(gear->positions[i].text, expected[i][2]);
    }
    const auto& columns = AudioSwitchChangeState::columns();
    ASSERT_EQ(columns.size(), 6U);
    EXPECT_EQ(columns[1].caption, "Switch");
    EXPECT_EQ(columns[1].width, 120);
    EXPECT_EQ(columns[5].caption, "Speech Text");
    // The last column carries no fixed width, unlike the 120 of "Switch", so the view has to
    // decide its size.
    EXPECT_FALSE(columns[5].width.has_value());
}

TEST(AudioSwitchChange, EnabledControlsExpandOnArrivalAndAgainOnTheNextVisit)
{
    const auto document = ispmFixtureDocument(ISPMFixture::audioCases);
    {
        AudioSwitchChangeState state;
        state.refresh(document.get());
        // Switch A is enabled without any text and still expands.
        EXPECT_EQ(switchChangeExpandedIds(state), (std::vector<std::int64_t>{120, 121}));
        EXPECT_TRUE(state.didInitExpanded());
        EXPECT_EQ(state.control(121)->indicatorSymbol(), "minus");

        // toggle() flips one control and reports a layout change both ways, since rows disappear
        // on collapse and appear on expand. From {120, 121}, closing 121 and opening 96 leaves
        // {96, 120}.
        const SwitchChangeUpdate collapse = state.toggle(121);
        EXPECT_TRUE(collapse.layoutChanged);
        const SwitchChangeUpdate expand = state.toggle(96);
        EXPECT_TRUE(expand.layoutChanged);
        EXPECT_EQ(switchChangeExpandedIds(state), (std::vector<std::int64_t>{96, 120}));
        // A refresh of the same file keeps the user's choice.
        EXPECT_FALSE(state.refresh(document.get()).layoutChanged);
        EXPECT_EQ(switchChangeExpandedIds(state), (std::vector<std::int64_t>{96, 120}));
    }
    // A new state object stands for the next visit to the tab: the choices made above died with
    // the old one, and the enabled controls open again.
    AudioSwitchChangeState nextVisit;
    nextVisit.refresh(document.get());
    EXPECT_EQ(switchChangeExpandedIds(nextVisit), (std::vector<std::int64_t>{120, 121}));
}

TEST(AudioSwitchChange, TypedTextIsTrimmedAppendedAsOneEntryAndSavedExpansionResets)
{
    // The untouched JSON is kept to compare with the document after the commit, so that a side
    // effect anywhere else in the file is caught.
    const ISPMFixtureJson original = ispmFixtureJson(ISPMFixture::audioCases);
    const auto document = ispmFixtureDocument(original);
    AudioSwitchChangeState state;
    state.refresh(document.get());
    // Control 130 starts disabled and therefore collapsed; it is opened by hand so that the edit
    // happens in a visible row.
    ASSERT_FALSE(state.control(130)->expanded);
    state.toggle(130);

    ASSERT_TRUE(AudioSwitchChangeState::commitEdit(*document, 130, 1, QStringLiteral("  Gear up  ")));
    EXPECT_TRUE(document->hasUnsavedChanges());
    // Return and then focus-out: the second commit finds the texts equal.
    EXPECT_FALSE(AudioSwitchChangeState::commitEdit(*document, 130, 1, QStringLiteral("Gear up")));

    // Writing position 1 of a control without an entry creates the whole entry. Position 0 has to
    // be padded with an empty report of type 12, which reads as "None", or the text would land at
    // index 0. The new text gets type 2, "Voice", and is stored without its outer spaces.
    const nlohmann::json expectedEntry = nlohmann::json::parse(R"({
        "AssociatedSwitch": {"EventId": 130}, "Enable": true,
        "Reports": [{"Volume": -1, "data": "", "type": 12}, {"Volume": -1, "data": "Gear up", "type": 2}]})");
    const nlohmann::json patch =
        nlohmann::json::diff(nlohmann::json::parse(apptest::ispmFixtureText(original)),
                             nlohmann::json::parse(document->jsonText()));
    // The path ending in "-" means append to the array. A patch of exactly one operation proves
    // that existing entries were neither changed nor moved.
    const nlohmann::json expectedPatch = nlohmann::json::array(
        {nlohmann::json{{"op", "add"}, {"path", "/AudioEvent/SwitchReports/-"}, {"value", expectedEntry}}});
    EXPECT_EQ(patch, expectedPatch);

    // The change notice: the edited field and the control's check change in
    // place; no row comes or goes, so the focused field survives.
    const SwitchChangeUpdate update = state.refresh(document.get());
    // A layout change would have the view rebuild its rows and lose the focus, so an edit in an
    // open control must be reported through the three narrower lists instead.
    EXPECT_FALSE(update.layoutChanged);
    EXPECT_EQ(update.textChanged, (std::vector<SwitchPositionKey>{{130, 1}}));
    EXPECT_EQ(update.typeChanged, (std::vector<SwitchPositionKey>{{130, 1}}));
    EXPECT_EQ(update.controlChanged, (std::vector<std::int64_t>{130}));
    EXPECT_EQ(state.position({130, 1})->text, "Gear up");
    EXPECT_EQ(state.position({130, 1})->typeLabel, "Voice");
    EXPECT_EQ(state.position({130, 0})->typeLabel, "None");
    EXPECT_TRUE(state.control(130)->enabled);

    // A save points the document at the newly written file.
    document->setSourceURL(QUrl::fromLocalFile("/models/MyModel_2.ispm"));
    document->setHasUnsavedChanges(false);
    // Closing 121 leaves {120, 130}, which makes the reset visible. After the rename the set is
    // built anew from the enabled controls, and 130 is now among them because the commit enabled
    // it.
    state.toggle(121);
    const SwitchChangeUpdate afterSave = state.refresh(document.get());
    EXPECT_TRUE(afterSave.layoutChanged);
    EXPECT_EQ(switchChangeExpandedIds(state), (std::vector<std::int64_t>{120, 121, 130}));
}

// One commit and what must be read back afterwards. The stored text and label are checked even
// when nothing is written, which shows that a refused commit left the position as it was.
struct SwitchCommitCase {
    const char* name;
    std::int64_t eventId;
    int position;
    const char* typed;
    bool written;
    const char* storedText;
    const char* typeLabel;
};

TEST(AudioSwitchChange, CommitKeepsOrPromotesTheTypeAndIgnoresBlankInput)
{
    // Typed text is trimmed at both ends and then compared with the stored one. So " \t " becomes
    // empty, equals the empty position 1 and writes nothing, while an empty text over "Gear down"
    // is a real change. Only "None" is promoted to "Voice"; a tone keeps its type, and a cleared
    // voice stays a voice.
    const SwitchCommitCase cases[] = {
        {"tone stays tone", 121, 2, "Wheels up", true, "Wheels up", "Tone"},
        {"none becomes voice", 121, 1, "Half", true, "Half", "Voice"},
        {"clearing keeps voice", 121, 0, "", true, "", "Voice"},
        {"only spaces change nothing", 121, 1, " \t ", false, "", "None"},
        {"line breaks stay", 121, 1, "\tTwo\nlines ", true, "Two\nlines", "Voice"},
        {"unchanged text", 121, 0, " Gear down", false, "Gear down", "Voice"},
    };
    for (const SwitchCommitCase& c : cases) {
        // A fresh document for each case, so that an earlier commit cannot change what a later one
        // starts from.
        const auto document = ispmFixtureDocument(ISPMFixture::audioCases);
        EXPECT_EQ(AudioSwitchChangeState::commitEdit(*document, c.eventId, c.position, QString::fromUtf8(c.typed)),
                  c.written)
            << c.name;
        EXPECT_EQ(document->hasUnsavedChanges(), c.written) << c.name;
        AudioSwitchChangeState state;
        state.refresh(document.get());
        const SwitchPositionRowState* position = state.position({c.eventId, c.position});
        ASSERT_NE(position, nullptr) << c.name;
        EXPECT_EQ(position->text, QString::fromUtf8(c.storedText)) << c.name;
        EXPECT_EQ(position->typeLabel, c.typeLabel) << c.name;
    }
}

TEST(AudioSwitchChange, AnotherFileOpenedAfterTheFirstResetsTheExpansion)
{
    const auto first = ispmFixtureDocument(ISPMFixture::audioCases);
    AudioSwitchChangeState state;
    state.refresh(first.get());
    state.toggle(96);
    // Having no file changes what is shown but does not clear the expansion, which is why 96 is
    // still open when the first file returns.
    EXPECT_TRUE(state.refresh(nullptr).layoutChanged);
    EXPECT_EQ(state.content(), AudioSwitchChangeState::Content::noDocument);

    // The same file again keeps the set; a file of another name resets it.
    state.refresh(first.get());
    EXPECT_EQ(switchChangeExpandedIds(state), (std::vector<std::int64_t>{96, 120, 121}));
    const auto other = ispmFixtureDocument(ISPMFixture::emptyObject);
    // The reset depends on the file name, so the name has to be set before the refresh. This file
    // enables nothing, so the new set is empty.
    other->setSourceURL(QUrl::fromLocalFile("/models/Other.ispm"));
    state.refresh(other.get());
    EXPECT_TRUE(state.expandedSwitches().empty());
    // The 19 are the 11 digital switches and 8 analog inputs, still listed although none is
    // expanded.
    EXPECT_EQ(switchChangeControlCount(state), 19U);
}

}  // namespace
}  // namespace veltrana::app
