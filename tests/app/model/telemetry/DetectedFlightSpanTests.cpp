// A detected flight has one start, one end and one length: the verdict's
// takeoff and landing, inside the session's records, are what the sessions
// table, the battery sheet, the trim and the trimmed export show, and a
// reopened log shows them again from its per-log file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "model/home/BatteryHealthSheet.hpp"
#include "model/home/SessionsTableModel.hpp"
#include "model/time/TimeFormat.hpp"
#include "model/telemetry/ExportReport.hpp"
#include "model/telemetry/SessionSpan.hpp"
#include "model/telemetry/SessionTimeText.hpp"
#include "model/telemetry/TelemetryViewModelTestSupport.hpp"
#include "support/RecordingApplicationServices.hpp"
#include "synth/SyntheticFlight.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

// What the pages show of one session's detected flight.
struct ShownFlight {
    QString tableFlight;  // the sessions table's flight cell
    QString tableStart;
    QString tableEnd;
    QString sheetFlight;  // the battery sheet's "Detected Flight" row
    std::optional<FlightDetectionResult> stored;
    std::optional<SessionSpan> trimmed;  // the records the trimmed pages show
};

ShownFlight shownFlight(TelemetryViewModel& model, int session)
{
    ShownFlight shown;
    SessionsTableModel table(model);
    const std::optional<int> row = table.rowOfSession(session);
    if (!row) return shown;
    shown.tableFlight = table.cell(*row, flightDetectedColumn).text;
    shown.tableStart = table.cell(*row, startTimeColumn).text;
    shown.tableEnd = table.cell(*row, endTimeColumn).text;
    shown.stored = storedFlightVerdict(*model.configManager(), session);
    BatteryHealthResult battery;
    battery.cellCount = 3;
    battery.voltageMax = 12.6;
    for (const BatterySheetItem& item :
         batteryHealthSheetItems(battery, std::nullopt, shown.stored ? &*shown.stored : nullptr)) {
        if (item.title == QStringLiteral("Detected Flight")) shown.sheetFlight = item.value;
    }
    shown.trimmed = sessionShownSpan(model.log().parser()->getSessionRecords(session), model.configManager().get(),
                                     session, true);
    return shown;
}

QString timeText(double seconds) { return sessionTimeText(*sessionHundredthsFromSeconds(seconds).value); }

int trackPoints(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    return static_cast<int>(QString::fromUtf8(file.readAll()).count(QStringLiteral("<trkpt ")));
}

struct SpanFixture {
    QTemporaryDir dir;
    RecordingApplicationServices services;
    TelemetryViewModel model;
    QString log;
    QString work;
    std::vector<ExportReport> reports;

    explicit SpanFixture(const QString& source = {})
    {
        work = dir.filePath(QStringLiteral("work"));
        log = source;
        if (log.isEmpty()) {
            log = dir.filePath(QStringLiteral("flight.TLM"));
            synth::SyntheticFlightOptions options;
            options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 3.0},
                                synth::FlightSpec{synth::SessionProfile::ground, 2.0}};
            synth::writeFlightLog(log.toStdString(), options);
        }
        model.setApplicationServices(&services);
        QObject::connect(&model.exports(), &TelemetryExports::exportReported,
                         [this](quint64, const ExportReport& report) { reports.push_back(report); });
    }
    bool openAndDetect()
    {
        if (!openLogInWorkingFolder(model, work, log)) return false;
        model.log().setOutputDirectoryURL(dir.path());
        model.detection().detectFlights();
        return spinEventLoopUntil(
            [this] { return !model.isProcessing() && !model.levels().isWritingPerLogFiles(); }, 120000);
    }
    ExportReport exportGPX(int session)
    {
        const std::size_t before = reports.size();
        model.exports().exportSession(session, TelemetryExports::SessionExportFormat::gpx);
        spinEventLoopUntil([&] { return reports.size() > before && !model.isProcessing(); });
        return reports.size() > before ? reports.back() : ExportReport{};
    }
};

