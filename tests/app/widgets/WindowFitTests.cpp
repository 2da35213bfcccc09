#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>

#include <set>
#include <utility>

#include <QDeadlineTimer>

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "model/support/BackgroundPool.hpp"
#include "model/ApplicationPaths.hpp"
#include "GraphSettingsView.hpp"
#include "ISPMFileLabel.hpp"
#include "StatusBarControls.hpp"
#include "ISPMInfoView.hpp"
#include "MainPageView.hpp"
#include "MainView.hpp"
#include "SessionsTableView.hpp"
#include "SessionSummaryTableView.hpp"
#include "FileListTable.hpp"
#include "model/home/SessionsTableModel.hpp"
#include "TXAccessPageView.hpp"
#include "model/setup/ISPMManager.hpp"
#include "support/ISPMFixtures.hpp"
#include "tx-access/FakeAdbHarness.hpp"
#include "MainWindow.hpp"
#include "SummaryPagesTestSupport.hpp"
#include "support/RecordingApplicationServices.hpp"
#include "support/ViewModelLogReading.hpp"
#include "model/graph/GraphSetEditor.hpp"

using namespace veltrana;
using namespace veltrana::app;

namespace {

void windowFitSettle()
{
    QDeadlineTimer deadline(120000);
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } while ((backgroundPool().activeThreadCount() > 0 || QThreadPool::globalInstance()->activeThreadCount() > 0) &&
             !deadline.hasExpired());
    QApplication::processEvents();
}

// Whether an inner scroll area (not the window's page area) hides the
// button: such a button is reached by scrolling that list, as intended.
bool scrolledAwayInside(const QAbstractButton* button, const QWidget* pageArea)
{
    for (const QWidget* parent = button->parentWidget(); parent; parent = parent->parentWidget()) {
        const auto* scroll = qobject_cast<const QAbstractScrollArea*>(parent);
        if (!scroll || scroll == pageArea) continue;
        const QRect inViewport(scroll->viewport()->mapFromGlobal(button->mapToGlobal(QPoint(0, 0))), button->size());
        if (!scroll->viewport()->rect().contains(inViewport)) return true;
    }
    return false;
}

// The buttons that are shown but not wholly inside the window, or wholly
// shown by the page area, as "text (x,y w×h)".
QStringList buttonsOutside(MainWindow& window)
{
    QStringList outside;
    const QWidget* page = window.mainView().currentPage();
    const auto* pageArea = page ? qobject_cast<const QScrollArea*>(page->parentWidget()->parentWidget()) : nullptr;
    const QRect windowRect = window.rect();
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&window) || button->width() <= 0 || button->height() <= 0) continue;
        if (button->window() != &window || scrolledAwayInside(button, pageArea)) continue;
        // Through global positions: a page may hold widgets that are not
        // children of the window's own (a table's cell widgets).
        const QRect rect(window.mapFromGlobal(button->mapToGlobal(QPoint(0, 0))), button->size());
        bool hidden = !windowRect.contains(rect);
        if (pageArea && page->isAncestorOf(button)) {
            const QRect shown(window.mapFromGlobal(pageArea->viewport()->mapToGlobal(QPoint(0, 0))),
                              pageArea->viewport()->size());
            hidden = hidden || !shown.contains(rect);
        }
        if (!hidden) continue;
        QString name = button->text();
        if (name.isEmpty()) name = button->toolTip();
        if (name.isEmpty()) name = button->objectName();
        if (name.isEmpty()) name = QString::fromLatin1(button->metaObject()->className());
        outside << QStringLiteral("%1 (%2,%3 %4x%5)").arg(name).arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(
                       rect.height());
    }
    return outside;
}

