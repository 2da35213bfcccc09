/*
 * Checks the channel table page, its settings page and the export of the table. One ServoRowConfig
 * is shared by the two pages: the settings list changes it, and the table follows with its rows.
 * The manager supplies the channel data, while a recording services object answers the save panel
 * and notes which application is asked to open a file. Most changes are followed by a run of the
 * event loop before the widgets are read again. The drop tests at the end use the settings page
 * alone and compare the row order kept in the configuration.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QSettings>
#include <QStackedWidget>

#include "ISPMFileLabel.hpp"
#include "OrderedRowsList.hpp"
#include "ServoSettingsPage.hpp"
#include "ServosPage.hpp"
#include "SetupPageParts.hpp"
#include "StatusBarControls.hpp"
#include "ToolbarButtons.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/radio-setup/ServoRowConfig.hpp"
#include "model/setup/ISPMManager.hpp"
#include "model/shell/NavigationState.hpp"
#include "support/AppTestEnvironment.hpp"
#include "support/ISPMFixtures.hpp"
#include "support/RecordingApplicationServices.hpp"

namespace veltrana::app {
namespace {

using apptest::ISPMFixture;
using Recorded = apptest::RecordingApplicationServices;

// Members are built in the order they are declared, so the logger and services come before the
// manager that receives their addresses. Tests keep their pages in local variables, which are
// destroyed before these members.
class ChannelPagesTest : public ::testing::Test {
protected:
    // Writes the fixture to a real file and loads it through the manager. ASSERT_NE returns
    // without a value on failure, so this function has to be void.
    void open(ISPMFixture fixture)
    {
        manager_.loadFile(folder_.write(fixture));
        ASSERT_NE(manager_.document(), nullptr);
    }
    // The predicate tells the page which applications are installed. Left empty, it makes the
    // export menu offer the CSV file alone.
    std::unique_ptr<ServosPage> makePage(std::function<bool(const QString&)> installed = {})
    {
        return std::make_unique<ServosPage>(manager_, config_, navigation_, services_, &logger_, std::move(installed));
    }

    ConsoleLogger logger_;
    Recorded services_;
    ISPMManager manager_{&logger_, &services_};
    ServoRowConfig config_;
    NavigationState navigation_;
    apptest::ISPMFixtureFolder folder_;
};

TEST_F(ChannelPagesTest, UnusedChannelsAreHiddenUntilAskedFor)
{
    open(ISPMFixture::channelsSmall);
    auto page = makePage();
    EXPECT_EQ(page->counterLabel()->text(), QStringLiteral("1 of 3 channels active"));
    EXPECT_FALSE(page->unusedToggle()->isHidden());
    EXPECT_EQ(page->unusedToggle()->text(), QStringLiteral("Show Unused"));
    EXPECT_TRUE(page->exportButton()->isEnabled());
    EXPECT_EQ(page->content()->currentWidget(), page->tableView());

    // The table is turned on its side: channels are the columns and properties the rows. Only
    // channel 2 is in use, so one column of 20 rows is left. This model pointer is used again
    // after the toggle, so the page has to keep the same model.
    QAbstractItemModel* model = page->tableView()->model();
    ASSERT_EQ(model->columnCount(), 1);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Ch 2\nAIL"));
    EXPECT_EQ(model->rowCount(), 20);
    EXPECT_EQ(model->headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), QStringLiteral("Name (Long)"));

    page->unusedToggle()->setChecked(true);
    EXPECT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Ch 1\nTHR"));
    // The counter tells used channels from all channels and does not depend on what is shown, so
    // it reads the same with three columns.
    EXPECT_EQ(page->counterLabel()->text(), QStringLiteral("1 of 3 channels active"));
    EXPECT_FALSE(manager_.hasUnsavedChanges()) << "visiting marks nothing";
}

TEST_F(ChannelPagesTest, ALongFileNameKeepsTheStatusBarControlsInside)
{
    // The page at its narrowest, as a 900 px window shows it.
    constexpr int pageWidth = 800;
    manager_.loadFile(folder_.write(ISPMFixture::channelsSmall,
                                    QStringLiteral("001_A very long model setup file name for the status bar_v20240101-120000.ispm")));
    ASSERT_NE(manager_.document(), nullptr);
    auto page = makePage();
    // A top-level page cannot be made smaller than its layout allows. If the long name raised that
    // minimum above 800, the resize below would not give the width being tested.
    EXPECT_LE(page->minimumSizeHint().width(), pageWidth);
    page->resize(pageWidth, 600);
    page->show();
    QApplication::processEvents();
    for (QWidget* control : std::initializer_list<QWidget*>{page->unusedToggle(), page->exportButton(), page->fileLabel()}) {
        // Moves the control's rectangle into page coordinates, since its own position is relative
        // to its parent. contains then requires the whole control to lie inside, so one cut off at
        // the right edge fails.
        const QRect shown(control->mapTo(page.get(), QPoint(0, 0)), control->size());
        EXPECT_TRUE(page->rect().contains(shown)) << control->metaObject()->className();
    }
    EXPECT_NE(page->fileLabel()->textLabel()->text(), page->fileLabel()->fullText()) << "the name is shortened";
}

TEST_F(ChannelPagesTest, TheTableHasFrozenHeadersAndDrawsMissingValuesInTheSecondaryColour)
{
    open(ISPMFixture::channelsSmall);
    auto page = makePage();
    ServoTableView* table = page->tableView();
    EXPECT_EQ(table->horizontalHeader()->defaultSectionSize(), 90);
    EXPECT_EQ(table->horizontalHeader()->height(), 36);
    EXPECT_EQ(table->verticalHeader()->width(), 166);
    EXPECT_EQ(table->cornerLabel()->text(), QStringLiteral("Property"));
    EXPECT_TRUE(table->alternatingRowColors());

    QAbstractItemModel* model = table->model();
    // Rows are found by label, so the test does not depend on their order. -1 stands for "not
    // found" and is ruled out before either value is used as a row number.
    int sourceRow = -1;
    int reverseRow = -1;
    for (int r = 0; r < model->rowCount(); ++r) {
        const QString label = model->headerData(r, Qt::Vertical, Qt::DisplayRole).toString();
        if (label == QLatin1String("Source")) sourceRow = r;
        if (label == QLatin1String("Reverse")) reverseRow = r;
    }
    ASSERT_GE(sourceRow, 0);
    ASSERT_GE(reverseRow, 0);
    EXPECT_EQ(model->index(sourceRow, 0).data().toString(), QStringLiteral("\u2014"));
    // The dash for a missing value carries a colour of its own, while a present value returns no
    // ForegroundRole and is drawn in the view's normal text colour.
    EXPECT_EQ(model->index(sourceRow, 0).data(Qt::ForegroundRole).value<QColor>(), secondaryTextColor(table));
    EXPECT_EQ(model->index(reverseRow, 0).data().toString(), QStringLiteral("1"));
    EXPECT_FALSE(model->index(reverseRow, 0).data(Qt::ForegroundRole).isValid());
}

TEST_F(ChannelPagesTest, NoDocumentAndNoChannelsShowTheirNotices)
{
    // The page is made before a file is opened, so the second half of the test also proves that an
    // existing page follows the manager when a document arrives.
    auto page = makePage();
    EXPECT_EQ(page->content()->currentWidget(), page->placeholder());
    EXPECT_EQ(page->placeholder()->titleLabel()->text(), QStringLiteral("No Setup File Loaded"));
    EXPECT_FALSE(page->exportButton()->isEnabled());
    EXPECT_TRUE(page->counterLabel()->isHidden());
    EXPECT_TRUE(page->unusedToggle()->isHidden());
    // The page is never shown here, so isVisible would be false for every child. isVisibleTo
    // ignores that and reports whether the label itself is hidden.
    EXPECT_FALSE(page->fileLabel()->isVisibleTo(page.get()));
    EXPECT_TRUE(page->gearButton()->isEnabled());

    open(ISPMFixture::cpCacheWithoutServo);
    EXPECT_EQ(page->placeholder()->titleLabel()->text(), QStringLiteral("No channel data in this file."));
    EXPECT_FALSE(page->exportButton()->isEnabled());
    EXPECT_EQ(page->fileLabel()->fullText(), QStringLiteral("MyModel.ispm"));
}

TEST_F(ChannelPagesTest, SavingTheCSVWritesWhatTheTableShows)
{
    open(ISPMFixture::channelsSmall);
    auto page = makePage();
    ASSERT_EQ(page->exportItems().size(), 1u) << "no spreadsheet application is offered without one installed";
    EXPECT_EQ(page->exportItems()[0].title, QStringLiteral("Save as CSV File"));

    const QString target = apptest::testHome() + QStringLiteral("/channels.csv");
    // The answer has to be queued before the export runs, because the page asks for the target
    // path during runExport.
    services_.savePanelAnswers.push_back(target);
    // An empty application id means saving through the panel. A filled one hands the file to that
    // application, as in the next test.
    page->runExport(QString());
    const auto panels = services_.callsOf(Recorded::CallKind::savePanel);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].savePanel.suggestedName, QStringLiteral("MyModel.ispm_channels.csv"));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes, page->buildCSV().toUtf8());
    EXPECT_TRUE(bytes.startsWith("\"Property\",\"Ch 2\"\n"));
    // One header line and 20 property rows make 21 lines, joined by 20 line breaks with none after
    // the last. The header names Ch 2 alone, so hidden channels are left out of the file too.
    EXPECT_EQ(bytes.count('\n'), 20);
    EXPECT_FALSE(bytes.endsWith('\n'));
    EXPECT_FALSE(manager_.hasUnsavedChanges());
}

TEST_F(ChannelPagesTest, AnInstalledSpreadsheetIsOfferedAndHandedTheFile)
{
    open(ISPMFixture::channelsSmall);
    services_.installedApplications = {ServosPageState::numbersApplicationId()};
    // The page asks this function about each application it could offer. It reads the recorder's
    // list, so the id put there above is enough to add the second menu item.
    auto page = makePage([this](const QString& id) { return services_.installedApplications.contains(id); });
    const std::vector<ServoExportMenuItem> items = page->exportItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].title, QStringLiteral("Open in Numbers"));
    page->runExport(items[1].applicationId);
    const auto opens = services_.callsOf(Recorded::CallKind::openWithApplication);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].applicationId, ServosPageState::numbersApplicationId());
    // Only the end of the path is fixed, as the folder is the page's choice. The file is then read
    // from the recorded path, which proves that it exists with the full CSV text when the
    // application is asked to open it.
    EXPECT_TRUE(opens[0].filePath.endsWith(QStringLiteral("/MyModel.ispm_channels.csv")));
    QFile file(opens[0].filePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), page->buildCSV().toUtf8());
}

TEST_F(ChannelPagesTest, TheGearOpensTheChannelsSettingsAndBackReturnsToSetup)
{
    auto page = makePage();
    page->gearButton()->click();
    const NavigationSelection& selection = navigation_.selection();
    EXPECT_EQ(selection.page, NavigationPage::settings);
    EXPECT_EQ(selection.settingsPage, SettingsPage::channels);
    EXPECT_EQ(selection.settingsReturnPage, NavigationPage::radioSetup);
    // Going back uses the return page stored with the selection, so the gear has to set it along
    // with the settings page.
    navigation_.navigateBack();
    EXPECT_EQ(navigation_.selection().page, NavigationPage::radioSetup);
}

TEST_F(ChannelPagesTest, UncheckingARowInSettingsDropsItFromTheTableAndStoresIt)
{
    open(ISPMFixture::channelsSmall);
    auto page = makePage();
    // The settings page and the table page know nothing of each other here. They meet only in
    // config_, so the row count checked below shows that the table listens to it.
    ServoSettingsPage settings(config_);
    OrderedRowsList* list = settings.rowsList();
    EXPECT_EQ(list->sectionTitles(), QStringList{"Enabled (20)"});
    QTreeWidgetItem* enabled = list->enabledSection();
    ASSERT_NE(enabled, nullptr);
    QTreeWidgetItem* subTrim = enabled->child(7);
    EXPECT_EQ(subTrim->text(1), QStringLiteral("Sub Trim"));
    EXPECT_EQ(subTrim->text(2), QStringLiteral("SubTrim"));
    subTrim->setCheckState(0, Qt::Unchecked);
    // Lets any queued updates run before the list is read. The items are then looked up again
    // through the list, because the row now sits under another section.
    QApplication::processEvents();

    EXPECT_EQ(list->sectionTitles(), (QStringList{"Enabled (19)", "Disabled (1)"}));
    EXPECT_EQ(list->disabledSection()->child(0)->text(1), QStringLiteral("Sub Trim"));
    EXPECT_EQ(list->disabledSection()->child(0)->foreground(1).color(), secondaryTextColor(list->tree()));
    EXPECT_EQ(page->tableView()->model()->rowCount(), 19);
    const QByteArray stored = QSettings().value(QStringLiteral("ServoRowConfig")).toByteArray();
    // Each row is stored as an object with one key, in list order. The unchecked SubTrim stays
    // between SpeedDown and InhPosition, and this kept place is what lets it return to index 7
    // when it is checked again.
    EXPECT_TRUE(stored.contains(R"({"SpeedDown":true},{"SubTrim":false},{"InhPosition":true})")) << stored.constData();

    list->disabledSection()->child(0)->setCheckState(0, Qt::Checked);
    QApplication::processEvents();
    // The disabled section disappears with its last row, so a single title remains.
    EXPECT_EQ(list->sectionTitles(), QStringList{"Enabled (20)"});
    EXPECT_EQ(list->enabledSection()->child(7)->text(1), QStringLiteral("Sub Trim")) << "back at its place";
}

// Rows A, X (hidden), B, C; the enabled list shows A, B, C.
class ChannelSettingsDropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hidden row sits between enabled ones, so positions in the visible list differ from
        // those in the configuration: enabled row 1 is SourceId, at index 2 of the rows. Code that
        // mixed up the two would fail the cases below.
        config_.setRows({{"NameLong", true}, {"NameShort", false}, {"SourceId", true}, {"Unknown", true}});
        page_ = std::make_unique<ServoSettingsPage>(config_);
        page_->resize(700, 500);
        // The drop points are taken from item rectangles, so the tree has to be shown and laid out
        // first.
        page_->show();
        QApplication::processEvents();
    }
    // Ids in configuration order, with "-" after a disabled one, so a comparison covers both the
    // order and the enabled state.
    QStringList order() const
    {
        QStringList ids;
        for (const ServoRowEntry& row : config_.rows()) ids << row.id + (row.enabled ? "" : "-");
        return ids;
    }

    ServoRowConfig config_;
    // Declared after config_, so it is destroyed before the configuration it was built on.
    std::unique_ptr<ServoSettingsPage> page_;
};

TEST_F(ChannelSettingsDropTest, DropsReorderTheEnabledRows)
{
    struct Case {
        std::vector<int> dragged;
        int target;       // enabled row dropped on; -1: below every row
        // Chooses the half of the target row that is hit. It has no effect when target is -1,
        // since the point is then taken from the viewport instead.
        bool upperHalf;
        QStringList expected;
    };
    // Indexes count the enabled rows only: 0 is NameLong, 1 SourceId, 2 Unknown. In the third case
    // NameLong is dropped on the upper half of Unknown and so lands just before it, giving
    // NameShort, SourceId, NameLong, Unknown. The disabled row keeps its place among the rows that
    // do not move. Several dragged rows keep their order, as SourceId and Unknown do in the fourth
    // case.
    const std::vector<Case> cases{
        {{2}, 0, true, {"Unknown", "NameLong", "NameShort-", "SourceId"}},
        {{0}, -1, true, {"NameShort-", "SourceId", "Unknown", "NameLong"}},
        {{0}, 2, true, {"NameShort-", "SourceId", "NameLong", "Unknown"}},
        {{1, 2}, 0, true, {"SourceId", "Unknown", "NameLong", "NameShort-"}},
        // Onto one of the dragged rows: nothing changes.
        {{0}, 0, true, {"NameLong", "NameShort-", "SourceId", "Unknown"}},
    };
    for (const Case& c : cases) {
        // Undoes the previous case's move so that each case starts from the same order. The events
        // are run before the items are fetched, so a list rebuilt by the reset is already in
        // place.
        config_.setRows({{"NameLong", true}, {"NameShort", false}, {"SourceId", true}, {"Unknown", true}});
        QApplication::processEvents();
        OrderedRowsList* list = page_->rowsList();
        QTreeWidgetItem* enabled = list->enabledSection();
        ASSERT_NE(enabled, nullptr);
        EXPECT_EQ(enabled->child(2)->text(1), QStringLiteral("Unknown")) << "an unknown id is its own label";
        list->tree()->clearSelection();
        for (int row : c.dragged) enabled->child(row)->setSelected(true);
        QPoint point;
        if (c.target < 0) {
            // Two pixels above the bottom of the viewport, where the 500 px high page leaves empty
            // space under the few rows.
            point = QPoint(10, list->tree()->viewport()->height() - 2);
        } else {
            const QRect rect = list->tree()->visualItemRect(enabled->child(c.target));
            // Two pixels inside the top or bottom edge keeps the point within the row but clearly
            // in the chosen half.
            point = QPoint(rect.left() + 10, c.upperHalf ? rect.top() + 2 : rect.bottom() - 2);
        }
        // Calls the drop step directly with a point in viewport coordinates, the same ones
        // visualItemRect uses. The selection set above decides which rows move, so no mouse drag
        // has to be simulated.
        list->tree()->dropSelectedAt(point);
        QApplication::processEvents();
        EXPECT_EQ(order(), c.expected) << c.dragged.size() << " rows onto " << c.target;
    }
}

}  // namespace
}  // namespace veltrana::app
