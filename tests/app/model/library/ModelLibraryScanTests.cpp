/*
 * Builds small library trees on disk, scans them and checks which files are listed, under which
 * model, with which date and source, and in which order. A test first puts its files in place,
 * then runs a scan that blocks in an event loop until scanFinished, and then reads the manager's
 * models. The expected counts cover the whole library, so each test relies on starting with an
 * empty one.
 */
#include "model/library/LibraryFileSystem.hpp"
#include "model/library/ModelLibraryManager.hpp"

#include "support/AppTestEnvironment.hpp"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

namespace veltrana::app {
namespace {

// Asks for the root on each use instead of keeping it, because one test moves the Documents folder
// while it runs.
QString scanTestRoot() { return ModelLibraryManager::libraryRoot(); }

// Writes a file below the library root, with a chosen modification date.
QString putScanTestFile(const QString& relativePath, const QByteArray& bytes = "x",
                        const QDateTime& modified = QDateTime())
{
    // Missing parent folders are made on the way. The returned path can be compared with the url
    // of the scanned file.
    const QString path = scanTestRoot() + QLatin1Char('/') + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // EXPECT_TRUE is used because the ASSERT macros return without a value, which a function with
    // a result does not allow.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    file.flush();  // a later flush would set the modification time again
    // Without a valid date the file keeps the time at which it was written, so a test that checks
    // modification dates has to pass one.
    if (modified.isValid()) file.setFileTime(modified, QFileDevice::FileModificationTime);
    return path;
}

// Scans and waits for the scan's end; gives back the scan's console lines,
// which are kept off the test's output.
std::string runScanTestScan(ModelLibraryManager& manager)
{
    // Captures cannot be nested, so this helper must not be called while a test is capturing
    // stdout itself.
    testing::internal::CaptureStdout();
    QEventLoop loop;
    QObject::connect(&manager, &ModelLibraryManager::scanFinished, &loop, &QEventLoop::quit);
    // Ends the wait after two minutes if scanFinished never comes. The test then fails on its own
    // checks instead of hanging.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    manager.scanLibrary();
    loop.exec();
    return testing::internal::GetCapturedStdout();
}

// The name must match exactly, including case. A null result means that the scan found no such
// model, so callers assert before using it. The pointer should not be kept across another scan.
const LibraryModel* scanTestModel(const ModelLibraryManager& manager, const QString& name)
{
    for (const LibraryModel& model : manager.models()) {
        if (model.name == name) return &model;
    }
    return nullptr;
}

TEST(ModelLibraryScan, EmptyLibraryMakesItsFoldersAndReportsNoModels)
{
    ModelLibraryManager manager;
    int scanningChanges = 0;
    QObject::connect(&manager, &ModelLibraryManager::isScanningChanged, [&] { ++scanningChanges; });
    const std::string out = runScanTestScan(manager);

    EXPECT_TRUE(manager.models().isEmpty());
    EXPECT_FALSE(manager.isScanning());
    // One change when the scan starts and one when it ends.
    EXPECT_EQ(scanningChanges, 2);
    EXPECT_TRUE(manager.lastScanDate().isValid());
    // The test created no folders, so these were made by the manager.
    EXPECT_TRUE(QFileInfo(scanTestRoot() + "/UserImports/Setups").isDir());
    EXPECT_TRUE(QFileInfo(scanTestRoot() + "/Transmitters").isDir());
    EXPECT_NE(out.find("[Library] Scanning: " + scanTestRoot().toStdString()), std::string::npos);
    EXPECT_NE(out.find("[Library] Scan complete: 0 model(s) from 0 file(s)"), std::string::npos);
}

TEST(ModelLibraryScan, ListsOnlyLibraryFilesOutsideExcludedFolders)
{
    // Of the eleven files put here, four are listed: two logs and a setup of Foo, and the log of
    // Loose. The other seven each break one rule, such as lying directly in the root, lying in an
    // excluded folder, having a hidden name or having a foreign extension.
    putScanTestFile("Transmitters/AB12/Telemetry/Foo 2024-05-01 14-03-22.tlm");
    putScanTestFile("Transmitters/AB12/Telemetry/Foo 2024-05-02 10-00-00.TLM");
    putScanTestFile("Transmitters/Loose 2024-05-01 14-03-22.tlm");
    putScanTestFile("UserImports/Setups/001_Foo_v20240501-140322.ispm");
    putScanTestFile("Foo 2024-05-03 10-00-00.tlm");                           // directly in the root
    putScanTestFile("Output/Foo 2024-05-03 10-00-00.tlm");                    // output folder
    putScanTestFile("Transmitters/AB12/Setups/backups/001_Foo.ispm");         // transmitter backup
    putScanTestFile("UserImports/Setups/History/001_Foo_20240501_101010.ispm");
    putScanTestFile("UserImports/Telemetry/Archive/Foo 2024-05-04 10-00-00.tlm");
    putScanTestFile("UserImports/Telemetry/.hidden 2024-05-04 10-00-00.tlm");
    putScanTestFile("UserImports/Telemetry/notes.txt");

    ModelLibraryManager manager;
    const std::string out = runScanTestScan(manager);

    ASSERT_EQ(manager.models().size(), 2);
    const LibraryModel* foo = scanTestModel(manager, "Foo");
    ASSERT_NE(foo, nullptr);
    ASSERT_EQ(foo->telemetryFiles.size(), 2u);
    // The file with the upper-case extension is also the newer one, so this line checks both the
    // order and that ".TLM" is recognised.
    EXPECT_EQ(foo->telemetryFiles[0].fileName, QStringLiteral("Foo 2024-05-02 10-00-00.TLM"));  // newest first
    EXPECT_EQ(foo->telemetryFiles[0].fileType, LibraryFileType::tlm);
    EXPECT_EQ(foo->telemetryFiles[0].source, LibrarySource::transmitter("AB12"));
    ASSERT_EQ(foo->setupFiles.size(), 1u);
    EXPECT_EQ(foo->setupFiles[0].source, LibrarySource::userImport());
    EXPECT_EQ(foo->setupFiles[0].versionDate, QDateTime(QDate(2024, 5, 1), QTime(14, 3, 22)));
    const LibraryModel* loose = scanTestModel(manager, "Loose");
    ASSERT_NE(loose, nullptr);
    // This log lies directly in Transmitters, with no transmitter folder around it, so it counts
    // as a user import.
    EXPECT_EQ(loose->telemetryFiles.at(0).source, LibrarySource::userImport());
    EXPECT_NE(out.find("[Library] Scan complete: 2 model(s) from 4 file(s)"), std::string::npos);
    EXPECT_NE(out.find("[Library]   'Foo': 2 telemetry, 1 setup"), std::string::npos);
}

// A pull keeps the earlier flight of a log the transmitter recorded another
// flight into under the same name in the transmitter's Telemetry/History:
// it stays in the library under its model, with the date its name carried.
// Other History folders stay unlisted. A log kept beside a same-named
// import ("Keep Both") files under its model as the first one does.
TEST(ModelLibraryScan, AnEarlierFlightAPullKeptInHistoryStaysUnderItsModel)
{
    putScanTestFile("Transmitters/AB12/Telemetry/Foo 2024-05-01 14-03-22.tlm");
    // The "_1" added to keep the names apart is ignored when model and date are read, so this file
    // gives Foo and 14:03:22 just like the one above.
    putScanTestFile("Transmitters/AB12/Telemetry/History/Foo 2024-05-01 14-03-22_1.tlm");
    // Files must lie directly in the transmitter's Telemetry/History to be listed. One folder
    // deeper is already left out.
    putScanTestFile("Transmitters/AB12/Telemetry/History/deeper/Foo 2024-05-02 10-00-00_1.tlm");
    putScanTestFile("Transmitters/AB12/Setups/History/001_Foo_1.ispm");
    putScanTestFile("UserImports/Telemetry/History/Foo 2024-05-03 10-00-00_1.tlm");
    // A log kept beside a same-named import files by the name it came with.
    putScanTestFile("UserImports/Telemetry/Bar 2024-05-04 09-00-00.tlm");
    // The " 2" behind the time is likewise skipped, so both logs of Bar carry the date 4 May 2024,
    // 09:00.
    putScanTestFile("UserImports/Telemetry/Bar 2024-05-04 09-00-00 2.tlm");

    ModelLibraryManager manager;
    runScanTestScan(manager);

    ASSERT_EQ(manager.models().size(), 2);
    const LibraryModel* bar = scanTestModel(manager, "Bar");
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->telemetryFiles.size(), 2u);
    for (const LibraryFile& file : bar->telemetryFiles) {
        EXPECT_EQ(file.fileDate, QDateTime(QDate(2024, 5, 4), QTime(9, 0, 0))) << file.fileName.toStdString();
    }
    const LibraryModel* foo = scanTestModel(manager, "Foo");
    ASSERT_NE(foo, nullptr);
    EXPECT_TRUE(foo->setupFiles.empty());
    ASSERT_EQ(foo->telemetryFiles.size(), 2u);
    QStringList names;
    for (const LibraryFile& file : foo->telemetryFiles) {
        names.append(file.fileName);
        EXPECT_EQ(file.source, LibrarySource::transmitter("AB12"));
        EXPECT_EQ(file.fileDate, QDateTime(QDate(2024, 5, 1), QTime(14, 3, 22))) << file.fileName.toStdString();
    }
    // Both logs have the same date, so the newest-first order does not say which comes first.
    // Sorting the names makes the comparison independent of that.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Foo 2024-05-01 14-03-22.tlm"),
                                  QStringLiteral("Foo 2024-05-01 14-03-22_1.tlm")}));
}

