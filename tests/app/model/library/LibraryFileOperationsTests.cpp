/*
 * Runs the library manager's operations on real files: import, duplicate search, rename, copy,
 * archive, delete, favourites and the move of old folders. A test writes its files, calls the
 * manager, and then compares what lies on disk, what was returned and, in many cases, the line
 * printed to standard output. The library root and QSettings are shared by the tests rather than
 * owned by the fixture, and the fixture does not clear them. The exact folder listings therefore
 * hold only if the library is empty when a test starts.
 */
#include "model/library/LibraryFileSystem.hpp"
#include "model/library/ModelLibraryManager.hpp"

#include "support/AppTestEnvironment.hpp"
#include "support/RecordingApplicationServices.hpp"

#include "Core/Support/DomainError.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

namespace veltrana::app {
namespace {

// Creates the parent folders first, so a test can name a path in a folder that does not exist yet,
// and replaces a file that is already there. If the file cannot be opened the failure is recorded,
// but the test goes on and still gets the path.
QString writeOpsTestFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    return path;
}

// A missing or unreadable file gives empty bytes, the same as an empty file. The comparisons below
// therefore expect content that is not empty.
QByteArray readOpsTestFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The suffix decides the type without regard to case, and whatever is not ispm counts as
// telemetry.
LibraryFile opsTestLibraryFile(const QString& path)
{
    LibraryFile file;
    file.url = path;
    file.fileName = QFileInfo(path).fileName();
    file.fileType = QFileInfo(path).suffix().toLower() == "ispm" ? LibraryFileType::ispm : LibraryFileType::tlm;
    return file;
}

// Subfolders such as Archive and hidden files stay out of the list. Sorting by name puts a space
// before a full stop, so "Foo 2.tlm" comes before "Foo.tlm" in an expected list.
QStringList opsTestEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

// Each test gets its own manager and captures standard output from SetUp on. Since output() ends
// the capture, a test calls it after the operations whose lines it wants to see.
class LibraryFileOperations : public testing::Test {
protected:
    void SetUp() override { testing::internal::CaptureStdout(); }
    // googletest hands out captured text once per capture, so the first call stores it and later
    // calls return the same text. Lines printed after the first call are not in it.
    std::string output()
    {
        if (!captured_) {
            out_ = testing::internal::GetCapturedStdout();
            captured_ = true;
        }
        return out_;
    }
    // Ends a capture that the test left running; googletest allows one at a time, and the next
    // SetUp starts another.
    void TearDown() override { output(); }

    QString root() const { return ModelLibraryManager::libraryRoot(); }
    QString setups() const { return root() + "/UserImports/Setups"; }
    QString telemetry() const { return root() + "/UserImports/Telemetry"; }

