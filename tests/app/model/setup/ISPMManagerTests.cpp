/*
 * Runs ISPMManager against real files in a fixture folder and judges it by what is left on disk,
 * in the console log and in the manager's own state. A typical test writes a setup file, loads it,
 * edits a speech text and saves. It then checks that the live folder holds a newly stamped file
 * and that the History subfolder holds what was replaced. File names carry much of the behaviour:
 * stamps are swapped or stripped, and a numbered name supplies the setup's Name. A clock that the
 * tests move by hand decides the stamps, and a hook inside the file writer lets two tests slip
 * another write in just before a replace.
 */
#include "model/setup/ISPMManager.hpp"

#include "model/logging/ConsoleLogger.hpp"
#include "model/library/ModelLibraryManager.hpp"
#include "model/setup/ISPMDocument.hpp"

#include "Core/Support/AtomicFileWriter.hpp"

#include "support/ISPMFixtures.hpp"
#include "support/RecordingApplicationServices.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QDateTime>

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

namespace veltrana::app {
namespace {

using apptest::ISPMFixture;

// Comparing parsed trees instead of bytes makes key order and white space irrelevant. EXPECT is
// used because ASSERT cannot appear in a function that returns a value, so after a failed open the
// empty text reaches parse(), which throws and fails the test that way.
nlohmann::json managerTestTreeOf(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return nlohmann::json::parse(file.readAll().toStdString());
}

// Lists plain files of this one folder, sorted by name. Subfolders are left out, so the History
// folder beside the setups never counts towards the expected sizes, and a folder that does not
// exist gives an empty list.
QStringList managerTestEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

class ISPMManagerTest : public testing::Test {
protected:
    // Both are declared ahead of manager_, which is built with their addresses. Members are
    // constructed in declaration order and destroyed in reverse, so the two exist for the
    // manager's whole life; keep this order.
    ConsoleLogger console_;
    apptest::RecordingApplicationServices services_;
    ISPMManager manager_{&console_, &services_};
    apptest::ISPMFixtureFolder folder_;
    // The saves' clock: it stands still until a test moves it on.
    QDateTime now_ = QDateTime::currentDateTime();