TEST(ModelLibraryScan, ALibraryBelowAFolderNamedArchiveIsStillScanned)
{
    // Archive folders are skipped inside the library. Here the name occurs above the root, so the
    // exclusion must look only at the part of the path below the root.
    const QString documents = apptest::testDocuments() + "/Archive";
    QDir().mkpath(documents);
    qputenv("XDG_DOCUMENTS_DIR", documents.toLocal8Bit());
    // Confirms that the root has really moved. Otherwise the test would pass without an Archive
    // folder in the path.
    ASSERT_TRUE(scanTestRoot().startsWith(documents));
    putScanTestFile("UserImports/Telemetry/Foo 2024-05-01 14-03-22.tlm");

    ModelLibraryManager manager;
    runScanTestScan(manager);
    EXPECT_EQ(manager.models().size(), 1);
}

TEST(ModelLibraryScan, FileDateFollowsTheNameOnlyWhenItCarriesATimeOfDay)
{
    // Lies after both dates in the names of the Foo logs, so each result shows which of the two
    // sources was used.
    const QDateTime modified(QDate(2024, 5, 2), QTime(18, 0));
    putScanTestFile("Transmitters/AB12/Telemetry/Foo 2024-05-01 00-00-00.tlm", "x", modified);
    putScanTestFile("Transmitters/AB12/Telemetry/Foo 2024-05-01 14-03-22.tlm", "x", modified);
    putScanTestFile("Transmitters/AB12/Telemetry/001_Bar_20240501.tlm", "x", modified);
    putScanTestFile("UserImports/Setups/001_Bar.ispm", "{}", modified);

    ModelLibraryManager manager;
    runScanTestScan(manager);

    const LibraryModel* foo = scanTestModel(manager, "Foo");
    ASSERT_NE(foo, nullptr);
    // The log named for midnight comes first: its date is the modification time, 2 May 18:00,
    // which is later than 1 May 14:03:22 from the other name.
    ASSERT_EQ(foo->telemetryFiles.size(), 2u);
    EXPECT_EQ(foo->telemetryFiles[0].fileDate, modified);  // midnight: the modification date
    EXPECT_EQ(foo->telemetryFiles[1].fileDate, QDateTime(QDate(2024, 5, 1), QTime(14, 3, 22)));
    EXPECT_EQ(foo->latestDate(), modified);
    const LibraryModel* bar = scanTestModel(manager, "Bar");
    ASSERT_NE(bar, nullptr);
    // A name with a date but no time is treated like midnight, so the modification time is used
    // here too.
    EXPECT_EQ(bar->telemetryFiles.at(0).fileDate, modified);
    EXPECT_EQ(bar->setupFiles.at(0).fileDate, modified);
    EXPECT_EQ(bar->setupFiles.at(0).versionLabel(), QStringLiteral("Imported"));
}