    // Holds the files that start outside the library and is removed together with the fixture.
    QTemporaryDir outside_;
    ModelLibraryManager manager_;

private:
    bool captured_ = false;
    std::string out_;
};

TEST_F(LibraryFileOperations, ImportedSetupGetsAVersionedNameAndItsProvenance)
{
    const QString source = writeOpsTestFile(outside_.filePath("001_Glider.ispm"), R"({"Name":"Glider"})");
    const QString copy = manager_.importFile(source);

    EXPECT_EQ(QFileInfo(copy).absolutePath(), setups());
    // The stamp comes from the clock, so the name is taken apart with the manager's own functions
    // instead of being compared as a whole.
    EXPECT_EQ(ModelLibraryManager::extractModelName(QFileInfo(copy).fileName()), QStringLiteral("Glider"));
    EXPECT_TRUE(ModelLibraryManager::extractISPMVersionDate(QFileInfo(copy).fileName()).has_value());
    EXPECT_EQ(readOpsTestFile(copy), readOpsTestFile(source));
    // The source path is kept as a file attribute, which a file system may not support, so it is
    // compared only if it can be read back.
    if (const auto provenance = ModelLibraryManager::readImportSourcePath(copy)) {
        EXPECT_EQ(*provenance, source);
    }
}

// A setup imported or duplicated in a second whose stamped name is taken
// (another import, another copy a moment before) takes the next free stamp
// instead of being refused.
TEST_F(LibraryFileOperations, SetupsStampedInATakenSecondTakeTheNextFreeName)
{
    const QDateTime now = QDateTime::currentDateTime();
    QStringList held;
    // Takes the names of this second and the next two. An import within the same second has to
    // step over all three, and one that runs a second or two later still meets a taken name.
    for (int second = 0; second < 3; ++second) {
        const QString name = ModelLibraryManager::versionedISPMFilename("001_Glider.ispm", now.addSecs(second));
        writeOpsTestFile(setups() + u'/' + name, QByteArray("held ") + QByteArray::number(second));
        held.append(name);
    }
    const QString source = writeOpsTestFile(outside_.filePath("001_Glider.ispm"), R"({"Name":"Glider"})");
    const QString imported = manager_.importFile(source);
    EXPECT_FALSE(held.contains(QFileInfo(imported).fileName())) << imported.toStdString();
    EXPECT_EQ(readOpsTestFile(imported), readOpsTestFile(source));

    const std::optional<QString> copy = manager_.duplicateISPMFile(opsTestLibraryFile(imported));
    // The streamed output() is evaluated only if the assertion fails, so the capture normally runs
    // on.
    ASSERT_TRUE(copy.has_value()) << output();
    EXPECT_FALSE(held.contains(QFileInfo(*copy).fileName()));
    // The copy may be made in the same second as the import, so it must also step past the name
    // that the import has just taken.
    EXPECT_NE(*copy, imported);
    EXPECT_EQ(readOpsTestFile(*copy), readOpsTestFile(source));
    // The three files still hold their own bytes, so neither operation wrote over a taken name.
    for (int second = 0; second < 3; ++second) {
        EXPECT_EQ(readOpsTestFile(setups() + u'/' + held[second]), QByteArray("held ") + QByteArray::number(second));
    }
}

// A pipe chosen for import is named for what it is, and nothing is left
// behind in the library.
TEST_F(LibraryFileOperations, ImportingAPipeSaysItIsNotARegularFile)
{
    // One name of each type, because telemetry and setups go to different folders.
    for (const char* name : {"Glider 2024-05-01 14-03-22.tlm", "001_Glider.ispm"}) {
        SCOPED_TRACE(name);
        const QString fifo = outside_.filePath(QString::fromUtf8(name));
        // Opening a pipe for reading blocks until something opens it for writing, and nothing does
        // so here. An import that opened the file before looking at its kind would hang instead of
        // failing.
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        try {
            manager_.importFile(fifo);
            // This records a failure without leaving the loop, so the second name is still tried.
            ADD_FAILURE() << "imported";
        } catch (const std::exception& error) {
            EXPECT_NE(std::string(error.what()).find("not a regular file"), std::string::npos) << error.what();
        }
    }
    EXPECT_TRUE(opsTestEntries(setups()).isEmpty());
    EXPECT_TRUE(opsTestEntries(telemetry()).isEmpty());
}

TEST_F(LibraryFileOperations, SetupWithTheSameBytesIsAlreadyImportedWhateverItsName)
{
    // Slot, model name and stamp all differ from the source below; the bytes alone make the two
    // the same setup.
    const QString present = writeOpsTestFile(setups() + "/007_Other_v20240101-000000.ispm", R"({"a":1})");
    const QString source = writeOpsTestFile(outside_.filePath("001_Glider.ispm"), R"({"a":1})");

    EXPECT_EQ(manager_.importFile(source), present);
    EXPECT_EQ(opsTestEntries(setups()), QStringList{"007_Other_v20240101-000000.ispm"});
    // The skipped import leaves no source path on the setup that was already there.
    EXPECT_EQ(ModelLibraryManager::readImportSourcePath(present), std::nullopt);
    EXPECT_NE(output().find("[Library] Import skipped (duplicate): 001_Glider.ispm"), std::string::npos);
}

TEST_F(LibraryFileOperations, TelemetryOfTheSameNameIsKeptWhenIdenticalAndRefusedWhenDifferent)
{
    const QString present = writeOpsTestFile(telemetry() + "/Foo 2024-05-01 14-03-22.tlm", "same bytes");
    // A first source is recorded so that the identical import can be seen to replace it.
    library_fs::writeImportSourceAttribute(present, "/first/source.tlm");
    const QString identical = writeOpsTestFile(outside_.filePath("a/Foo 2024-05-01 14-03-22.tlm"), "same bytes");
    const QString different = writeOpsTestFile(outside_.filePath("b/Foo 2024-05-01 14-03-22.tlm"), "other bytes");

    EXPECT_EQ(manager_.importFile(identical), present);
    // Read between the two imports, because the refused one must leave it as it is. Without
    // attribute support both reads give nothing and still compare equal.
    const std::optional<QString> afterIdentical = ModelLibraryManager::readImportSourcePath(present);

    EXPECT_THROW(manager_.importFile(different), ModelLibraryManager::SameNameTaken);
    EXPECT_EQ(readOpsTestFile(present), QByteArray("same bytes"));
    EXPECT_EQ(ModelLibraryManager::readImportSourcePath(present), afterIdentical);
    if (afterIdentical) {
        EXPECT_EQ(*afterIdentical, identical);
    }
}

TEST_F(LibraryFileOperations, PanelImportLeavesOutFilesThatFail)
{
    apptest::RecordingApplicationServices services;
    const QString good = writeOpsTestFile(outside_.filePath("001_Glider.ispm"), "{}");
    // The second file is not created, so its import fails while the first goes through.
    services.openPanelAnswers.push_back({good, outside_.filePath("missing.tlm")});

    const auto results = manager_.importFileWithPanel(services);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].isSetup);
    EXPECT_EQ(results[0].modelName, QStringLiteral("Glider"));
    // Taken before the panel is opened a second time below, so one call is expected.
    const auto panel = services.callsOf(apptest::RecordingApplicationServices::CallKind::openPanel);
    ASSERT_EQ(panel.size(), 1u);
    EXPECT_EQ(panel[0].openPanel.title, QStringLiteral("Import Files to Library"));
    EXPECT_TRUE(panel[0].openPanel.allowsMultipleSelection);
    // The one queued answer is used up by now, so this panel returns no files.
    EXPECT_TRUE(manager_.importFileWithPanel(services).empty());  // cancelled
    EXPECT_NE(output().find("[Library] Import failed: "), std::string::npos) << output();
    // Said where the pilot looks, naming the file and why.
    const auto alerts = services.callsOf(apptest::RecordingApplicationServices::CallKind::alert);
    // Counted after the cancelled panel as well, so cancelling must not raise an alert of its own.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].alert.message, QStringLiteral("1 file was not imported"));
    EXPECT_TRUE(alerts[0].alert.informativeText.startsWith(QStringLiteral("\u201Cmissing.tlm\u201D: ")))
        << alerts[0].alert.informativeText.toStdString();
}

