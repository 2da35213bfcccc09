// The command line and the window judge one log alike: same flights, same
// takeoff and landing, same confidence, same status in the per-log file, and
// the window trims to exactly those flights.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>

#include "Analyzers/FlightDetectionReport.hpp"
#include "Analyzers/FlightVerdict.hpp"
#include "model/home/BatteryHealthSheet.hpp"
#include "model/home/SessionsTableModel.hpp"
#include "model/telemetry/TelemetryViewModelTestSupport.hpp"
#include "support/RecordingApplicationServices.hpp"
#include "model/telemetry/SessionTimeText.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

// Builds a path below the shared "realdata" folder. The environment variable, when set, takes
// precedence over the folder compiled in. Nothing here checks that the log exists, so a caller
// must test for it and skip.
QString sharedLog(const char* relative)
{
    const char* shared = std::getenv("VELTRANA_SHARED_DIR");
    return QDir(QString::fromLocal8Bit(shared ? shared : VELTRANA_SHARED_DIR) + QStringLiteral("/realdata"))
        .filePath(QString::fromLatin1(relative));
}

// What the command line printed for one session.
struct CommandLineVerdict {
    // Each text field holds what followed its prefix in the printed output and stays empty when no
    // such line was printed, so an empty field means "not reported".
    QString flights;  // "4 flight(s): 129.0s, ..."
    QString takeoff;
    QString landing;
    QString confidence;
    // Read from the JSON file instead of the output; empty when that file could not be read.
    QString status;  // the session's "flightDetection" in its per-log file
};

// Returns the rest of the first line that starts with the prefix, or an empty string. Taking the
// first match matters: the prefix for the flight count also begins the takeoff and landing lines,
// so the count has to be printed before them.
QString afterPrefix(const QString& output, const QString& prefix)
{
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        if (line.startsWith(prefix)) return line.mid(prefix.size());
    }
    return {};
}

// korvessarc in a folder of its own with its own HOME, as a pilot runs it:
// a per-log file first, then detection.
CommandLineVerdict runCommandLine(const QString& log, int session)
{
    // The folder is deleted on return, so everything needed from it is copied into the verdict's
    // strings first.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QFileInfo(log).fileName());
    QFile::copy(log, copy);
    QDir().mkpath(dir.filePath(QStringLiteral("home")));
    // The rest of the environment is kept and HOME alone is replaced, so settings in the real home
    // folder cannot sway the result.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    const auto run = [&](const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(dir.path());
        // Standard error is merged in, so a line is found whichever stream it was printed on.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(VELTRANA_BINARY_DIR "/korvessarc"), arguments);
        // Waits up to two minutes. The exit code is not looked at: a program that fails to start
        // gives empty output, which shows up as empty fields in the verdict.
        process.waitForFinished(120000);
        return QString::fromUtf8(process.readAll());
    };
    run({QStringLiteral("--gen-tlm-config"), copy});
    const QString output = run({copy, QStringLiteral("--detect-flight")});
    const QString prefix = QStringLiteral("[SUMMARY] Session %1: Flights - ").arg(session);
    CommandLineVerdict verdict;
    verdict.flights = afterPrefix(output, prefix);
    verdict.takeoff = afterPrefix(output, prefix + QStringLiteral("First takeoff at t="));
    verdict.landing = afterPrefix(output, prefix + QStringLiteral("Last landing at t="));
    // The session number is filled in before the pattern is compiled. The confidence is captured
    // as a single word, so "confidence: high)" yields "high".
    const QRegularExpression confidence(QStringLiteral("\\[INFO\\] Session %1: Flight detected \\(.*, confidence: (\\w+)\\)")
                                            .arg(session));
    const QRegularExpressionMatch match = confidence.match(output);
    if (match.hasMatch()) verdict.confidence = match.captured(1);
    // Drops the last suffix only: "CRSF-2021-08-29.csv" leads to "CRSF-2021-08-29.json" beside the
    // copied log.
    const auto json = readViewModelTestJson(dir.filePath(QFileInfo(log).completeBaseName() + QStringLiteral(".json")));
    if (json) {
        verdict.status = QString::fromStdString(
            (*json)["sessionControl"][std::to_string(session)]["flightDetection"].get<std::string>());
    }
    return verdict;
}

// The log opened in the window with `work` as its working folder and
// detection run to its end, the per-log file written.
bool detectInWindow(TelemetryViewModel& model, const QString& work, const QString& log)
{
    // Detection needs a parsed log, so a failed opening or reading ends here with false.
    if (!openLogInWorkingFolder(model, work, log) || !model.log().isParsed()) return false;
    model.detection().detectFlights();
    // Detection carries on after the call returns, and the file writes can outlast the run itself.
    // Both conditions must hold before a caller may read the JSON file.
    return spinEventLoopUntil([&] { return !model.isProcessing() && !model.levels().isWritingPerLogFiles(); }, 60000);
}

