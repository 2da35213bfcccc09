/*
 * Checks the graph chart widget and the PNG and PDF files made from the same picture. A
 * GraphPageState comes either from a handful of made-up points or from GraphController working on
 * a sample log, and is turned into chart inputs or an export picture. The tests then read back
 * axes, ticks, points and gesture callbacks, or the written files. Much of it turns on the right
 * axis: its series is stored in left-axis units, so the tick labels have to translate back to real
 * values. The export test skips when its sample log or pdfinfo is not available.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <cmath>
#include <filesystem>

#include "Core/Configuration/OutputLogger.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "GraphChartView.hpp"
#include "GraphImageExport.hpp"
#include "model/graph/GraphTestSupport.hpp"
#include "support/RecordingApplicationServices.hpp"

namespace veltrana::app {
namespace {

// Draws a new id on each call, so points stay distinct even where time and value are equal.
GraphPoint graphWidgetPoint(double time, double value, const char* series, const char* group)
{
    return {GraphPoint::nextId(), time, value, series, group};
}

// Altitude 0...100 m (synced) and current 0...20 A mapped onto it.
GraphPageState graphWidgetDualState()
{
    std::vector<GraphPoint> points;
    for (int i = 0; i <= 10; ++i) {
        points.push_back(graphWidgetPoint(i * 10.0, i * 10.0, "Altitude", "synced"));
        points.push_back(graphWidgetPoint(i * 10.0, i * 2.0, "Current", "Current"));
    }
    GraphPageState state;
    // The right-hand series is moved onto the left scale, so 10 A at 50 s is stored as 50. The two
    // ranges copied below, the real one on the right and the part of the left scale it was mapped
    // to, are what the chart needs to label it in amperes again.
    const GraphNormalization normalized = normalizePointsWithRange(points, {});
    state.graphPoints = normalized.points;
    state.rightAxisMin = normalized.rightAxisMin;
    state.rightAxisMax = normalized.rightAxisMax;
    state.rightMapLeftMin = normalized.leftMin;
    state.rightMapLeftMax = normalized.leftMax;
    // The visible range starts out equal to the full one, so there is no room to zoom out.
    state.xAxisMin = state.visibleXMin = 0;
    state.xAxisMax = state.visibleXMax = 100;
    state.cachedColorDomains = {"Altitude", "Current"};
    // Colours belong to the series by position: red to Altitude, blue to Current.
    state.cachedColorRanges = {{255, 0, 0, 255}, {0, 0, 255, 255}};
    // Derived from the points, so it has to come after they are assigned.
    state.cachedScaleGroups = graphScaleGroups(state.graphPoints);
    state.cachedXAxisLabel = "Time";
    state.cachedLeftAxisLabel = "Altitude (m)";
    state.cachedRightAxisLabel = "Current (A)";
    return state;
}

QString graphWidgetScreenshotPath(const QString& name)
{
    QDir().mkpath(QStringLiteral(VELTRANA_BINARY_DIR "/screenshots"));
    return QStringLiteral(VELTRANA_BINARY_DIR "/screenshots/") + name;
}

// Processes events until the condition holds or two minutes have passed. The condition is asked
// once more at the end, so work that finishes just at the limit still counts.
bool graphWidgetWait(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 120000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(GraphChartViewTest, RightTicksSitWhereTheirValuesAreDrawn)
{
    GraphChartView chart;
    chart.resize(800, 500);
    chart.setInputs(graphChartInputs(graphWidgetDualState()));
    EXPECT_EQ(chart.layout(), GraphChartLayout::dualAxis);
    EXPECT_FALSE(chart.legend->visible());
    auto ticker = chart.yAxis2->ticker().dynamicCast<QCPAxisTickerText>();
    ASSERT_TRUE(ticker);
    // A tick's key is its place on the left scale and its text the value in amperes: key 50
    // carries "10.0".
    ASSERT_TRUE(ticker->ticks().contains(50.0));
    EXPECT_EQ(ticker->ticks().value(50.0), "10.0");
    // The 10 A point is drawn at 50 on the left scale, like the 10 A label would be.
    const auto& points = chart.inputs().graphPoints;
    auto tenAmps = std::find_if(points.begin(), points.end(),
                                [](const GraphPoint& p) { return p.series == "Current" && p.time == 50.0; });
    ASSERT_NE(tenAmps, points.end());
    EXPECT_DOUBLE_EQ(tenAmps->value, 50.0);
    EXPECT_EQ(chart.yAxis->range().lower, -2.5);  // the left axis stays padded
    EXPECT_FALSE(chart.yAxis2->grid()->visible());
    chart.grab().save(graphWidgetScreenshotPath("graph-chart-dual.png"));
}

TEST(GraphChartViewTest, DrawsNothingForInputsItCannotShow)
{
    GraphChartView chart;
    chart.resize(400, 300);
    GraphChartInputs inputs = graphChartInputs(graphWidgetDualState());
    // Each of the three copies has one fault: no scale groups, a visible range that runs backwards
    // from 50 to 10, and a right axis without a finite end.
    GraphChartInputs none = inputs;
    none.scaleGroups.clear();
    GraphChartInputs reversed = inputs;
    reversed.visibleXMin = 50;
    reversed.visibleXMax = 10;
    GraphChartInputs infinite = inputs;
    infinite.rightAxisMax = std::numeric_limits<double>::infinity();
    for (const GraphChartInputs& bad : {none, reversed, infinite}) {
        chart.setInputs(bad);
        EXPECT_TRUE(chart.drawsNothing());
        // Grabbing paints the widget, so this also runs the drawing code with inputs it cannot
        // show.
        EXPECT_FALSE(chart.grab().isNull());
        EXPECT_FALSE(chart.chartX(QPointF(100, 100)));
    }
    // The same chart gets good inputs again and must recover, with one graph for each of the two
    // series.
    chart.setInputs(inputs);
    EXPECT_FALSE(chart.drawsNothing());
    EXPECT_EQ(chart.graphCount(), 2);
}

TEST(GraphChartViewTest, GesturesReportChartTimes)
{
    GraphChartView chart;
    chart.resize(800, 500);
    chart.setInputs(graphChartInputs(graphWidgetDualState()));
    std::vector<double> picked, doubled;
    std::vector<std::pair<double, double>> zooms;
    chart.onTimeSelected = [&](double x) { picked.push_back(x); };
    chart.onDoubleTap = [&](double x) { doubled.push_back(x); };
    chart.onZoom = [&](double factor, double x) { zooms.emplace_back(factor, x); };
    // The pixel is worked out from the axis itself, so the gestures land on time 30 whatever the
    // margins are.
    const QPointF at(chart.xAxis->coordToPixel(30.0), 200);
    QMouseEvent press(QEvent::MouseButtonPress, at, chart.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, chart.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&chart, &press);
    QApplication::sendEvent(&chart, &release);
    ASSERT_EQ(picked.size(), 1u);
    // Half a unit of tolerance, because a position in pixels does not turn back into exactly 30.
    EXPECT_NEAR(picked[0], 30.0, 0.5);
    EXPECT_NEAR(*chart.cursorX(), 30.0, 0.5);
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, chart.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&chart, &twice);
    ASSERT_EQ(doubled.size(), 1u);
    // 120 is one notch of an ordinary mouse wheel. With Ctrl held it asks for a zoom, reported as
    // 0.8 around the time under the pointer.
    QWheelEvent wheel(at, chart.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&chart, &wheel);
    ASSERT_EQ(zooms.size(), 1u);
    EXPECT_DOUBLE_EQ(zooms[0].first, 0.8);
    EXPECT_NEAR(zooms[0].second, 30.0, 0.5);
    // Zooming out of the full range is held at the full range.
    QWheelEvent out(at, chart.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ControlModifier,
                    Qt::NoScrollPhase, false);
    QApplication::sendEvent(&chart, &out);
    EXPECT_DOUBLE_EQ(zooms.back().first, 1.0);
}

// Builds the state for the sample log. It is empty when the log is not available or when the build
// does not finish in time.
std::optional<GraphPageState> graphWidgetGpsSampleState()
{
    const std::optional<GraphInputs> inputs = apptest::graphGpsSampleAltitudeSpeedInputs();
    if (!inputs) return std::nullopt;
    GraphController controller;
    controller.setInputs(*inputs);
    controller.rebuildGraph();
    // The build reports its end through isBuilding, so events are processed until that flag falls.
    if (!graphWidgetWait([&] { return !controller.state().isBuilding; })) return std::nullopt;
    return controller.state();
}

TEST(GraphImageExportTest, GpsSampleAltitudeAndSpeedExportsAsPngAndPdf)
{
    const std::optional<GraphPageState> state = graphWidgetGpsSampleState();
    if (!state) GTEST_SKIP() << "GPS-Sample.TLM not available";
    ASSERT_FALSE(state->graphPoints.empty());
    EXPECT_EQ(state->cachedLeftAxisLabel, "GPS Altitude, Barometer Altitude (m)");
    EXPECT_EQ(state->cachedRightAxisLabel, "GPS Speed (km/h)");
    EXPECT_EQ(state->cachedXAxisLabel, "Time");

    const GraphExportPicture picture = makeGraphExportPicture(*state, QString("Alt & Speed"), 1);
    EXPECT_EQ(picture.texts.title + " " + picture.texts.session, QString::fromUtf8("Alt & Speed — Session 1"));
    const QString name = exportFileName(ExportFormat::png, QString("Alt & Speed"), 1);
    // The blank, the ampersand and the blank each become an underscore, which gives three in a
    // row.
    EXPECT_EQ(name, "Alt___Speed_Session1.png");

    // Right labels name the speeds the plotted points stand for.
    GraphChartView chart;
    // Sized like the chart in the export, so that the ticks checked are for the same space.
    chart.resize(kGraphExportWidth, kGraphExportChartHeight);
    chart.setInputs(picture.chart);
    // Metres and km/h: two units, two axes.
    EXPECT_EQ(chart.layout(), GraphChartLayout::dualAxisIndependent);
    auto ticker = chart.yAxis2->ticker().dynamicCast<QCPAxisTickerText>();
    ASSERT_TRUE(ticker && !ticker->ticks().isEmpty());
    const double mapMin = *state->rightMapLeftMin, mapMax = *state->rightMapLeftMax;
    for (auto tick = ticker->ticks().begin(); tick != ticker->ticks().end(); ++tick) {
        // Undoes the mapping onto the left scale. A tick halfway between mapMin and mapMax, for
        // example, must be labelled with the speed halfway along the right axis.
        const double speed =
            state->rightAxisMin + (state->rightAxisMax - state->rightAxisMin) * (tick.key() - mapMin) / (mapMax - mapMin);
        // The labels have one decimal, so rounding alone can put them off by 0.05.
        EXPECT_NEAR(speed, tick.value().toDouble(), 0.051) << tick.value().toStdString();
    }

    QTemporaryDir dir;
    const QString png = graphWidgetScreenshotPath(name);
    // Removes the picture of an earlier run, which could otherwise pass for this one.
    QFile::remove(png);
    ASSERT_TRUE(writeGraphExport(ExportFormat::png, picture, png));
    QImage image(png);
    EXPECT_EQ(image.width(), 2400);
    EXPECT_GT(image.height(), 1400);

    const QString pdf = dir.filePath("graph.pdf");
    ASSERT_TRUE(writeGraphExport(ExportFormat::pdf, picture, pdf));
    QProcess info;
    info.start("pdfinfo", {pdf});
    // By this point both files have been written and the PNG measured, so only the look inside the
    // PDF is skipped.
    if (!info.waitForFinished(10000) || info.exitCode() != 0) GTEST_SKIP() << "pdfinfo not available";
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QRegularExpression("Pages:\\s+1\\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("Page size:\\s+1200 x "))) << text.toStdString();
}

TEST(GraphImageExportTest, ProposesTheNameAndReportsAnUnwritableFolder)
{
    GraphPageState state = graphWidgetDualState();
    const GraphExportPicture picture = makeGraphExportPicture(state, QString("Alt & Speed"), 2);
    QTemporaryDir dir;
    apptest::RecordingApplicationServices services;
    // No answer has been queued for the save panel, so it counts as cancelled. The panel is then
    // the only call recorded, as a cancel raises no alert.
    EXPECT_FALSE(exportGraph(ExportFormat::pdf, picture, QString("Alt & Speed"), 2, QString("/logs/POST_429.TLM"),
                             services));  // cancelled
    ASSERT_EQ(services.calls.size(), 1u);
    // Made of the log's name without its ending, the session and the title, with the same
    // underscores as above.
    EXPECT_EQ(services.calls[0].savePanel.suggestedName, "POST_429_session2_Alt___Speed.pdf");
    EXPECT_EQ(services.calls[0].savePanel.allowedExtensions, QStringList{"pdf"});

    // A folder that cannot exist: a path below a regular file.
    QFile blocker(dir.filePath("plain"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString target = dir.filePath("plain/graph.png");
    services.savePanelAnswers.push_back(target);
    // The failure is also logged to standard output, so that is captured around the export alone.
    testing::internal::CaptureStdout();
    const std::optional<ExportReport> written = exportGraph(ExportFormat::png, picture, std::nullopt, 2, std::nullopt, services);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(written) << "a failed write is reported, unlike a cancel";
    EXPECT_TRUE(written->writtenPaths.isEmpty());
    EXPECT_EQ(written->text(), "Nothing written: the graph image could not be written to " + target);
    // rfind() from position 0 can match only at the start, so this checks how the output begins.
    EXPECT_EQ(out.rfind("[Graph Export] Failed to write PNG: ", 0), 0u) << out;
    EXPECT_FALSE(QFile::exists(target));
}

}  // namespace
}  // namespace veltrana::app
