/*
 * Converts the sessions of a log into GPX, KML and TLMX files and checks the files, the console
 * lines and the report that come out of it. An export goes on after the call that starts it, so
 * the tests turn the event loop until the model is idle and only then look at the results. The
 * first tests go through processFile, which converts the open log in the chosen output format and
 * heeds its per-log file; the last goes through generateTLMXToLibrary, which is handed a
 * LibraryFile and writes into a TLMX folder. Two helpers start an export, catch its report in a
 * local variable and hand it back once the model has finished.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>

#include "model/library/LibraryFile.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/telemetry/ExportReport.hpp"
#include "model/telemetry/FlightDetectionRunTestSupport.hpp"
#include "model/telemetry/TelemetryViewModelTestSupport.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

TEST(SessionConversion, WritesOneFilePerEnabledSessionNamedAfterTheLog)
{
    // Session 2 stays enabled and only its output is off, so outputEnable alone must keep it from
    // being written. Session 1 has both flags on and is the one file expected in each format.
    DetectionRunFixture fixture(R"({
  "version": "1.0",
  "sessionControl": {
    "1": {"sessionEnable": true, "outputEnable": true, "startTime": null, "endTime": null, "flightDetection": "true"},
    "2": {"sessionEnable": true, "outputEnable": false, "startTime": null, "endTime": null, "flightDetection": "false"}
  }
})");
    struct Case {
        OutputFormat format;
        const char* extension;
    };
    for (const Case& c : {Case{OutputFormat::gpx, "gpx"}, Case{OutputFormat::kml, "kml"},
                          Case{OutputFormat::tlmx, "tlmx"}}) {
        // Drops the lines of the format before. Without this, the "Export complete!" of the GPX
        // round would also satisfy the check of the KML round.
        fixture.model.consoleLogger()->clear();
        fixture.model.exports().setOutputFormat(c.format);
        fixture.model.exports().processFile();
        // The model is already busy when processFile returns, while the files are not there yet.
        // They may be looked for only after the wait below.
        EXPECT_TRUE(fixture.model.isProcessing());
        ASSERT_TRUE(fixture.waitIdle());
        const QString written = fixture.dir.filePath(QStringLiteral("flight_session1.") + QLatin1String(c.extension));
        EXPECT_TRUE(QFile::exists(written)) << c.extension;
        EXPECT_FALSE(QFile::exists(fixture.dir.filePath(QStringLiteral("flight_session2.") + QLatin1String(c.extension))));
        const QString console = fixture.console();
        EXPECT_TRUE(console.contains(QStringLiteral("  Saved to: flight_session1.") + QLatin1String(c.extension)));
        EXPECT_TRUE(console.contains(QStringLiteral("Skipping session 2 (outputEnable is false)")));
        EXPECT_TRUE(console.contains(QStringLiteral("Export complete!")));
    }
    // The TLMX file holds session 1 only and names the open log as its source.
    QFile tlmx(fixture.dir.filePath(QStringLiteral("flight_session1.tlmx")));
    ASSERT_TRUE(tlmx.open(QIODevice::ReadOnly));
    const QByteArray xml = tlmx.readAll();
    EXPECT_TRUE(xml.contains("flight.TLM"));
    EXPECT_EQ(xml.count("<session id="), 1);

    // An output folder takes the files; the format None writes nothing.
    const QString out = fixture.dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    fixture.model.log().setOutputDirectoryURL(out);
    // The loop above ended with TLMX, which is why the path ends in .tlmx. Only the last suffix is
    // cut, so "a.b.TLM" keeps "a.b", and the log's own folder /logs gives way to the output
    // folder.
    EXPECT_EQ(fixture.model.exports().conversionOutputPath(QStringLiteral("/logs/a.b.TLM"), 3),
              out + QStringLiteral("/a.b_session3.tlmx"));
    fixture.model.exports().setOutputFormat(OutputFormat::none);
    fixture.model.consoleLogger()->clear();
    fixture.model.exports().processFile();
    ASSERT_TRUE(fixture.waitIdle());
    // The files of the loop above lie in the fixture's folder and not in this one, so an empty
    // folder shows that the format None wrote nothing.
    EXPECT_TRUE(QDir(out).isEmpty());
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("Generating None files...")));
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("View-only mode: No output files generated")));

    // A folder that cannot hold files fails the session's file, and the
    // export still ends.
    const QString notAFolder = fixture.dir.filePath(QStringLiteral("plain-file"));
    // A plain file stands where the folder should be, so no file can be made below that path.
    writeViewModelTestFile(notAFolder, "x");
    fixture.model.log().setOutputDirectoryURL(notAFolder);
    fixture.model.exports().setOutputFormat(OutputFormat::kml);
    fixture.model.consoleLogger()->clear();
    fixture.model.exports().processFile();
    ASSERT_TRUE(fixture.waitIdle());
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("  Export failed: ")));
    EXPECT_FALSE(fixture.console().contains(QStringLiteral("Saved to")));
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("Export complete!")));
}

namespace {

// The report of one conversion of the fixture's log into TLMX files.
ExportReport convertedReport(DetectionRunFixture& fixture)
{
    std::optional<ExportReport> report;
    const QMetaObject::Connection connection = QObject::connect(
        &fixture.model.exports(), &TelemetryExports::exportReported,
        [&report](quint64, const ExportReport& done) { report = done; });
    fixture.model.exports().setOutputFormat(OutputFormat::tlmx);
    fixture.model.exports().processFile();
    // Waits for the report and for the model to be idle, whichever comes last, so that a caller
    // can start its next step on an idle model.
    EXPECT_TRUE(spinEventLoopUntil([&] { return report.has_value() && !fixture.model.isProcessing(); }, 60000));
    // The lambda writes to the local variable through a reference. A connection that outlived this
    // function would let a later export write to a variable that is gone.
    QObject::disconnect(connection);
    // When no report came, the expectation above has already failed; an empty report is returned
    // instead of reading an empty optional.
    return report.value_or(ExportReport{});
}

}  // namespace

// The report says why a session was left out as the pilot knows it, not by
// the per-log file's keys, which stay in the console's lines.
TEST(SessionConversion, ReportNamesALeftOutSessionInThePilotsWords)
{
    // The entry is the inside of session 2's JSON object, without its braces. The console gives
    // the flag that stopped the session, while the report also looks at flightDetection: with
    // sessionEnable off, "false" reads as "no flight detected", but "true" and "undefined" read as
    // "unticked". When both flags are off, sessionEnable is the one named.
    struct Case {
        const char* entry;
        const char* consoleReason;
        const char* reportReason;
    };
    const Case cases[] = {
        {R"("sessionEnable": false, "outputEnable": true, "flightDetection": "false")", "sessionEnable is false",
         "no flight detected"},
        {R"("sessionEnable": false, "outputEnable": true, "flightDetection": "true")", "sessionEnable is false",
         "unticked"},
        {R"("sessionEnable": false, "outputEnable": false, "flightDetection": "undefined")", "sessionEnable is false",
         "unticked"},
        {R"("sessionEnable": true, "outputEnable": false, "flightDetection": "true")", "outputEnable is false",
         "export turned off in the log's settings"},
    };
    for (const Case& c : cases) {
        // The entry is spliced in after the opening brace of session 2; the three closing braces
        // end that session, sessionControl and the whole object.
        DetectionRunFixture fixture(QByteArray(R"({"version": "1.0", "sessionControl": {
    "1": {"sessionEnable": true, "outputEnable": true, "flightDetection": "true"},
    "2": {)") + c.entry + "}}}");
        const ExportReport report = convertedReport(fixture);
        // Session 1 is written in each case, so the failure text must be able to stand in a report
        // beside a written file.
        EXPECT_EQ(report.writtenPaths.size(), 1) << c.entry;
        EXPECT_EQ(report.failure, QStringLiteral("session 2 left out (%1)").arg(QLatin1String(c.reportReason)))
            << c.entry;
        EXPECT_TRUE(fixture.console().contains(QStringLiteral("Skipping session 2 (%1)").arg(QLatin1String(c.consoleReason))))
            << c.entry;
    }

    // Flight detection unticks the session spent on the ground.
    DetectionRunFixture detected;
    detected.model.detection().detectFlights();
    ASSERT_TRUE(detected.waitIdle());
    // Makes sure that the detection really judged session 2 as not flown, so a mismatch in the
    // next line can only come from the conversion or its wording.
    ASSERT_EQ(detected.entry("2")["flightDetection"], "false");
    EXPECT_EQ(convertedReport(detected).failure, QStringLiteral("session 2 left out (no flight detected)"));
}

TEST(SessionConversion, RefusesWithoutAnOpenLog)
{
    TelemetryViewModel model;
    // Lets each category through, as the counts below need all the lines.
    model.consoleLogger()->setConsoleFilter([](LogCategory) { return true; });
    model.exports().processFile();
    model.detection().detectFlights();
    model.detection().clearFlightDetection();
    const QString console = model.consoleLogger()->output();
    // The longer line contains the shorter one. Of the three matches for "No file parsed." two are
    // thus the full refusals of processFile and detectFlights, and the third is the line of
    // clearFlightDetection.
    EXPECT_EQ(console.count(QStringLiteral("No file parsed. Please select a file first.")), 2);
    EXPECT_EQ(console.count(QStringLiteral("No file parsed.")), 3);  // the clearing's own line besides
    EXPECT_FALSE(model.isProcessing());
}

namespace {

// The library's conversion, waited for: how many files it wrote.
qsizetype convertedIntoLibrary(TelemetryViewModel& model, const LibraryFile& file, bool multiSession,
                               ExportReport* kept = nullptr)
{
    std::optional<ExportReport> report;
    model.exports().generateTLMXToLibrary(file, multiSession, [&](const ExportReport& done) { report = done; });
    EXPECT_TRUE(spinEventLoopUntil([&] { return report.has_value() && !model.isProcessing(); }, 60000));
    if (kept && report) *kept = *report;
    // A report without files gives 0 and a missing report gives -1, so a refused conversion can be
    // told from one that never answered.
    return report ? report->writtenPaths.size() : -1;
}

}  // namespace

TEST(TLMXIntoLibrary, WritesIntoTheModelsTLMXFolderPerSessionOrAllInOne)
{
    DetectionRunFixture opened;  // the open log, whose session 2 gets disabled below
    QTemporaryDir library;
    const QString telemetry = library.filePath(QStringLiteral("Trainer/Telemetry"));
    QDir().mkpath(telemetry);
    const QString source = telemetry + QStringLiteral("/b.TLM");
    ASSERT_TRUE(QFile::copy(opened.logPath, source));
    LibraryFile file;
    file.url = source;
    file.fileName = QStringLiteral("b.TLM");

    // With multiSession false each session gets a file of its own. The copy b.TLM is not the open
    // log, and both its sessions are written.
    EXPECT_EQ(convertedIntoLibrary(opened.model, file, false), 2);
    const QString tlmxFolder = library.filePath(QStringLiteral("Trainer/TLMX"));
    EXPECT_TRUE(QFile::exists(tlmxFolder + QStringLiteral("/b_session1.tlmx")));
    EXPECT_TRUE(QFile::exists(tlmxFolder + QStringLiteral("/b_session2.tlmx")));
    // With multiSession true both sessions go into one file, whose name carries no session number.
    EXPECT_EQ(convertedIntoLibrary(opened.model, file, true), 1);
    EXPECT_TRUE(QFile::exists(tlmxFolder + QStringLiteral("/b.tlmx")));
    EXPECT_TRUE(opened.console().contains(QStringLiteral("Generated multi-session: b.tlmx")));
    EXPECT_TRUE(opened.console().contains(QStringLiteral("TLMX generation complete: 2 file(s)")));

    // The open log itself: its disabled session is skipped.
    opened.model.detection().updateSessionEnable(2, false);
    // The edit is written to the per-log file in the background. It has to be finished before the
    // conversion starts, or session 2 might still count as enabled.
    opened.model.levels().finishPerLogFileWrites();
    LibraryFile openLog;
    openLog.url = opened.logPath;
    ExportReport report;
    EXPECT_EQ(convertedIntoLibrary(opened.model, openLog, false, &report), 1);
    EXPECT_TRUE(opened.console().contains(QStringLiteral("Skipping session 2 (disabled)")));
    EXPECT_EQ(report.failure, QStringLiteral("session 2 left out (unticked)"));  // the pilot unticked it
    EXPECT_TRUE(QFile::exists(opened.dir.filePath(QStringLiteral("TLMX/flight_session1.tlmx"))));

    LibraryFile setup;
    setup.url = library.filePath(QStringLiteral("Trainer/x.ispm"));
    // The setup file is never created on disk; its suffix is enough to refuse it. The callback
    // still gets a report, so the result is 0 and not -1.
    EXPECT_EQ(convertedIntoLibrary(opened.model, setup, true), 0);
    EXPECT_TRUE(opened.console().contains(QStringLiteral("TLMX generation only supported for .tlm and .csv files")));
}
