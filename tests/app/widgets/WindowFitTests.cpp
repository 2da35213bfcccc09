#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>

#include <set>
#include <utility>

#include <QDeadlineTimer>

#include <QFile>
#include <QHeaderView>
#include <QPushButton>

#include "ApplicationPaths.hpp"
#include "GraphSettingsView.hpp"
#include "MainPageView.hpp"
#include "MainView.hpp"
#include "SessionsTableView.hpp"
#include "home/SessionsTableModel.hpp"
#include "MainWindow.hpp"
#include "SummaryPagesTestSupport.hpp"
#include "support/RecordingApplicationServices.hpp"
#include "support/ViewModelLogReading.hpp"
#include "graph/GraphSetEditor.hpp"

using namespace veltrana;
using namespace veltrana::app;

namespace {

void windowFitSettle()
{
    QDeadlineTimer deadline(20000);
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } while (QThreadPool::globalInstance()->activeThreadCount() > 0 && !deadline.hasExpired());
    QApplication::processEvents();
}

// Whether an inner scroll area (not the window's page area) hides the
// button: such a button is reached by scrolling that list, as intended.
bool scrolledAwayInside(const QAbstractButton* button, const QWidget* pageArea)
{
    for (const QWidget* parent = button->parentWidget(); parent; parent = parent->parentWidget()) {
        const auto* scroll = qobject_cast<const QAbstractScrollArea*>(parent);
        if (!scroll || scroll == pageArea) continue;
        const QRect inViewport(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size());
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
        const QRect rect(button->mapTo(&window, QPoint(0, 0)), button->size());
        bool hidden = !windowRect.contains(rect);
        if (pageArea && page->isAncestorOf(button)) {
            const QRect shown(pageArea->viewport()->mapTo(&window, QPoint(0, 0)), pageArea->viewport()->size());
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
    ASSERT_TRUE(window.mainView().viewModel().isParsed());

    std::vector<std::pair<QString, NavigationChange>> pages = {{"Home", {.page = NavigationPage::home}}};
    for (TelemetryPage page : window.mainView().navigation().telemetryPages())
        pages.push_back({"Telemetry " + pageText(page), {.page = NavigationPage::telemetry, .telemetryPage = page}});
    pages.push_back({"TX Access", {.page = NavigationPage::fileTransfer}});
    for (RadioSetupPage page : allRadioSetupPages)
        pages.push_back({"Setup " + pageText(page), {.page = NavigationPage::radioSetup, .radioSetupPage = page}});
    pages.push_back({"Console", {.page = NavigationPage::advanced}});
    for (SettingsPage page : allSettingsPages)
        pages.push_back({"Settings " + pageText(page), {.page = NavigationPage::settings, .settingsPage = page}});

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
    ASSERT_TRUE(model.isParsed());
    window.mainView().navigation().navigate({.page = NavigationPage::telemetry, .telemetryPage = TelemetryPage::home});
    windowFitSettle();
    auto* page = window.findChild<MainPageView*>();
    ASSERT_NE(page, nullptr);
    page->flightDetectionButton()->click();
    QDeadlineTimer deadline(60000);
    while ((model.isProcessing() || model.isWritingPerLogFiles()) && !deadline.hasExpired()) windowFitSettle();
    ASSERT_TRUE(model.batteryHealthResults().count(1));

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
