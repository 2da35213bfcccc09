#include <gtest/gtest.h>

#include <QFile>
#include <QThread>

#include <atomic>
#include <string>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/PerLogFileEdit.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/telemetry/FlightDetectionRunTestSupport.hpp"
#include "model/telemetry/TelemetryViewModelTestSupport.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

// The per-log file after a detection run (its verdicts and trims, none of
// the settings the run was given) and after the four sessions' results,
// byte for byte as the edits made on the window's thread left it.
const QByteArray kDetectedRunTcf = R"({
  "keepMe": {
    "a": 1
  },
  "sessionControl": {
    "1": {
      "endTime": "21:24.57",
      "flightDetection": "true",
      "flights": [
        {
          "landing": "21:24.57",
          "takeoff": "18:46.23"
        }
      ],
      "outputEnable": true,
      "sessionEnable": true,
      "startTime": "18:46.23"
    },
    "2": {
      "endTime": null,
      "flightDetection": "false",
      "outputEnable": true,
      "sessionEnable": false,
      "startTime": null
    }
  },
  "version": "1.0"
})";
const QByteArray kFourSessionsAppliedTcf = R"({
  "sessionControl": {
    "1": {
      "endTime": "1:55.00",
      "flightDetection": "true",
      "outputEnable": true,
      "sessionEnable": true,
      "startTime": "0:25.00"
    },
    "2": {
      "endTime": null,
      "flightDetection": "false",
      "outputEnable": true,
      "sessionEnable": false,
      "startTime": null
    },
    "3": {
      "endTime": null,
      "flightDetection": "true",
      "outputEnable": true,
      "sessionEnable": true,
      "startTime": "0:25.00"
    },
    "4": {
      "endTime": "715827:52.95",
      "flightDetection": "true",
      "outputEnable": true,
      "sessionEnable": true,
      "startTime": null
    }
  },
  "version": "1.0"
})";

// The lines the four sessions' results bring, as they always came.
const QString kFourSessionsAppliedLines = QStringLiteral(R"(⚠ Cannot set endTime: would equal startTime (0:25.00)
⚠ Session 4: startTime is not a number; not written
⚠ Session 4: endTime lies outside the log's clock; limited to 4294967295
)");

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A writer for the per-log file's edits that notes where each ran and can
// hold the first one until released.
struct HeldPerLogWrites {
    std::atomic<bool> holdFirst{false};
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    std::atomic<int> writes{0};
    std::atomic<bool> onMainThread{false};

    void install(TelemetryViewModel& model)
    {
        QThread* const mainThread = QThread::currentThread();
        model.levels().setConfigurationFileWriter([this, mainThread](const QString& location, const std::string& text, bool) {
            if (QThread::currentThread() == mainThread) onMainThread = true;
            if (writes++ == 0 && holdFirst) {
                entered = true;
                while (!release) QThread::msleep(1);
            }
            AtomicFileWriter::write(QFile::encodeName(location).toStdString(), text,
                                    AtomicFileWriter::Links::writeThrough);
        });
    }
};

}  // namespace

TEST(FlightDetectionWrites, RunAndResultsLeaveTheSameFileAndLinesWrittenOffTheWindowThread)
{
    DetectionRunFixture run;
    HeldPerLogWrites runWrites;
    runWrites.install(run.model);
    run.model.detection().detectFlights();
    ASSERT_TRUE(run.waitIdle());
    EXPECT_FALSE(runWrites.onMainThread);
    EXPECT_EQ(runWrites.writes, 1);  // the results after the run; the settings stay at their levels
    EXPECT_EQ(fileBytes(run.tcf).toStdString(), kDetectedRunTcf.toStdString());
    QStringList lines = run.console().split(QLatin1Char('\n'));
    lines.removeIf([](const QString& line) { return line.contains(QStringLiteral("PROFILE")); });
    ASSERT_EQ(lines.size(), 98);
    EXPECT_EQ(lines[1], QStringLiteral("=== Flight Detection Analysis ==="));
    EXPECT_EQ(lines[96], QStringLiteral("\u2713 Flight detection complete."));

    DetectionRunFixture four(kFourSessionTcf);
    padByFifteenSeconds(four.model);
    HeldPerLogWrites fourWrites;
    fourWrites.install(four.model);
    TelemetryViewModelTestAccess::startApplyingFlightDetectionResults(four.model, fourSessionResults(), four.tcf);
    ASSERT_TRUE(spinEventLoopUntil([&] { return !four.model.levels().isWritingPerLogFiles(); }));
    EXPECT_FALSE(fourWrites.onMainThread);
    EXPECT_EQ(fileBytes(four.tcf), kFourSessionsAppliedTcf);
    EXPECT_EQ(four.console().toStdString(), kFourSessionsAppliedLines.toStdString());
}

