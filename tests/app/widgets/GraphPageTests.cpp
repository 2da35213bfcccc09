#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>

#include <filesystem>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "GraphChartView.hpp"
#include "GraphPageView.hpp"
#include "GraphSettingsView.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "StatusBarControls.hpp"
#include "ToolbarButtons.hpp"
#include "graph/GraphController.hpp"
#include "graph/GraphSetEditor.hpp"
#include "model/telemetry/TelemetryViewModelSessionTestSupport.hpp"
#include "shell/NavigationState.hpp"
#include "shell/TimeSelectionManager.hpp"
#include "support/RecordingApplicationServices.hpp"

using namespace veltrana;
using namespace veltrana::app;

namespace {

QString graphPageShotPath(const QString& name)
{
    QDir().mkpath(QStringLiteral(VELTRANA_BINARY_DIR "/screenshots"));
    return QStringLiteral(VELTRANA_BINARY_DIR "/screenshots/") + name;
}

bool graphPageSpin(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

std::filesystem::path graphPageSharedDir()
{
    if (const char* env = std::getenv("VELTRANA_SHARED_DIR")) return env;
    return VELTRANA_SHARED_DIR;
}

// The view model with a log open and its per-log file holding the graph sets.
struct GraphPageLogFixture {
    QTemporaryDir dir;
    TelemetryViewModel model;
    QString tcf;

    bool open(const std::filesystem::path& log, const std::string& graphConfig)
    {
        if (!std::filesystem::exists(log)) return false;
        auto logger = std::make_shared<OutputLogger>();
        logger->suppressStdout = true;
        auto tlm = std::make_shared<TLMParser>(logger);
        tlm->parseFile(log.string());
        auto parser = std::make_shared<TLMParserWrapper>(tlm);
        tcf = dir.filePath(QStringLiteral("flight.json"));
        QFile file(tcf);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(R"({"version": "1.0", "sessionControl": {"1": {"sessionEnable": true, "outputEnable": true},
            "2": {"sessionEnable": true, "outputEnable": true}}, "graphConfig": )" +
                                              graphConfig + "}"));
        file.close();
        model.setWorkingDirectory(dir.path());
        model.setTcfFileURL(tcf);
        model.hierarchicalConfig().setTcfURL(tcf);
        model.configManager()->loadConfiguration(tcf.toStdString());
        model.setParser(parser);
        model.setSessions(parser->sessions());
        model.setIsParsed(true);
        testing::internal::CaptureStdout();
        TelemetryViewModelSessionTestAccess::buildSessionDataIndex(model);
        model.rebuildSessionCaches();
        model.loadHierarchicalGraphConfig();
        testing::internal::GetCapturedStdout();
        return true;
    }
};

const char* kGraphPageAltSpeed = R"({"defaultSetId": "alt", "graphSets": [
    {"id": "alt", "name": "Alt & Speed", "xAxis": "timestamp_time", "yAxisParameters": [
        {"id": "p1", "systemName": "gps_altitude", "colorHex": "#0000FF", "enabled": true, "scaleSync": true},
        {"id": "p2", "systemName": "barometer_altitude", "colorHex": "#FF0000", "enabled": true, "scaleSync": true},
        {"id": "p3", "systemName": "gps_speed", "colorHex": "#00FF00", "enabled": true, "scaleSync": false}]},
    {"id": "rx", "name": "Receiver", "xAxis": "timestamp_time", "yAxisParameters": [
        {"id": "p4", "systemName": "rx_voltage", "colorHex": "#FFA500", "enabled": true, "scaleSync": false}]}]})";