// Every page of the window by name, in the sidebar's order.
std::vector<std::pair<QString, NavigationChange>> windowFitPages(MainWindow& window)
{
    std::vector<std::pair<QString, NavigationChange>> pages = {{"Home", {.page = NavigationPage::home}}};
    for (TelemetryPage page : window.mainView().navigation().telemetryPages())
        pages.push_back({"Telemetry " + pageText(page), {.page = NavigationPage::telemetry, .telemetryPage = page}});
    pages.push_back({"TX Access", {.page = NavigationPage::fileTransfer}});
    for (RadioSetupPage page : allRadioSetupPages)
        pages.push_back({"Setup " + pageText(page), {.page = NavigationPage::radioSetup, .radioSetupPage = page}});
    pages.push_back({"Console", {.page = NavigationPage::advanced}});
    for (SettingsPage page : allSettingsPages)
        pages.push_back({"Settings " + pageText(page), {.page = NavigationPage::settings, .settingsPage = page}});
    return pages;
}

// The window as it looks, for whoever reviews the states by eye.
void windowFitShot(QWidget& window, const QString& name)
{
    QDir().mkpath(QStringLiteral(VELTRANA_BINARY_DIR "/screenshots"));
    window.grab().save(QStringLiteral(VELTRANA_BINARY_DIR "/screenshots/") + name);
}

// How far the window's page area scrolls sideways: a page wider than the
// window (0 when it fits).
int pageOverhang(MainWindow& window)
{
    const QWidget* page = window.mainView().currentPage();
    const auto* pageArea = page ? qobject_cast<const QScrollArea*>(page->parentWidget()->parentWidget()) : nullptr;
    return pageArea ? pageArea->horizontalScrollBar()->maximum() : 0;
}

}  // namespace

// Pages that still put buttons beyond the window; the check passes over
// them until they are mended, and fails when one of them starts to fit so
// the list shrinks with the faults.
const std::set<std::pair<QString, int>> kWindowFitKnownFaults = {};

TEST(WindowFit, EveryPagesButtonsLieInsideTheWindowAtTheDefaultAndTheSmallestSize)
{
    apptest::RecordingApplicationServices services;
    MainWindow window(services);
    window.show();
    windowFitSettle();
    const QString log = apptest::testHome() + QStringLiteral("/window-fit.TLM");
    synth::SyntheticFlightOptions options;
    options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 1.0}};
    synth::writeFlightLog(log.toStdString(), options);
    apptest::readLogThroughViewModel(window.mainView().viewModel(), log,
                                     apptest::testHome() + QStringLiteral("/window-fit-work"));
    ASSERT_TRUE(window.mainView().viewModel().log().isParsed());

    const std::vector<std::pair<QString, NavigationChange>> pages = windowFitPages(window);

    for (const QSize size : {QSize(900, 700), QSize(700, 500)}) {
        window.resize(size);
        for (const auto& [name, change] : pages) {
            window.mainView().navigation().navigate(change);
            windowFitSettle();
            ASSERT_EQ(window.size(), size);
            const QStringList outside = buttonsOutside(window);
            const bool known = kWindowFitKnownFaults.count({name, size.width()}) > 0;
            EXPECT_EQ(outside.isEmpty(), !known)
                << name.toStdString() << " at " << size.width() << "x" << size.height() << ": "
                << (known ? "listed as not fitting, but fits now" : outside.join(QStringLiteral("; ")).toStdString());
        }

        // An expanded graph set is the widest thing the graph settings show:
        // at the default size its parameter rows leave the limits and delete
        // buttons in view; in the smallest window the list scrolls sideways.
        if (size != QSize(900, 700)) continue;
        window.mainView().navigation().navigate({.page = NavigationPage::settings, .settingsPage = SettingsPage::graph});
        windowFitSettle();
        auto* graphSettings = window.findChild<GraphSettingsView*>();
        ASSERT_NE(graphSettings, nullptr);
        ASSERT_FALSE(graphSettings->editor().graphSets().empty()) << "the bundled sets";
        for (const GraphEditorSetRow& set : graphSettings->editor().graphSets())
            if (!graphSettings->editor().isExpanded(set.id)) graphSettings->editor().toggleExpanded(set.id);
        windowFitSettle();
        // The sets' own list scrolls; sideways it must not have to.
        const auto* list = graphSettings->findChild<QScrollArea*>();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0)
            << "Settings Graph, every set expanded, at " << size.width() << "x" << size.height() << ": the rows are "
            << list->widget()->width() << " px wide in a " << list->viewport()->width() << " px list";
        const QStringList outside = buttonsOutside(window);
        EXPECT_TRUE(outside.isEmpty()) << "Settings Graph, every set expanded, at " << size.width() << "x"
                                       << size.height() << ": " << outside.join(QStringLiteral("; ")).toStdString();
        for (const GraphEditorSetRow& set : graphSettings->editor().graphSets())
            graphSettings->editor().toggleExpanded(set.id);
        windowFitSettle();
    }
}