// A log named like a different one already in the library: the pilot is
// asked, and keeps both (the new one beside the first, under the next
// free number) or skips it; a second file chosen with it is imported
// either way, and a file that fails is named with its reason.
TEST_F(LibraryFileOperations, PanelImportAsksToKeepBothASameNamedDifferentLog)
{
    const QString name = QStringLiteral("Foo 2024-05-01 14-03-22.tlm");
    const QString present = writeOpsTestFile(telemetry() + u'/' + name, "first flight");
    const QString other = writeOpsTestFile(outside_.filePath("other/") + name, "another flight");
    const QString second = writeOpsTestFile(outside_.filePath("Bar 2024-05-02 10-00-00.tlm"), "bar");
    struct Case {
        int answer;  // 0 Keep Both, 1 Skip
        QStringList imported;
    } cases[] = {
        {1, {QStringLiteral("Bar 2024-05-02 10-00-00.tlm")}},
        {0, {QStringLiteral("Foo 2024-05-01 14-03-22 2.tlm"), QStringLiteral("Bar 2024-05-02 10-00-00.tlm")}},
        {0, {QStringLiteral("Foo 2024-05-01 14-03-22 2.tlm"), QStringLiteral("Bar 2024-05-02 10-00-00.tlm")}},
    };
    // The rounds build on each other, as the library is not reset between them. Skip leaves only
    // Bar added. The first Keep Both adds "Foo ... 2" and finds Bar already there. The second Keep
    // Both finds both and must return the same names without adding a file.
    for (const Case& c : cases) {
        apptest::RecordingApplicationServices services;
        services.openPanelAnswers.push_back({other, second, outside_.filePath("missing.tlm")});
        services.alertAnswers.push_back(c.answer);
        const auto results = manager_.importFileWithPanel(services);
        QStringList imported;
        for (const auto& result : results) imported.append(QFileInfo(result.url).fileName());
        EXPECT_EQ(imported, c.imported) << c.answer;

        const auto alerts = services.callsOf(apptest::RecordingApplicationServices::CallKind::alert);
        // The question about the taken name comes first, then the report on the file that failed.
        ASSERT_EQ(alerts.size(), 2u);
        EXPECT_EQ(alerts[0].alert.message,
                  QStringLiteral("A different file named 'Foo 2024-05-01 14-03-22.tlm' is already in the library."));
        EXPECT_EQ(alerts[0].alert.buttons, (QStringList{QStringLiteral("Keep Both"), QStringLiteral("Skip")}));
        // The count stays at one even when the answer was Skip: a log the user chose to skip is
        // not reported as a failure.
        EXPECT_EQ(alerts[1].alert.message, QStringLiteral("1 file was not imported"));
        EXPECT_TRUE(alerts[1].alert.informativeText.startsWith(QStringLiteral("\u201Cmissing.tlm\u201D: ")));
    }
    // Kept once: the same log kept again is the copy already there.
    EXPECT_EQ(opsTestEntries(telemetry()), (QStringList{QStringLiteral("Bar 2024-05-02 10-00-00.tlm"),
                                                        QStringLiteral("Foo 2024-05-01 14-03-22 2.tlm"), name}));
    EXPECT_EQ(readOpsTestFile(present), QByteArray("first flight"));
    EXPECT_EQ(readOpsTestFile(telemetry() + QStringLiteral("/Foo 2024-05-01 14-03-22 2.tlm")),
              QByteArray("another flight"));
    // A third log of the name takes the next number.
    const QString third = writeOpsTestFile(outside_.filePath("third/") + name, "a third flight");
    // Number 2 is taken by a log with other bytes, so it cannot stand for this one, and 3 is the
    // first free number.
    EXPECT_EQ(QFileInfo(manager_.importFileKeepingBoth(third)).fileName(),
              QStringLiteral("Foo 2024-05-01 14-03-22 3.tlm"));
    EXPECT_NE(output().find("[Library] Import skipped: A different file named"), std::string::npos) << output();
}