TEST(ModelLibraryScan, SetupsSortNewestVersionFirstAndUnversionedLast)
{
    putScanTestFile("UserImports/Setups/001_Foo.ispm");
    putScanTestFile("UserImports/Setups/001_Foo_v20240501-140322.ispm");
    putScanTestFile("UserImports/Setups/001_Foo_v20240601-080000.ispm");
    putScanTestFile("Transmitters/AB12/Setups/001_Foo_v20240501-140322.ispm");

    ModelLibraryManager manager;
    runScanTestScan(manager);

    const LibraryModel* foo = scanTestModel(manager, "Foo");
    ASSERT_NE(foo, nullptr);
    // Two setups share the version of 1 May, so their order at positions 1 and 2 is not fixed.
    // Only the first and the last place are checked.
    ASSERT_EQ(foo->setupFiles.size(), 4u);
    EXPECT_EQ(foo->setupFiles[0].fileName, QStringLiteral("001_Foo_v20240601-080000.ispm"));
    EXPECT_EQ(foo->setupFiles[3].fileName, QStringLiteral("001_Foo.ispm"));
    EXPECT_EQ(foo->latestDate(), std::nullopt);  // setups do not count
}

TEST(ModelLibraryScan, TLMXHeadGivesDateAndSessionsAndProvenanceIsRead)
{
    // The text stops after the opening sessions tag, so it is not a complete XML document. Date
    // and session count must be taken from the start of the file without needing its end.
    const QByteArray head =
        "<?xml version=\"1.0\"?>\n<tlmx>\n  <metadata>\n    <sourceDate>2024-04-01T12:00:00Z</sourceDate>\n"
        "  </metadata>\n  <sessions count=\"4\">\n";
    const QString tlmx = putScanTestFile("UserImports/Telemetry/Foo_session3.tlmx", head);
    const QString log = putScanTestFile("UserImports/Telemetry/Foo 2024-05-01 14-03-22.tlm");
    // Returns false where the attribute could not be written, for example on a file system without
    // extended attributes. The check of importSourcePath at the end depends on this result.
    const bool attributes = library_fs::writeImportSourceAttribute(log, "/media/card/Foo.tlm");

    ModelLibraryManager manager;
    runScanTestScan(manager);

    const LibraryModel* foo = scanTestModel(manager, "Foo");
    ASSERT_NE(foo, nullptr);
    ASSERT_EQ(foo->telemetryFiles.size(), 2u);
    const LibraryFile& first = foo->telemetryFiles[0];
    const LibraryFile& second = foo->telemetryFiles[1];
    // The log of 1 May comes before the tlmx file, whose date is 1 April. If the tlmx file were
    // dated by its modification time, which is the moment of this test, it would come first.
    EXPECT_EQ(first.url, log);
    EXPECT_EQ(second.fileDate, QDateTime(QDate(2024, 4, 1), QTime(12, 0), Qt::UTC));
    // The count of 4 comes from the file's head, while the session number 3 below comes from
    // "_session3" in its name.
    EXPECT_EQ(second.tlmxSessionCount, 4);
    EXPECT_EQ(second.sessionNumber(), 3);
    EXPECT_EQ(second.importSourcePath, std::nullopt);
    if (attributes) {
        EXPECT_EQ(first.importSourcePath, QStringLiteral("/media/card/Foo.tlm"));
    }
}