// The battery verdict and the button that opens its sheet are read first:
// in both window sizes they show whole without scrolling the sessions table
// sideways (the figures behind them may scroll).
TEST(WindowFit, TheBatteryVerdictAndItsDetailsButtonShowWithoutScrolling)
{
    QDir().mkpath(applicationSupportDirectory());
    const QString userLevel = applicationSupportDirectory() + QStringLiteral("/UserConfig.ucf.json");
    {
        QFile user(userLevel);
        ASSERT_TRUE(user.open(QIODevice::WriteOnly));
        user.write(R"({"modelParameters": {"defaultModel": {"batteryCapacityMAh": 2200}}})");
    }
    struct RemoveUserLevel {
        QString path;
        ~RemoveUserLevel() { QFile::remove(path); }
    } removeUserLevel{userLevel};

    apptest::RecordingApplicationServices services;
    MainWindow window(services);
    window.show();
    windowFitSettle();
    const QString log = apptest::testHome() + QStringLiteral("/window-fit-battery.TLM");
    synth::SyntheticFlightOptions options;
    options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 3.0}};
    synth::writeFlightLog(log.toStdString(), options);
    TelemetryViewModel& model = window.mainView().viewModel();
    apptest::readLogThroughViewModel(model, log, apptest::testHome() + QStringLiteral("/window-fit-battery-work"));
    ASSERT_TRUE(model.log().isParsed());
    window.mainView().navigation().navigate({.page = NavigationPage::telemetry, .telemetryPage = TelemetryPage::home});
    windowFitSettle();
    auto* page = window.findChild<MainPageView*>();
    ASSERT_NE(page, nullptr);
    page->flightDetectionButton()->click();
    QDeadlineTimer deadline(60000);
    while ((model.isProcessing() || model.levels().isWritingPerLogFiles()) && !deadline.hasExpired()) windowFitSettle();
    ASSERT_FALSE(model.isProcessing()) << "flight detection took over a minute";
    ASSERT_TRUE(model.detection().batteryHealthResults().count(1));

    SessionsTableView* table = page->sessionsTable();
    ASSERT_NE(table->sessionsModel().cell(0, healthColumn).text, QStringLiteral("\u2014"));
    for (const QSize size : {QSize(900, 700), QSize(700, 500)}) {
        window.resize(size);
        windowFitSettle();
        table->horizontalScrollBar()->setValue(0);
        windowFitSettle();
        const QHeaderView* header = table->horizontalHeader();
        for (const int column : {healthColumn, infoColumn}) {
            const int right = header->sectionViewportPosition(column) + header->sectionSize(column);
            EXPECT_LE(right, table->viewport()->width())
                << "column " << column << " at " << size.width() << "x" << size.height();
            // Wide enough for its own text: the verdict is not elided.
            const QModelIndex index = table->model()->index(0, column);
            QStyleOptionViewItem option;
            option.font = table->font();
            EXPECT_GE(header->sectionSize(column), table->itemDelegate()->sizeHint(option, index).width()) << column;
        }
    }
}

// Pages that still do not fit with long names, as (page, window width);
// the check passes over them until they are mended, and fails when one of
// them starts to fit so the list shrinks with the faults.
const std::set<std::pair<QString, int>> kLongNameKnownFaults = {};