// The table, the sheet, the trim and the stored verdict all name the run's
// takeoff, landing and length, and a new view model on the same per-log
// file shows exactly the same.
void expectOneStory(const FlightDetectionResult& run, const ShownFlight& shown)
{
    ASSERT_TRUE(run.firstTakeoffTime && run.lastLandingTime);
    const QString length = detectedFlightText(run);
    EXPECT_FALSE(length.isEmpty());
    EXPECT_EQ(shown.tableFlight, length);
    EXPECT_EQ(shown.sheetFlight, length);
    EXPECT_EQ(shown.tableStart, timeText(*run.firstTakeoffTime));
    EXPECT_EQ(shown.tableEnd, timeText(*run.lastLandingTime));
    ASSERT_TRUE(shown.stored);
    ASSERT_EQ(shown.stored->flightIntervals.size(), run.flightIntervals.size());
    for (std::size_t i = 0; i < run.flightIntervals.size(); ++i) {
        EXPECT_NEAR(shown.stored->flightIntervals[i].startTime, run.flightIntervals[i].startTime, 0.01);
        EXPECT_NEAR(shown.stored->flightIntervals[i].endTime(), run.flightIntervals[i].endTime(), 0.01);
    }
    // The trimmed pages show the records from takeoff to landing.
    ASSERT_TRUE(shown.trimmed);
    EXPECT_GE(shown.trimmed->start, *run.firstTakeoffTime - 0.01);
    EXPECT_LE(shown.trimmed->end, *run.lastLandingTime + 0.01);
    EXPECT_NEAR(shown.trimmed->seconds(), *run.lastLandingTime - *run.firstTakeoffTime, 1.0);
}

}  // namespace

TEST(DetectedFlightSpan, EveryPageShowsTheVerdictsFlightAndAReopenShowsItAgain)
{
    SpanFixture fixture;
    ASSERT_TRUE(fixture.openAndDetect());
    ASSERT_TRUE(fixture.model.detection().flightVerdicts().count(1));
    const FlightDetectionResult run = fixture.model.detection().flightVerdicts().at(1);
    ASSERT_TRUE(run.flightDetected);
    ASSERT_TRUE(run.firstRecordTime && run.lastRecordTime);
    EXPECT_GE(*run.firstTakeoffTime, *run.firstRecordTime);
    EXPECT_LE(*run.lastLandingTime, *run.lastRecordTime);
    const ShownFlight first = shownFlight(fixture.model, 1);
    expectOneStory(run, first);

    // The log opened again, as after a restart: the same flight, times and
    // length come back from the per-log file, without a detection run.
    TelemetryViewModel reopened;
    reopened.setApplicationServices(&fixture.services);
    ASSERT_TRUE(openLogInWorkingFolder(reopened, fixture.work, fixture.log));
    EXPECT_TRUE(reopened.detection().flightVerdicts().empty());
    const ShownFlight again = shownFlight(reopened, 1);
    expectOneStory(run, again);
    EXPECT_EQ(again.tableFlight, first.tableFlight);

    // The session's own length stays labelled as the session's.
    SessionsTableModel table(reopened);
    EXPECT_EQ(table.headerData(durationColumn, Qt::Horizontal, Qt::ToolTipRole).toString(),
              sessionTableColumnHelp(durationColumn));
    EXPECT_TRUE(sessionTableColumnHelp(durationColumn).startsWith(QStringLiteral("The session's own length")));

    // The ground session: no flight on every page, before and after.
    EXPECT_EQ(shownFlight(reopened, 2).sheetFlight, QStringLiteral("No flight"));
}

// "Export Trimmed Flight…" writes the span it names: the track holds the
// points from takeoff to landing, fewer than the whole session's, and the
// report says which span the file holds.
TEST(DetectedFlightSpan, TheTrimmedExportWritesAndNamesTheTrimmedFlight)
{
    SpanFixture fixture;
    ASSERT_TRUE(fixture.openAndDetect());
    ASSERT_TRUE(fixture.model.exports().isSessionTrimmed(1));
    const ShownFlight shown = shownFlight(fixture.model, 1);
    ASSERT_TRUE(shown.trimmed);

    const ExportReport trimmed = fixture.exportGPX(1);
    ASSERT_EQ(trimmed.writtenPaths.size(), 1);
    const QString span = QStringLiteral("session 1, trimmed flight %1\u2013%2, %3")
                             .arg(TimeFormat::mmssT(shown.trimmed->start), TimeFormat::mmssT(shown.trimmed->end),
                                  TimeFormat::mmss(shown.trimmed->seconds()));
    EXPECT_EQ(trimmed.text(),
              QStringLiteral("Saved ") + QDir::toNativeSeparators(trimmed.writtenPaths.front()) + " (" + span + ")");
    const int trimmedPoints = trackPoints(trimmed.writtenPaths.front());

    // The same session untrimmed: the whole session, and no span named.
    fixture.model.detection().setSessionTime(1, QStringLiteral("startTime"), std::nullopt);
    fixture.model.detection().setSessionTime(1, QStringLiteral("endTime"), std::nullopt);
    ASSERT_TRUE(spinEventLoopUntil([&] { return !fixture.model.levels().isWritingPerLogFiles(); }));
    ASSERT_FALSE(fixture.model.exports().isSessionTrimmed(1));
    const ExportReport whole = fixture.exportGPX(1);
    ASSERT_EQ(whole.writtenPaths.size(), 1);
    EXPECT_TRUE(whole.contents.isEmpty());
    const int wholePoints = trackPoints(whole.writtenPaths.front());
    EXPECT_GT(trimmedPoints, 0);
    EXPECT_LT(trimmedPoints, wholePoints);
}

