/*
 * Runs an AudioPage over fixture setup files and checks what each tab shows, then edits spoken
 * switch texts and checks what reaches the saved file. The read-only tabs are compared as tables
 * of strings, which the helpers read from the item models. The page keeps a view for the selected
 * tab alone, so a view or table pointer serves only until the next tab change and has to be
 * fetched again after it. Edits run from a line edit through the switch view into the manager's
 * document, and the Save button writes them out. Helpers that send events stand in for the
 * keyboard and mouse.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QtTest/qtestspontaneevent.h>

#include "AudioPage.hpp"
#include "AudioSwitchChangeView.hpp"
#include "AudioTabViews.hpp"
#include "CenteredNotice.hpp"
#include "ISPMFileLabel.hpp"
#include "model/audio/AudioReading.hpp"
#include "model/setup/ISPMDocument.hpp"
#include "widgets/SetupPageTestSupport.hpp"

namespace veltrana::app {
namespace {

using apptest::ISPMFixture;
using apptest::SetupPageHarness;
using apptest::shownIn;

// Every cell of a read-only table as text: the symbol name for icon cells.
std::vector<QStringList> audioTableCells(const AudioTableView* table)
{
    // Reads the model rather than painted cells, so the page need not be shown. A cell with a
    // valid SymbolNameRole gives that name and any other cell its display text, which is how a row
    // becomes {"1", "checkmark.circle.fill", "Timer check"}.
    std::vector<QStringList> rows;
    const QAbstractItemModel* model = table->rows()->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c) {
            const QModelIndex index = model->index(r, c);
            const QVariant symbol = index.data(AudioTableModel::SymbolNameRole);
            cells << (symbol.isValid() ? symbol.toString() : index.data().toString());
        }
        rows.push_back(cells);
    }
    return rows;
}

QStringList audioTableCaptions(const AudioTableView* table)
{
    // Column headers in model order, to be compared with a whole list so that a moved or extra
    // column fails as well.
    QStringList captions;
    const QAbstractItemModel* model = table->rows()->model();
    for (int c = 0; c < model->columnCount(); ++c) captions << model->headerData(c, Qt::Horizontal).toString();
    return captions;
}

// Selects the tab first, because the view exists only while its tab is chosen. The result is null
// when the tab's view is not a View, so callers assert on it before use.
template <typename View>
View* audioViewAs(AudioPage& page, AudioTab tab)
{
    page.selectTab(tab);
    return dynamic_cast<View*>(page.tabView());
}

// For tabs whose content is a single table. Null means that the view has no table or keeps it
// hidden. isVisibleTo asks whether the table would show if its view did, so this works on a page
// that was never shown.
AudioTableView* audioListTable(AudioPage& page, AudioTab tab)
{
    page.selectTab(tab);
    AudioTableView* table = page.tabView()->findChild<AudioTableView*>();
    return table && table->isVisibleTo(page.tabView()) ? table : nullptr;
}

void pressAudioReturn(QLineEdit* edit)
{
    // The event goes straight to the line edit, so the field needs no focus, and sendEvent returns
    // only after the key has been handled. The effects of the commit can be checked on the next
    // line.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &press);
}

TEST(AudioPageTest, WithoutAFileEveryTabShowsItsNoDocumentPlaceholder)
{
    SetupPageHarness harness;
    AudioPage page(harness.manager);
    EXPECT_FALSE(shownIn(page.saveButton(), &page));
    EXPECT_FALSE(shownIn(page.fileLabel(), &page));
    EXPECT_EQ(page.tabStrip()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(page.tabStrip()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(page.tabGroup()->exclusive());
    ASSERT_EQ(page.tabGroup()->buttons().size(), 13);
    EXPECT_EQ(page.selectedTab(), AudioTab::switchChange);
    EXPECT_TRUE(page.tabButton(AudioTab::switchChange)->isChecked());
    EXPECT_EQ(page.tabView()->placeholder()->titleLabel()->text(), QStringLiteral("Switch Change Reports"));

    // Goes through the buttons instead of selectTab, so the link from a click to the selected tab
    // is tested too. The texts are compared with the same functions that supply them, leaving this
    // loop to prove that each tab gets its own.
    for (AudioTab tab : allAudioTabs()) {
        QAbstractButton* button = page.tabButton(tab);
        EXPECT_EQ(button->text(), audioTabLabel(tab));
        EXPECT_TRUE(button->text().contains(QLatin1Char('\n')));
        EXPECT_GE(button->minimumWidth(), 64);
        EXPECT_GE(button->minimumHeight(), 30);
        button->click();
        EXPECT_EQ(page.selectedTab(), tab);
        EXPECT_TRUE(button->isChecked());
        // The search is recursive, so a view left behind by the previous tab would be counted here
        // and make the size 2.
        const auto views = page.findChildren<AudioTabView*>();
        ASSERT_EQ(views.size(), 1) << "only the selected tab's view exists";
        EXPECT_EQ(views[0]->tab(), tab);
        const AudioTabPlaceholderText expected = audioNoDocumentPlaceholder(tab);
        ASSERT_NE(views[0]->placeholder(), nullptr);
        EXPECT_EQ(views[0]->placeholder()->titleLabel()->text(), expected.title);
        EXPECT_EQ(views[0]->placeholder()->hintLabel()->text(), expected.description);
        EXPECT_EQ(views[0]->placeholder()->symbolLabel()->property("symbolName").toString(), expected.icon);
    }
}

TEST(AudioPageTest, ANarrowStripScrollsSidewaysWhileTheContentStays)
{
    SetupPageHarness harness;
    AudioPage page(harness.manager);
    // Lifts the page's own minimum size, which could otherwise hold the page wider than the 400 px
    // asked for next.
    page.setMinimumSize(0, 0);
    page.resize(400, 600);
    page.show();
    apptest::settleSetupPageEvents();
    QScrollBar* bar = page.tabStrip()->horizontalScrollBar();
    // With buttons at least 64 px wide, thirteen tabs need 13 x 64 = 832 px or more, so a 400 px
    // page must leave a scroll range. Without one, the check on the bar's value below would pass
    // with 0 equal to 0.
    ASSERT_GT(bar->maximum(), 0) << "thirteen tabs do not fit 400 px";
    // Position of the content in page coordinates before scrolling. Were the content inside the
    // scrolled strip, it would move left with it and the comparison at the end would fail.
    const QPoint contentAt = page.tabView()->mapTo(&page, QPoint());
    page.selectTab(AudioTab::timerReports);
    apptest::settleSetupPageEvents();
    EXPECT_EQ(bar->value(), bar->maximum()) << "the chosen tab is scrolled into view";
    EXPECT_EQ(page.tabView()->mapTo(&page, QPoint()), contentAt);
}

TEST(AudioPageTest, ReadOnlyTabsShowTheFileAndChangeNothing)
{
    SetupPageHarness harness;
    harness.open(ISPMFixture::full);
    AudioPage page(harness.manager);
    EXPECT_TRUE(shownIn(page.fileLabel(), &page));
    EXPECT_FALSE(shownIn(page.saveButton(), &page));

    // Each pointer from here on is used up before the next tab is selected, since that selection
    // replaces the view it belongs to.
    AudioTableView* custom = audioListTable(page, AudioTab::customReports);
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(audioTableCaptions(custom), (QStringList{"#", "Enabled", "Switch", "Repeat", "Speech Text"}));
    EXPECT_EQ(audioTableCells(custom)[0],
              (QStringList{"1", "checkmark.circle.fill", "Switch E", "30s", "Flight pack; RPM"}));

    AudioTableView* touch = audioListTable(page, AudioTab::touchSwitch);
    ASSERT_NE(touch, nullptr);
    EXPECT_EQ(audioTableCells(touch)[0], (QStringList{"1", "checkmark.circle.fill", "Timer check"}));

    AudioTableView* trims = audioListTable(page, AudioTab::trimReports);
    ASSERT_NE(trims, nullptr);
    EXPECT_EQ(audioTableCells(trims)[0], (QStringList{"Aileron", "checkmark.circle.fill", "Voice", "Aileron trim"}));

    AudioTableView* warnings = audioListTable(page, AudioTab::telemetryWarnings);
    ASSERT_NE(warnings, nullptr);
    EXPECT_EQ(audioTableCells(warnings)[0],
              (QStringList{"Flight Pack", "checkmark.circle.fill", "<", "22.2", "", "5s", "Battery low"}));
    // The row tint is stored in the first cell under a role of its own. It arrives as a plain
    // integer, hence the cast of the enum value it is compared with.
    EXPECT_EQ(warnings->rows()->model()->index(0, 0).data(AudioTableModel::RowBackgroundRole).toInt(),
              static_cast<int>(AudioRowBackground::accentTint));

    // This tab has a status symbol beside its table, so the test needs the concrete view type and
    // not just the first table found.
    auto* trainer = audioViewAs<AudioTrainerStateView>(page, AudioTab::trainerState);
    ASSERT_NE(trainer, nullptr);
    EXPECT_EQ(trainer->masterStatus()->property("symbolName").toString(), QStringLiteral("checkmark.circle.fill"));
    const auto trainerRows = audioTableCells(trainer->table());
    ASSERT_EQ(trainerRows.size(), 3u);
    EXPECT_EQ(trainerRows[2], (QStringList{"No Student Signal", "checkmark.circle.fill", "Alarm", ""}));

    auto* checklist = audioViewAs<AudioPreflightChecklistView>(page, AudioTab::preflightChecklist);
    ASSERT_NE(checklist, nullptr);
    EXPECT_EQ(checklist->statusText()->text(), QStringLiteral("Enabled"));
    // The note about missing items and the table exclude each other: with two items in the file
    // the note is hidden, and the bad-elements test below checks the reverse.
    EXPECT_FALSE(shownIn(checklist->noItemsText(), checklist));
    EXPECT_EQ(audioTableCells(checklist->table()),
              (std::vector<QStringList>{{"1", "Check fuel"}, {"2", "Range test"}}));

    auto* timers = audioViewAs<AudioTimerReportsView>(page, AudioTab::timerReports);
    ASSERT_NE(timers, nullptr);
    // Titles are found by object name. One title means that the fixture yields one timer block, so
    // the findChild call below can only meet that timer's table.
    const auto titles = timers->findChildren<QLabel*>(QStringLiteral("timerTitle"));
    ASSERT_EQ(titles.size(), 1);
    EXPECT_EQ(titles[0]->text(), QStringLiteral("Timer 1"));
    const auto timerTable = timers->findChild<AudioTableView*>();
    ASSERT_NE(timerTable, nullptr);
    EXPECT_EQ(audioTableCells(timerTable).size(), 4u);
    EXPECT_EQ(audioTableCells(timerTable)[2], (QStringList{"One Minute", "Voice", "One minute"}));

    AudioTableView* modes = audioListTable(page, AudioTab::spokenFlightMode);
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(audioTableCells(modes)[1], (QStringList{"Flight Mode 2", "circle", "Voice", "Idle up"}));

    // Checked last, after the visits above, so a view that wrote defaults into the document while
    // being built would show up here.
    EXPECT_FALSE(harness.manager.hasUnsavedChanges()) << "visiting the tabs marks nothing changed";
}

TEST(AudioPageTest, TabsWhoseSectionsAreMissingShowTheirEmptyPlaceholders)
{
    SetupPageHarness harness;
    harness.open(ISPMFixture::emptyObject);
    AudioPage page(harness.manager);
    for (AudioTab tab : allAudioTabs()) {
        // The switch change tab lists its controls even when the file has no audio events, so it
        // has no empty placeholder to compare.
        if (tab == AudioTab::switchChange) continue;
        page.selectTab(tab);
        ASSERT_NE(page.tabView()->placeholder(), nullptr) << audioTabRawValue(tab).toStdString();
        EXPECT_EQ(page.tabView()->placeholder()->hintLabel()->text(), audioEmptyPlaceholder(tab).description);
    }
}

TEST(AudioPageTest, BadSectionFormsGiveTheirFallbacks)
{
    SetupPageHarness harness;
    harness.open(ISPMFixture::audioBadElements);
    AudioPage page(harness.manager);
    auto* trainer = audioViewAs<AudioTrainerStateView>(page, AudioTab::trainerState);
    ASSERT_NE(trainer, nullptr);
    // Tells a present but empty section from a missing one. A missing section gives the
    // placeholder, while an empty object gives rows filled with fallbacks such as "None" and an
    // unchecked circle.
    ASSERT_EQ(trainer->placeholder(), nullptr) << "an empty object still gives the three rows";
    EXPECT_EQ(trainer->masterStatus()->property("symbolName").toString(), QStringLiteral("circle"));
    const auto rows = audioTableCells(trainer->table());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (QStringList{"Instructor Control", "circle", "None", ""}));

    auto* checklist = audioViewAs<AudioPreflightChecklistView>(page, AudioTab::preflightChecklist);
    ASSERT_NE(checklist, nullptr);
    EXPECT_EQ(checklist->statusText()->text(), QStringLiteral("Disabled"));
    EXPECT_TRUE(shownIn(checklist->noItemsText(), checklist));
    EXPECT_EQ(checklist->noItemsText()->text(), QStringLiteral("No checklist items configured."));
    EXPECT_FALSE(shownIn(checklist->table(), checklist));

    // A single element of the wrong form discards the whole list, so the tab shows the same
    // placeholder as for a section without entries.
    page.selectTab(AudioTab::touchSwitch);
    ASSERT_NE(page.tabView()->placeholder(), nullptr) << "a non-object element empties the section";
    EXPECT_EQ(page.tabView()->placeholder()->titleLabel()->text(), QStringLiteral("No Touch Switch Reports"));
}

TEST(AudioSwitchChangeViewTest, AFileWithoutAudioEventsListsEveryControlCollapsed)
{
    SetupPageHarness harness;
    harness.open(ISPMFixture::emptyObject);
    AudioPage page(harness.manager);
    auto* view = dynamic_cast<AudioSwitchChangeView*>(page.tabView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->placeholder(), nullptr);
    QStringList sections;
    // Titles are collected in the order findChildren meets the widgets, so the comparison below
    // covers the order of the sections as well as their names.
    for (QWidget* section : view->findChildren<QWidget*>(QStringLiteral("switchSection"))) {
        sections << section->property("title").toString();
    }
    EXPECT_EQ(sections, (QStringList{"Digital Switches", "Analog Inputs"}));
    const auto lines = view->findChildren<QWidget*>(QStringLiteral("switchControlLine"));
    EXPECT_EQ(lines.size(), 19);
    for (QWidget* line : lines) {
        EXPECT_FALSE(line->property("expanded").toBool());
        EXPECT_EQ(line->findChild<QLabel*>(QStringLiteral("enabledStatus"))->property("symbolName").toString(),
                  QStringLiteral("circle"));
    }
    // Line edits are created only for expanded controls, so a fully collapsed list contains none
    // at all.
    EXPECT_TRUE(view->findChildren<QLineEdit*>().isEmpty());
}

TEST(AudioSwitchChangeViewTest, TypedTextCommitsInPlaceAndSavesAsOneNewEntry)
{
    SetupPageHarness harness;
    harness.open(ISPMFixture::full);
    AudioPage page(harness.manager);
    auto* view = dynamic_cast<AudioSwitchChangeView*>(page.tabView());
    ASSERT_NE(view, nullptr);
    // Switch B is enabled in the file: expanded on arrival, with its texts.
    ASSERT_NE(view->field(121, 0), nullptr);
    EXPECT_EQ(view->field(121, 0)->text(), QStringLiteral("Gear down"));
    EXPECT_EQ(view->field(121, 1)->placeholderText(), QStringLiteral("\u2014"));
    // field takes a control's number and a position index, and gives null while the control is
    // collapsed. A null result therefore stands for "collapsed" throughout these tests.
    EXPECT_EQ(view->field(130, 1), nullptr) << "Switch I has no entry: collapsed";
    EXPECT_EQ(view->controlLine(121)->findChild<QLabel*>(QStringLiteral("switchIndicator"))->property("symbolName"),
              QStringLiteral("minus"));

    // Expanding creates the fields, so field must be called after toggle. The expansion alone
    // leaves the document unchanged, as the check after the blank text shows.
    view->toggle(130);
    QLineEdit* field = view->field(130, 1);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(view->typeLabel(130, 1)->text(), QStringLiteral("None"));

    // Only spaces: nothing changes.
    field->setText(QStringLiteral("   "));
    pressAudioReturn(field);
    EXPECT_FALSE(harness.manager.hasUnsavedChanges());

    // The text is trimmed on commit: "  Gear up  " is shown and stored as "Gear up", and the three
    // spaces above count as no text.
    field->setText(QStringLiteral("  Gear up  "));
    pressAudioReturn(field);
    EXPECT_TRUE(harness.manager.hasUnsavedChanges());
    // Compares widget pointers. If a commit rebuilt the row, the field being edited would be
    // destroyed during its own signal, and focus and cursor would be lost with it.
    EXPECT_EQ(view->field(130, 1), field) << "the field stays the same widget";
    EXPECT_EQ(field->text(), QStringLiteral("Gear up"));
    EXPECT_EQ(view->typeLabel(130, 1)->text(), QStringLiteral("Voice"));
    // Only the edited position changes its type. Position 0 of the same control stays at "None",
    // although the control as a whole now counts as enabled.
    EXPECT_EQ(view->typeLabel(130, 0)->text(), QStringLiteral("None"));
    EXPECT_EQ(view->controlLine(130)->findChild<QLabel*>(QStringLiteral("enabledStatus"))->property("symbolName"),
              QStringLiteral("checkmark.circle.fill"));
    EXPECT_TRUE(shownIn(page.saveButton(), &page));
    EXPECT_TRUE(page.fileLabel()->modified());

    // Collapse Switch B, then save: the expansion follows the saved file.
    view->toggle(121);
    EXPECT_EQ(view->field(121, 0), nullptr);
    // Saving works out the expansion again from the enabled entries. Control 121 opens although it
    // was collapsed by hand, and 130 stays open because its new entry is enabled.
    page.saveButton()->click();
    EXPECT_FALSE(shownIn(page.saveButton(), &page));
    EXPECT_FALSE(page.fileLabel()->modified());
    EXPECT_NE(view->field(121, 0), nullptr);
    EXPECT_NE(view->field(130, 1), nullptr);

    // Starts from the fixture's own JSON and adds the one expected entry. Comparing whole
    // documents also catches changes to unrelated parts of the file.
    apptest::ISPMFixtureJson expected = apptest::ispmFixtureJson(ISPMFixture::full);
    // An entry's reports are stored by position. Text typed at position 1 therefore needs a report
    // at position 0 ahead of it, here with empty data, or "Gear up" would be read back for the
    // wrong position.
    expected["AudioEvent"]["SwitchReports"].push_back(
        {{"AssociatedSwitch", {{"EventId", 130}}},
         {"Enable", true},
         {"Reports", apptest::ISPMFixtureJson::array({{{"data", ""}, {"type", 12}, {"Volume", -1.0}},
                                                      {{"data", "Gear up"}, {"type", 2}, {"Volume", -1.0}}})}});
    EXPECT_EQ(apptest::readSetupJsonFile(harness.manager.document()->sourceURL().toLocalFile()),
              apptest::plainSetupJson(expected));
}

// Types as the user does, replacing the field's text.
void typeIntoAudioField(QLineEdit* edit, const QString& text)
{
    // With everything selected, the first character replaces the old text and the rest follow it.
    // An empty text sends no key and so leaves the field as it was.
    edit->selectAll();
    for (const QChar ch : text) {
        // The key code can be 0 because a line edit inserts the text the event carries. Key events
        // also count as user edits, which setText does not.
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(edit, &key);
    }
}

// A click as the window system delivers it, so the press moves the focus.
void sendAudioMouseClick(QWidget* widget)
{
    const QPointF centre = QRectF(widget->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, widget->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // Qt moves the focus on a mouse press only when the event is spontaneous. sendEvent would
    // clear that mark, so the event is marked here and passed to notify directly.
    QSpontaneKeyEvent::setSpontaneous(&press);
    QApplication::instance()->notify(widget, &press);
    // No button is held any more once this event arrives, hence NoButton for the held state. The
    // release over the button completes the click, after the press has already moved the focus.
    QMouseEvent release(QEvent::MouseButtonRelease, centre, widget->mapToGlobal(centre), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QSpontaneKeyEvent::setSpontaneous(&release);
    QApplication::instance()->notify(widget, &release);
}

TEST(AudioSwitchChangeViewTest, TabMovesOnFromACommittedFieldAndSaveCommitsTypedTextFirst)
{
    SetupPageHarness harness;
    harness.open(ISPMFixture::full);
    AudioPage page(harness.manager);
    page.resize(1000, 700);
    page.show();
    page.activateWindow();
    // A widget can have the keyboard focus only in the active window, so the page is shown and
    // activated before setFocus. Where the platform still refuses, the test is skipped below
    // instead of failing.
    QApplication::setActiveWindow(&page);
    apptest::settleSetupPageEvents();
    auto* view = dynamic_cast<AudioSwitchChangeView*>(page.tabView());
    ASSERT_NE(view, nullptr);
    QLineEdit* first = view->field(121, 1);
    QLineEdit* second = view->field(121, 2);
    ASSERT_NE(first, nullptr);
    first->setFocus();
    apptest::settleSetupPageEvents();
    if (!first->hasFocus()) GTEST_SKIP() << "this platform gives no keyboard focus";

    typeIntoAudioField(first, QStringLiteral("Gear half"));
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(first, &tab);
    apptest::settleSetupPageEvents();
    EXPECT_TRUE(harness.manager.hasUnsavedChanges()) << "leaving the field commits it";
    // Both fields must survive the commit. Rebuilding the control while Tab is moving the focus
    // would delete the widget that is about to receive it.
    EXPECT_EQ(view->field(121, 1), first);
    EXPECT_EQ(view->field(121, 2), second);
    EXPECT_TRUE(second->hasFocus()) << "the next field keeps the focus the Tab gave it";

    typeIntoAudioField(second, QStringLiteral("Gear all up"));
    EXPECT_EQ(second->text(), QStringLiteral("Gear all up"));
    // The second text has not been committed yet at this point. The press takes the focus from the
    // field, which commits "Gear all up", and the release then triggers the save.
    // QAbstractButton::click would skip the focus change.
    sendAudioMouseClick(page.saveButton());
    apptest::settleSetupPageEvents();
    EXPECT_FALSE(harness.manager.hasUnsavedChanges());
    const auto saved = apptest::readSetupJsonFile(harness.manager.document()->sourceURL().toLocalFile());
    // The index into Reports is the position passed to field, so the texts typed at positions 1
    // and 2 are expected at reports[1] and reports[2].
    const auto& reports = saved["AudioEvent"]["SwitchReports"][0]["Reports"];
    EXPECT_EQ(reports[1]["data"], "Gear half");
    EXPECT_EQ(reports[2]["data"], "Gear all up") << "the press on Save took the focus and committed first";
}

TEST(AudioSwitchChangeViewTest, ExpansionStartsAgainAfterVisitingAnotherTab)
{
    SetupPageHarness harness;
    harness.open(ISPMFixture::full);
    AudioPage page(harness.manager);
    auto* view = dynamic_cast<AudioSwitchChangeView*>(page.tabView());
    ASSERT_NE(view, nullptr);
    // Control 121 starts expanded from the file, so this toggle closes it while the next one opens
    // 96, leaving {96}. The set differs from the file's own state, which makes a reset visible.
    view->toggle(121);
    view->toggle(96);
    EXPECT_EQ(view->state().expandedSwitches(), (std::set<std::int64_t>{96}));
    page.selectTab(AudioTab::customReports);
    page.selectTab(AudioTab::switchChange);
    // The view from before the tab change is gone, so the pointer has to be fetched again. The new
    // view derives its expansion from the file and gives {121}.
    view = dynamic_cast<AudioSwitchChangeView*>(page.tabView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->state().expandedSwitches(), (std::set<std::int64_t>{121}));
}

}  // namespace
}  // namespace veltrana::app
