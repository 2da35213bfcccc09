/*
 * Drives a MixCurveEditor against a setup that open() writes to a fixture folder and loads through
 * an ISPMManager. panel() derives a panel from the loaded document, the editor takes that panel
 * and a point index, and a commit writes through the manager into the JSON that tree() reads back.
 * An edit runs in the order beginEdit, setEditText, then commit or cancel. Panels are copies, so a
 * test must fetch a new one to see what a commit stored.
 */
#include "model/radio-setup/MixCurvePanel.hpp"
#include "model/radio-setup/MixesPageState.hpp"

#include "model/logging/ConsoleLogger.hpp"
#include "model/setup/ISPMDocument.hpp"
#include "model/setup/ISPMManager.hpp"
#include "support/ISPMFixtures.hpp"
#include "support/RecordingApplicationServices.hpp"

#include <QFile>

#include <gtest/gtest.h>

namespace veltrana::app {
namespace {

using apptest::ISPMFixture;
using J = apptest::ISPMFixtureJson;

// Counts the manager's change notices.
struct MixEditChangeCounter {
    // The lambda captures this and connect gets no context object, so the connection would outlive
    // the counter if the destructor didn't cut it.
    explicit MixEditChangeCounter(ISPMManager& manager)
        : connection(QObject::connect(&manager, &ISPMManager::documentContentChanged, [this] { ++notices; }))
    {
    }
    ~MixEditChangeCounter() { QObject::disconnect(connection); }
    // A copy would share the connection handle, and destroying it would stop the counting in the
    // original.
    MixEditChangeCounter(const MixEditChangeCounter&) = delete;
    MixEditChangeCounter& operator=(const MixEditChangeCounter&) = delete;
    int count() const { return notices; }
    int notices = 0;
    QMetaObject::Connection connection;
};

class MixCurveEditingTest : public ::testing::Test {
protected:
    // ASSERT_NE returns from open() alone, so the calling test still runs on after a failed load.
    void open(ISPMFixture fixture)
    {
        fixtureJson_ = apptest::ispmFixtureJson(fixture);
        manager_.loadFile(folder_.write(fixtureJson_));
        ASSERT_NE(manager_.document(), nullptr);
    }

    // Matches curveIndex against the panel's curveId, not its place in the list. Refreshing on
    // each call makes the result reflect edits committed just before.
    MixCurvePanelState panel(const QString& mixId, int curveIndex = 0)
    {
        page_.setShowInactiveMixes(true);
        page_.refresh(manager_.document());
        page_.select(mixId);
        const auto detail = page_.selectedDetail();
        EXPECT_TRUE(detail);
        for (const auto& p : detail->curvePanels) {
            if (p.curveId == curveIndex) return p;
        }
        // ADD_FAILURE is used because FAIL would return without a value, which a non-void function
        // can't do.
        ADD_FAILURE() << "no panel for " << mixId.toStdString();
        return {};
    }

    const SetupJson& tree() const { return manager_.document()->rawJSON(); }

