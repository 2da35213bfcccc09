/*
 * Drives the graph page and graph settings as live widgets and checks what they show, what the
 * controller holds and what reaches the per-log file. The page tests use a real log read through
 * the view model, or an empty model; the settings tests start from a small JSON file and fill the
 * model by calls or clicks. Results arrive through the event loop, so the tests act, spin until a
 * condition holds, then check. The selected time sits in one shared TimeSelectionManager, which
 * the log test clears before and after use.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>

#include <filesystem>
#include <set>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "GraphChartView.hpp"
#include "GraphPageView.hpp"
#include "GraphSettingsView.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "StatusBarControls.hpp"
#include "ToolbarButtons.hpp"
#include "model/graph/GraphController.hpp"
#include "model/graph/GraphSetEditor.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"
#include "model/shell/NavigationState.hpp"
#include "model/time/TimeFormat.hpp"
#include "model/time/TimeSelectionManager.hpp"
#include "support/RecordingApplicationServices.hpp"

using namespace veltrana;
using namespace veltrana::app;

namespace {

QString graphPageShotPath(const QString& name)
{
    QDir().mkpath(QStringLiteral(VELTRANA_BINARY_DIR "/screenshots"));
    return QStringLiteral(VELTRANA_BINARY_DIR "/screenshots/") + name;
}

// The condition is tested before the clock, so one that already holds returns without running a
// single event. A false result means the limit, two minutes by default, ran out first.
bool graphPageSpin(const std::function<bool()>& done, int ms = 120000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    // The condition is asked again here, so it runs at least twice even when it holds at once.
    // Lambdas that fill a pointer while searching must be repeatable, and callers get the pointer
    // from the latest run.
    return done();
}

std::filesystem::path graphPageSharedDir()
{
    // The environment variable wins over the path fixed at build time, so a run can use another
    // copy of the logs without a rebuild.
    if (const char* env = std::getenv("VELTRANA_SHARED_DIR")) return env;
    return VELTRANA_SHARED_DIR;
}

// The view model with a log read through its own pipeline into a working
// folder of the test, and the given graph sets saved to the log's file.
struct GraphPageLogFixture {
    // Members are destroyed in reverse order: the model goes first, then the services it was given
    // a pointer to, then the folder its files live in. Keep this order when adding members.
    QTemporaryDir dir;
    apptest::RecordingApplicationServices services;
    TelemetryViewModel model;

    // Returns false both for a missing log and for one that did not parse. The two differ in the
    // report: a missing log leaves no failure behind, so the caller's skip stands, while a failed
    // parse has already been recorded by the EXPECT.
    bool open(const std::filesystem::path& log, const TelemetrySettingsPages::GraphSetList& sets,
              const QString& defaultSetId)
    {
        if (!std::filesystem::exists(log)) return false;
        const QString work = dir.filePath(QStringLiteral("work"));
        QDir().mkpath(work);
        model.setApplicationServices(&services);
        model.log().setWorkingDirectory(work);
        model.log().setWorkingDirectoryAccessOK(true);
        // Google Test allows one stdout capture at a time, so this must be matched by the
        // GetCapturedStdout below. The early return for a missing log comes before it and leaves
        // no capture open.
        testing::internal::CaptureStdout();
        model.log().setSelectedFileURL(QString::fromStdString(log.string()));
        model.log().parseFile();
        QDeadlineTimer deadline(60000);
        while (model.log().isReadRunning() && !deadline.hasExpired()) QCoreApplication::processEvents();
        // One more pass delivers what was queued while the read was ending, before its result is
        // looked at.
        QCoreApplication::processEvents();
        EXPECT_FALSE(model.log().isReadRunning()) << "the read took over a minute";
        // The level is picked before the sets are saved, because the save is meant to land in the
        // log's own file.
        model.levels().setGraphConfigSourceLevel(ConfigLevel::tcf);
        model.pageSettings().saveGraphSets(sets, defaultSetId);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(model.log().isParsed());
        return model.log().isParsed();
    }
};

using GraphPageParameter = UnifiedConfig::GraphConfig::YAxisParameter;
// The first set's id "alt" is what the log test passes as the default, and its name is what the
// picker is expected to show. Parameter ids p1 to p4 stay distinct across both sets.
const TelemetrySettingsPages::GraphSetList kGraphPageAltSpeed{
    {"alt",
     "Alt & Speed",
     "timestamp_time",
     {GraphPageParameter{"p1", "gps_altitude", "#0000FF", true, true},
      GraphPageParameter{"p2", "barometer_altitude", "#FF0000", true, true},
      GraphPageParameter{"p3", "gps_speed", "#00FF00", true, false}}},
    {"rx", "Receiver", "timestamp_time", {GraphPageParameter{"p4", "rx_voltage", "#FFA500", true, false}}}};

TEST(GraphPageView, ShowsTheActiveSetOfARealLogWithZoomAndTheCursorMenu)
{
    GraphPageLogFixture f;
    if (!f.open(graphPageSharedDir() / "realdata" / "tlm" / "GPS-Sample.TLM", kGraphPageAltSpeed,
                QStringLiteral("alt")))
        GTEST_SKIP() << "no shared GPS-Sample.TLM";
    // The selection is shared by the whole process, so a time left by an earlier test would
    // otherwise show up as a cursor here.
    TimeSelectionManager::shared().clearSelection();
    NavigationState navigation;
    apptest::RecordingApplicationServices services;
    GraphPageView page(f.model, navigation, services);
    page.resize(1200, 760);
    f.model.setUseMetricUnits(true);
    page.show();
    GraphController& c = page.controller();
    // Waiting for the build alone is not enough: the page must also have switched to its chart,
    // content 3. Without graph sets it stays at content 1, as the next test shows.
    ASSERT_TRUE(graphPageSpin([&] { return !c.state().isBuilding && page.contentIndex() == 3; }));
    ASSERT_FALSE(c.state().graphPoints.empty());
    ASSERT_TRUE(page.graphSetPicker());
    EXPECT_EQ(page.graphSetPicker()->currentText(), "Alt & Speed");
    EXPECT_FALSE(page.zoomOutButton()->isEnabled());
    EXPECT_FALSE(page.resetZoomButton()->isEnabled());
    EXPECT_TRUE(page.zoomInButton()->isEnabled());
    EXPECT_TRUE(page.contextMenuTexts().isEmpty());

    // One click halves the visible span: an axis of 600 seconds would show 300. The controller's
    // state is read straight after the click, while the buttons are given up to two seconds to
    // follow.
    const double full = c.state().xAxisMax - c.state().xAxisMin;
    page.zoomInButton()->click();
    EXPECT_NEAR(c.state().visibleXMax - c.state().visibleXMin, full / 2, 1e-9);
    graphPageSpin([&] { return page.zoomOutButton()->isEnabled(); }, 2000);
    EXPECT_TRUE(page.zoomOutButton()->isEnabled());
    // Goes back to the full range so that the cursor checks below do not depend on which half was
    // visible.
    page.resetZoomButton()->click();

    // A time of the page's session shows as the cursor and in the menu.
    const double start = *c.state().sessionStartTimestamp;
    // The chart's x axis runs on the same clock as the log's timestamps, not on seconds since the
    // session began. With a start of 1000 the cursor is expected at 1060, not at 60.
    TimeSelectionManager::shared().selectTime(start + 60.0, 1, TimeSelectionManager::SelectionSource::grid);
    EXPECT_EQ(c.cursorChartX(), start + 60.0);
    // value(0) yields an empty string when the menu has no entries, so a missing entry fails the
    // comparison instead of reading past the list.
    EXPECT_EQ(page.contextMenuTexts().value(0), "Set " + TimeFormat::mmss(start + 60.0) + " as Start Time");
    // The chart takes the cursor later than the controller does; waiting for it puts the cursor
    // line into the screenshot.
    graphPageSpin([&] { return page.chart()->cursorX().has_value(); }, 2000);
    QApplication::processEvents();
    page.grab().save(graphPageShotPath(QStringLiteral("graph_page_gps_sample.png")));

    // Another session's time shows nothing.
    TimeSelectionManager::shared().selectTime(start + 60.0, 2, TimeSelectionManager::SelectionSource::grid);
    // The timestamp is the same as before and just the session number changed from 1 to 2, so it
    // is the session, not the time, that decides.
    EXPECT_FALSE(c.cursorChartX());
    EXPECT_TRUE(page.contextMenuTexts().isEmpty());

    // Setting the start time stores the record-clock text and trims the rebuild.
    TimeSelectionManager::shared().selectTime(start + 60.0, 1, TimeSelectionManager::SelectionSource::grid);
    testing::internal::CaptureStdout();
    // The menu was empty for session 2, which is why session 1's time is selected again before its
    // ticks are used.
    c.setSessionTime(QStringLiteral("startTime"), c.contextMenuTicks());
    // The time is written on a worker; the graph rebuilds once it is in.
    ASSERT_TRUE(graphPageSpin([&] { return !f.model.levels().isWritingPerLogFiles() && !c.state().isBuilding; }));
    testing::internal::GetCapturedStdout();
    const auto range = f.model.configManager()->getSessionTimeRange(1);
    ASSERT_TRUE(range && range->start);
    EXPECT_TRUE(c.sessionHasTimeRange());
    EXPECT_GT(c.state().displayStartTime, 0.0);
    // Leaves no selected time behind for tests that run later in the same process.
    TimeSelectionManager::shared().clearSelection();

    // The editor's parameter menu offers what the log's sensors carry.
    GraphSetEditor editor(f.model);
    // The groups are flattened into one set, so a name offered in several groups counts once and
    // the checks do not depend on grouping or order.
    std::set<QString> offered;
    for (const GraphParameterGroup& group : editor.groupedParameters(QStringLiteral("timestamp_time")))
        for (const GraphParameterChoice& choice : group.parameters) offered.insert(choice.systemName);
    EXPECT_TRUE(offered.count(QStringLiteral("gps_altitude")));
    EXPECT_TRUE(offered.count(QStringLiteral("rx_voltage")));
    for (const QString& name : offered) EXPECT_FALSE(name.startsWith(QStringLiteral("esc_"))) << name.toStdString();
}

// The picker is absent rather than merely invisible: graphSetPicker() gives a null pointer here.
// That is why the log test asserts the pointer before it reads the picker's text.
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

// A model whose graph sets are kept in a per-log file of its own.
QString graphSettingsPerLogFile(const QTemporaryDir& dir, TelemetryViewModel& model)
{
    const QString tcf = dir.filePath(QStringLiteral("flight.json"));
    QFile file(tcf);
    // An empty path tells the caller that the file could not be made; the tests assert on it
    // before going on.
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(R"({"version": "1.0", "graphConfig": {"_inherit": true}})");
    // Closing flushes the text to disk before the model is pointed at the file.
    file.close();
    model.log().setWorkingDirectory(dir.path());
    // The levels object and the hierarchical configuration are each told the path, and only then
    // is the per-log level made the source for graph settings.
    model.levels().setTcfFileURL(tcf);
    model.levels().hierarchicalConfig().setTcfURL(tcf);
    model.levels().setGraphConfigSourceLevel(ConfigLevel::tcf);
    return tcf;
}

TEST(GraphSettingsView, AddingSetsAndParametersShowsBadgesAndHidesTheAddButtonAtSix)
{
    QTemporaryDir dir;
    TelemetryViewModel model;
    const QString tcf = graphSettingsPerLogFile(dir, model);
    ASSERT_FALSE(tcf.isEmpty());
    testing::internal::CaptureStdout();
    GraphSettingsView view(model);
    view.resize(1100, 640);
    view.show();
    // Searches afresh on each call, since the view may replace its buttons after a change. Hidden
    // buttons are passed over, so a null result covers both a hidden and a removed button.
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
    // Each round finds the button again, clicks it and waits for the badge of the new count: round
    // 0 waits for one parameter, round 5 for six. The result of that wait is not checked there;
    // the label check after the loop settles the final count.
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


TEST(GraphSettingsView, AnAxisLimitTypedThenLeftWithTabIsStored)
{
    QTemporaryDir dir;
    TelemetryViewModel model;
    const QString tcf = graphSettingsPerLogFile(dir, model);
    ASSERT_FALSE(tcf.isEmpty());
    testing::internal::CaptureStdout();
    const QString set = model.pageSettings().addGraphSet(QStringLiteral("Power"), QStringLiteral("timestamp_time"));
    model.pageSettings().addYAxisParameter(set, QStringLiteral("esc_current"), QStringLiteral("#FF0000"));
    GraphSettingsView view(model);
    view.resize(1100, 640);
    view.show();
    // The row's fields have to be on screen, as the search below accepts visible ones only.
    view.editor().toggleExpanded(set);
    QLineEdit* minimum = nullptr;
    const auto findMinimum = [&] {
        // Cleared on every try so that a field found earlier, and perhaps deleted since, is never
        // kept.
        minimum = nullptr;
        for (QLineEdit* field : view.findChildren<QLineEdit*>())
            if (field->toolTip() == QStringLiteral("Y-axis minimum (blank = auto)") && field->isVisible()) minimum = field;
        return minimum != nullptr;
    };
    ASSERT_TRUE(graphPageSpin(findMinimum, 3000));

    // Typed as a user types, then left with Tab: no Return pressed.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    // Events are sent straight to the field, so the test does not rely on the window system giving
    // the window real focus.
    QApplication::sendEvent(minimum, &focusIn);
    // A line edit inserts the text carried by the key event, so the two presses build up "-5",
    // which is stored as -5.0.
    for (const char* key : {"-", "5"}) {
        QKeyEvent press(QEvent::KeyPress, key[0] == '-' ? Qt::Key_Minus : Qt::Key_5, Qt::NoModifier,
                        QString::fromLatin1(key));
        QApplication::sendEvent(minimum, &press);
    }
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(minimum, &focusOut);
    QApplication::processEvents();

    ASSERT_EQ(model.pageSettings().resolvedGraphSets().size(), 1u);
    // The parameter's id was made when it was added, so it is read back from the resolved sets;
    // overrides are looked up by that id, not by the sensor name.
    const QString parameter = QString::fromStdString(model.pageSettings().resolvedGraphSets()[0].yAxisParameters.at(0).id);
    ASSERT_TRUE(model.pageSettings().graphAxisOverrides().contains(parameter));
    EXPECT_EQ(model.pageSettings().graphAxisOverrides().at(parameter).yMin, std::optional<double>(-5.0));
    QFile stored(tcf);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // Compares raw text, so it depends on the writer putting one space after the colon and writing
    // -5 without decimals.
    EXPECT_TRUE(stored.readAll().contains("\"yMinOverride\": -5")) << "written to the per-log file";
    testing::internal::GetCapturedStdout();
}

// "More Colors..." opens the desktop's colour panel at the row's colour;
// every colour picked in it is the row's, and the last one is saved when
// the panel closes.
TEST(GraphSettingsView, MoreColorsLinksTheColourPanelToTheRowUntilItCloses)
{
    QTemporaryDir dir;
    apptest::RecordingApplicationServices services;
    TelemetryViewModel model;
    model.setApplicationServices(&services);
    const QString tcf = graphSettingsPerLogFile(dir, model);
    ASSERT_FALSE(tcf.isEmpty());
    testing::internal::CaptureStdout();
    const QString set = model.pageSettings().addGraphSet(QStringLiteral("Power"), QStringLiteral("timestamp_time"));
    model.pageSettings().addYAxisParameter(set, QStringLiteral("esc_current"), QStringLiteral("#FF0000"));
    const auto storedColour = [&model] {
        return QString::fromStdString(model.pageSettings().resolvedGraphSets().at(0).yAxisParameters.at(0).colorHex);
    };
    {
        // The view lives in an inner scope so that it is destroyed while the model and the
        // services live on; the checks after the scope need both.
        GraphSettingsView view(model);
        view.resize(1100, 640);
        view.show();
        view.editor().toggleExpanded(set);
        QAction* moreColours = nullptr;
        ASSERT_TRUE(graphPageSpin(
            [&] {
                for (QMenu* menu : view.findChildren<QMenu*>()) {
                    emit menu->aboutToShow();  // the menu fills itself when shown
                    for (QAction* action : menu->actions()) {
                        // Each try fills the menus again, and graphPageSpin asks once more after
                        // success, so the action kept is the one from the last filling.
                        if (action->text() == QStringLiteral("More Colors...")) moreColours = action;
                    }
                }
                return moreColours != nullptr;
            },
            3000));
        moreColours->trigger();
        const auto shown = services.callsOf(apptest::RecordingApplicationServices::CallKind::showColorPanel);
        ASSERT_EQ(shown.size(), 1u);
        // The stored "#FF0000" reaches the panel in lower case. The later checks use toUpper() so
        // that the case of the stored text does not matter.
        EXPECT_EQ(shown[0].color, QStringLiteral("#ff0000"));
        ASSERT_TRUE(services.isColorPanelOpen());
        services.pickColor(QStringLiteral("#00ff00"));
        services.pickColor(QStringLiteral("#0000ff"));
        // Leaving the page closes the panel, and its last colour is kept.
    }
    EXPECT_FALSE(services.isColorPanelOpen());
    EXPECT_EQ(storedColour().toUpper(), QStringLiteral("#0000FF"));
    services.pickColor(QStringLiteral("#123456"));  // nobody listens any more
    EXPECT_EQ(storedColour().toUpper(), QStringLiteral("#0000FF"));
    testing::internal::GetCapturedStdout();
}

}  // namespace