// POST_429 session 2 starts as its model takes off: the flight, the trim and
// the table agree on a start inside the records (1:13.84) and one length.
TEST(DetectedFlightSpan, POST429Session2HasOneStartEndAndLength)
{
    const char* shared = std::getenv("VELTRANA_SHARED_DIR");
    const QString log = QDir(QString::fromLocal8Bit(shared ? shared : VELTRANA_SHARED_DIR))
                            .filePath(QStringLiteral("realdata/tlm/POST_429.TLM"));
    if (!QFileInfo::exists(log)) GTEST_SKIP() << "real logs not available";
    SpanFixture fixture(log);
    ASSERT_TRUE(fixture.openAndDetect());
    ASSERT_TRUE(fixture.model.detection().flightVerdicts().count(2));
    const FlightDetectionResult run = fixture.model.detection().flightVerdicts().at(2);
    const ShownFlight shown = shownFlight(fixture.model, 2);
    expectOneStory(run, shown);
    // The model takes off as the records begin: the flight starts with
    // them (at its first GPS speed), not 15 s before them.
    ASSERT_TRUE(run.firstRecordTime && run.lastRecordTime);
    EXPECT_GE(*run.firstTakeoffTime, *run.firstRecordTime);
    EXPECT_LT(*run.firstTakeoffTime, *run.firstRecordTime + 0.1);
    EXPECT_EQ(shown.tableStart, QStringLiteral("1:13.81"));
    EXPECT_LT(*run.lastLandingTime, *run.lastRecordTime);

    // The trimmed export holds fewer points than the session's 2,293.
    const ExportReport trimmed = fixture.exportGPX(2);
    ASSERT_EQ(trimmed.writtenPaths.size(), 1);
    EXPECT_TRUE(trimmed.contents.contains(QStringLiteral("trimmed flight 1:13.8\u2013")));
    const int points = trackPoints(trimmed.writtenPaths.front());
    std::printf("POST_429 session 2: trimmed flight GPX of %d points (%s)\n", points, qPrintable(trimmed.contents));
    EXPECT_GT(points, 0);
    EXPECT_LT(points, 2293);

    TelemetryViewModel reopened;
    reopened.setApplicationServices(&fixture.services);
    ASSERT_TRUE(openLogInWorkingFolder(reopened, fixture.work, fixture.log));
    expectOneStory(run, shownFlight(reopened, 2));
}

// A padding the pilot asked for widens the trim around the flight, but
// never past the session's first and last record: the trim names no time
// the log holds nothing of.
TEST(DetectedFlightSpan, APaddedTrimStaysInsideTheRecords)
{
    SpanFixture fixture;
    ASSERT_TRUE(openLogInWorkingFolder(fixture.model, fixture.work, fixture.log));
    ResolvedFlightDetection padded;
    padded.autoTimePaddingSeconds = 15.0;
    fixture.model.levels().setResolvedFlightDetection(padded);
    FlightDetectionResult tight;
    tight.flightDetected = true;
    tight.firstTakeoffTime = 40.0;
    tight.lastLandingTime = 100.0;
    tight.firstRecordTime = 30.0;
    tight.lastRecordTime = 110.5;
    FlightDetectionResult roomy = tight;
    roomy.firstRecordTime = 5.0;
    roomy.lastRecordTime = 300.0;
    TelemetryViewModelTestAccess::applyFlightDetectionResults(fixture.model, {{1, tight}, {2, roomy}},
                                                              *fixture.model.levels().tcfFileURL());
    ASSERT_TRUE(spinEventLoopUntil([&] { return !fixture.model.levels().isWritingPerLogFiles(); }));
    const auto range = [&](int session) { return fixture.model.configManager()->getSessionTimeRange(session); };
    ASSERT_TRUE(range(1) && range(2));
    EXPECT_EQ(range(1)->start, "0:30.00");
    EXPECT_EQ(range(1)->end, "1:50.50");
    EXPECT_EQ(range(2)->start, "0:25.00");
    EXPECT_EQ(range(2)->end, "1:55.00");
}
