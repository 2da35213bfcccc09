/*
 * Exports sessions of a small synthetic log and checks what the user is told: which files were
 * written, why none was, and what is asked when a file is already there. The fixture has a view
 * model read the log and collects the ids and reports that the export signals deliver. An export
 * ends in the event loop, so a test notes the number of reports, starts the export and turns the
 * loop until the number has changed. Panels and alerts go to RecordingApplicationServices, which
 * records each call and takes its answer from a queue; an answer therefore has to be queued before
 * the export that asks for it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <vector>

#include "support/RecordingApplicationServices.hpp"
#include "synth/SyntheticLog.hpp"
#include "model/telemetry/ExportReport.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"
#include "model/telemetry/TelemetryViewModelTestSupport.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

using Format = TelemetryExports::SessionExportFormat;

// A two-session log read by a view model, every export's report kept.
struct ExportFixture {
    QTemporaryDir dir;
    // Declared before the model and so destroyed after it, as the model is given a pointer to it.
    RecordingApplicationServices services;
    TelemetryViewModel model;
    std::vector<std::pair<quint64, ExportReport>> reports;
    std::vector<quint64> started;
    QString log;

    ExportFixture()
    {
        model.setApplicationServices(&services);
        // Connected before any export runs, so that the lists hold each id and report from the
        // first one on.
        QObject::connect(&model.exports(), &TelemetryExports::exportStarted, [this](quint64 id) { started.push_back(id); });
        QObject::connect(&model.exports(), &TelemetryExports::exportReported,
                         [this](quint64 id, const ExportReport& report) { reports.emplace_back(id, report); });
        const QString work = dir.filePath(QStringLiteral("work"));
        QDir().mkpath(work);
        model.log().setWorkingDirectory(work);
        model.log().setWorkingDirectoryAccessOK(true);
        QDir().mkpath(dir.filePath(QStringLiteral("logs")));
        log = dir.filePath(QStringLiteral("logs/Flight.TLM"));
        // Session 1: 30 ESC records at 10.10 s .. 10.39 s; session 2: 12 at 90.10 s ...
        synth::writeTLM(log.toStdString(),
                        {synth::simpleSession("Cub", 1000, 30), synth::simpleSession("Cub", 9000, 12)});
        model.log().setSelectedFileURL(log);
        model.log().parseFile();
        // parseFile returns while the log is still being read; the tests need the sessions to be
        // there.
        waitWhile([this] { return model.log().isReadRunning(); });
        // Files go beside the log unless a test chooses an output folder.
        model.log().setOutputDirectoryURL(std::nullopt);
    }
    template <typename Busy>
    static void waitWhile(Busy busy)
    {
        // The deadline ends the loop when an export hangs, and the expectation below then fails
        // the test.
        QDeadlineTimer deadline(60000);
        while (busy() && !deadline.hasExpired()) QCoreApplication::processEvents();
        // One more round delivers what the last step may have queued, such as a second report that
        // should not exist. The check for one report per export relies on it.
        QCoreApplication::processEvents();
        EXPECT_FALSE(busy()) << "still busy after a minute";
    }
    ExportReport exportSession(int session, Format format)
    {
        // The reports pile up over the whole test, so the end of this export shows as a change in
        // their number.
        const std::size_t before = reports.size();
        model.exports().exportSession(session, format);
        waitWhile([&] { return reports.size() == before; });
        EXPECT_EQ(reports.size(), before + 1) << "one report per export";
        // Taking back() of an empty vector is undefined, so a run without a report gives an empty
        // one after the failed expectation.
        return reports.empty() ? ExportReport{} : reports.back().second;
    }
    QString path(const QString& name) const { return QFileInfo(log).dir().filePath(name); }
};

// Counts a text in a file. A file that cannot be opened gives -1, which matches no expected count,
// so a missing file is not mistaken for one without matches.
int countOf(const QString& path, const QString& needle)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    return QString::fromUtf8(file.readAll()).count(needle);
}

TEST(SessionExportReport, AWrittenFileIsReportedWithItsPathUnderTheIdItStartedWith)
{
    ExportFixture f;
    ASSERT_TRUE(f.model.log().isParsed());
    const ExportReport report = f.exportSession(1, Format::tlmx);
    EXPECT_EQ(report.writtenPaths, QStringList{f.path(QStringLiteral("Flight_session1.tlmx"))});
    EXPECT_TRUE(report.failure.isEmpty());
    // The text for the user has the platform's separators, while writtenPaths keeps Qt's forward
    // slashes.
    EXPECT_EQ(report.text(), QStringLiteral("Saved ") + QDir::toNativeSeparators(f.path("Flight_session1.tlmx")));
    EXPECT_EQ(report.folder(), QFileInfo(f.log).absolutePath());
    ASSERT_EQ(f.started.size(), 1u);
    // The id ties a report to its start, so a listener can tell which export has ended.
    EXPECT_EQ(f.reports.back().first, f.started.back());
}

TEST(SessionExportReport, NothingWrittenIsReportedWithTheReason)
{
    ExportFixture f;
    struct Case {
        int session;
        Format format;
        QString reason;
    };
    // Two different reasons: session 1 exists but holds nothing to draw, while session 7 is not in
    // a log of two sessions.
    const std::vector<Case> cases{
        // The ESC-only log has no fix to make a track of.
        {1, Format::gpx, QStringLiteral("Nothing written: no GPS data found in session 1")},
        {1, Format::kml, QStringLiteral("Nothing written: no GPS data found in session 1")},
        {7, Format::gpx, QStringLiteral("Nothing written: the log has no session 7")},
    };
    for (const Case& c : cases) {
        const ExportReport report = f.exportSession(c.session, c.format);
        EXPECT_TRUE(report.writtenPaths.isEmpty());
        EXPECT_EQ(report.text(), c.reason);
        // Without a written file there is no folder to show, so the optional stays empty.
        EXPECT_FALSE(report.folder());
    }
    // The refused export must not leave an empty file behind either.
    EXPECT_FALSE(QFileInfo::exists(f.path("Flight_session1.gpx")));
}

// A fresh install configures no CSV columns: the session's own sensors are
// written rather than nothing.
TEST(SessionExportReport, SessionCSVWorksWithoutConfiguredColumns)
{
    ExportFixture f;
    const ExportReport report = f.exportSession(2, Format::csv);
    const QString csv = f.path(QStringLiteral("Flight_session2.csv"));
    EXPECT_EQ(report.writtenPaths, QStringList{csv});
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // In the window's units, as the grid shows the values (imperial until Metric is ticked).
    EXPECT_EQ(file.readLine().trimmed(), "Time,ESC RPM,ESC Voltage (V),ESC Current (A),ESC Temp FET (°F),ESC Throttle (%)");
    EXPECT_FALSE(f.model.consoleLogger()->output().contains(QStringLiteral("needs a csvSummary")));

    // The second export goes to the same path, and its header differs only in the temperature
    // unit, °F before and °C after. The file is opened anew to read the new header.
    f.model.setUseMetricUnits(true);
    f.exportSession(2, Format::csv);
    QFile metric(csv);
    ASSERT_TRUE(metric.open(QIODevice::ReadOnly));
    EXPECT_EQ(metric.readLine().trimmed(), "Time,ESC RPM,ESC Voltage (V),ESC Current (A),ESC Temp FET (°C),ESC Throttle (%)");
}

// The grid's CSV proposes a name of its own: saving it never replaces the
// session CSV written beside it.
TEST(SessionExportReport, GridCSVProposesANameApartFromTheSessionCSV)
{
    ExportFixture f;
    EXPECT_EQ(f.model.exports().gridExportFileName(2), QStringLiteral("Flight_grid_session2.csv"));
    EXPECT_NE(f.model.exports().gridExportFileName(2), QFileInfo(f.path("Flight_session2.csv")).fileName());
    EXPECT_EQ(f.model.exports().mapExportFileName(2), QStringLiteral("Flight_map_session2.png"));
    // An empty answer is a cancelled save panel. It only has to show which name and folder were
    // proposed.
    f.services.savePanelAnswers.push_back(std::nullopt);
    f.model.exports().exportGridCSV(2, 100, true);
    const auto panels = f.services.callsOf(RecordingApplicationServices::CallKind::savePanel);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].savePanel.suggestedName, QStringLiteral("Flight_grid_session2.csv"));
    EXPECT_EQ(panels[0].savePanel.startFolder, f.model.exports().exportFolder());
    EXPECT_EQ(f.model.exports().exportFolder(), QFileInfo(f.log).absolutePath()) << "no output folder: the log's";
    EXPECT_TRUE(f.reports.empty()) << "a cancelled save is the pilot's choice, not a failure";

    const QString out = f.dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    // Once an output folder is chosen, it takes the place of the log's own folder.
    f.model.log().setOutputDirectoryURL(out);
    EXPECT_EQ(f.model.exports().exportFolder(), out);
}

// What the pages show of a trimmed session is what its export holds, and
// the menu can tell a trimmed session from a whole one.
TEST(SessionExportReport, ATrimmedSessionIsExportedAsTrimmed)
{
    ExportFixture f;
    const QString tlmx = f.path(QStringLiteral("Flight_session1.tlmx"));
    f.exportSession(1, Format::tlmx);
    EXPECT_EQ(countOf(tlmx, QStringLiteral("timestamp=\"")), 31) << "the session start and 30 ESC records";
    EXPECT_FALSE(f.model.exports().isSessionTrimmed(1));

    // Times are in hundredths of a second, so this keeps 10.15 s to 10.24 s. The records come one
    // per hundredth, which leaves 24 - 15 + 1 = 10 of them. The entry of the session start lies
    // before the trim and drops out too, so the count falls from 31 to 10.
    f.model.detection().setSessionTime(1, QStringLiteral("startTime"), 1015);
    f.model.detection().setSessionTime(1, QStringLiteral("endTime"), 1024);
    f.model.levels().finishPerLogFileWrites();
    // Having the file written is not enough: the model takes up the trim only as the event loop
    // runs. An export started earlier might still hold the whole session.
    ExportFixture::waitWhile([&] { return !f.model.exports().isSessionTrimmed(1); });
    ASSERT_TRUE(f.model.exports().isSessionTrimmed(1));
    EXPECT_FALSE(f.model.exports().isSessionTrimmed(2));
    const ExportReport report = f.exportSession(1, Format::tlmx);
    EXPECT_EQ(report.writtenPaths, QStringList{tlmx});
    EXPECT_EQ(countOf(tlmx, QStringLiteral("timestamp=\"")), 10) << "10.15 s to 10.24 s, both ends kept";

    // The console's conversion of every session follows the same trim.
    f.model.exports().setOutputFormat(OutputFormat::tlmx);
    // processFile sends one report for all its sessions, so the number rises by one although two
    // files are written.
    const std::size_t before = f.reports.size();
    f.model.exports().processFile();
    ExportFixture::waitWhile([&] { return f.reports.size() == before; });
    ASSERT_EQ(f.reports.size(), before + 1);
    EXPECT_EQ(f.reports.back().second.writtenPaths,
              (QStringList{tlmx, f.path(QStringLiteral("Flight_session2.tlmx"))}));
    EXPECT_EQ(countOf(tlmx, QStringLiteral("timestamp=\"")), 10);
    // Session 2 keeps its session start and its 12 ESC records, which makes 13.
    EXPECT_EQ(countOf(f.path("Flight_session2.tlmx"), QStringLiteral("timestamp=\"")), 13) << "untrimmed";
}

TEST(SessionExportReport, ReportTextsNameEveryFileAndWhatIsMissing)
{
    // Files in one folder are listed by name behind that folder, and the failure follows after a
    // semicolon. Files from different folders, as in the second report, are listed with their full
    // paths.
    const ExportReport two{{QStringLiteral("/out/A_session1.gpx"), QStringLiteral("/out/A_session2.gpx")},
                           QStringLiteral("no GPS data found in session 3")};
    EXPECT_EQ(two.text(), QDir::toNativeSeparators(QStringLiteral("Saved 2 files in /out: A_session1.gpx, "
                                                                   "A_session2.gpx; no GPS data found in session 3")));
    EXPECT_EQ(two.folder(), QStringLiteral("/out"));
    const ExportReport apart{{QStringLiteral("/a/x.png"), QStringLiteral("/b/y.png")}, {}};
    EXPECT_EQ(apart.text(), QDir::toNativeSeparators(QStringLiteral("Saved /a/x.png, /b/y.png")));
}

}  // namespace

// The trimmed and the whole export of a session share one name: the second
// asks before it replaces the first (Replace / Keep Both / Cancel).
TEST(SessionExportReport, AnExportOntoAnEarlierFileAsksFirst)
{
    using Kind = RecordingApplicationServices::CallKind;
    struct Case {
        int answer;
        QString writtenName;  // empty: nothing written
        int wholeCountAfter;  // records in the first file afterwards
    };
    // The answer is the position of the button: 0 replaces, 1 keeps both, 2 cancels. The first
    // file holds 10 records once the trimmed export has replaced it and keeps its 31 in the other
    // two cases.
    const std::vector<Case> cases{
        {0, QStringLiteral("Flight_session1.tlmx"), 10},
        {1, QStringLiteral("Flight_session1 2.tlmx"), 31},
        {2, QString(), 31},
    };
    for (const Case& c : cases) {
        // A new fixture for each answer, so that no file, alert or trim of the case before is left
        // over.
        ExportFixture f;
        const QString whole = f.path(QStringLiteral("Flight_session1.tlmx"));
        f.exportSession(1, Format::tlmx);
        EXPECT_TRUE(f.services.callsOf(Kind::alert).empty()) << "nothing there: nothing asked";
        ASSERT_EQ(countOf(whole, QStringLiteral("timestamp=\"")), 31);

        f.model.detection().setSessionTime(1, QStringLiteral("startTime"), 1015);
        f.model.detection().setSessionTime(1, QStringLiteral("endTime"), 1024);
        f.model.levels().finishPerLogFileWrites();
        ExportFixture::waitWhile([&] { return !f.model.exports().isSessionTrimmed(1); });
        // Cleared so that a "Replaced" line can only come from the second export.
        f.model.consoleLogger()->clear();
        f.services.alertAnswers.push_back(c.answer);
        const ExportReport report = f.exportSession(1, Format::tlmx);
        // The first export asked nothing, so this one alert belongs to the second.
        ASSERT_EQ(f.services.callsOf(Kind::alert).size(), 1u) << c.answer;
        EXPECT_EQ(countOf(whole, QStringLiteral("timestamp=\"")), c.wholeCountAfter) << c.answer;
        const QString console = f.model.consoleLogger()->output();
        if (c.writtenName.isEmpty()) {
            EXPECT_TRUE(report.writtenPaths.isEmpty());
            EXPECT_EQ(report.text(), QStringLiteral("Nothing written: the export was cancelled"));
            // Cancelling leaves only the first file: no numbered copy and no half-written TLMX
            // file beside it.
            EXPECT_EQ(QDir(QFileInfo(f.log).dir()).entryList({QStringLiteral("*.tlmx")}), QStringList{"Flight_session1.tlmx"});
            continue;
        }
        EXPECT_EQ(report.writtenPaths, QStringList{f.path(c.writtenName)});
        EXPECT_EQ(countOf(f.path(c.writtenName), QStringLiteral("timestamp=\"")), 10) << "the trimmed session";
        // The line must appear for Replace and must be missing for Keep Both, so the check
        // compares two truth values.
        EXPECT_EQ(console.contains(QStringLiteral("Replaced ") + whole), c.answer == 0) << console.toStdString();
    }
}

// Converting every session asks once about all the files already there.
TEST(SessionExportReport, ConvertingEverySessionAsksOnceAboutEarlierFiles)
{
    ExportFixture f;
    f.model.exports().setOutputFormat(OutputFormat::tlmx);
    // Converts all sessions and returns a copy of the newest report, which stays valid when the
    // vector grows with the next run.
    const auto convert = [&f] {
        const std::size_t before = f.reports.size();
        f.model.exports().processFile();
        ExportFixture::waitWhile([&] { return f.reports.size() == before; });
        return f.reports.back().second;
    };
    convert();
    // The first conversion finds no earlier files and opens neither a panel nor an alert.
    EXPECT_TRUE(f.services.calls.empty());
    const QString first = f.path(QStringLiteral("Flight_session1.tlmx"));
    // Overwrites session 1's file with a marker that no export writes, so it can be seen whether
    // the file was touched. Session 2's file from the first conversion is still there, hence the
    // two files in the message below.
    writeViewModelTestFile(first, "earlier");

    f.services.alertAnswers.push_back(2);
    // Cancel holds for the whole conversion, so session 2 is not written either.
    EXPECT_TRUE(convert().writtenPaths.isEmpty());
    EXPECT_EQ(countOf(first, QStringLiteral("earlier")), 1) << "cancel writes nothing";

    f.services.alertAnswers.push_back(1);
    // Keep Both also holds for all the files: each session gets a numbered name and neither
    // earlier file is replaced.
    EXPECT_EQ(convert().writtenPaths, (QStringList{f.path(QStringLiteral("Flight_session1 2.tlmx")),
                                                   f.path(QStringLiteral("Flight_session2 2.tlmx"))}));
    EXPECT_EQ(countOf(first, QStringLiteral("earlier")), 1) << "both kept";
    // One alert for the cancelled run and one for this run, although each of them met two existing
    // files.
    ASSERT_EQ(f.services.calls.size(), 2u);
    EXPECT_EQ(f.services.calls[1].alert.message,
              QStringLiteral("2 files of this export already exist. Do you want to replace them?"));
}