    void SetUp() override
    {
        // The lambda reads now_ at the moment of each call instead of copying it, so nextSecond()
        // takes effect without setting the clock again. SetUp runs after all members are
        // constructed, so now_ already has its value here.
        manager_.setClock([this] { return now_; });
    }
    // Searches everything logged since the test began, so a message from an earlier step also
    // satisfies it.
    bool consoleHas(const QString& text) const { return console_.output().contains(text); }
    // So that a second save gets a later stamp than the first.
    void nextSecond() { now_ = now_.addSecs(1); }
};

TEST_F(ISPMManagerTest, LoadReportsTheSetupAndAFailedLoadKeepsTheOpenOne)
{
    const QString path = folder_.write(ISPMFixture::full);
    manager_.loadFile(path);
    ASSERT_NE(manager_.document(), nullptr);
    EXPECT_TRUE(manager_.errorMessage().isEmpty());
    EXPECT_FALSE(manager_.isLoading());
    EXPECT_TRUE(consoleHas("[ISPM] Loading: MyModel.ispm"));
    EXPECT_TRUE(consoleHas(QStringLiteral("[ISPM] Loaded \"Stratus 450\" — iX Setup 2.1, v3, Helicopter")));
    EXPECT_TRUE(consoleHas("[ISPM]   Servos: 6, Mixes: 3, Flight Modes: "));
    // Kept for a pointer comparison: after the failed load the manager must still hold this very
    // document, not an equal one read again.
    ISPMDocument* open = manager_.document();

    const QString broken = folder_.path() + "/broken.ispm";
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not json");
    file.close();
    manager_.loadFile(broken);
    EXPECT_EQ(manager_.document(), open);
    EXPECT_FALSE(manager_.errorMessage().isEmpty());
    EXPECT_TRUE(consoleHas("[ISPM] Error: " + manager_.errorMessage()));

    // This file is valid JSON with the wrong top level, so it gets past the parser and is refused
    // by the shape check, with its own error text in place of the parser's.
    manager_.loadFile(folder_.write(ISPMFixture::topLevelArray, "Array.ispm"));
    EXPECT_EQ(manager_.errorMessage(), QStringLiteral("Invalid ISPM format: File is not a JSON dictionary"));
}

TEST_F(ISPMManagerTest, SaveWritesAVersionedFileSetsTheNameAndDeletesTheOldOne)
{
    const QString original = folder_.write(ISPMFixture::full, "001_Glider.ispm");
    manager_.loadFile(original);
    manager_.updateSpeechText(1, 0, "hello");
    ASSERT_TRUE(manager_.hasUnsavedChanges());
    int contentNotices = 0;
    // Connected after the edit, so the count covers the save alone. The save itself changes
    // content, since it sets the name.
    QObject::connect(&manager_, &ISPMManager::documentContentChanged, [&] { ++contentNotices; });

    manager_.save();
    const QStringList afterFirst = managerTestEntries(folder_.path());
    ASSERT_EQ(afterFirst.size(), 1);
    // The stamp goes between the base name and the extension, as in 001_Glider.ispm becoming
    // 001_Glider_v20240101-120000.ispm.
    EXPECT_TRUE(QRegularExpression(R"(^001_Glider_v\d{8}-\d{6}\.ispm$)").match(afterFirst[0]).hasMatch());
    const QString first = folder_.path() + "/" + afterFirst[0];
    // The name comes from the file name with the leading number and the version stamp left out:
    // 001_Glider gives "Glider", replacing the name the fixture had.
    EXPECT_EQ(managerTestTreeOf(first)["Name"], "Glider");
    EXPECT_EQ(manager_.document()->sourceURL(), QUrl::fromLocalFile(first));
    EXPECT_FALSE(manager_.hasUnsavedChanges());
    EXPECT_EQ(contentNotices, 1);
    EXPECT_TRUE(consoleHas("[ISPM] Saved: " + afterFirst[0]));

    // The clock stands still otherwise, and a second save should here get its stamp from a later
    // time.
    nextSecond();
    manager_.save();
    const QStringList afterSecond = managerTestEntries(folder_.path());
    ASSERT_EQ(afterSecond.size(), 1);
    EXPECT_NE(afterSecond[0], afterFirst[0]);
    // The new stamp replaces the old one. If it were appended, names would grow by one "_v" part
    // with each save.
    EXPECT_EQ(afterSecond[0].count("_v"), 1);
}

TEST_F(ISPMManagerTest, EverySaveKeepsThePreviousVersionInHistory)
{
    const QString original = folder_.write(ISPMFixture::full, "001_Glider.ispm");
    // Read before the save, because saving removes the original from the folder and the History
    // copy could then be compared with nothing.
    const nlohmann::json before = managerTestTreeOf(original);
    manager_.loadFile(original);
    manager_.updateSpeechText(1, 0, "first edit");
    manager_.save();
    const QString first = manager_.document()->sourceURL().toLocalFile();
    // Taken now for the same reason: the second save will move this version out of the live
    // folder.
    const nlohmann::json firstTree = managerTestTreeOf(first);

    QStringList history = managerTestEntries(folder_.path() + "/History");
    ASSERT_EQ(history.size(), 1);
    // History stamps look different from version stamps: an underscore between date and time and
    // no "v", as in 001_Glider_20240101_120000.ispm. The two kinds can therefore be told apart
    // when both are in one name.
    EXPECT_TRUE(QRegularExpression(R"(^001_Glider_\d{8}_\d{6}\.ispm$)").match(history[0]).hasMatch()) << history[0].toStdString();
    EXPECT_EQ(managerTestTreeOf(folder_.path() + "/History/" + history[0]), before);
    const QString console = console_.output();
    EXPECT_LT(console.indexOf("[ISPM] Archived previous version to History/" + history[0]), console.indexOf("[ISPM] Saved: "));

    nextSecond();
    manager_.updateSpeechText(1, 0, "second edit");
    manager_.save();
    history = managerTestEntries(folder_.path() + "/History");
    ASSERT_EQ(history.size(), 2);
    const QString firstName = QFileInfo(first).completeBaseName();
    // The copy of the first save carries both stamps, its version name followed by the History
    // one. Searching by that prefix picks it out from the copy of the original without relying on
    // list order.
    const auto copyOfFirst = std::find_if(history.begin(), history.end(), [&](const QString& n) { return n.startsWith(firstName + "_"); });
    ASSERT_NE(copyOfFirst, history.end());
    EXPECT_EQ(managerTestTreeOf(folder_.path() + "/History/" + *copyOfFirst), firstTree);

    // Both earlier copies are offered, whatever version name they were saved under.
    EXPECT_EQ(manager_.historyFiles().size(), 2);
    // A save within the same second takes the next stamp in place of the file and still keeps a copy.
    manager_.save();
    // Three saves have each archived what they replaced, while the live folder still holds a
    // single file.
    EXPECT_EQ(managerTestEntries(folder_.path() + "/History").size(), 3);
    EXPECT_EQ(managerTestEntries(folder_.path()).size(), 1);
}

TEST_F(ISPMManagerTest, SaveNeverWritesOverAnotherSetupHoldingTheVersionedName)
{
    const QString original = folder_.write(ISPMFixture::full, "001_Glider.ispm");
    manager_.loadFile(original);
    manager_.updateSpeechText(1, 0, "edit");
    // Every name Save could pick in the next seconds is already another file.
    const QDateTime now = QDateTime::currentDateTime();
    // The manager's clock was read when the fixture was built, slightly earlier than now. Offset
    // -1 covers a second boundary passed in between, and the offsets up to 4 block the later
    // stamps a save would try next.
    QStringList others;
    for (int offset = -1; offset <= 4; ++offset) {
        const QString name = ModelLibraryManager::versionedISPMFilename("001_Glider.ispm", now.addSecs(offset));
        QFile file(folder_.path() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each file holds its own offset, so an overwritten one can be recognised afterwards.
        file.write("{\"other\": " + QByteArray::number(offset) + "}");
        others << name;
    }
    // Six blocking files and the original make seven. After the save the original has gone and the
    // new version has come, so the count must again be seven.
    const int filesBefore = managerTestEntries(folder_.path()).size();

    manager_.save();
    EXPECT_TRUE(manager_.errorMessage().isEmpty());
    const QString saved = QFileInfo(manager_.document()->sourceURL().toLocalFile()).fileName();
    EXPECT_FALSE(others.contains(saved));
    EXPECT_TRUE(QRegularExpression(R"(^001_Glider_v\d{8}-\d{6}\.ispm$)").match(saved).hasMatch()) << saved.toStdString();
    for (int i = 0; i < others.size(); ++i) {
        // The first file was written with offset -1, so index i holds the value i - 1: others[0]
        // has -1 and others[5] has 4.
        EXPECT_EQ(managerTestTreeOf(folder_.path() + "/" + others[i]), (nlohmann::json{{"other", i - 1}}));
    }
    // The original moved to History; nothing else disappeared.
    EXPECT_EQ(managerTestEntries(folder_.path()).size(), filesBefore);
    EXPECT_EQ(managerTestEntries(folder_.path() + "/History").size(), 1);
}

// Another program writes the name this save chose in the instant before the
// save claims it, and another window saves the same setup right after: each
// save takes the next free stamp, nothing is written over, every edit stays
// and both windows are saved.
TEST_F(ISPMManagerTest, SavesRacingForOneNameAllKeepTheirEdits)
{
    const QString original = folder_.write(ISPMFixture::full, "001_Glider.ispm");
    // A second manager on the same console and services stands for the other window. SetUp gave
    // the clock to manager_ alone, so this one does not follow now_.
    ISPMManager other{&console_, &services_};
    manager_.loadFile(original);
    other.loadFile(original);
    manager_.updateSpeechText(121, 0, "edit in this window");
    other.updateSpeechText(121, 0, "edit in the other window");

    QString raced;
    {
        // The hook runs inside the save, at the stage where the finished content is about to take
        // its final name. The inner braces end its life before other.save() runs.
        AtomicFileWriter::FailureInjection race([&](FileWriteStage stage, const std::string& path) -> std::optional<std::string> {
            // An empty raced means the hook has not acted yet. Without this test it would also
            // occupy the name tried on the next attempt, and the save could never find a free one.
            if (stage == FileWriteStage::replace && raced.isEmpty()) {
                raced = QFile::decodeName(QByteArray::fromStdString(path));
                QFile file(raced);
                // NewOnly makes the open fail if the name already exists, which proves that the
                // save had not yet claimed it.
                EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::NewOnly));
                file.write("{\"written\": \"elsewhere\"}");
            }
            // No error text means no failure is injected: the save continues and meets the
            // occupied name by itself.
            return std::nullopt;
        });
        manager_.save();
    }
    // The file this window loaded has already been moved away by the first save, and the save must
    // succeed all the same.
    other.save();
    ASSERT_FALSE(raced.isEmpty());
    EXPECT_TRUE(manager_.errorMessage().isEmpty()) << manager_.errorMessage().toStdString();
    EXPECT_TRUE(other.errorMessage().isEmpty()) << other.errorMessage().toStdString();
    const QString mine = manager_.document()->sourceURL().toLocalFile();
    const QString theirs = other.document()->sourceURL().toLocalFile();
    EXPECT_NE(mine, raced);
    EXPECT_NE(theirs, raced);
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(managerTestTreeOf(raced), (nlohmann::json{{"written", "elsewhere"}}));
    // Each file holds its own window's edit.
    EXPECT_EQ(managerTestTreeOf(mine), nlohmann::json::parse(manager_.document()->jsonText()));
    EXPECT_EQ(managerTestTreeOf(theirs), nlohmann::json::parse(other.document()->jsonText()));
    EXPECT_NE(managerTestTreeOf(mine).dump().find("edit in this window"), std::string::npos);
    EXPECT_NE(managerTestTreeOf(theirs).dump().find("edit in the other window"), std::string::npos);
    // The three versions and nothing else: the original went to History.
    QStringList expected{QFileInfo(raced).fileName(), QFileInfo(mine).fileName(), QFileInfo(theirs).fileName()};
    expected.sort();
    EXPECT_EQ(managerTestEntries(folder_.path()), expected);
}

TEST_F(ISPMManagerTest, SaveOfAHistoryCopyKeepsTheSetupItReplaces)
{
    // The live setup is an empty object and the copy a full one, so their trees show which of the
    // two ended up where.
    const QString live = folder_.write(ISPMFixture::emptyObject, "001_Glider.ispm");
    const nlohmann::json liveTree = managerTestTreeOf(live);
    QDir(folder_.path()).mkpath("History");
    const QString copy = folder_.write(ISPMFixture::full, "History/001_Glider_20240501_101010.ispm");
    manager_.loadFile(copy);
    manager_.save();

    // A copy opened from History stays where it is. What the save replaces is the live file of the
    // same setup, found by dropping the copy's stamp: 001_Glider_20240501_101010 leads to
    // 001_Glider in the folder above.
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_FALSE(QFileInfo::exists(live));
    const QStringList history = managerTestEntries(folder_.path() + "/History");
    ASSERT_EQ(history.size(), 2);
    // Two files are expected, one of them the copy that was loaded, so the other must be the
    // archived live file.
    const QString archived = history[0] == QFileInfo(copy).fileName() ? history[1] : history[0];
    EXPECT_EQ(managerTestTreeOf(folder_.path() + "/History/" + archived), liveTree);
    // The History list of the new version offers the old live file and the copy it was made from.
    EXPECT_EQ(manager_.historyFiles().size(), 2);
}

TEST_F(ISPMManagerTest, HistoryListOfACopyShowsItsSiblingsAndNotOtherSetups)
{
    const QString open = folder_.write(ISPMFixture::full, "001_Glider_v20240101-120000.ispm");
    QDir(folder_.path()).mkpath("History");
    // The first three belong to 001_Glider once the stamps are dropped, the third with a trailing
    // counter as well. 001_Glider2 and 001_Glide are near misses that a plain prefix comparison in
    // one direction or the other could let in.
    for (const char* name : {"001_Glider_20240101_100000.ispm", "001_Glider_v20231201-080000_20240101_110000.ispm",
                             "001_Glider_v20240101-120000_20240102_090000_2.ispm", "001_Glider2_20240101_100000.ispm",
                             "001_Glide_20240101_100000.ispm"}) {
        folder_.write(ISPMFixture::emptyObject, QString("History/") + name);
    }
    QStringList names;
    manager_.loadFile(open);
    for (const QString& path : manager_.historyFiles()) names << QFileInfo(path).fileName();
    // Sorted because only membership matters here; the files were written moments apart, so their
    // order by time says little.
    names.sort();
    EXPECT_EQ(names, (QStringList{"001_Glider_20240101_100000.ispm", "001_Glider_v20231201-080000_20240101_110000.ispm",
                                  "001_Glider_v20240101-120000_20240102_090000_2.ispm"}));
    // Loaded from History, the list is the same folder's copies of that setup.
    manager_.loadFile(folder_.path() + "/History/001_Glider_20240101_100000.ispm");
    // The loaded copy is itself one of the three.
    EXPECT_EQ(manager_.historyFiles().size(), 3);
}

TEST_F(ISPMManagerTest, ASuccessfulSaveClearsAnEarlierFailure)
{
    manager_.loadFile(folder_.write(ISPMFixture::full));
    // MyModel.ispm is a regular file, so no folder can be made beneath it and the write must fail.
    manager_.saveWithHistory(folder_.path() + "/MyModel.ispm/inside.ispm");
    ASSERT_TRUE(manager_.errorMessage().startsWith("Save failed: "));
    manager_.save();
    EXPECT_TRUE(manager_.errorMessage().isEmpty());
    // Below a file, not a folder: cannot be written.
    manager_.saveWithHistory(manager_.document()->sourceURL().toLocalFile() + "/inside.ispm");
    ASSERT_FALSE(manager_.errorMessage().isEmpty());
    manager_.saveWithHistory(folder_.path() + "/Other.ispm");
    EXPECT_TRUE(manager_.errorMessage().isEmpty());
}

TEST_F(ISPMManagerTest, SaveOfAnUnmatchedNameKeepsTheSetupsName)
{
    // MyModel.ispm has no leading number, so no name is taken from it and the fixture's "Stratus
    // 450" stays, unlike 001_Glider, which becomes "Glider".
    manager_.loadFile(folder_.write(ISPMFixture::full));
    manager_.save();
    const QStringList files = managerTestEntries(folder_.path());
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(managerTestTreeOf(folder_.path() + "/" + files[0])["Name"], "Stratus 450");
}

TEST_F(ISPMManagerTest, SaveOfAHistoryCopyWritesBesideTheSetupAndKeepsTheCopy)
{
    // No live 001_Glider exists this time, so there is nothing to archive. The new version must
    // still land beside the History folder and not inside it.
    QDir(folder_.path()).mkpath("History");
    const QString copy = folder_.write(ISPMFixture::full, "History/001_Glider_20240501_101010.ispm");
    manager_.loadFile(copy);
    manager_.save();

    EXPECT_TRUE(QFileInfo::exists(copy));
    const QStringList beside = managerTestEntries(folder_.path());
    ASSERT_EQ(beside.size(), 1);
    EXPECT_TRUE(QRegularExpression(R"(^001_Glider_v\d{8}-\d{6}\.ispm$)").match(beside[0]).hasMatch()) << beside[0].toStdString();
    EXPECT_EQ(manager_.document()->sourceURL(), QUrl::fromLocalFile(folder_.path() + "/" + beside[0]));
}

TEST_F(ISPMManagerTest, SaveThatCannotDeleteTheOldFileStillCountsAsSaved)
{
    const QString loaded = folder_.write(ISPMFixture::full, "001_Glider.ispm");
    manager_.loadFile(loaded);
    manager_.updateSpeechText(1, 0, "changed");
    // A folder where the old file was: it cannot be removed as a file.
    QFile::remove(loaded);
    // The new version goes to a stamped name, so this folder does not block the write; it only
    // defeats the clean-up that follows.
    QDir().mkpath(loaded);

    manager_.save();
    EXPECT_FALSE(manager_.hasUnsavedChanges());
    // The document already points to the new file. The failed removal is reported in the console
    // but not as an error, since the edits are on disk.
    EXPECT_NE(manager_.document()->sourceURL(), QUrl::fromLocalFile(loaded));
    EXPECT_TRUE(QFileInfo(manager_.document()->sourceURL().toLocalFile()).isFile());
    EXPECT_TRUE(manager_.errorMessage().isEmpty());
    EXPECT_TRUE(consoleHas("Could not delete previous version 001_Glider.ispm"));
}

TEST_F(ISPMManagerTest, SaveAsKeepsAHistoryCopyOfWhatItReplaces)
{
    const QString loaded = folder_.write(ISPMFixture::full);
    manager_.loadFile(loaded);
    manager_.updateSpeechText(1, 0, "changed");
    const QString target = folder_.write(ISPMFixture::emptyObject, "Model.ispm");
    // The answer has to be queued before saveAs() asks for it.
    services_.savePanelAnswers.push_back(target);

    manager_.saveAs();
    const auto panels = services_.callsOf(apptest::RecordingApplicationServices::CallKind::savePanel);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].savePanel.suggestedName, QStringLiteral("MyModel.ispm"));
    EXPECT_EQ(panels[0].savePanel.title, QStringLiteral("Save Model Setup As"));
    const QStringList history = managerTestEntries(folder_.path() + "/History");
    ASSERT_EQ(history.size(), 1);
    EXPECT_TRUE(QRegularExpression(R"(^Model_\d{8}_\d{6}\.ispm$)").match(history[0]).hasMatch());
    // The copy holds the target's former content, the empty object, and not the setup being saved.
    EXPECT_EQ(managerTestTreeOf(folder_.path() + "/History/" + history[0]), nlohmann::json::object());
    EXPECT_EQ(managerTestTreeOf(target)["Name"], "Stratus 450");
    const QString console = console_.output();
    EXPECT_LT(console.indexOf("[ISPM] Archived previous version to History/" + history[0]),
              console.indexOf("[ISPM] Saved: Model.ispm"));
    // The document still names the file it was read from.
    EXPECT_EQ(manager_.document()->sourceURL(), QUrl::fromLocalFile(loaded));
    // Save As writes a copy elsewhere: unlike save(), it neither moves the document to the new
    // file nor clears the unsaved mark.
    EXPECT_TRUE(manager_.hasUnsavedChanges());

    // A second Save As within the same second keeps both copies.
    manager_.saveWithHistory(target);
    // The clock has not moved, so both copies of Model.ispm would get the same stamp; the second
    // needs a different name or the first would be lost.
    EXPECT_TRUE(manager_.errorMessage().isEmpty());
    EXPECT_EQ(managerTestEntries(folder_.path() + "/History").size(), 2);
}

