/*
 * Checks the shared toolbar, label, status strip, session picker, export menu and colour helpers
 * as live widgets, with no user and no blocking menu. The layout tests follow one pattern: show,
 * let the event loop lay the widgets out, measure, then resize and let it run again. Without
 * processEvents after a resize the sizes and rows read back could still be the old ones. User
 * actions are made by click() or by emitting the signal the widget would send. The status strip
 * tests take their narrow widths from size hints, so they do not depend on one font.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>

#include "ColorHex.hpp"
#include "ExportReportBar.hpp"
#include "StatusBarControls.hpp"
#include "SymbolIcon.hpp"
#include "ToolbarButtons.hpp"

namespace veltrana::app {
namespace {

// Pages set their labels again on every change of the open log: a label
// given the text it already shows leaves the window's layout alone, a new
// text is laid out.
TEST(SharedControlsTest, ElidedLabelAsksForALayoutOnlyWhenItsTextChanges)
{
    // Counts the LayoutRequest events that reach the holder. Returning false passes each event on,
    // so the count does not disturb the layout being watched.
    struct LayoutRequests : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::LayoutRequest) ++count;
            return false;
        }
    };
    QWidget holder;
    auto* layout = new QHBoxLayout(&holder);
    auto* label = new ElidedLabel(&holder);
    layout->addWidget(label);
    label->setFullText(QStringLiteral("POST_422.TLM"));
    holder.show();
    QApplication::processEvents();
    LayoutRequests requests;
    // Installed only after the first layout has run, so the requests from building and showing the
    // holder are not counted.
    holder.installEventFilter(&requests);
    label->setFullText(QStringLiteral("POST_422.TLM"));
    QApplication::processEvents();
    EXPECT_EQ(requests.count, 0);
    label->setFullText(QStringLiteral("POST_429 with a longer name.TLM"));
    QApplication::processEvents();
    EXPECT_GE(requests.count, 1);
    EXPECT_EQ(label->fullText(), QStringLiteral("POST_429 with a longer name.TLM"));
}

TEST(SharedControlsTest, TimeRowsShowDashesForAbsentTimesAndTheAccentForASelection)
{
    SessionTimeRow1 row1(std::nullopt, std::nullopt, true, true);
    EXPECT_EQ(row1.startLabel()->text(), QStringLiteral("\u2014"));
    EXPECT_EQ(row1.selectedLabel()->text(), QStringLiteral("\u2014"));
    // With no selection the dash keeps the secondary colour; a real time switches it to the
    // palette's highlight below.
    EXPECT_EQ(row1.selectedLabel()->palette().color(QPalette::WindowText), secondaryTextColor(&row1));
    EXPECT_FALSE(row1.trimmer()->isEnabled());
    EXPECT_TRUE(row1.trimmer()->isChecked()) << "a disabled trimmer still shows its value";

    row1.setTimes(QStringLiteral("0:05"), QStringLiteral("1:15"));
    EXPECT_EQ(row1.selectedLabel()->text(), QStringLiteral("1:15"));
    EXPECT_EQ(row1.selectedLabel()->palette().color(QPalette::WindowText), row1.palette().color(QPalette::Highlight));

    // A single session leaves nothing to choose, so there is no picker; two sessions bring one,
    // and its items carry session numbers, not positions: index 1 reads Session 3.
    SessionTimeRow2 single(QStringLiteral("3:00"), std::nullopt, {1}, 1);
    EXPECT_EQ(single.picker(), nullptr);
    EXPECT_EQ(single.durationLabel()->text(), QStringLiteral("\u2014"));
    SessionTimeRow2 two(std::nullopt, QStringLiteral("2:55"), {1, 3}, 3);
    ASSERT_NE(two.picker(), nullptr);
    EXPECT_EQ(two.picker()->comboBox()->width(), 112);
    EXPECT_EQ(two.picker()->comboBox()->itemText(1), QStringLiteral("Session 3"));
}

TEST(SharedControlsTest, StatusStripWrapsItsFirstCentreRowOnlyWhenTheWindowIsNarrow)
{
    auto* first = new QWidget;
    auto* row = new QHBoxLayout(first);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    std::vector<QCheckBox*> boxes;
    for (const char* text : {"Hide Flightless Sessions", "Metric", "Lines", "Points", "Altitude"}) {
        boxes.push_back(new QCheckBox(QString::fromLatin1(text)));
        row->addWidget(boxes.back());
    }
    auto* second = new QWidget;
    // As on a page: the strip sits in a layout that gives it the page's width.
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* stripOnPage = new StatusBarLayout(first, second, new SessionTimeRow1(std::nullopt, std::nullopt, false, true),
                                            new SessionTimeRow2(std::nullopt, std::nullopt, {1, 2}, 1), {});
    column->addWidget(stripOnPage);
    column->addStretch(1);
    StatusBarLayout& strip = *stripOnPage;
    // Wrapping moves a box into the other row widget, so its parent tells which row it is in.
    const auto rowOf = [&](QCheckBox* box) { return box->parentWidget(); };

    page.resize(1400, 200);
    page.show();
    QApplication::processEvents();
    EXPECT_EQ(strip.centerControlsMovedDown(), 0);
    for (QCheckBox* box : boxes) EXPECT_EQ(rowOf(box), first) << box->text().toStdString();
    // The qualified call skips the strip's own override and gets the base bar's hint, the width
    // the present arrangement needs. The override reports the smaller width the strip can shrink
    // to by rearranging itself.
    const int singleLine = strip.PageStatusBar::minimumSizeHint().width();
    EXPECT_LT(strip.minimumSizeHint().width(), singleLine) << "the strip may be narrower than its one-line form";

    // Just above the smallest width the strip accepts, where it has to wrap.
    const int narrow = strip.minimumSizeHint().width() + 20;
    page.resize(narrow, 200);
    QApplication::processEvents();
    EXPECT_GT(strip.centerControlsMovedDown(), 0);
    EXPECT_LE(strip.PageStatusBar::minimumSizeHint().width(), narrow);
    // Order is kept: row 1 keeps the leading controls, row 2 the rest, and
    // every control stays shown.
    bool down = false;
    // Once one box is found in the second row, each later one must be there too. With two moved,
    // the rows read first, first, first, second, second; a first after a second fails.
    for (QCheckBox* box : boxes) {
        if (rowOf(box) == second) down = true;
        EXPECT_EQ(rowOf(box), down ? second : first) << box->text().toStdString();
        EXPECT_TRUE(box->isVisible()) << box->text().toStdString();
    }

    page.resize(1400, 200);
    QApplication::processEvents();
    EXPECT_EQ(strip.centerControlsMovedDown(), 0);
    for (QCheckBox* box : boxes) EXPECT_EQ(rowOf(box), first) << box->text().toStdString();
}

TEST(SharedControlsTest, StatusStripPutsItsRightRowsBelowWhenWrappingIsNotEnough)
{
    // Two filled centre rows (nothing to wrap), the time rows and two actions.
    auto* first = new QWidget;
    (new QHBoxLayout(first))->addWidget(new QCheckBox(QStringLiteral("Metric")));
    auto* second = new QWidget;
    auto* picker = new QComboBox;
    picker->setFixedWidth(200);
    (new QHBoxLayout(second))->addWidget(picker);
    auto* rightFirst = new SessionTimeRow1(std::nullopt, std::nullopt, false, true);
    auto* action = new QPushButton(QStringLiteral("Export"));
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* strip = new StatusBarLayout(first, second, rightFirst, new SessionTimeRow2(std::nullopt, std::nullopt, {1}, 1),
                                      {action, new QPushButton(QStringLiteral("Gear"))});
    column->addWidget(strip);
    column->addStretch(1);
    // Maps the widget's corner into strip coordinates, so that widgets nested at different depths
    // are held against the same rectangle.
    const auto insideStrip = [&](const QWidget* widget) {
        return strip->rect().contains(QRect(widget->mapTo(strip, QPoint(0, 0)), widget->size()));
    };

    page.resize(1400, 200);
    page.show();
    QApplication::processEvents();
    EXPECT_FALSE(strip->rightRowsBelow());
    const int sideBySide = strip->PageStatusBar::minimumSizeHint().width();
    const QPoint besideAt = rightFirst->mapTo(strip, QPoint(0, 0));
    EXPECT_LT(strip->minimumSizeHint().width(), sideBySide);

    // The strip gets exactly the width it claims as its minimum, so the claim itself is tested:
    // everything must still fit inside.
    page.resize(strip->minimumSizeHint().width(), 200);
    QApplication::processEvents();
    EXPECT_TRUE(strip->rightRowsBelow());
    // The picker stands in the second centre row, so being lower than it means lying below both
    // centre rows.
    EXPECT_GT(rightFirst->mapTo(strip, QPoint(0, 0)).y(), picker->mapTo(strip, QPoint(0, 0)).y());
    for (const QWidget* widget : std::initializer_list<const QWidget*>{first, picker, rightFirst, action})
        EXPECT_TRUE(insideStrip(widget) && widget->isVisible()) << widget->metaObject()->className();

    page.resize(sideBySide + 40, 200);
    QApplication::processEvents();
    EXPECT_FALSE(strip->rightRowsBelow());
    EXPECT_EQ(rightFirst->mapTo(strip, QPoint(0, 0)).y(), besideAt.y());
    EXPECT_TRUE(insideStrip(action));
}

TEST(SharedControlsTest, SessionPickerWritesOnlyAUserChoice)
{
    // 9 is not among the sessions, which gives index -1 rather than a fallback to the first one.
    SessionPicker picker({2, 4, 7}, 9, 120, QStringLiteral("Session:"));
    std::vector<int> chosen;
    QObject::connect(&picker, &SessionPicker::selectionChosen, [&chosen](int s) { chosen.push_back(s); });
    EXPECT_EQ(picker.comboBox()->currentIndex(), -1) << "a selection not listed shows no item";
    picker.setSelection(4);
    EXPECT_TRUE(chosen.empty());
    // QComboBox emits activated for user actions only, so sending it acts as a pick. Index 2 is
    // the third session, 7; the earlier setSelection(4) changed the selection without a signal.
    emit picker.comboBox()->activated(2);
    EXPECT_EQ(chosen, std::vector<int>{7});
}

// Replaces the modal menu with a scripted answer, so click() returns at once. The answer is an
// entry's index, or nullopt for a dismissed menu.
class ScriptedExportMenuButton : public ExportMenuButton {
public:
    using ExportMenuButton::ExportMenuButton;
    std::optional<int> choice;
    QStringList shownTitles;

protected:
    std::optional<int> runMenu(QMenu& menu, const QPoint&) override
    {
        // Titles add up over clicks: four after the first, eight after the second. The test's
        // count of 4 therefore holds only right after the first click.
        for (QAction* action : menu.actions()) shownTitles << action->text();
        return choice;
    }
};

TEST(SharedControlsTest, ExportMenuRunsExactlyTheChosenEntryOnce)
{
    std::vector<int> ran;
    std::vector<ExportMenuItem> items;
    for (int i = 0; i < 4; ++i) {
        items.push_back({QStringLiteral("Entry %1").arg(i), i == 1 ? QStringLiteral("no.such.symbol") : QStringLiteral("photo"),
                         [&ran, i] { ran.push_back(i); }});
    }
    ScriptedExportMenuButton button(false, QStringLiteral("Export"), items);
    button.choice = 2;
    button.click();
    EXPECT_EQ(ran, std::vector<int>{2});
    EXPECT_EQ(button.shownTitles.size(), 4);

    button.choice = std::nullopt;  // dismissed
    button.click();
    button.choice = 1;  // an entry without an image works the same
    button.click();
    EXPECT_EQ(ran, (std::vector<int>{2, 1}));

    ScriptedExportMenuButton disabled(true, QStringLiteral("Export"), items);
    disabled.choice = 0;
    disabled.click();
    EXPECT_EQ(ran, (std::vector<int>{2, 1}));

    // Choice 0 names no entry in an empty list, and the button must run nothing rather than index
    // past the end.
    ScriptedExportMenuButton empty(false, QStringLiteral("Export"), {});
    empty.choice = 0;
    empty.click();
    EXPECT_EQ(ran, (std::vector<int>{2, 1}));
}

TEST(SharedControlsTest, DisabledToolbarButtonRunsNothing)
{
    int runs = 0;
    ToolbarIconButton enabled(QStringLiteral("photo"), QStringLiteral("Save image"), 16, false, [&runs] { ++runs; });
    ToolbarIconButton disabled(QStringLiteral("photo"), QStringLiteral("Save image"), 16, true, [&runs] { ++runs; });
    enabled.click();
    disabled.click();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(enabled.toolTip(), QStringLiteral("Save image"));
}

TEST(SharedControlsTest, ColoursAndSymbols)
{
    const std::optional<QColor> orange = colorFromHex(QStringLiteral("#FF8000"));
    ASSERT_TRUE(orange);
    EXPECT_EQ(*orange, QColor(255, 128, 0));
    // Eight digits start with the alpha: 80 is 128, then FF0000 is red.
    EXPECT_EQ(colorFromHex(QStringLiteral("80FF0000"))->alpha(), 128);
    EXPECT_FALSE(colorFromHex(QStringLiteral("12345")));
    EXPECT_EQ(colorToHex(*colorFromHex(QStringLiteral("#3a7bd5"))), QStringLiteral("#3A7BD5"));
    EXPECT_EQ(colorToHex(QColor::fromCmykF(0, 0, 0, 1)), QStringLiteral("#000000"));
    // Each channel is held to its range and rounded: 1.5 gives FF, -0.5 gives 00, and 0.5 times
    // 255 is 127.5, which becomes 80. An invalid colour is written as black.
    EXPECT_EQ(colorToHex(QColor::fromRgbF(1.5f, -0.5f, 0.5f)), QStringLiteral("#FF0080"));
    EXPECT_EQ(colorToHex(QColor()), QStringLiteral("#000000"));

    EXPECT_FALSE(symbolIcon(QStringLiteral("house.fill")).isNull());
    EXPECT_TRUE(symbolIcon(QStringLiteral("no.such.symbol")).isNull());
}

TEST(SharedControlsTest, LegacyScrollersShowBothBarsAroundTheWidget)
{
    QScrollArea area;
    auto* inner = new QWidget;
    area.setWidget(inner);
    // Has to follow setWidget, which makes the inner widget a descendant of the area; the call
    // gets only the inner widget and reaches the area from there.
    applyLegacyScrollers(inner);
    EXPECT_EQ(area.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(area.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

// However narrow the bar, the sessions an export left out keep their
// numbers and reasons; the paths give way, cut in the middle.
TEST(SharedControlsTest, ExportReportBarKeepsWhatWasLeftOutWholeAndCutsThePaths)
{
    ExportReport report;
    for (int n = 2; n <= 6; ++n) {
        report.writtenPaths << QStringLiteral("/home/pilot/Documents/Field logs/2026-06-01/POST_429_session%1.gpx").arg(n);
    }
    report.failure = QStringLiteral("session 1 left out (no flight detected)");
    ExportReportBar bar;
    bar.setReport(report);
    bar.show();
    auto* text = bar.findChild<QLabel*>(QStringLiteral("exportReportText"));
    ASSERT_TRUE(text);
    for (const int width : {1600, 700, 560}) {
        bar.resize(width, bar.sizeHint().height());
        QApplication::processEvents();
        EXPECT_TRUE(text->text().endsWith(QStringLiteral("; session 1 left out (no flight detected)")))
            << width << ": " << text->text().toStdString();
        EXPECT_TRUE(text->text().startsWith(QStringLiteral("Saved "))) << width;
        // Measured with the label's own font: a text wider than the label would be clipped, and
        // the reason stands at its end.
        EXPECT_LE(text->fontMetrics().horizontalAdvance(text->text()), text->width()) << width;
    }
    // The loop ends at 560, so this looks at the narrowest bar. The tooltip still holds the uncut
    // report.
    EXPECT_TRUE(text->text().contains(QChar(0x2026)));  // the paths were cut
    EXPECT_EQ(text->toolTip(), report.text());

    // Reasons too long for the line beside the buttons get a line below.
    const ExportReport nothing = ExportReport::nothingWritten(
        QStringLiteral("no GPS data found in session 1; sessions 2 and 3 left out (no flight detected)"));
    bar.setReport(nothing);
    for (const int width : {1600, 560}) {
        bar.resize(width, bar.sizeHint().height());
        QApplication::processEvents();
        const QString shown = text->text();
        EXPECT_EQ(shown, width == 1600 ? nothing.text() : QStringLiteral("Nothing written:\n") + nothing.failure)
            << width << ": " << shown.toStdString();
        // Lines are measured one by one, as the width of the text with its line break would say
        // nothing about either line.
        for (const QString& line : shown.split(QLatin1Char('\n'))) {
            EXPECT_LE(text->fontMetrics().horizontalAdvance(line), text->width()) << width;
        }
    }
}

}  // namespace
}  // namespace veltrana::app