TEST_F(LibraryFileOperations, DuplicateSearchSkipsHiddenAndOtherFiles)
{
    const QString folder = outside_.filePath("setups");
    // The file searched for lies in the searched folder itself and must not be found as its own
    // duplicate. The json file has the same bytes but the wrong suffix.
    const QString given = writeOpsTestFile(folder + "/.download.ispm", "bytes");
    writeOpsTestFile(folder + "/same.json", "bytes");
    EXPECT_EQ(ModelLibraryManager::findDuplicateISPM(given, folder), std::nullopt);
    // The suffix counts in capitals too.
    const QString visible = writeOpsTestFile(folder + "/B.ISPM", "bytes");
    EXPECT_EQ(ModelLibraryManager::findDuplicateISPM(given, folder), visible);
    // This file was not written; a file that cannot be read has no duplicate.
    EXPECT_FALSE(ModelLibraryManager::isDuplicateISPM(outside_.filePath("nothing.ispm"), folder));
    // The digest is taken from the content, here the word "bytes", and is given as lower-case hex.
    EXPECT_EQ(ModelLibraryManager::sha256(visible), QStringLiteral("277089d91c0bdf4f2e6862ba7e4a07605119431f5d13f726dd352b06f1b206a9"));
}

TEST_F(LibraryFileOperations, RenameKeepsSlotAndStampAndWritesTheNameIntoTheSetup)
{
    const QString path = writeOpsTestFile(setups() + "/003_Old_Name_v20240501-140322.ispm", R"({"Name":"Old","z":1})");
    const std::optional<QString> renamed = manager_.renameISPMFile(opsTestLibraryFile(path), "  New  Plane \t");

    ASSERT_TRUE(renamed.has_value());
    // The spaces and the tab at the ends are dropped and each inner space becomes an underscore,
    // so "New  Plane" gives New__Plane between the old slot 003 and the old stamp. The Name field
    // checked below keeps its two spaces.
    EXPECT_EQ(QFileInfo(*renamed).fileName(), QStringLiteral("003_New__Plane_v20240501-140322.ispm"));
    EXPECT_FALSE(QFileInfo::exists(path));
    const auto json = nlohmann::json::parse(readOpsTestFile(*renamed).toStdString());
    EXPECT_EQ(json["Name"], "New  Plane");
    // The other fields of the setup survive the rewrite.
    EXPECT_EQ(json["z"], 1);
}