// Another window saves onto the chosen file an instant before this one: its
// version is kept in History, not silently replaced.
TEST_F(ISPMManagerTest, SaveAsOntoAFileAnotherWindowJustSavedKeepsThatVersion)
{
    manager_.loadFile(folder_.write(ISPMFixture::full));
    const QString target = folder_.write(ISPMFixture::emptyObject, "Model.ispm");
    bool raced = false;
    {
        AtomicFileWriter::FailureInjection race([&](FileWriteStage stage, const std::string& path) -> std::optional<std::string> {
            // Acts once, and only when the writer is about to replace the target itself. The
            // target exists already, so the hook truncates it instead of asking for a new file.
            if (stage == FileWriteStage::replace && !raced && QFile::decodeName(QByteArray::fromStdString(path)) == target) {
                raced = true;
                QFile file(target);
                EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write("{\"written\": \"elsewhere\"}");
            }
            return std::nullopt;
        });
        manager_.saveWithHistory(target);
    }
    ASSERT_TRUE(raced);
    EXPECT_TRUE(manager_.errorMessage().isEmpty()) << manager_.errorMessage().toStdString();
    EXPECT_EQ(managerTestTreeOf(target), nlohmann::json::parse(manager_.document()->jsonText()));
    const QStringList history = managerTestEntries(folder_.path() + "/History");
    // One copy, holding the other window's text: what counts is the content at the moment of the
    // replace. A copy taken before the write began would hold the empty object instead.
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(managerTestTreeOf(folder_.path() + "/History/" + history[0]), (nlohmann::json{{"written", "elsewhere"}}));
}