// Rebuilds the command line's wording so that both sides compare as text, at the printed precision
// of a tenth of a second. One flight of 129.04 s gives "1 flight(s): 129.0s".
QString durationsText(const std::vector<FlightInterval>& flights)
{
    QStringList parts;
    for (const FlightInterval& flight : flights) parts << QString::asprintf("%.1fs", flight.duration);
    return QStringLiteral("%1 flight(s): ").arg(flights.size()) + parts.join(QStringLiteral(", "));
}

QString reportTime(double seconds) { return QString::fromStdString(FlightDetectionReport::formatTime(seconds)); }

}  // namespace

TEST(FlightDetectionAgreement, CommandLineAndWindowGiveOneVerdictOnCRSF)
{
    const QString log = sharedLog("frsky/CRSF-2021-08-29.csv");
    if (!QFileInfo::exists(log)) GTEST_SKIP() << "real logs not available";
    const CommandLineVerdict cli = runCommandLine(log, 1);
    // Stops here if there was no output, since the comparisons below would say little against
    // empty text.
    ASSERT_FALSE(cli.flights.isEmpty()) << "the command line printed no flights";

    QTemporaryDir dir;
    RecordingApplicationServices services;
    TelemetryViewModel model;
    model.setApplicationServices(&services);
    const QString work = dir.filePath(QStringLiteral("work"));
    ASSERT_TRUE(detectInWindow(model, work, log));

    // The entry must exist before at(1), which throws on a missing key.
    ASSERT_TRUE(model.detection().flightVerdicts().count(1));
    const FlightDetectionResult& window = model.detection().flightVerdicts().at(1);
    // Both times are optional and are dereferenced below.
    ASSERT_TRUE(window.firstTakeoffTime && window.lastLandingTime);
    EXPECT_EQ(durationsText(window.flightIntervals), cli.flights);
    EXPECT_EQ(reportTime(*window.firstTakeoffTime), cli.takeoff);
    EXPECT_EQ(reportTime(*window.lastLandingTime), cli.landing);
    EXPECT_EQ(QString::fromStdString(window.confidence), cli.confidence);
    // Barometer, GPS and current agree on four flights and half an hour in the air.
    EXPECT_EQ(window.flightIntervals.size(), 4u);
    EXPECT_EQ(cli.confidence, QStringLiteral("high"));

    // Both per-log files record the same verdict and flights, and the
    // window's trim is the verdict's takeoff and landing (no padding by
    // default).
    const auto json = readViewModelTestJson(work + QStringLiteral("/CRSF-2021-08-29.json"));
    ASSERT_TRUE(json);
    const OrderedJson& entry = (*json)["sessionControl"]["1"];
    EXPECT_EQ(QString::fromStdString(entry["flightDetection"].get<std::string>()), cli.status);
    EXPECT_EQ(cli.status, QStringLiteral("true"));
    // Takes the seconds through whole hundredths, which truncates, before making text: 115.005 s
    // becomes 11500 and reads "1:55.00". Comparing raw seconds with the file would miss that step.
    const auto timeText = [](double seconds) {
        return sessionTimeText(*sessionHundredthsFromSeconds(seconds).value).toStdString();
    };
    EXPECT_EQ(entry["startTime"], timeText(*window.firstTakeoffTime));
    EXPECT_EQ(entry["endTime"], timeText(*window.lastLandingTime));
    // Equal sizes are required before the loop, which uses one index for both lists and so also
    // checks their order.
    ASSERT_EQ(entry["flights"].size(), window.flightIntervals.size());
    for (std::size_t i = 0; i < window.flightIntervals.size(); ++i) {
        EXPECT_EQ(entry["flights"][i]["takeoff"], timeText(window.flightIntervals[i].startTime));
        EXPECT_EQ(entry["flights"][i]["landing"], timeText(window.flightIntervals[i].endTime()));
    }
}