TEST(ModelLibraryScan, NamesDifferingInCaseMakeTwoModelsAndAScanDuringAScanRunsAfterIt)
{
    putScanTestFile("UserImports/Telemetry/Foo 2024-05-01 14-03-22.tlm");
    // Differs from the file above only in the case of the first letter, so both can exist only on
    // a file system that tells case apart.
    putScanTestFile("UserImports/Telemetry/foo 2024-05-01 14-03-22.tlm");

    ModelLibraryManager manager;
    int finished = 0;
    // Connected before the lambda that ends the loop. Direct connections run in the order they
    // were made, so finished is already raised when that lambda compares it with 2.
    QObject::connect(&manager, &ModelLibraryManager::scanFinished, [&] { ++finished; });
    testing::internal::CaptureStdout();
    manager.scanLibrary();
    // The second request is neither dropped nor merged into the running scan: it leads to a second
    // scanFinished, for which the loop below waits.
    manager.scanLibrary();  // asked while the first runs
    QEventLoop loop;
    QObject::connect(&manager, &ModelLibraryManager::scanFinished, &loop, [&] {
        if (finished == 2) loop.quit();
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(finished, 2);
    ASSERT_EQ(manager.models().size(), 2);
    // The two models have different names but the same id, so an id alone does not tell them
    // apart.
    EXPECT_EQ(manager.models()[0].id(), manager.models()[1].id());
}

TEST(ModelLibraryScan, FavouriteModelsFollowTheModelOrder)
{
    putScanTestFile("UserImports/Telemetry/Alpha 2024-05-01 14-03-22.tlm");
    putScanTestFile("UserImports/Telemetry/beta 2024-05-01 14-03-22.tlm");
    putScanTestFile("UserImports/Telemetry/Gamma 2024-05-01 14-03-22.tlm");
    ModelLibraryManager manager;
    // Marked before the scan and in reverse order, which shows that favourites need no model yet
    // and that the order of marking does not matter. "Gone" never gets a model and is left out of
    // the result.
    manager.toggleFavorite("Gamma");
    manager.toggleFavorite("Alpha");
    manager.toggleFavorite("Gone");
    runScanTestScan(manager);

    ASSERT_EQ(manager.models().size(), 3);
    // Ordering by character code would put the lower-case "beta" behind "Gamma", so its place in
    // the middle shows that case is ignored.
    EXPECT_EQ(manager.models()[1].name, QStringLiteral("beta"));  // case-insensitive order
    const QList<LibraryModel> favourites = manager.favoriteModels();
    ASSERT_EQ(favourites.size(), 2);
    EXPECT_EQ(favourites[0].name, QStringLiteral("Alpha"));
    EXPECT_EQ(favourites[1].name, QStringLiteral("Gamma"));
}

}  // namespace
}  // namespace veltrana::app