TEST_F(ISPMManagerTest, SaveAsOntoANewFileMakesNoCopy)
{
    manager_.loadFile(folder_.write(ISPMFixture::full));
    const QString target = folder_.path() + "/sub/001_Fresh.ispm";
    QDir().mkpath(folder_.path() + "/sub");
    manager_.saveWithHistory(target);
    // The History folder is made even when there is nothing to put in it.
    EXPECT_TRUE(QFileInfo(folder_.path() + "/sub/History").isDir());
    EXPECT_TRUE(managerTestEntries(folder_.path() + "/sub/History").isEmpty());
    EXPECT_EQ(managerTestTreeOf(target)["Name"], "Fresh");
}

TEST_F(ISPMManagerTest, FailuresGoToTheErrorTextAndTheConsole)
{
    manager_.save();
    EXPECT_EQ(manager_.errorMessage(), QStringLiteral("No .ispm file is open"));
    manager_.saveAs();
    EXPECT_EQ(manager_.errorMessage(), QStringLiteral("No .ispm file is open"));
    // Without a document saveAs() must stop before it shows the save panel, so no service has been
    // called.
    EXPECT_TRUE(services_.calls.empty());

    manager_.loadFile(folder_.write(ISPMFixture::full));
    manager_.saveWithHistory(folder_.path() + "/missing/folder/x.ispm");
    EXPECT_TRUE(manager_.errorMessage().isEmpty());  // History made the folder
    manager_.saveWithHistory(folder_.path() + "/MyModel.ispm/inside.ispm");
    EXPECT_TRUE(manager_.errorMessage().startsWith("Save failed: "));
    EXPECT_TRUE(consoleHas("[ISPM] Save error: "));
}