// While the results are being written, the user disables a session and
// trims another: nothing waits, and the file ends with both.
TEST(FlightDetectionWrites, EditsAskedWhileTheResultsAreWrittenLandAfterThem)
{
    DetectionRunFixture fixture(kFourSessionTcf);
    padByFifteenSeconds(fixture.model);
    HeldPerLogWrites writes;
    writes.holdFirst = true;
    writes.install(fixture.model);
    TelemetryViewModelTestAccess::startApplyingFlightDetectionResults(fixture.model, fourSessionResults(),
                                                                      fixture.tcf);
    ASSERT_TRUE(spinEventLoopUntil([&] { return writes.entered.load(); }));
    fixture.model.detection().updateSessionEnable(1, false);
    fixture.model.detection().setSessionTime(2, QStringLiteral("endTime"), 9000u);
    EXPECT_EQ(fileBytes(fixture.tcf), kFourSessionTcf);  // still held
    EXPECT_EQ(fixture.model.levels().tcfVersion(), 1);            // the detector's verdicts only
    EXPECT_TRUE(fixture.model.levels().isWritingPerLogFiles());

    writes.release = true;
    ASSERT_TRUE(spinEventLoopUntil([&] { return !fixture.model.levels().isWritingPerLogFiles(); }));
    EXPECT_FALSE(writes.onMainThread);
    EXPECT_EQ(writes.writes, 3);
    OrderedJson expected = parseJsonDocument(kFourSessionsAppliedTcf.toStdString());
    expected["sessionControl"]["1"]["sessionEnable"] = false;
    expected["sessionControl"]["2"]["endTime"] = "1:30.00";
    EXPECT_EQ(fileBytes(fixture.tcf).toStdString(), AtomicFileWriter::jsonText(expected));
    EXPECT_EQ(fixture.model.levels().tcfVersion(), 8);  // 1 + the five results + the two edits
    EXPECT_FALSE(fixture.model.configManager()->isSessionEnabled(1));
    // The results' lines come when they are written, before the edits' own.
    EXPECT_EQ(fixture.console().toStdString(), kFourSessionsAppliedLines.toStdString());
}

// Edits still queued when the user clears flight detection land before the
// clearing, which then has the last word on every session.
TEST(FlightDetectionWrites, ClearingComesAfterTheEditsAskedBeforeIt)
{
    DetectionRunFixture fixture(kFourSessionTcf);
    padByFifteenSeconds(fixture.model);
    HeldPerLogWrites writes;
    writes.holdFirst = true;
    writes.install(fixture.model);
    fixture.model.detection().updateSessionEnable(1, false);
    ASSERT_TRUE(spinEventLoopUntil([&] { return writes.entered.load(); }));
    fixture.model.detection().setSessionTime(2, QStringLiteral("endTime"), 9000u);
    // The held edit goes once the clearing waits for it, the other still queued.
    bool clearingWaited = false;
    fixture.model.levels().perLogFileWrites().onWaitingForWrite([&] {
        clearingWaited = true;
        writes.release = true;
    });
    fixture.model.detection().clearFlightDetection();
    EXPECT_TRUE(clearingWaited);
    ASSERT_TRUE(fixture.waitIdle());
    ASSERT_TRUE(spinEventLoopUntil([&] { return !fixture.model.levels().isWritingPerLogFiles(); }));
    EXPECT_EQ(fixture.entry("1")["sessionEnable"], true);
    EXPECT_TRUE(fixture.entry("2")["endTime"].is_null());
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("Flight detection cleared for all sessions")));
}

// Another writer (the detector, the command-line program) changes the file
// after an edit was decided but before it is written: the edit is decided
// again over the new contents, so both changes stay.
TEST(FlightDetectionWrites, AChangeByAnotherWriterBeforeTheWriteIsKept)
{
    DetectionRunFixture fixture(kFourSessionTcf);
    {
        const PerLogFileEditLock otherWriter(fixture.tcf.toStdString());
        fixture.model.detection().updateSessionEnable(2, false);
        const JsonFileEditResult other = editJsonFile(fixture.tcf.toStdString(), [](JsonFileContent& content) {
            content.root["sessionControl"]["1"]["flightDetection"] = "false";
            return true;
        });
        ASSERT_TRUE(other.written());
    }
    ASSERT_TRUE(spinEventLoopUntil([&] { return !fixture.model.levels().isWritingPerLogFiles(); }));
    EXPECT_EQ(fixture.entry("1")["flightDetection"], "false");
    EXPECT_EQ(fixture.entry("2")["sessionEnable"], false);
    EXPECT_EQ(fixture.model.levels().tcfVersion(), 1);
}