TEST(GraphPageView, ShowsTheActiveSetOfARealLogWithZoomAndTheCursorMenu)
{
    GraphPageLogFixture f;
    if (!f.open(graphPageSharedDir() / "realdata" / "tlm" / "GPS-Sample.TLM", kGraphPageAltSpeed))
        GTEST_SKIP() << "no shared GPS-Sample.TLM";
    TimeSelectionManager::shared().clearSelection();
    NavigationState navigation;
    apptest::RecordingApplicationServices services;
    GraphPageView page(f.model, navigation, services);
    page.resize(1200, 760);
    f.model.setUseMetricUnits(true);
    page.show();
    GraphController& c = page.controller();
    ASSERT_TRUE(graphPageSpin([&] { return !c.state().isBuilding && page.contentIndex() == 3; }));
    ASSERT_FALSE(c.state().graphPoints.empty());
    ASSERT_TRUE(page.graphSetPicker());
    EXPECT_EQ(page.graphSetPicker()->currentText(), "Alt & Speed");
    EXPECT_FALSE(page.zoomOutButton()->isEnabled());
    EXPECT_FALSE(page.resetZoomButton()->isEnabled());
    EXPECT_TRUE(page.zoomInButton()->isEnabled());
    EXPECT_TRUE(page.contextMenuTexts().isEmpty());

    const double full = c.state().xAxisMax - c.state().xAxisMin;
    page.zoomInButton()->click();
    EXPECT_NEAR(c.state().visibleXMax - c.state().visibleXMin, full / 2, 1e-9);
    graphPageSpin([&] { return page.zoomOutButton()->isEnabled(); }, 2000);
    EXPECT_TRUE(page.zoomOutButton()->isEnabled());
    page.resetZoomButton()->click();

    // A time of the page's session shows as the cursor and in the menu.
    const double start = *c.state().sessionStartTimestamp;
    TimeSelectionManager::shared().selectTime(start + 60.0, 1, TimeSelectionManager::SelectionSource::grid);
    EXPECT_EQ(c.cursorChartX(), 60.0);
    EXPECT_EQ(page.contextMenuTexts().value(0), "Set 1:00 as Start Time");
    graphPageSpin([&] { return page.chart()->cursorX().has_value(); }, 2000);
    QApplication::processEvents();
    page.grab().save(graphPageShotPath(QStringLiteral("graph_page_gps_sample.png")));

    // Another session's time shows nothing.
    TimeSelectionManager::shared().selectTime(start + 60.0, 2, TimeSelectionManager::SelectionSource::grid);
    EXPECT_FALSE(c.cursorChartX());
    EXPECT_TRUE(page.contextMenuTexts().isEmpty());

    // Setting the start time stores the record-clock text and trims the rebuild.
    TimeSelectionManager::shared().selectTime(start + 60.0, 1, TimeSelectionManager::SelectionSource::grid);
    testing::internal::CaptureStdout();
    c.setSessionTime(QStringLiteral("startTime"), c.contextMenuTicks());
    ASSERT_TRUE(graphPageSpin([&] { return !c.state().isBuilding; }));
    testing::internal::GetCapturedStdout();
    const auto range = f.model.configManager()->getSessionTimeRange(1);
    ASSERT_TRUE(range && range->start);
    EXPECT_TRUE(c.sessionHasTimeRange());
    EXPECT_GT(c.state().displayStartTime, 0.0);
    TimeSelectionManager::shared().clearSelection();
}

TEST(GraphPageView, WithoutGraphSetsThePickerIsHiddenAndTheNoticeShows)
{
    TelemetryViewModel model;
    NavigationState navigation;
    apptest::RecordingApplicationServices services;
    GraphPageView page(model, navigation, services);
    QApplication::processEvents();
    EXPECT_EQ(page.contentIndex(), 1);
    EXPECT_EQ(page.graphSetPicker(), nullptr);
    EXPECT_FALSE(page.zoomOutButton()->isEnabled());
}

TEST(GraphSettingsView, AddingSetsAndParametersShowsBadgesAndHidesTheAddButtonAtSix)
{
    QTemporaryDir dir;
    TelemetryViewModel model;
    const QString tcf = dir.filePath(QStringLiteral("flight.json"));
    QFile file(tcf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"version": "1.0", "graphConfig": {"_inherit": true}})");
    file.close();
    model.setWorkingDirectory(dir.path());
    model.setTcfFileURL(tcf);
    model.hierarchicalConfig().setTcfURL(tcf);
    model.setGraphConfigSourceLevel(ConfigLevel::tcf);
    testing::internal::CaptureStdout();
    GraphSettingsView view(model);
    view.resize(1100, 640);
    view.show();
    auto findButton = [&](const QString& text) -> QToolButton* {
        for (QToolButton* b : view.findChildren<QToolButton*>())
            if (b->text() == text && b->isVisible()) return b;
        return nullptr;
    };
    auto hasLabel = [&](const QString& text) {
        for (QLabel* l : view.findChildren<QLabel*>())
            if (l->text() == text && l->isVisible()) return true;
        return false;
    };
    QApplication::processEvents();
    ASSERT_TRUE(findButton(QStringLiteral("New Graph Set")));
    findButton(QStringLiteral("New Graph Set"))->click();
    ASSERT_TRUE(graphPageSpin([&] { return findButton(QStringLiteral("Add Y-Axis Parameter")) != nullptr; }, 3000));
    EXPECT_TRUE(hasLabel(QStringLiteral("0 parameters")));
    for (int i = 0; i < 6; ++i) {
        QToolButton* add = nullptr;
        ASSERT_TRUE(graphPageSpin([&] { return (add = findButton(QStringLiteral("Add Y-Axis Parameter"))); }, 3000));
        add->click();
        graphPageSpin([&] { return hasLabel(graphParameterBadge(i + 1)); }, 3000);
    }
    EXPECT_TRUE(hasLabel(QStringLiteral("6 parameters")));
    EXPECT_EQ(findButton(QStringLiteral("Add Y-Axis Parameter")), nullptr);
    testing::internal::GetCapturedStdout();
    view.grab().save(graphPageShotPath(QStringLiteral("graph_settings_editor.png")));
}

}  // namespace