TEST_F(ISPMManagerTest, HistoryListHoldsTheOpenFilesCopiesNewestFirst)
{
    const QString open = folder_.write(ISPMFixture::full, "Base.ispm");
    QDir(folder_.path()).mkpath("History");
    const QDateTime now = QDateTime::currentDateTime();
    const struct {
        const char* name;
        // Age decides the expected order, and the table is arranged so that order by name would
        // give a different result: by age Base_2 (100), Base_4 (200), Base_1 (300). Base_3.json
        // and Other_1.ispm are the newest of all, so a missing filter on extension or base name
        // would put them first. Base_2.ISPM shows that the case of the extension is ignored.
        int ageSeconds;
    } copies[] = {{"Base_1.ispm", 300}, {"Base_2.ISPM", 100}, {"Base_3.json", 0}, {"Other_1.ispm", 0}, {"Base_4.ispm", 200}};
    for (const auto& copy : copies) {
        QFile file(folder_.path() + "/History/" + copy.name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
        // The text must reach the disk before the time is set; a buffered write at close would
        // change the modification time back to the present.
        file.flush();
        file.setFileTime(now.addSecs(-copy.ageSeconds), QFileDevice::FileModificationTime);
    }
    // The copies are already there, but without an open setup there is nothing to match them with.
    EXPECT_TRUE(manager_.historyFiles().isEmpty());
    manager_.loadFile(open);
    QStringList names;
    for (const QString& path : manager_.historyFiles()) names << QFileInfo(path).fileName();
    EXPECT_EQ(names, (QStringList{"Base_2.ISPM", "Base_4.ispm", "Base_1.ispm"}));
}

TEST_F(ISPMManagerTest, CloseLogsOnlyWithADocumentAndClearsTheError)
{
    // Fails because nothing is open and so leaves an error text, which closeFile() must clear even
    // though it has no document to close.
    manager_.save();
    manager_.closeFile();
    EXPECT_TRUE(manager_.errorMessage().isEmpty());
    EXPECT_FALSE(consoleHas("[ISPM] Closed"));

    manager_.loadFile(folder_.write(ISPMFixture::full));
    int documentChanges = 0;
    // Connected after the load, so the one notice counted belongs to the close.
    QObject::connect(&manager_, &ISPMManager::documentChanged, [&] { ++documentChanges; });
    manager_.closeFile();
    EXPECT_EQ(manager_.document(), nullptr);
    EXPECT_EQ(documentChanges, 1);
    EXPECT_TRUE(consoleHas("[ISPM] Closed: MyModel.ispm"));
}

}  // namespace
}  // namespace veltrana::app