// The states a pilot meets on a first day, at both sizes: a log and a setup
// with long names (the setup with earlier versions in its History), on every
// page that shows them. Nothing is pushed wider than the window and every
// button lies inside it.
TEST(WindowFit, LongNamesFitEveryPageAtBothSizes)
{
    apptest::RecordingApplicationServices services;
    MainWindow window(services);
    window.show();
    windowFitSettle();
    const QString log = apptest::testHome() +
                        QStringLiteral("/Extra 300 competition aerobatics with smoke system, evening session at the "
                                       "club field 2025-06-01.TLM");
    synth::SyntheticFlightOptions options;
    options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 1.0}};
    synth::writeFlightLog(log.toStdString(), options);
    apptest::readLogThroughViewModel(window.mainView().viewModel(), log,
                                     apptest::testHome() + QStringLiteral("/window-fit-long-work"));
    ASSERT_TRUE(window.mainView().viewModel().log().isParsed());

    apptest::ISPMFixtureFolder folder;
    const QString model = QStringLiteral("Extra 300 Competition Aerobatic Trainer With Smoke System");
    QDir(folder.path()).mkpath(QStringLiteral("History"));
    folder.write(apptest::ISPMFixture::full, QStringLiteral("History/") + model + QStringLiteral("_v20250501-100000.ispm"));
    window.mainView().ispmManager().loadFile(
        folder.write(apptest::ISPMFixture::full, model + QStringLiteral("_v20250601-120000.ispm")));
    ASSERT_NE(window.mainView().ispmManager().document(), nullptr);

    const std::vector<std::pair<QString, NavigationChange>> pages = windowFitPages(window);

    for (const QSize size : {QSize(900, 700), QSize(700, 500)}) {
        window.resize(size);
        for (const auto& [name, change] : pages) {
            window.mainView().navigation().navigate(change);
            windowFitSettle();
            ASSERT_EQ(window.size(), size);
            const QString where = name + QStringLiteral(" at %1x%2").arg(size.width()).arg(size.height());
            const int overhang = pageOverhang(window);
            const QStringList outside = buttonsOutside(window);
            const bool known = kLongNameKnownFaults.count({name, size.width()}) > 0;
            if (name == QLatin1String("Settings Logging")) {
                // Each row's ticks sit under their own titles.
                QWidget* loggingPage = window.mainView().currentPage();
                const auto centreX = [&](const QWidget* widget) {
                    return window.mapFromGlobal(widget->mapToGlobal(widget->rect().center())).x();
                };
                for (const auto& [title, button] : {std::pair{"Enabled", "enabledButton"}, std::pair{"Console", "consoleButton"},
                                                    std::pair{"Log File", "logFileButton"}}) {
                    const QWidget* titleCell = nullptr;
                    for (QLabel* label : loggingPage->findChildren<QLabel*>())
                        if (label->text() == QLatin1String(title)) titleCell = label->parentWidget();
                    ASSERT_NE(titleCell, nullptr) << title;
                    const QRect cell(window.mapFromGlobal(titleCell->mapToGlobal(QPoint(0, 0))), titleCell->size());
                    const QList<QWidget*> ticks = loggingPage->findChildren<QWidget*>(QLatin1String(button));
                    EXPECT_EQ(ticks.size(), 6) << title << ": one per message type";
                    for (QWidget* tick : ticks)
                        EXPECT_TRUE(centreX(tick) >= cell.left() && centreX(tick) <= cell.right())
                            << where.toStdString() << ": a tick of " << title << " at x " << centreX(tick)
                            << " under a title from " << cell.left() << " to " << cell.right();
                }
            }
            if (name.startsWith(QLatin1String("Setup "))) {
                // The setup's long name is shortened, whole in the tool tip.
                const auto* fileLabel = window.mainView().currentPage()->findChild<ISPMFileLabel*>();
                ASSERT_NE(fileLabel, nullptr) << where.toStdString();
                if (fileLabel->isVisible()) {
                    const ElidedLabel* text = fileLabel->textLabel();
                    EXPECT_TRUE(fileLabel->fullText().startsWith(model)) << where.toStdString();
                    EXPECT_LE(text->fontMetrics().horizontalAdvance(text->text()), text->width())
                        << where.toStdString() << ": \"" << text->text().toStdString() << "\"";
                    // Shortened exactly when the whole name does not fit: the
                    // pages beside their commands at 700, Home on a line of its own.
                    if (text->fontMetrics().horizontalAdvance(fileLabel->fullText()) > text->width()) {
                        EXPECT_TRUE(text->text() != fileLabel->fullText() && text->text().contains(QChar(0x2026)))
                            << where.toStdString() << ": \"" << text->text().toStdString() << "\"";
                    } else {
                        EXPECT_EQ(text->text(), fileLabel->fullText()) << where.toStdString();
                    }
                    EXPECT_EQ(text->toolTip(), fileLabel->fullText()) << where.toStdString();
                }
            }
            if (name == QLatin1String("Setup Home")) {
                // The History copy's "Load" lies in the window once its list
                // is scrolled to it (it may lie below at first).
                auto* info = window.mainView().currentPage()->findChild<ISPMInfoView*>();
                ASSERT_NE(info, nullptr);
                auto* load = info->findChild<QPushButton*>(QStringLiteral("historyLoadButton"));
                ASSERT_NE(load, nullptr) << where.toStdString() << ": the History copy is listed";
                info->ensureWidgetVisible(load);
                windowFitSettle();
                const QRect rect(window.mapFromGlobal(load->mapToGlobal(QPoint(0, 0))), load->size());
                const QRect shown(window.mapFromGlobal(info->viewport()->mapToGlobal(QPoint(0, 0))),
                                  info->viewport()->size());
                EXPECT_TRUE(window.rect().contains(rect) && shown.contains(rect))
                    << where.toStdString() << ": Load at " << rect.x() << "," << rect.y() << " " << rect.width()
                    << "x" << rect.height() << " in a list shown from " << shown.x() << " to " << shown.right();
                windowFitShot(window, QStringLiteral("window-fit-long-names-Setup-History-%1.png").arg(size.width()));
                info->verticalScrollBar()->setValue(0);
                windowFitSettle();
            }
            if (name == QLatin1String("Console") || name.startsWith(QLatin1String("Setup ")) ||
                name == QLatin1String("Settings Logging") || name == QLatin1String("Settings Grid"))
                windowFitShot(window, QStringLiteral("window-fit-long-names-%1-%2.png")
                                          .arg(QString(name).replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char('&')))
                                          .arg(size.width()));
            EXPECT_EQ(overhang == 0 && outside.isEmpty(), !known)
                << where.toStdString() << ": "
                << (known ? std::string("listed as not fitting, but fits now")
                          : QStringLiteral("%1 px wider than the window; %2")
                                .arg(overhang)
                                .arg(outside.join(QStringLiteral("; ")))
                                .toStdString());
        }
    }
}

