/*
 * Edits the sessions in a log's per-log JSON file through the view model and checks what lands on
 * disk, along with the text form of session times. An edit is asked for on the main thread and
 * written by a worker, so the tests call finishPerLogFileWrites or turn the event loop before they
 * read the file. The version given by tcfVersion steps up with an edit that lands and stays put
 * when one is refused or fails. The session chosen last takes a path of its own: it is saved after
 * a delay that the tests set very short or very long.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/telemetry/TelemetryViewModelTestSupport.hpp"
#include "model/telemetry/SessionTimeText.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

// Session 1 has an end but no start, which lets a start equal to that end be refused. Session 2
// has neither time, and there is no session 3, so an edit of that one has to add an entry.
const QByteArray kSessionEditsTcf = R"({
  "version": "1.0",
  "lastSelectedSession": 1,
  "sessionControl": {
    "1": {"sessionEnable": true, "outputEnable": true, "startTime": null, "endTime": "1:15.23", "flightDetection": "true"},
    "2": {"sessionEnable": true, "outputEnable": true, "startTime": null, "endTime": null, "flightDetection": "undefined"}
  }
})";

struct SessionEditsFixture {
    // Declared before the model and so destroyed after it: writes that the model finishes while it
    // goes still find their folder.
    QTemporaryDir dir;
    TelemetryViewModel model;
    QString tcf;

    explicit SessionEditsFixture(const QByteArray& text = kSessionEditsTcf)
    {
        tcf = dir.filePath(QStringLiteral("flight.json"));
        writeViewModelTestFile(tcf, text);
        model.levels().setTcfFileURL(tcf);
        // Lets each category through; otherwise an empty console would not show that nothing was
        // logged.
        model.consoleLogger()->setConsoleFilter([](LogCategory) { return true; });
    }
    // Reads the file anew at each call, so a check sees what was written and not what the model
    // holds in memory.
    OrderedJson entry(const char* session) const { return readViewModelTestJson(tcf).value()["sessionControl"][session]; }
    QString console() const { return model.consoleLogger()->output(); }
};

TEST(SessionTimeText, WritesMinutesBeyondAnHourAndReadsHundredthsAsCounted)
{
    // Times are counted in hundredths of a second: 7523 is 1 * 6000 + 15 * 100 + 23, hence
    // "1:15.23". There is no field for hours, so 360000 becomes "60:00.00".
    const std::vector<std::pair<std::uint32_t, QString>> written{
        {7523, "1:15.23"}, {0, "0:00.00"}, {359999, "59:59.99"}, {360000, "60:00.00"}};
    for (const auto& [hundredths, text] : written) {
        EXPECT_EQ(sessionTimeText(hundredths), text);
        EXPECT_EQ(parseSessionTimeText(text), hundredths);
    }

    // The digits behind the point are a count of hundredths and not a decimal fraction: "1:02.5"
    // is 6200 + 5 = 6205 and "1:02.500" is 6200 + 500 = 6700. A leading plus is accepted, a minus
    // is refused in the minutes and in the seconds. 715828 minutes make 4294968000 hundredths,
    // just above the 32-bit limit of 4294967295.
    const std::vector<std::pair<QString, std::optional<std::uint32_t>>> read{
        {"1:02.5", 6205u},        {"1:02.500", 6700u},   {"+1:02.05", 6205u}, {"1:02:03.00", std::nullopt},
        {"1:02", std::nullopt},   {"1:.50", std::nullopt}, {"a:02.00", std::nullopt}, {"", std::nullopt},
        {"-1:02.00", std::nullopt}, {"715828:00.00", std::nullopt},  // beyond 32 bits
        {"99999999999999999999:00.00", std::nullopt}, {"0:-5.10", std::nullopt}};
    for (const auto& [text, hundredths] : read) EXPECT_EQ(parseSessionTimeText(text), hundredths) << text.toStdString();
}

TEST(SessionEdits, DisablingASessionWithoutEntryAddsTheDefaultEntryAndReloads)
{
    SessionEditsFixture fixture;
    fixture.model.detection().updateSessionEnable(3, false);
    fixture.model.levels().finishPerLogFileWrites();

    const OrderedJson entry = fixture.entry("3");
    EXPECT_EQ(entry["sessionEnable"], false);
    EXPECT_EQ(entry["outputEnable"], true);  // the template's entry: still converted when enabled again
    EXPECT_TRUE(entry["startTime"].is_null());
    EXPECT_TRUE(entry["endTime"].is_null());
    EXPECT_EQ(entry["flightDetection"], "undefined");
    EXPECT_EQ(fixture.model.levels().tcfVersion(), 1);
    // The configuration in memory must follow the file, not only the file the edit.
    EXPECT_FALSE(fixture.model.configManager()->isSessionEnabled(3));
    EXPECT_EQ(fixture.entry("1")["flightDetection"], "true");  // the rest stays
}

// The session chosen last is written off the main thread, in its turn
// behind the edits asked before it, and both land.
TEST(SessionEdits, TheChosenSessionIsWrittenByTheWorkerBehindTheEditsBeforeIt)
{
    SessionEditsFixture fixture;
    // Atomic because the writer counts on the worker's thread while the test reads the counters on
    // its own.
    std::atomic<int> writesOnMainThread{0};
    std::atomic<int> writes{0};
    QThread* const mainThread = QThread::currentThread();
    fixture.model.levels().setConfigurationFileWriter(
        [&, mainThread](const QString& location, const std::string& text, bool) {
            if (QThread::currentThread() == mainThread) ++writesOnMainThread;
            ++writes;
            // The writer that counts still has to write, since the test reads the file at the end.
            AtomicFileWriter::write(QFile::encodeName(location).toStdString(), text,
                                    AtomicFileWriter::Links::writeThrough);
        });
    // Brings the delayed save of the selection forward, so the wait below is short.
    fixture.model.log().setSessionSaveDelay(std::chrono::milliseconds(1));
    fixture.model.detection().updateSessionEnable(1, false);
    fixture.model.setGridSelectedSession(3);
    // Either condition alone could end the wait too early: the save of the selection has its own
    // delay, and the edit has its place in the worker's queue.
    ASSERT_TRUE(spinEventLoopUntil([&] {
        return !fixture.model.log().hasPendingSessionSave() && !fixture.model.levels().isWritingPerLogFiles();
    }));
    // One write for the edit and one for the selection; the two are not merged.
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(writesOnMainThread, 0);
    const OrderedJson root = readViewModelTestJson(fixture.tcf).value();
    EXPECT_EQ(root["lastSelectedSession"], 3);
    EXPECT_EQ(root["sessionControl"]["1"]["sessionEnable"], false);
}

// Two edits in a row: the second waits behind the first's write. Quitting
// at once (the model goes) still writes both, and the session chosen last.
TEST(SessionEdits, EditsQueuedBehindAWriteLandWhenTheWindowGoes)
{
    QTemporaryDir dir;
    const QString tcf = dir.filePath(QStringLiteral("flight.json"));
    writeViewModelTestFile(tcf, kSessionEditsTcf);
    {
        TelemetryViewModel model;
        model.levels().setTcfFileURL(tcf);
        // With an hour to go, the timer cannot be what saves the selection; it lands only because
        // the model saves it when it goes.
        model.log().setSessionSaveDelay(std::chrono::hours(1));
        model.detection().updateSessionEnable(1, false);
        model.detection().setSessionTime(2, QStringLiteral("startTime"), 7523u);
        model.setGridSelectedSession(2);
        // Proves that work is still open at this point. Without it the test could pass with
        // nothing left for the destructor to do.
        EXPECT_TRUE(model.levels().isWritingPerLogFiles());
    }
    const OrderedJson root = readViewModelTestJson(tcf).value();
    EXPECT_EQ(root["sessionControl"]["1"]["sessionEnable"], false);
    EXPECT_EQ(root["sessionControl"]["2"]["startTime"], "1:15.23");
    EXPECT_EQ(root["lastSelectedSession"], 2);
}

TEST(SessionEdits, TimesAreWrittenClearedAndRefusedWhenEqualToTheOtherEnd)
{
    SessionEditsFixture fixture;
    fixture.model.detection().setSessionTime(2, QStringLiteral("startTime"), 7523u);
    fixture.model.levels().finishPerLogFileWrites();
    EXPECT_EQ(fixture.entry("2")["startTime"], "1:15.23");
    EXPECT_EQ(fixture.model.levels().tcfVersion(), 1);

    // 7523 is "1:15.23", the end that session 1 already has. The edit is refused before it reaches
    // the file, so the start stays null and the version stays at 1.
    fixture.model.detection().setSessionTime(1, QStringLiteral("startTime"), 7523u);
    fixture.model.levels().finishPerLogFileWrites();
    EXPECT_TRUE(fixture.entry("1")["startTime"].is_null());
    EXPECT_EQ(fixture.model.levels().tcfVersion(), 1);
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("Cannot set startTime: would equal endTime (1:15.23)")));

    fixture.model.detection().setSessionTime(1, QStringLiteral("endTime"), std::nullopt);
    fixture.model.levels().finishPerLogFileWrites();
    const OrderedJson entry = fixture.entry("1");
    // Clearing a time sets the key to null and does not remove it, so its presence is checked
    // before its value.
    ASSERT_TRUE(entry.contains("endTime"));
    EXPECT_TRUE(entry["endTime"].is_null());
    EXPECT_EQ(fixture.model.levels().tcfVersion(), 2);

    // A start after the end is the user's business.
    fixture.model.detection().setSessionTime(2, QStringLiteral("endTime"), 100u);
    fixture.model.levels().finishPerLogFileWrites();
    EXPECT_EQ(fixture.entry("2")["endTime"], "0:01.00");
}

TEST(SessionEdits, FileWithoutSessionControlIsLeftAloneButStillRemembersTheSelection)
{
    SessionEditsFixture fixture(R"({"version": "1.0"})");
    fixture.model.log().setSessionSaveDelay(std::chrono::milliseconds(1));
    fixture.model.detection().updateSessionEnable(1, false);
    fixture.model.levels().finishPerLogFileWrites();
    fixture.model.detection().setSessionTime(1, QStringLiteral("startTime"), 10u);
    fixture.model.levels().finishPerLogFileWrites();
    // Neither edit adds the missing sessionControl object, steps the version or writes a console
    // line.
    EXPECT_EQ(fixture.model.levels().tcfVersion(), 0);
    EXPECT_FALSE(readViewModelTestJson(fixture.tcf)->contains("sessionControl"));
    EXPECT_TRUE(fixture.console().isEmpty());

    // lastSelectedSession stands at the top level of the file, so it can be saved without any
    // sessionControl.
    fixture.model.setGridSelectedSession(4);
    ASSERT_TRUE(spinEventLoopUntil([&] { return !fixture.model.log().hasPendingSessionSave(); }));
    EXPECT_EQ(readViewModelTestJson(fixture.tcf).value()["lastSelectedSession"], 4);
}

TEST(SessionEdits, UnreadableFileIsReportedAndNothingChanges)
{
    SessionEditsFixture fixture("{ not json");
    fixture.model.detection().updateSessionEnable(1, false);
    // Finishing after each edit makes the second one try the file by itself, and each failure gets
    // a console line that names its own key.
    fixture.model.levels().finishPerLogFileWrites();
    fixture.model.detection().setSessionTime(1, QStringLiteral("endTime"), 5u);
    fixture.model.levels().finishPerLogFileWrites();
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("Failed to update sessionEnable in TCF: ")));
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("Failed to update endTime in TCF: ")));
    EXPECT_EQ(fixture.model.levels().tcfVersion(), 0);
    QFile file(fixture.tcf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared byte by byte: a file that cannot be parsed must not be replaced by a fresh one, or
    // the user's text would be lost.
    EXPECT_EQ(file.readAll(), QByteArray("{ not json"));
}

TEST(SessionEdits, NoPerLogFileDoesNothing)
{
    // No per-log file is set here, so the edits have nowhere to go and must leave the version and
    // the console as they were.
    TelemetryViewModel model;
    model.detection().updateSessionEnable(1, false);
    model.detection().setSessionTime(1, QStringLiteral("startTime"), 1u);
    EXPECT_EQ(model.levels().tcfVersion(), 0);
    EXPECT_TRUE(model.consoleLogger()->output().isEmpty());
}

}  // namespace