TEST_F(LibraryFileOperations, RenameToItsOwnNameRewritesInPlaceAndAnArraySetupIsCopied)
{
    const QString same = writeOpsTestFile(setups() + "/001_Foo.ispm", R"({"Name":"x"})");
    // Slot 001 with the name Foo gives the file's present name, so the target is the file itself.
    // It must neither be refused as taken nor be removed as the old file after writing.
    EXPECT_EQ(manager_.renameISPMFile(opsTestLibraryFile(same), "Foo"), same);
    EXPECT_EQ(nlohmann::json::parse(readOpsTestFile(same).toStdString())["Name"], "Foo");

    // An array has no Name field to set, so its bytes move to the new name unchanged.
    const QString array = writeOpsTestFile(setups() + "/002_Arr.ispm", "[1,2]");
    const auto renamed = manager_.renameISPMFile(opsTestLibraryFile(array), "Other");
    ASSERT_TRUE(renamed.has_value());
    EXPECT_EQ(readOpsTestFile(*renamed), QByteArray("[1,2]"));
    EXPECT_FALSE(QFileInfo::exists(array));
}

TEST_F(LibraryFileOperations, RenameRefusesWhatWouldLoseOrMisplaceAFile)
{
    const QString path = writeOpsTestFile(setups() + "/001_Foo.ispm", R"({"Name":"Foo"})");
    const QString other = writeOpsTestFile(setups() + "/001_Bar.ispm", R"({"Name":"Bar"})");
    // Without a number in front there is no slot for the new name to keep.
    const QString noSlot = writeOpsTestFile(setups() + "/Foo.ispm", "{}");
    struct Refusal {
        QString file;
        QString newName;
        std::string line;
    };
    // The line may be the whole message or a part of it. Four rows share one reason, so finding
    // that text does not prove each of them; the empty result checked for every row does.
    const Refusal refusals[] = {
        {path, "Bar", "[Library] Rename failed: a different file named '001_Bar.ispm' already exists"},
        {path, "   ", "[Library] Rename failed: empty model name"},
        {path, "../x", "cannot be used in a file name"},
        {path, "..", "cannot be used in a file name"},
        {path, QStringLiteral("a") + QChar(0) + "b", "cannot be used in a file name"},
        {path, "a\nb", "cannot be used in a file name"},
        {noSlot, "Baz", "[Library] Rename failed: cannot extract slot prefix from 'Foo.ispm'"},
    };
    for (const Refusal& refusal : refusals) {
        EXPECT_EQ(manager_.renameISPMFile(opsTestLibraryFile(refusal.file), refusal.newName), std::nullopt);
    }
    // Fetched after the last rename, since a call inside the loop would end the capture and lose
    // the later lines.
    const std::string out = output();
    for (const Refusal& refusal : refusals) EXPECT_NE(out.find(refusal.line), std::string::npos) << refusal.line;
    EXPECT_EQ(readOpsTestFile(other), QByteArray(R"({"Name":"Bar"})"));
    // The same three files remain, so no refusal created, moved or removed one.
    EXPECT_EQ(opsTestEntries(setups()), (QStringList{"001_Bar.ispm", "001_Foo.ispm", "Foo.ispm"}));
}