// TX Access with a transmitter of a long model name, while a pull of logs
// with long names runs, and with an unauthorised transmitter: at both sizes
// the strip keeps the device, the progress and the profile picker inside the
// window, and the page is no wider than the window.
TEST(WindowFit, TXAccessDuringATransferAndUnauthorisedFitsBothSizes)
{
    apptest::FakeAdbState fake;
    apptest::FakeAdbState::rememberAsTool();
    fake.write(QStringLiteral("devices.txt"),
               "List of devices attached\nIX20SERIAL device product:spm model:iX20_Competition_Edition_Long_Name "
               "transport_id:1\n");
    const QString folder = QStringLiteral("/storage/emulated/0/Download/AutoLog/");
    for (int i = 0; i < 4; ++i)
        fake.deviceFile(QStringLiteral("IX20SERIAL"),
                        folder + QStringLiteral("Extra 300 competition aerobatics evening session %1.TLM").arg(i),
                        "a flight log of some length");
    apptest::RecordingApplicationServices services;
    MainWindow window(services);
    window.resize(900, 700);
    window.show();
    window.mainView().navigation().navigate({.page = NavigationPage::fileTransfer});
    windowFitSettle();
    auto* page = qobject_cast<TXAccessPageView*>(window.mainView().currentPage());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(apptest::txaccessWaitUntil([&] {
        return page->deviceManager().connectionState() == ADBDeviceManager::ConnectionState::connected();
    }));

    // Each copy answers slowly, so the pull is still running while looked at.
    fake.write(QStringLiteral("sleep"), "0.4");
    page->pullAllButton()->click();
    for (const QSize size : {QSize(900, 700), QSize(700, 500)}) {
        window.resize(size);
        ASSERT_TRUE(apptest::txaccessWaitUntil([&] { return !page->fileSync().currentFile().isEmpty(); }));
        QApplication::processEvents();
        const QString where = QStringLiteral("TX Access during a transfer at %1x%2").arg(size.width()).arg(size.height());
        windowFitShot(window, QStringLiteral("window-fit-tx-transfer-%1.png").arg(size.width()));
        EXPECT_EQ(pageOverhang(window), 0) << where.toStdString();
        const QStringList outside = buttonsOutside(window);
        EXPECT_TRUE(outside.isEmpty()) << where.toStdString() << ": " << outside.join(QStringLiteral("; ")).toStdString();
        for (QWidget* shown : {static_cast<QWidget*>(page->profilePicker()), static_cast<QWidget*>(page->connectionLabel())}) {
            const QRect rect(window.mapFromGlobal(shown->mapToGlobal(QPoint(0, 0))), shown->size());
            EXPECT_TRUE(window.rect().contains(rect)) << where.toStdString();
        }
    }
    fake.write(QStringLiteral("sleep"), "0");
    ASSERT_TRUE(apptest::txaccessWaitUntil([&] { return page->pullAllButton()->isEnabled(); }));

    fake.write(QStringLiteral("devices.txt"), "List of devices attached\nIX20SERIAL unauthorized usb:1-1 transport_id:1\n");
    ASSERT_TRUE(apptest::txaccessWaitUntil(
        [&] { return page->deviceManager().connectionState().kind == ADBDeviceManager::ConnectionState::Kind::error; }));
    for (const QSize size : {QSize(900, 700), QSize(700, 500)}) {
        window.resize(size);
        windowFitSettle();
        const QString where = QStringLiteral("TX Access unauthorised at %1x%2").arg(size.width()).arg(size.height());
        windowFitShot(window, QStringLiteral("window-fit-tx-unauthorised-%1.png").arg(size.width()));
        EXPECT_EQ(pageOverhang(window), 0) << where.toStdString();
        const QStringList outside = buttonsOutside(window);
        EXPECT_TRUE(outside.isEmpty()) << where.toStdString() << ": " << outside.join(QStringLiteral("; ")).toStdString();
    }
}

