/*
 * Checks the pages that show mix curves and rates, from the lists and detail panels down to the
 * values an edit writes into the setup document. Each page test writes a fixture to disk, loads it
 * through the manager and builds pages on that manager, usually in that order; one opens the file
 * last to see the pages redraw. Edits go in through the widgets as clicks, key presses and focus
 * events, and results are read both from the widgets and from the raw JSON. The last test
 * exercises a chart on its own, without a manager or a file.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>

#include "CurveCharts.hpp"
#include "ISPMFileLabel.hpp"
#include "MixCurveView.hpp"
#include "MixesPage.hpp"
#include "RatesExpoPage.hpp"
#include "StatusBarControls.hpp"
#include "SetupPageParts.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/setup/ISPMDocument.hpp"
#include "model/setup/ISPMManager.hpp"
#include "support/ISPMFixtures.hpp"
#include "support/RecordingApplicationServices.hpp"

namespace veltrana::app {
namespace {

using apptest::ISPMFixture;
using CurvePagesJson = apptest::ISPMFixtureJson;

// A manager with a fixture opened from disk, as the pages see it.
class CurvePagesTest : public ::testing::Test {
protected:
    // Goes through a real file so that loading and the displayed file name are covered too. It
    // returns void because ASSERT_NE needs a function it can leave without a value.
    void open(const CurvePagesJson& setup)
    {
        manager_.loadFile(folder_.write(setup));
        ASSERT_NE(manager_.document(), nullptr);
    }
    void open(ISPMFixture fixture) { open(apptest::ispmFixtureJson(fixture)); }

    // Looks the value up in the manager's current document on every call, so it sees what an edit
    // has just stored. The pointer must name an existing entry, since at() does not create one.
    const SetupJson& mixCurve(const char* pointer) const
    {
        return manager_.document()->rawJSON().at(SetupJson::json_pointer(pointer));
    }

    ConsoleLogger logger_;
    apptest::RecordingApplicationServices services_;
    // Takes the addresses of the logger and services, so it has to stay declared below them.
    ISPMManager manager_{&logger_, &services_};
    apptest::ISPMFixtureFolder folder_;
};

// Tells the kind of cell by its widget class: a button is a value that can be clicked to edit, a
// label is read-only, and anything else counts as the open input field.
QStringList curveCellTexts(const MixCurveView& panel)
{
    QStringList texts;
    for (int r = 0; r < panel.tableRowCount(); ++r) {
        QWidget* cell = panel.percentCell(r);
        if (auto* button = qobject_cast<QPushButton*>(cell)) texts << button->text();
        else if (auto* label = qobject_cast<QLabel*>(cell)) texts << label->text();
        else texts << QStringLiteral("<field>");
    }
    return texts;
}

// Returns null unless there is exactly one panel, so callers assert on the result before using it.
// Calling it again after an edit and comparing pointers shows whether the panel was kept or
// rebuilt.
MixCurveView* onlyPanel(const MixesPage& page)
{
    const std::vector<MixCurveView*> panels = page.detailView()->curvePanels();
    return panels.size() == 1 ? panels.front() : nullptr;
}

// sendEvent delivers at once and does not take ownership, so the event can live on the stack and
// the effect can be checked right after the call. The widget needs no keyboard focus.
void pressKeyIn(QWidget* widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

TEST_F(CurvePagesTest, MixesPageShowsTheProgrammableMixWithItsCurve)
{
    open(ISPMFixture::curves);
    MixesPage page(manager_);
    EXPECT_EQ(page.countLabel()->text(), QStringLiteral("1 active mix"));
    EXPECT_FALSE(page.inactiveToggle()->isHidden());
    EXPECT_EQ(page.content()->currentWidget(), page.splitter());
    EXPECT_EQ(page.fileLabel()->fullText(), QStringLiteral("MyModel.ispm"));
    EXPECT_EQ(page.mixList()->minimumWidth(), 180);
    EXPECT_EQ(page.mixList()->maximumWidth(), 280);

    // The section item heads the list and cannot be selected.
    ASSERT_EQ(page.mixList()->topLevelItemCount(), 1);
    QTreeWidgetItem* section = page.mixList()->topLevelItem(0);
    EXPECT_EQ(section->text(0), QStringLiteral("Programmable Mixes"));
    EXPECT_FALSE(section->flags() & Qt::ItemIsSelectable);
    ASSERT_EQ(section->childCount(), 1);
    EXPECT_EQ(page.mixList()->currentItem(), section->child(0)) << "the first mix is selected when shown";

    EXPECT_EQ(page.detailView()->nameLabel()->text(), QStringLiteral("PMix 1"));
    EXPECT_EQ(page.detailView()->statusLabel()->text(), QStringLiteral("Active"));
    const auto properties = page.detailView()->propertyTexts();
    // Fatal, because the next line reads the fourth entry.
    ASSERT_EQ(properties.size(), 4u);
    EXPECT_EQ(properties[3], std::make_pair(QStringLiteral("Flight Modes"), QStringLiteral("FM1, FM2")));

    MixCurveView* panel = onlyPanel(page);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->captionLabel()->text(), QStringLiteral("Flight Mode 1"));
    EXPECT_EQ(panel->pointsLabel()->text(), QStringLiteral("3 points"));
    EXPECT_EQ(panel->modeLabel()->text(), QStringLiteral("Standard"));
    EXPECT_FALSE(panel->badgeButton()->isHidden());
    EXPECT_EQ(panel->badgeButton()->text(), QStringLiteral("Expo: OFF"));
    // One decimal hides small differences: the stored 1023 is just under half of the range but
    // reads 50.0, which is why the raw value is checked in its own column below.
    EXPECT_EQ(curveCellTexts(*panel), (QStringList{"-100.0", "50.0", "100.0"}));
    EXPECT_EQ(panel->tableCell(1, 2)->text(), QStringLiteral("1023"));
    EXPECT_EQ(panel->speedLabel()->text(), QStringLiteral("Speed: 10"));
    EXPECT_EQ(panel->chart()->size(), QSize(200, 150));
}

TEST_F(CurvePagesTest, ShowInactiveListsTheEmptySlotWithItsOffBadge)
{
    open(ISPMFixture::curves);
    MixesPage page(manager_);
    page.inactiveToggle()->setChecked(true);
    QTreeWidgetItem* section = page.mixList()->topLevelItem(0);
    ASSERT_EQ(section->childCount(), 2);
    // The name and badge are labels inside a widget placed on the item, so they are looked up
    // there by object name and not through the item's text.
    QWidget* row = page.mixList()->itemWidget(section->child(1), 0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("mixName"))->text(), QStringLiteral("PMix 2 (empty)"));
    ASSERT_NE(row->findChild<QLabel*>(QStringLiteral("mixOffBadge")), nullptr);
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("mixOffBadge"))->text(), QStringLiteral("Off"));
    // An active row has no badge label at all, not a hidden one.
    EXPECT_EQ(page.mixList()->itemWidget(section->child(0), 0)->findChild<QLabel*>(QStringLiteral("mixOffBadge")),
              nullptr);
    EXPECT_EQ(page.countLabel()->text(), QStringLiteral("1 active mix")) << "the count ignores the toggle";

    // After the green "Active" of the first mix, "Inactive" is in the plain secondary colour.
    page.mixList()->setCurrentItem(section->child(0));
    EXPECT_EQ(page.detailView()->statusLabel()->text(), QStringLiteral("Active"));
    page.mixList()->setCurrentItem(section->child(1));
    // Ids count from 0 while the shown names count from 1, so PMix 2 is pmix_1.
    EXPECT_EQ(page.state().selectedMixId(), QStringLiteral("pmix_1"));
    EXPECT_EQ(page.detailView()->statusLabel()->text(), QStringLiteral("Inactive"));
    EXPECT_EQ(page.detailView()->statusLabel()->palette().color(QPalette::WindowText),
              secondaryTextColor(page.detailView()));
    // Hiding inactive mixes removes the selected row, and the page must not keep showing the
    // details of a mix that is no longer listed.
    page.inactiveToggle()->setChecked(false);
    EXPECT_EQ(page.state().selectedMixId(), QStringLiteral("pmix_0")) << "a hidden selection moves to the first mix";
}

TEST_F(CurvePagesTest, PagesWithoutADocumentShowTheirPlaceholders)
{
    // Built with no file loaded, so the manager has no document and the pages must cope with that
    // from the start.
    MixesPage mixes(manager_);
    EXPECT_EQ(mixes.content()->currentWidget(), mixes.placeholder());
    EXPECT_EQ(mixes.placeholder()->titleLabel()->text(), QStringLiteral("No Setup File Loaded"));
    EXPECT_EQ(mixes.placeholder()->hintLabel()->text(), QStringLiteral("Open or select an .ispm file to view mixes."));
    EXPECT_TRUE(mixes.countLabel()->isHidden());
    EXPECT_TRUE(mixes.inactiveToggle()->isHidden());
    // The page itself is not shown, so isVisible would be false in any case. isVisibleTo asks
    // whether the label would appear if the page did.
    EXPECT_FALSE(mixes.fileLabel()->isVisibleTo(&mixes));

    RatesExpoPage rates(manager_);
    EXPECT_EQ(rates.content()->currentWidget(), rates.placeholder());
    EXPECT_EQ(rates.placeholder()->hintLabel()->text(),
              QStringLiteral("Open or select an .ispm file to view rates and expo."));
    EXPECT_TRUE(rates.countLabel()->isHidden());

    // Opening a file afterwards redraws both pages.
    open(ISPMFixture::curves);
    EXPECT_EQ(mixes.content()->currentWidget(), mixes.splitter());
    EXPECT_EQ(rates.countLabel()->text(), QStringLiteral("1 axes"));
}

TEST_F(CurvePagesTest, ReturnOnTheShownTextChangesNothingAndAnEditMarksTheDocument)
{
    open(ISPMFixture::curves);
    MixesPage page(manager_);
    MixCurveView* panel = onlyPanel(page);
    ASSERT_NE(panel, nullptr);
    // The cast holds while the cell is not being edited; once it is, percentCell returns the
    // shared input field instead of a button.
    static_cast<QPushButton*>(panel->percentCell(1))->click();
    ASSERT_FALSE(panel->percentField()->isHidden());
    EXPECT_EQ(panel->percentField()->text(), QStringLiteral("50.0"));
    EXPECT_EQ(panel->percentCell(1), panel->percentField());

    // The stored 1023 shows as 50.0: Return on it leaves the file as it was.
    pressKeyIn(panel->percentField(), Qt::Key_Return);
    // Fifty percent of the full range comes to about 1024, so writing the displayed text back
    // would have changed the stored 1023 without the user editing anything.
    EXPECT_EQ(mixCurve("/CPCache/PMix/0/Curve/0/YValues/1").get<std::int64_t>(), 1023);
    EXPECT_FALSE(manager_.hasUnsavedChanges());
    EXPECT_EQ(page.fileLabel()->fullText(), QStringLiteral("MyModel.ispm"));
    EXPECT_TRUE(panel->percentField()->isHidden());
    EXPECT_EQ(panel->tableCell(1, 2)->text(), QStringLiteral("1023"));

    // Return closed the field, so the cell is a button again and has to be clicked anew.
    static_cast<QPushButton*>(panel->percentCell(1))->click();
    panel->percentField()->setText(QStringLiteral("50.1"));
    pressKeyIn(panel->percentField(), Qt::Key_Return);
    // 50.1 percent of a full scale of about 2048 is about 1026, so the smallest visible step does
    // reach the document.
    EXPECT_EQ(mixCurve("/CPCache/PMix/0/Curve/0/YValues/1").get<std::int64_t>(), 1026);
    EXPECT_TRUE(manager_.hasUnsavedChanges());
    EXPECT_EQ(page.fileLabel()->fullText(), QStringLiteral("MyModel.ispm (modified)"));
    // The edit triggers a refresh. Keeping the same panel keeps the pointers used here valid and
    // means an edit does not tear down the field it came from.
    EXPECT_EQ(onlyPanel(page), panel) << "the panel is updated in place";
    EXPECT_TRUE(panel->percentField()->isHidden());
    EXPECT_EQ(panel->tableCell(1, 2)->text(), QStringLiteral("1026"));
}

TEST_F(CurvePagesTest, RefusedEntriesAndEscapeWriteNothing)
{
    open(ISPMFixture::curves);
    MixesPage page(manager_);
    MixCurveView* panel = onlyPanel(page);
    ASSERT_NE(panel, nullptr);
    // Besides text that is no number and an empty entry, a space before or after a number is
    // refused, so the input is not trimmed.
    for (const QString& text : {QStringLiteral("abc"), QString(), QStringLiteral(" 12"), QStringLiteral("12 ")}) {
        // Each refused entry closes the field, so every round opens it again.
        static_cast<QPushButton*>(panel->percentCell(0))->click();
        panel->percentField()->setText(text);
        pressKeyIn(panel->percentField(), Qt::Key_Return);
        EXPECT_TRUE(panel->percentField()->isHidden()) << text.toStdString();
        EXPECT_EQ(mixCurve("/CPCache/PMix/0/Curve/0/YValues/0").get<std::int64_t>(), -2048) << text.toStdString();
    }
    static_cast<QPushButton*>(panel->percentCell(0))->click();
    // A valid number different from the stored value, so an unchanged document shows that Escape
    // discarded it and not that it was refused.
    panel->percentField()->setText(QStringLiteral("30"));
    pressKeyIn(panel->percentField(), Qt::Key_Escape);
    EXPECT_TRUE(panel->percentField()->isHidden());
    EXPECT_EQ(mixCurve("/CPCache/PMix/0/Curve/0/YValues/0").get<std::int64_t>(), -2048);
    // Covers all the attempts above: a refused or cancelled entry must not mark the file as
    // modified either.
    EXPECT_FALSE(manager_.hasUnsavedChanges());
}

TEST_F(CurvePagesTest, EntriesBeyondTheRangeAreClampedAndLeavingTheFieldCommits)
{
    open(ISPMFixture::curves);
    MixesPage page(manager_);
    page.show();
    MixCurveView* panel = onlyPanel(page);
    ASSERT_NE(panel, nullptr);
    static_cast<QPushButton*>(panel->percentCell(0))->click();
    panel->percentField()->setText(QStringLiteral("200"));
    pressKeyIn(panel->percentField(), Qt::Key_Return);
    // The limits are not symmetric: 200 percent ends at 2047 here, and -200 percent ends at -2048
    // below.
    EXPECT_EQ(mixCurve("/CPCache/PMix/0/Curve/0/YValues/0").get<std::int64_t>(), 2047);

    static_cast<QPushButton*>(panel->percentCell(2))->click();
    panel->percentField()->setText(QStringLiteral("-200"));
    // Sent directly to the field, so the commit on leaving it is tested without relying on the
    // window system to move the focus.
    QFocusEvent focusOut(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(panel->percentField(), &focusOut);
    EXPECT_EQ(mixCurve("/CPCache/PMix/0/Curve/0/YValues/2").get<std::int64_t>(), -2048);
    EXPECT_TRUE(panel->percentField()->isHidden());
}

TEST_F(CurvePagesTest, AnOpenFieldAndItsTextSurviveARefresh)
{
    open(ISPMFixture::curves);
    MixesPage page(manager_);
    MixCurveView* panel = onlyPanel(page);
    ASSERT_NE(panel, nullptr);
    static_cast<QPushButton*>(panel->percentCell(2))->click();
    panel->percentField()->setText(QStringLiteral("12.5"));
    // Emitted by the test itself to force a refresh while the field is open and its text is not
    // yet committed.
    emit manager_.documentContentChanged();
    EXPECT_EQ(onlyPanel(page), panel);
    EXPECT_FALSE(panel->percentField()->isHidden());
    // Had the refresh reloaded the field from the document, the half-finished entry would be lost.
    EXPECT_EQ(panel->percentField()->text(), QStringLiteral("12.5"));
    EXPECT_EQ(panel->percentCell(2), panel->percentField());
}

// The fixture's curve starts as Standard with Expo off. The first click stores 80 and the second
// brings back 16, and the labels must follow the stored mode each time.
TEST_F(CurvePagesTest, TheBadgeTogglesTheCurveMode)
{
    open(ISPMFixture::curves);
    MixesPage page(manager_);
    MixCurveView* panel = onlyPanel(page);
    ASSERT_NE(panel, nullptr);
    panel->badgeButton()->click();
    EXPECT_EQ(mixCurve("/CPCache/PMix/0/Curve/0/CurveMode").get<std::int64_t>(), 80);
    EXPECT_EQ(panel->modeLabel()->text(), QStringLiteral("Custom"));
    EXPECT_EQ(panel->badgeButton()->text(), QStringLiteral("Expo: ON"));
    panel->badgeButton()->click();
    EXPECT_EQ(mixCurve("/CPCache/PMix/0/Curve/0/CurveMode").get<std::int64_t>(), 16);
    EXPECT_EQ(panel->badgeButton()->text(), QStringLiteral("Expo: OFF"));
}

TEST_F(CurvePagesTest, TheFlapSystemsPanelsOfferNoEditing)
{
    open(ISPMFixture::curvesWithAcro);
    MixesPage page(manager_);
    // Guards against an empty pass: without a flap system panel among the displayed mixes, the
    // checks for it would not run at all.
    bool sawFlapSystem = false;
    for (const MixInfo& mix : page.state().displayedMixes()) {
        page.selectMix(mix.id);
        for (MixCurveView* panel : page.detailView()->curvePanels()) {
            const bool flap = mix.category == MixInfo::MixCategory::flapSystem;
            sawFlapSystem = sawFlapSystem || flap;
            // The clickable badge is hidden for flap system panels and for curves that have no
            // badge. On a flap system panel a plain label carries the badge instead, so the state
            // can be read but not toggled.
            EXPECT_EQ(panel->badgeButton()->isHidden(), flap || panel->state().badge == MixCurvePanelState::ExpoBadge::none)
                << mix.id.toStdString();
            if (flap) {
                EXPECT_EQ(panel->badgeLabel()->isHidden(), panel->state().badge == MixCurvePanelState::ExpoBadge::none);
                EXPECT_EQ(qobject_cast<QPushButton*>(panel->percentCell(0)), nullptr) << "no click-to-edit cell";
                // Calls the edit entry point directly, since there is no button to click. The
                // panel itself must refuse, not just lack the cell that would start an edit.
                panel->beginEdit(0);
                EXPECT_TRUE(panel->percentField()->isHidden());
            } else {
                EXPECT_NE(qobject_cast<QPushButton*>(panel->percentCell(0)), nullptr) << mix.id.toStdString();
            }
        }
    }
    EXPECT_TRUE(sawFlapSystem);
}

TEST_F(CurvePagesTest, RatesPageListsTheAxisAndTheThrottleCurve)
{
    open(ISPMFixture::curves);
    RatesExpoPage page(manager_);
    EXPECT_EQ(page.countLabel()->text(), QStringLiteral("1 axes"));
    EXPECT_EQ(page.list()->minimumWidth(), 160);
    EXPECT_EQ(page.list()->maximumWidth(), 240);
    // The axis comes first and the throttle curve follows it, although the count label above
    // speaks of axes alone.
    ASSERT_EQ(page.list()->count(), 2);
    EXPECT_EQ(page.list()->item(0)->text(), QStringLiteral("Aileron"));
    EXPECT_EQ(page.list()->item(1)->text(), QStringLiteral("Throttle"));
    EXPECT_FALSE(page.list()->item(0)->icon().isNull());
    EXPECT_EQ(page.list()->currentRow(), 0);

    // The class of the detail view depends on the selected row, so the cast doubles as a check
    // that the right kind is shown.
    auto* axis = qobject_cast<DrExpoDetailView*>(page.detail());
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->switchLabel()->text(), QStringLiteral("Switch: Switch B"));
    EXPECT_EQ(axis->positionsLabel()->text(), QStringLiteral("2 positions"));
    const std::vector<QStringList> table = axis->rateTableTexts();
    // The first row holds the headings, so two positions give three rows and position 2 is at
    // index 2.
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0], (QStringList{"Position", "Rate", "Expo"}));
    EXPECT_EQ(table[2], (QStringList{"Pos 2", "75%", "30%"}));
    EXPECT_EQ(axis->chartCaptions(), (QStringList{"Pos 1: Rate 100%, Expo 0%", "Pos 2: Rate 75%, Expo 30%"}));
    EXPECT_EQ(axis->findChildren<ExpoChartView*>().size(), 2);

    page.list()->setCurrentRow(1);
    // Fetched again after the row change, because a throttle curve is shown by a different class
    // of view.
    auto* throttle = qobject_cast<ThrottleCurveDetailView*>(page.detail());
    ASSERT_NE(throttle, nullptr);
    EXPECT_EQ(throttle->countLabel()->text(), QStringLiteral("1 custom of 2 curves"));
    // The summary lists both curves, but just the custom one gets a card and a chart: FM 3 has
    // one, the linear FM 2 does not.
    EXPECT_EQ(throttle->cardTitles(), QStringList{"Flight Mode 3"});
    const std::vector<QStringList> summary = throttle->summaryTexts();
    ASSERT_EQ(summary.size(), 3u);
    EXPECT_EQ(summary[1], (QStringList{"FM 2", "5", "Linear"}));
    EXPECT_EQ(summary[2], (QStringList{"FM 3", "5", "Custom"}));
    ASSERT_EQ(throttle->findChildren<ThrottleChartView*>().size(), 1);
    EXPECT_EQ(throttle->findChildren<ThrottleChartView*>().front()->size(), QSize(220, 200));

    // Closing the file must also drop the selected axis, since its id refers to a document that is
    // gone.
    manager_.closeFile();
    EXPECT_EQ(page.content()->currentWidget(), page.placeholder());
    EXPECT_FALSE(page.state().selectedAxisId().has_value());
}

TEST_F(CurvePagesTest, DifferentHighAndLowRatesGiveTheFiveColumnTable)
{
    CurvePagesJson setup = apptest::ispmFixtureJson(ISPMFixture::curves);
    // The JSON is changed before it is written to disk, so the page sees it as an ordinary file.
    // Lowering one position's low rate to 70 is enough to split the rate and expo columns for the
    // whole table; with equal rates it has three.
    setup["CPCache"]["DrExpo"][0]["DualRateLow"][0] = 70;
    open(setup);
    RatesExpoPage page(manager_);
    auto* axis = qobject_cast<DrExpoDetailView*>(page.detail());
    ASSERT_NE(axis, nullptr);
    const std::vector<QStringList> table = axis->rateTableTexts();
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(table[0], (QStringList{"Position", "Rate Hi", "Rate Lo", "Expo Hi", "Expo Lo"}));
    EXPECT_EQ(table[1], (QStringList{"Pos 1", "100%", "70%", "0%", "0%"}));
}

TEST_F(CurvePagesTest, TheFileLabelShowsItsSymbolAndTheNameAsTyped)
{
    // The file name looks like markup on purpose. A QLabel left to detect the format by itself
    // could take it for rich text and show Wing.ispm in bold without the tag.
    manager_.loadFile(folder_.write(apptest::ispmFixtureJson(ISPMFixture::curves), QStringLiteral("<b>Wing.ispm")));
    ASSERT_NE(manager_.document(), nullptr);
    MixesPage mixes(manager_);
    RatesExpoPage rates(manager_);
    for (ISPMFileLabel* label : {mixes.fileLabel(), rates.fileLabel()}) {
        EXPECT_EQ(label->symbolLabel()->property("symbolName").toString(), QStringLiteral("doc.text.fill"));
        EXPECT_FALSE(label->symbolLabel()->isHidden());
        EXPECT_EQ(label->fullText(), QStringLiteral("<b>Wing.ispm"));
        EXPECT_EQ(label->textLabel()->textFormat(), Qt::PlainText);
    }
}

TEST(CurveChartsTest, ChartsKeepTheirInputs)
{
    MixCurve curve;
    curve.points = 2;
    curve.curveMode = 80;
    curve.xValues = {-2047, 2047};
    curve.yValues = {-2048, 2047};
    MixCurveChart chart(curve);
    chart.resize(200, 150);
    EXPECT_EQ(chart.curve(), curve);
    // Painting an absurd curve finishes: the geometry bounds every coordinate.
    curve.points = 3;
    // The extreme values would overflow if they were subtracted as 64-bit integers, and they also
    // run in opposite directions on the two axes.
    curve.xValues = {std::numeric_limits<std::int64_t>::min(), 0, std::numeric_limits<std::int64_t>::max()};
    curve.yValues = {std::numeric_limits<std::int64_t>::max(), 0, std::numeric_limits<std::int64_t>::min()};
    chart.setCurve(curve);
    // grab paints at once without the chart being shown, so the geometry code really runs. The
    // image is measured in device pixels, so the size matches at a pixel ratio of 1.
    const QImage image = chart.grab().toImage();
    EXPECT_EQ(image.size(), QSize(200, 150));
}

}  // namespace
}  // namespace veltrana::app