TEST_F(LibraryFileOperations, DuplicateArchiveAndDelete)
{
    const QString path = writeOpsTestFile(setups() + "/001_Foo.ispm", "{}");
    const std::optional<QString> copy = manager_.duplicateISPMFile(opsTestLibraryFile(path));
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(ModelLibraryManager::extractModelName(QFileInfo(*copy).fileName()), QStringLiteral("Foo"));
    EXPECT_EQ(readOpsTestFile(*copy), QByteArray("{}"));

    // Archiving moves the file into an Archive folder beside it and keeps its name.
    EXPECT_TRUE(manager_.archiveFile(opsTestLibraryFile(path)));
    EXPECT_TRUE(QFileInfo::exists(setups() + "/Archive/001_Foo.ispm"));
    // A second file now has the name that the archive already holds. Archiving it must fail and
    // leave both its place and its bytes alone, rather than replace the archived one.
    const QString again = writeOpsTestFile(setups() + "/001_Foo.ispm", "second");
    EXPECT_FALSE(manager_.archiveFile(opsTestLibraryFile(again)));
    EXPECT_EQ(readOpsTestFile(again), QByteArray("second"));

    EXPECT_TRUE(manager_.deleteFile(opsTestLibraryFile(again)));
    EXPECT_FALSE(QFileInfo::exists(again));
    // The file is gone by now, so deleting it again reports a failure.
    EXPECT_FALSE(manager_.deleteFile(opsTestLibraryFile(again)));
    const std::string out = output();
    EXPECT_NE(out.find("[Library] Archive failed: "), std::string::npos);
    EXPECT_NE(out.find("[Library] Delete failed: "), std::string::npos);
}

TEST_F(LibraryFileOperations, FavouritesToggleAndPersistSorted)
{
    int changes = 0;
    QObject::connect(&manager_, &ModelLibraryManager::favoritesChanged, [&] { ++changes; });
    manager_.toggleFavorite("b");
    manager_.toggleFavorite("a");
    // Added as b, then a, but stored in sorted order.
    EXPECT_EQ(QSettings().value("modelLibraryFavorites").toStringList(), (QStringList{"a", "b"}));
    // Takes "a" out and puts it back, so the set ends as it was while the signal has come once for
    // each of the four toggles.
    manager_.toggleFavorite("a");
    manager_.toggleFavorite("a");
    EXPECT_EQ(changes, 4);

    ModelLibraryManager reloaded;
    reloaded.loadFavorites();
    EXPECT_EQ(reloaded.favorites(), (QSet<QString>{"a", "b"}));
    // A number is neither a list nor a text. The manager holds "a" and "b" at this point, so
    // loading must also clear what it had before.
    QSettings().setValue("modelLibraryFavorites", 5);
    reloaded.loadFavorites();
    EXPECT_TRUE(reloaded.favorites().isEmpty());
}