namespace veltrana::app {
namespace {

// A save tells the pilot where the setup went and where the old one is:
// the "(modified)" mark going away says nothing of either.
TEST_F(ISPMManagerTest, ASaveSaysWhereItWroteAndWhereThePreviousVersionIs)
{
    const QString original = folder_.write(ISPMFixture::full, "full.ispm");
    manager_.loadFile(original);
    EXPECT_TRUE(manager_.statusMessage().isEmpty());
    int notices = 0;
    // The first edit finds the message already empty and should give no notice, so the single one
    // counted comes from the save.
    QObject::connect(&manager_, &ISPMManager::statusMessageChanged, [&] { ++notices; });
    manager_.updateSpeechText(1, 0, "hello");
    manager_.save();
    const QString saved = QFileInfo(manager_.document()->sourceURL().toLocalFile()).fileName();
    ASSERT_TRUE(saved.startsWith("full_v")) << saved.toStdString();
    EXPECT_EQ(manager_.statusMessage(), "Saved as " + saved + "; the previous version is in History");
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(managerTestEntries(folder_.path() + "/History").isEmpty());

    // The next edit makes the word stale; so does another document.
    manager_.updateSpeechText(1, 0, "hello again");
    EXPECT_TRUE(manager_.statusMessage().isEmpty());
    manager_.save();
    EXPECT_FALSE(manager_.statusMessage().isEmpty());
    manager_.closeFile();
    EXPECT_TRUE(manager_.statusMessage().isEmpty());
}

}  // namespace
}  // namespace veltrana::app
