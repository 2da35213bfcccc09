/*
 * Exercises the folders a telemetry model works in and the files it keeps there: choosing,
 * refusing and recalling a working folder, choosing a separate output folder, opening library
 * logs, opening side files, and moving an unused log file into History. The tests build an
 * OpeningFixture, queue an answer in the recording services where a folder panel will ask for one,
 * call the model, and compare its state, its console lines and the disk. Where a restart matters,
 * a second TelemetryViewModel stands in for the next run and can learn the folder only through
 * QSettings, so pending saves must be finished before the settings are read.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include "model/library/ModelLibraryManager.hpp"
#include "model/telemetry/TelemetryViewModelOpeningTestSupport.hpp"
#include "support/RecordingApplicationServices.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"
#include "model/telemetry/WorkingFolder.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

TEST(TelemetryViewModelOpening, WorkingFolderChoiceTestsRemembersAndRefusesTheLibrary)
{
    OpeningFixture f;
    // The library itself and a folder below it are refused; a sibling that
    // only shares the text prefix is not.
    const QString library = ModelLibraryManager::libraryRoot();
    // Both folders exist from here on, so the refusals below come from where the folders lie and
    // not from their being absent.
    QDir().mkpath(library + QStringLiteral("/Models"));
    for (const QString& refused : {library, library + QStringLiteral("/Models")}) {
        f.services.openPanelAnswers.push_back({refused});
        f.model.log().selectWorkingDirectory();
        EXPECT_EQ(f.model.errorMessage(), std::optional<QString>(QStringLiteral(
                                              "The Model Library folder is reserved for input files. Please choose a "
                                              "different folder for output.")));
        EXPECT_FALSE(f.model.log().workingDirectory().has_value());
        // Clears the message, so that the second folder has to produce its own and cannot pass on
        // the text left by the first.
        f.model.setErrorMessage(std::nullopt);
    }
    // If the library were /L, this would be /L-exports: the path starts with the same characters
    // but does not lie below /L. A prefix comparison without the separator would refuse it.
    const QString sibling = library + QStringLiteral("-exports");
    QDir().mkpath(sibling);
    // A file already lying under this name must neither spoil the access check nor outlive it:
    // access is expected to be true below, and the file to be gone.
    QFile stale(sibling + QStringLiteral("/.veltra_test"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    f.services.openPanelAnswers.push_back({sibling});
    f.model.log().selectWorkingDirectory();
    EXPECT_EQ(f.model.log().workingDirectory(), std::optional<QString>(sibling));
    EXPECT_EQ(f.model.log().workingDirectoryAccessOK(), std::optional<bool>(true));
    // Choosing a working folder makes it the output directory too, until another output directory
    // is chosen further down.
    EXPECT_EQ(f.model.log().outputDirectoryURL(), std::optional<QString>(sibling));
    EXPECT_FALSE(QFileInfo::exists(sibling + QStringLiteral("/.veltra_test")));
    // The close has to come before the new folder is announced, because closing a log forgets the
    // working folder; the other way round, the choice just made would be lost.
    expectOpeningLinesInOrder(f.consoleLines(),
                              {QStringLiteral("Telemetry file closed"), QStringLiteral("Working folder: ") + sibling,
                               QStringLiteral("Output files will be written to this folder. The input file may be in "
                                              "any location.")});
    // The settings are read right after this, so saves still under way have to be completed first.
    BookmarkManager::finishSaves();
    QSettings settings;
    EXPECT_EQ(settings.value(BookmarkManager::kLastWorkingFolderKey).toString(), sibling);
    EXPECT_EQ(settings.value(BookmarkManager::directoryBookmarkKey(sibling)).toString(), sibling);
    // The slashes become underscores, the leading one included, which gives the two underscores in
    // a row after the prefix.
    EXPECT_TRUE(BookmarkManager::directoryBookmarkKey(QStringLiteral("/Users/pilot/Flights")) ==
                QStringLiteral("directoryBookmark__Users_pilot_Flights"));

    // An output folder of its own leaves the working folder alone.
    const QString exports = f.dir.filePath(QStringLiteral("exports"));
    // The test does not create this folder, and the choice is accepted all the same.
    f.services.openPanelAnswers.push_back({exports});
    f.model.log().selectOutputDirectory();
    const auto panels = f.services.callsOf(OpeningCallKind::openPanel);
    EXPECT_EQ(panels.back().openPanel.title, QStringLiteral("Select Output Directory"));
    // The panel opens at the folder in use so far, which at this point is both the working folder
    // and the output directory.
    EXPECT_EQ(panels.back().openPanel.startFolder, sibling);
    EXPECT_TRUE(panels.back().openPanel.canCreateFolders);
    EXPECT_EQ(f.model.log().outputDirectoryURL(), std::optional<QString>(exports));
    EXPECT_EQ(f.model.log().workingDirectory(), std::optional<QString>(sibling));
    EXPECT_TRUE(f.consoleLines().contains(QStringLiteral("Output directory: ") + exports));

    // The next run restores it.
    TelemetryViewModel next;
    // This model shares only the stored settings with the fixture's model, so the folder it
    // reports must have been saved and read back.
    next.log().restoreWorkingDirectory();
    EXPECT_EQ(next.log().workingDirectory(), std::optional<QString>(sibling));
    EXPECT_TRUE(next.consoleLogger()->output().contains(QStringLiteral("Restored working folder: ") + sibling));
}

TEST(TelemetryViewModelOpening, UnusableWorkingFolderIsNotRemembered)
{
    OpeningFixture f;
    // This folder is never created, which is what makes the access check fail.
    const QString gone = f.dir.filePath(QStringLiteral("gone"));
    f.services.openPanelAnswers.push_back({gone});
    f.model.log().selectWorkingDirectory();
    // The folder is still taken for the current run, with its access marked false; only the
    // remembering is withheld.
    EXPECT_EQ(f.model.log().workingDirectory(), std::optional<QString>(gone));
    EXPECT_EQ(f.model.log().workingDirectoryAccessOK(), std::optional<bool>(false));
    const QStringList lines = f.consoleLines();
    EXPECT_EQ(lines.filter(QStringLiteral("\u2717 Working folder access test failed: ")).size(), 1);
    EXPECT_TRUE(lines.contains(QStringLiteral("\u2717 Working folder selected but read/write access could not be "
                                              "verified: ") +
                               gone));
    BookmarkManager::finishSaves();
    // Checked after finishSaves, since before it a missing key could merely mean a save that had
    // not landed yet.
    EXPECT_FALSE(QSettings().contains(BookmarkManager::kLastWorkingFolderKey));

    // A remembered folder that has gone is forgotten silently.
    QSettings().setValue(BookmarkManager::kLastWorkingFolderKey, gone);
    // The setting had to be written by hand because the failed choice stored none. The new model
    // starts from it and finds no such folder on disk.
    TelemetryViewModel next;
    next.log().restoreWorkingDirectory();
    EXPECT_FALSE(next.log().workingDirectory().has_value());
}

TEST(TelemetryViewModelOpening, LibraryLogsGetAnOutputFolderOfTheirModel)
{
    // Separators, colons and control characters turn into one dash apiece, so "Cub" with a null
    // character and a newline gives "Cub--". The names "." and ".." would lead to the output root
    // itself or to its parent, and an empty name to no folder of its own, so these three become
    // "Unknown".
    const std::pair<QString, QString> names[] = {
        {QStringLiteral("A/B:C"), QStringLiteral("A-B-C")},
        {QStringLiteral("a\\b"), QStringLiteral("a-b")},
        {QStringLiteral("Cub") + QChar(0) + QStringLiteral("\n"), QStringLiteral("Cub--")},
        {QStringLiteral(".."), QStringLiteral("Unknown")},
        {QStringLiteral("."), QStringLiteral("Unknown")},
        {QString(), QStringLiteral("Unknown")},
        {QStringLiteral("Extra 330"), QStringLiteral("Extra 330")},
    };
    for (const auto& [name, folder] : names) {
        EXPECT_EQ(TelemetryLog::libraryOutputFolderName(name), folder) << name.toStdString();
    }

    OpeningFixture f;
    const QString log = writeOpeningTLM(f.dir.filePath(QStringLiteral("lib.TLM")));
    f.model.log().openFileFromLibrary(log, QStringLiteral("A/B:C"));
    f.waitForRead();
    const QString expected = QDir(ModelLibraryManager::outputRoot()).filePath(QStringLiteral("A-B-C"));
    // No working folder was chosen in this fixture: the opening sets one from the cleaned model
    // name, early enough for the per-log file to land in it.
    EXPECT_EQ(f.model.log().workingDirectory(), std::optional<QString>(expected));
    EXPECT_EQ(f.model.log().workingDirectoryAccessOK(), std::optional<bool>(true));
    EXPECT_TRUE(QFileInfo::exists(expected + QStringLiteral("/lib.json")));
    expectOpeningLinesInOrder(f.consoleLines(), {QStringLiteral("Telemetry file closed"),
                                                 QStringLiteral("Opened from library: lib.TLM"),
                                                 QStringLiteral("Output directory: ") + expected});

    // The file does not exist either, but the extension is what gets reported. The refusal also
    // leaves no working folder, so the one set for the previous library log is not carried over.
    f.model.log().openFileFromLibrary(f.dir.filePath(QStringLiteral("x.bin")), QStringLiteral("Cub"));
    EXPECT_TRUE(f.consoleLines().contains(QStringLiteral("\u2717 Unsupported file type: .bin")));
    EXPECT_FALSE(f.model.log().workingDirectory().has_value());
}

TEST(TelemetryViewModelOpening, SideFilesOpenFromTheWorkingFolder)
{
    OpeningFixture f;
    // The four calls to openTCFFile supply one more condition at a time: no folder, a folder
    // without an input file, an input file without its JSON, and finally the JSON in place.
    f.model.log().openTCFFile();
    f.useWorkingFolder();
    f.model.log().openTCFFile();
    // The log lies outside the working folder; only its base name counts, so flight.TLM leads to
    // flight.json in the working folder.
    f.model.log().setSelectedFileURL(f.dir.filePath(QStringLiteral("elsewhere/flight.TLM")));
    f.model.log().openTCFFile();
    QFile tcf(f.workingFolder() + QStringLiteral("/flight.json"));
    ASSERT_TRUE(tcf.open(QIODevice::WriteOnly));
    tcf.close();
    f.model.log().openTCFFile();
    f.model.log().openLogFile();
    f.model.log().openMCFFile();

    expectOpeningLinesInOrder(
        f.consoleLines(),
        {QStringLiteral("\u2717 No working directory set"), QStringLiteral("\u2717 No input file selected"),
         QStringLiteral("\u26A0 TCF file not found: flight.json"),
         QStringLiteral("The TCF file will be created when you parse the telemetry file."),
         QStringLiteral("Opened TCF file: flight.json"), QStringLiteral("\u26A0 Log file not found: flight_log.txt"),
         QStringLiteral("\u26A0 No MCF file available (no model name set)")});
    const auto opened = f.services.callsOf(OpeningCallKind::openExternally);
    // Of the six calls, only the one that found its file reaches the desktop; the others end in a
    // console line.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].url.toLocalFile(), f.workingFolder() + QStringLiteral("/flight.json"));
}

TEST(TelemetryViewModelOpening, UnusedLogFileIsArchivedIntoHistory)
{
    // A default-constructed QLocale takes the default in force at that moment, so it has to be
    // made before setDefault if it is to restore the old one at the end.
    const QLocale previous;
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    OpeningFixture f;
    f.useWorkingFolder();
    const QString log = writeOpeningTLM(f.dir.filePath(QStringLiteral("Flight.TLM")));
    // INFO goes to the console and no message type is sent to the file, so the configured log file
    // counts as unused and is due for archiving.
    const auto writeTCF = [&](const std::string& logFile) {
        std::ofstream(f.workingFolder().toStdString() + "/Flight.json")
            << R"({"version": "1.0", "outputSettings": {"format": "text", "logFile": ")" << logFile
            << R"(", "messageTypes": {"INFO": {"destination": "console", "enabled": true}}}})";
    };
    writeTCF("Flight_log.txt");
    std::ofstream(f.workingFolder().toStdString() + "/Flight_log.txt") << "old lines\n";
    std::ofstream(f.dir.filePath(QStringLiteral("outside.txt")).toStdString()) << "not ours\n";
    f.read(log);

    const QStringList archived = QDir(f.workingFolder() + QStringLiteral("/History")).entryList(QDir::Files);
    ASSERT_EQ(archived.size(), 1) << f.consoleLines().join(QLatin1Char('\n')).toStdString();
    // A name such as Flight_log_5-1-25,_9-05-07_AM.txt fits: month, day and hour may have one
    // digit, minutes and seconds have two.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Flight_log_\\d{1,2}-\\d{1,2}-\\d{2},_\\d{1,2}-\\d{2}-\\d{2}_[AP]M\\.txt$"))
                    .match(archived.front())
                    .hasMatch())
        << archived.front().toStdString();
    EXPECT_TRUE(f.consoleLines().contains(QStringLiteral("Archived unused file to History: ") + archived.front()));
    // The file is moved, not copied.
    EXPECT_FALSE(QFileInfo::exists(f.workingFolder() + QStringLiteral("/Flight_log.txt")));

    // The file looked after is the one the logger writes for the log: a
    // configured name leading out of the working folder is never touched.
    writeTCF("../outside.txt");
    // Seen from the folder work, ../outside.txt is the file written above, so the configured name
    // does lead to something that could be moved.
    f.model.log().reloadFile();
    f.waitForRead();
    EXPECT_TRUE(QFileInfo::exists(f.dir.filePath(QStringLiteral("outside.txt"))));
    QLocale::setDefault(previous);
}

// An opening in the same second as an earlier archive of the same file (two
// windows, or a quick reload) finds its stamped name taken in History: it
// takes the next number instead of leaving the file where it was.
TEST(TelemetryViewModelOpening, AnUnusedLogFileArchivedTwiceInOneSecondTakesTheNextName)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    OpeningFixture f;
    f.useWorkingFolder();
    const QString log = writeOpeningTLM(f.dir.filePath(QStringLiteral("Flight.TLM")));
    std::ofstream(f.workingFolder().toStdString() + "/Flight.json")
        << R"({"version": "1.0", "outputSettings": {"format": "text", "logFile": "Flight_log.txt", )"
        << R"("messageTypes": {"INFO": {"destination": "console", "enabled": true}}}})";
    std::ofstream(f.workingFolder().toStdString() + "/Flight_log.txt") << "old lines\n";
    // Every second the opening may fall in already has its archive.
    const QString history = f.workingFolder() + QStringLiteral("/History");
    QDir().mkpath(history);
    const QDateTime start = QDateTime::currentDateTime();
    QSet<QString> stems;
    // Eleven stamps, for seconds 0 to 10 after the start, are taken in advance. An archive made
    // within that span meets an existing name whichever second it falls in.
    for (int second = 0; second <= 10; ++second) {
        const QString stem = QStringLiteral("Flight_log_") +
                             QLocale(QStringLiteral("en_US")).toString(start.addSecs(second), QStringLiteral("M-d-yy,_h-mm-ss_AP"));
        stems.insert(stem);
        std::ofstream((history + u'/' + stem + QStringLiteral(".txt")).toStdString()) << "archived before\n";
    }
    f.read(log);

    QStringList added;
    // completeBaseName drops only the last suffix, which gives the form stored in stems; what
    // remains is the file this opening added.
    for (const QString& name : QDir(history).entryList(QDir::Files)) {
        if (!stems.contains(QFileInfo(name).completeBaseName())) added.append(name);
    }
    ASSERT_EQ(added.size(), 1) << f.consoleLines().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(added.front().endsWith(QStringLiteral("_2.txt"))) << added.front().toStdString();
    // Cutting the six characters of "_2.txt" must leave one of the stamps already taken, which
    // shows that the number was added to a name in use.
    EXPECT_TRUE(stems.contains(added.front().chopped(int(std::strlen("_2.txt")))));
    QFile archived(history + u'/' + added.front());
    ASSERT_TRUE(archived.open(QIODevice::ReadOnly));
    // The contents tell the moved file from the earlier archives, which hold "archived before".
    EXPECT_EQ(archived.readAll(), "old lines\n");
    EXPECT_TRUE(f.consoleLines().contains(QStringLiteral("Archived unused file to History: ") + added.front()));
    EXPECT_FALSE(QFileInfo::exists(f.workingFolder() + QStringLiteral("/Flight_log.txt")));
    QLocale::setDefault(previous);
}