// What a pilot found too wide in the smallest window: Settings → TX Access
// with adb found (its version line beside the Browse and Auto-detect
// buttons), the TX file list with long log names, and the Data Summary with
// every sensor opened. None scrolls sideways, every button is in the window,
// and a long name is shortened in the middle, whole in its tool tip.
TEST(WindowFit, TXAccessSettingsFileListAndOpenedDataSummaryFitTheSmallestWindow)
{
    apptest::FakeAdbState fake;
    apptest::FakeAdbState::rememberAsTool();
    fake.write(QStringLiteral("devices.txt"),
               "List of devices attached\nIX20SERIAL device product:spm model:iX20 transport_id:1\n");
    const QString folder = QStringLiteral("/storage/emulated/0/Download/AutoLog/");
    const QString longName = QStringLiteral("Extra 300 competition aerobatics evening session at the club field.TLM");
    fake.deviceFile(QStringLiteral("IX20SERIAL"), folder + longName, "a flight log of some length");
    apptest::RecordingApplicationServices services;
    MainWindow window(services);
    window.show();
    windowFitSettle();
    const QString log = apptest::testHome() + QStringLiteral("/window-fit-summary.TLM");
    synth::SyntheticFlightOptions options;
    options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 1.0}};
    synth::writeFlightLog(log.toStdString(), options);
    apptest::readLogThroughViewModel(window.mainView().viewModel(), log,
                                     apptest::testHome() + QStringLiteral("/window-fit-summary-work"));
    ASSERT_TRUE(window.mainView().viewModel().log().isParsed());
    window.resize(700, 500);

    // Settings → TX Access, adb found.
    window.mainView().navigation().navigate({.page = NavigationPage::settings, .settingsPage = SettingsPage::txAccess});
    windowFitSettle();
    ASSERT_TRUE(apptest::txaccessWaitUntil([&] {
        QApplication::processEvents();
        for (QLabel* label : window.mainView().currentPage()->findChildren<QLabel*>())
            if (label->text() == QLatin1String("ADB is available")) return true;
        return false;
    }));
    windowFitSettle();
    windowFitShot(window, QStringLiteral("window-fit-settings-tx-access-700.png"));
    EXPECT_EQ(pageOverhang(window), 0) << "Settings TX Access at 700x500";
    EXPECT_TRUE(buttonsOutside(window).isEmpty())
        << "Settings TX Access at 700x500: " << buttonsOutside(window).join(QStringLiteral("; ")).toStdString();

    // The TX file list: the long name keeps a readable part of both ends.
    window.mainView().navigation().navigate({.page = NavigationPage::fileTransfer});
    windowFitSettle();
    auto* tx = qobject_cast<TXAccessPageView*>(window.mainView().currentPage());
    ASSERT_NE(tx, nullptr);
    ASSERT_TRUE(apptest::txaccessWaitUntil([&] {
        return tx->deviceManager().connectionState() == ADBDeviceManager::ConnectionState::connected();
    }));
    tx->pullAllButton()->click();
    ASSERT_TRUE(apptest::txaccessWaitUntil(
        [&] {
            QApplication::processEvents();
            return tx->telemetryTable()->model()->rowCount() > 0 && tx->pullAllButton()->isEnabled();
        }));
    windowFitSettle();
    windowFitShot(window, QStringLiteral("window-fit-tx-list-700.png"));
    QTableView* table = tx->telemetryTable();
    const int nameWidth = table->columnWidth(FileListTableModel::filenameColumn);
    const QString shown = table->fontMetrics().elidedText(longName, Qt::ElideMiddle, nameWidth - 8);
    EXPECT_GE(shown.size(), 12) << "the name shows as \"" << shown.toStdString() << "\" in " << nameWidth << " px";
    EXPECT_EQ(pageOverhang(window), 0) << "TX Access at 700x500";
    EXPECT_TRUE(buttonsOutside(window).isEmpty())
        << "TX Access at 700x500: " << buttonsOutside(window).join(QStringLiteral("; ")).toStdString();

    // The Data Summary with every sensor opened.
    window.mainView().navigation().navigate({.page = NavigationPage::telemetry, .telemetryPage = TelemetryPage::dataSummary});
    windowFitSettle();
    auto* summary = window.mainView().currentPage()->findChild<SummarySensorList*>();
    ASSERT_NE(summary, nullptr);
    QStringList sensors;
    for (const SummaryTableRow& row : summary->rows())
        if (row.kind == SummaryTableRow::Kind::sensor && row.canOpen) sensors << row.configName;
    ASSERT_FALSE(sensors.isEmpty());
    for (const QString& sensor : sensors) apptest::summaryPagesClickSensor(summary, sensor);
    windowFitSettle();
    EXPECT_GT(apptest::summaryPagesParameterRows(summary), 0);
    windowFitShot(window, QStringLiteral("window-fit-data-summary-opened-700.png"));
    EXPECT_EQ(pageOverhang(window), 0) << "Data Summary at 700x500";
    const auto* scroll = window.mainView().currentPage()->findChild<SessionSummaryTableView*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0)
        << "Data Summary at 700x500: the table is " << summary->minimumWidth() << " px wide in a "
        << scroll->viewport()->width() << " px view";
}