TEST_F(LibraryFileOperations, FavouritesAreReadAsAListOrAsOneName)
{
    struct StoredCase {
        const char* what;
        QVariant stored;
        QSet<QString> expected;
    };
    // An empty text has to give no favourite, not one favourite with an empty name.
    const StoredCase cases[] = {
        // A settings file on disk gives back a list of one name as a plain text.
        {"one name as text", QString("Solo"), {"Solo"}},
        {"list of one", QStringList{"Solo"}, {"Solo"}},
        {"list of two", QStringList{"a", "b"}, {"a", "b"}},
        {"variant list", QVariantList{QString("x"), QString("y")}, {"x", "y"}},
        {"empty text", QString(), {}},
        {"number", 5, {}},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.what);
        QSettings().setValue("modelLibraryFavorites", c.stored);
        ModelLibraryManager reloaded;
        reloaded.loadFavorites();
        EXPECT_EQ(reloaded.favorites(), c.expected);
    }

    // One favourite is written as a list, like several.
    QSettings().remove("modelLibraryFavorites");
    manager_.toggleFavorite("Solo");
    // The stored type is checked as well, because toStringList would turn a plain text into a list
    // of one and hide the difference.
    EXPECT_EQ(QSettings().value("modelLibraryFavorites").typeId(), QMetaType::QStringList);
    EXPECT_EQ(QSettings().value("modelLibraryFavorites").toStringList(), QStringList{"Solo"});
}

TEST_F(LibraryFileOperations, MigrationsMoveOldFoldersOnceAndNeverMerge)
{
    const QString old = apptest::testDocuments() + "/Veltrana";
    // Two old layouts lie side by side: Transmitters directly in the old folder, and a Library
    // folder with UserImports and a Transmitters of its own.
    writeOpsTestFile(old + "/Transmitters/AB12/Telemetry/a.tlm", "a");
    writeOpsTestFile(old + "/Library/UserImports/Setups/001_X.ispm", "{}");
    writeOpsTestFile(old + "/Library/Transmitters/CD34/b.tlm", "b");
    writeOpsTestFile(old + "/Output/out.gpx", "g");

    manager_.migrateExistingTransmittersIfNeeded();

    EXPECT_TRUE(QFileInfo::exists(root() + "/Transmitters/AB12/Telemetry/a.tlm"));
    EXPECT_TRUE(QFileInfo::exists(root() + "/UserImports/Setups/001_X.ispm"));
    EXPECT_TRUE(QFileInfo::exists(root() + "/Output/out.gpx"));
    // The library's Transmitters came from the first layout: the second one's stays.
    EXPECT_TRUE(QFileInfo::exists(old + "/Library/Transmitters/CD34/b.tlm"));
    // The second step counts as done although it left a folder behind, because a name that is
    // already taken is not a failure.
    EXPECT_TRUE(QSettings().value("libraryMigrationV1Done").toBool());
    EXPECT_TRUE(QSettings().value("libraryMigrationV2Done").toBool());

    // With the library's Transmitters removed below, nothing stands in the way of a move any more,
    // so the two done flags alone keep this file in place.
    writeOpsTestFile(old + "/Transmitters/EF56/c.tlm", "c");
    QDir(root() + "/Transmitters").removeRecursively();
    manager_.migrateExistingTransmittersIfNeeded();  // both done: nothing moves
    EXPECT_TRUE(QFileInfo::exists(old + "/Transmitters/EF56/c.tlm"));
}

TEST_F(LibraryFileOperations, AFailedMigrationMoveIsReportedAndTriedAgain)
{
    const QString old = apptest::testDocuments() + "/Veltrana";
    writeOpsTestFile(old + "/Transmitters/AB12/a.tlm", "a");
    // A plain file where the library root should be: the move cannot succeed.
    writeOpsTestFile(root(), "in the way");

    manager_.migrateExistingTransmittersIfNeeded();
    // The steps are marked separately. The first failed and stays open; the second had nothing to
    // move here and counts as done.
    EXPECT_FALSE(QSettings().value("libraryMigrationV1Done").toBool());
    EXPECT_TRUE(QSettings().value("libraryMigrationV2Done").toBool());
    EXPECT_NE(output().find("[Library] Migration failed: "), std::string::npos);

    // With the obstacle gone, the step left open runs again on the next call, and its flag is set
    // once the folder has moved.
    QFile::remove(root());
    manager_.migrateExistingTransmittersIfNeeded();
    EXPECT_TRUE(QFileInfo::exists(root() + "/Transmitters/AB12/a.tlm"));
    EXPECT_TRUE(QSettings().value("libraryMigrationV1Done").toBool());
}

}  // namespace
}  // namespace veltrana::app