// A logger that fills its altitude column with zeros measured nothing: the
// window, like the command line, cannot tell and leaves the session enabled.
TEST(FlightDetectionAgreement, AltitudeThatNeverLeavesZeroCannotTellInTheWindowAsOnTheCommandLine)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("Zeroes-2025-05-17-072630.csv"));
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Date,Time,Alt(m),RxBt(V)\n");
    // Two minutes of rows, one second apart, from 07:26:00 to 07:27:59. For s = 75 the minute is
    // 26 + 1 and the second 15, giving 07:27:15.
    for (int s = 0; s < 120; ++s) {
        file.write(QStringLiteral("2025-05-17,07:%1:%2.000,0,5.1\n")
                       .arg(26 + s / 60, 2, 10, QLatin1Char('0'))
                       .arg(s % 60, 2, 10, QLatin1Char('0'))
                       .toLatin1());
    }
    // Closing flushes the rows to disk, so the command line copies a complete log.
    file.close();
    const CommandLineVerdict cli = runCommandLine(log, 1);
    EXPECT_EQ(cli.status, QString::fromLatin1(kFlightStatusCannotTell));

    RecordingApplicationServices services;
    TelemetryViewModel model;
    model.setApplicationServices(&services);
    const QString work = dir.filePath(QStringLiteral("work"));
    ASSERT_TRUE(detectInWindow(model, work, log));

    ASSERT_TRUE(model.detection().flightVerdicts().count(1));
    const FlightDetectionResult& window = model.detection().flightVerdicts().at(1);
    EXPECT_TRUE(window.cannotTell);
    EXPECT_FALSE(window.flightDetected);
    EXPECT_EQ(window.reason, kCannotTellReason);
    // Being unable to tell is not the same as finding no flight: a session judged not flown would
    // be disabled.
    EXPECT_TRUE(model.configManager()->isSessionEnabled(1));
    const auto json = readViewModelTestJson(work + QStringLiteral("/Zeroes-2025-05-17-072630.json"));
    ASSERT_TRUE(json);
    EXPECT_EQ(QString::fromStdString((*json)["sessionControl"]["1"]["flightDetection"].get<std::string>()), cli.status);
    EXPECT_EQ((*json)["sessionControl"]["1"]["sessionEnable"], true);
}

TEST(FlightDetectionAgreement, SessionWithoutReadableDataCannotTellInTheTableAndTheSheet)
{
    FlightDetectionResult verdict;
    verdict.cannotTell = true;
    verdict.reason = kCannotTellReason;
    BatteryHealthResult battery;
    battery.cellCount = 3;
    battery.voltageMax = 12.6;
    battery.isEstimated = true;
    const std::vector<BatterySheetItem> items = batteryHealthSheetItems(battery, std::nullopt, &verdict);
    // Looks a row up by title. A missing row and a row with an empty value both give an empty
    // string, so the isEmpty checks below cover either case.
    const auto row = [&](const QString& title) {
        const auto found = std::find_if(items.begin(), items.end(),
                                        [&](const BatterySheetItem& item) { return item.title == title; });
        return found == items.end() ? QString() : found->value;
    };
    EXPECT_EQ(row(QStringLiteral("Detected Flight")), QStringLiteral("Cannot tell"));
    EXPECT_FALSE(row(QStringLiteral("Powered Time (ESC current)")).isEmpty());
    EXPECT_TRUE(row(QStringLiteral("Flight Duration")).isEmpty());  // no unnamed duration is left

    // A flight's own time on the sheet is the one the sessions table shows.
    FlightDetectionResult flown;
    flown.flightDetected = true;
    // An interval is a start and a duration, not a start and an end: this flight lasts 305.5 s,
    // which rounds to 306 s, or 5:06.
    flown.flightIntervals = {{73.8, 305.5}};
    // This would read as 4:00, so the 5:06 expected below can only come from the verdict's
    // interval.
    battery.flightDurationSeconds = 240.0;
    const std::vector<BatterySheetItem> flownItems = batteryHealthSheetItems(battery, std::nullopt, &flown);
    const auto detected = std::find_if(flownItems.begin(), flownItems.end(), [](const BatterySheetItem& item) {
        return item.title == QStringLiteral("Detected Flight");
    });
    ASSERT_NE(detected, flownItems.end());
    // 305.5 s: the pages round a span to the second, never cut it.
    EXPECT_EQ(detected->value, QStringLiteral("5:06"));
    EXPECT_EQ(detectedFlightText(flown), QStringLiteral("5:06"));
    // Durations are added and the gap between flights is left out: 305.5 + 60 = 365.5 s, rounded
    // to 366 s, or 6:06.
    flown.flightIntervals.push_back({500.0, 60.0});
    EXPECT_EQ(detectedFlightText(flown), QStringLiteral("6:06 in 2 flights"));

    SessionCellInputs inputs;
    inputs.sessionNumber = 1;
    // No verdict is set yet, so the cell's text has to come from the stored status alone.
    inputs.flightDetectionStatus = kFlightStatusCannotTell;
    const SessionCell cell = sessionTableCell(inputs, flightDetectedColumn);
    EXPECT_EQ(cell.text, QStringLiteral("Cannot tell"));
    EXPECT_TRUE(cell.help.contains(QStringLiteral("no GPS, altitude or ESC current readings")));
    inputs.flightDetectionStatus = "true";
    // With a verdict present the cell gives the flying time, in the same words as
    // detectedFlightText.
    inputs.verdict = flown;
    EXPECT_EQ(sessionTableCell(inputs, flightDetectedColumn).text, QStringLiteral("6:06 in 2 flights"));
}