    // console_ and services_ stand before manager_, which takes their addresses, so they are built
    // before it and destroyed after it.
    ConsoleLogger console_;
    apptest::RecordingApplicationServices services_;
    ISPMManager manager_{&console_, &services_};
    apptest::ISPMFixtureFolder folder_;
    J fixtureJson_;
    MixesPageState page_;
};

// The rule is that an entry which reads the same as the shown text at one decimal is no change.
// Even 50.02, which rounds to 50.0, keeps the stored 1023.
TEST_F(MixCurveEditingTest, ReturnOnTheShownValueChangesNothing)
{
    // The stored 1023 shows as "50.0", which reads back as 1024: committing the
    // shown value, however it is written, must leave the point and the file alone.
    for (const char* entry : {"50.0", "50", "50.00", "+50.0", "50.02"}) {
        open(ISPMFixture::curves);
        // Created after open(), so notices sent while loading aren't counted.
        MixEditChangeCounter changes(manager_);
        MixCurveEditor editor;
        const MixCurvePanelState shown = panel("pmix_0");
        editor.beginEdit(shown, 1);
        EXPECT_EQ(editor.editText(), "50.0");
        editor.setEditText(QString::fromLatin1(entry));
        EXPECT_FALSE(editor.commitYPercentEdit(manager_, shown, 1)) << entry;
        // The edit ends although commit returned false; false means that nothing was written.
        EXPECT_FALSE(editor.editingPointIndex()) << entry;
        EXPECT_EQ(tree()["CPCache"]["PMix"][0]["Curve"][0]["YValues"][1], 1023) << entry;
        EXPECT_FALSE(manager_.hasUnsavedChanges()) << entry;
        EXPECT_EQ(changes.count(), 0) << entry;
    }
}

// One raw step is about 0.05 percent, finer than the 0.1 shown, so rounding to an integer doesn't
// alter the entered decimal. For example, 25.0 is stored as 512 and shows as 25.0 again.
TEST_F(MixCurveEditingTest, AChangedValueIsShownBackAsEntered)
{
    for (const char* entry : {"49.9", "25.0", "-12.5", "0.1", "99.9", "-100.0", "0.0"}) {
        open(ISPMFixture::curves);
        MixEditChangeCounter changes(manager_);
        MixCurveEditor editor;
        editor.beginEdit(panel("pmix_0"), 1);
        editor.setEditText(QString::fromLatin1(entry));
        EXPECT_TRUE(editor.commitYPercentEdit(manager_, panel("pmix_0"), 1)) << entry;
        EXPECT_EQ(changes.count(), 1) << entry;
        EXPECT_EQ(panel("pmix_0").rows[1].yPercent, QString::fromLatin1(entry)) << entry;
        // Committing what is now shown changes nothing more.
        editor.beginEdit(panel("pmix_0"), 1);
        EXPECT_FALSE(editor.commitYPercentEdit(manager_, panel("pmix_0"), 1)) << entry;
        EXPECT_EQ(changes.count(), 1) << entry;
    }
}

TEST_F(MixCurveEditingTest, RefusedEntriesWriteNothingAndClampedOnesStoreTheLimits)
{
    open(ISPMFixture::curves);
    // nullopt marks a refused entry, which leaves 1023 in place. Spaces around a number are
    // refused rather than trimmed, while 200 and -200 are clamped to the uneven limits 2047 and
    // -2048.
    const std::vector<std::pair<const char*, std::optional<std::int64_t>>> cases{
        {"abc", std::nullopt}, {"", std::nullopt}, {" 12", std::nullopt}, {"12 ", std::nullopt},
        {"1e300", std::nullopt}, {"nan", std::nullopt}, {"200", 2047}, {"-200", -2048},
    };
    for (const auto& [entry, stored] : cases) {
        open(ISPMFixture::curves);
        MixEditChangeCounter changes(manager_);
        const MixCurvePanelState shown = panel("pmix_0");
        MixCurveEditor editor;
        editor.beginEdit(shown, 1);
        editor.setEditText(QString::fromLatin1(entry));
        EXPECT_EQ(editor.commitYPercentEdit(manager_, shown, 1), stored.has_value()) << entry;
        EXPECT_FALSE(editor.editingPointIndex()) << entry;
        EXPECT_EQ(tree()["CPCache"]["PMix"][0]["Curve"][0]["YValues"][1], stored.value_or(1023)) << entry;
        EXPECT_EQ(manager_.hasUnsavedChanges(), stored.has_value()) << entry;
        EXPECT_EQ(changes.count(), stored ? 1 : 0) << entry;
    }
}

TEST_F(MixCurveEditingTest, EscapeAndAnotherRowDropTheEdit)
{
    open(ISPMFixture::curves);
    const MixCurvePanelState shown = panel("pmix_0");
    MixCurveEditor editor;
    editor.beginEdit(shown, 0);
    editor.setEditText("10");
    editor.beginEdit(shown, 2);  // the first edit is dropped unwritten
    // The text now comes from point 2, so nothing of the typed 10 is carried over.
    EXPECT_EQ(editor.editText(), "100.0");
    editor.cancelEdit();
    EXPECT_FALSE(editor.editingPointIndex());
    EXPECT_FALSE(manager_.hasUnsavedChanges());
}

TEST_F(MixCurveEditingTest, BadgeTogglesBetweenStandardAndCustom)
{
    open(ISPMFixture::curves);
    EXPECT_TRUE(MixCurveEditor::toggleExpo(manager_, panel("pmix_0")));
    EXPECT_EQ(tree()["CPCache"]["PMix"][0]["Curve"][0]["CurveMode"], 80);
    // Fetched again because the earlier panel was copied before the mode went from 16 to 80.
    const MixCurvePanelState custom = panel("pmix_0");
    EXPECT_EQ(custom.modeLabel, "Custom");
    EXPECT_EQ(custom.badgeText(), "Expo: ON");
    EXPECT_TRUE(MixCurveEditor::toggleExpo(manager_, custom));
    EXPECT_EQ(tree()["CPCache"]["PMix"][0]["Curve"][0]["CurveMode"], 16);
}

TEST_F(MixCurveEditingTest, FlapSystemPanelsOfferNoEdit)
{
    open(ISPMFixture::curvesWithAcro);
    MixInfo flap;
    flap.id = "acro_FlapSys";
    flap.category = MixInfo::MixCategory::flapSystem;
    // Built by hand, so the flapSystem category alone decides that editing is refused. Each entry
    // point is then tried in turn, since commit and toggle must also refuse when beginEdit was
    // ignored.
    const auto shown = MixCurvePanelState::make(flap, MixCurve{0, 0, 5, 16, {-2048, 0, 2047}, {-2048, 0, 2047}});
    MixCurveEditor editor;
    editor.beginEdit(shown, 1);
    EXPECT_FALSE(editor.editingPointIndex());
    editor.setEditText("10");
    EXPECT_FALSE(editor.commitYPercentEdit(manager_, shown, 1));
    EXPECT_FALSE(MixCurveEditor::toggleExpo(manager_, shown));
    EXPECT_FALSE(manager_.hasUnsavedChanges());
}

TEST_F(MixCurveEditingTest, SavedEditsChangeExactlyTheEditedValues)
{
    open(ISPMFixture::curvesWithAcro);
    const QByteArray fixtureText = QByteArray::fromStdString(apptest::ispmFixtureText(fixtureJson_));
    MixCurveEditor editor;
    for (const QString& mixId : {QStringLiteral("pmix_0"), QStringLiteral("acro_AilRudMix")}) {
        const MixCurvePanelState shown = panel(mixId);
        editor.beginEdit(shown, 1);
        editor.setEditText("25");
        ASSERT_TRUE(editor.commitYPercentEdit(manager_, shown, 1));
        // The toggle gets a new panel, as shown still holds the point from before the commit.
        ASSERT_TRUE(MixCurveEditor::toggleExpo(manager_, panel(mixId)));
    }
    manager_.save();
    ASSERT_TRUE(manager_.errorMessage().isEmpty()) << manager_.errorMessage().toStdString();
    QFile saved(manager_.document()->sourceURL().toLocalFile());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray savedText = saved.readAll();

    // Starts from the tree that was written and changes just the edited values; 25 percent becomes
    // 512.
    J expected = fixtureJson_;
    expected["CPCache"]["PMix"][0]["Curve"][0]["YValues"][1] = 512;
    expected["CPCache"]["PMix"][0]["Curve"][0]["CurveMode"] = 80;
    expected["CPCache"]["Acro"]["AilRudMix"]["Curve"][0]["YValues"][1] = 512;
    expected["CPCache"]["Acro"]["AilRudMix"]["Curve"][0]["CurveMode"] = 80;
    // Parsed as written: integers stay integers, unknown members keep values and types.
    EXPECT_EQ(J::parse(savedText.toStdString()), J::parse(apptest::ispmFixtureText(expected)));

    // Comparing text line by line also catches changes of layout, which the parsed comparison
    // can't see. The size check keeps after[i] in range.
    const QList<QByteArray> before = fixtureText.split('\n');
    const QList<QByteArray> after = savedText.split('\n');
    ASSERT_EQ(before.size(), after.size());
    int differing = 0;
    for (qsizetype i = 0; i < before.size(); ++i) differing += before[i] != after[i] ? 1 : 0;
    // Two mixes with one point and one mode each give four changed lines.
    EXPECT_EQ(differing, 4);
}

}  // namespace
}  // namespace veltrana::app
