// Library operations that must never lose or misplace a file: archive links,
// full disks on another file system, names that are not UTF-8.
#include "model/library/LibraryFileSystem.hpp"
#include "model/library/ModelLibraryManager.hpp"

#include "support/AppTestEnvironment.hpp"

#include "Core/Support/AtomicFileWriter.hpp"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace veltrana::app {
namespace {

// Gives the path as the bytes the file system sees, for the POSIX calls and standard streams used
// below. A name that is not valid UTF-8 cannot be written as a QString, so tests append such names
// to this result as raw bytes.
std::string safetyNative(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Replaces what the file held before. The folder must exist already, as an output stream makes
// none. A failed ASSERT_TRUE returns from this helper alone, so the calling test is marked as
// failed but runs on.
void writeSafetyFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out) << path;
    out << bytes;
}

// A file that cannot be opened gives nullopt and an empty file gives "", so comparing the result
// with the expected bytes also proves that the file is there.
std::optional<std::string> readSafetyFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every name in a folder, as bytes.
std::set<std::string> safetyEntries(const std::string& folder)
{
    std::set<std::string> names;
    // A folder that cannot be opened gives the same empty set as an empty one. An empty result
    // therefore shows that no file was left there, not that the folder exists.
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            // Just the two standard entries are dropped. Other names that begin with a dot stay in
            // the set, so a hidden temporary file left behind would be noticed.
            if (name != "." && name != "..") names.insert(name);
        }
        ::closedir(dir);
    }
    return names;
}

// Builds the record that a scan would otherwise supply, so a test can call the manager without
// scanning first. The exact bytes go into nativePath, while url and fileName hold readable text
// that may differ from them. Any name that does not end in lower-case ".ispm" is taken as a tlm
// file.
LibraryFile safetyLibraryFile(const std::string& nativePath)
{
    LibraryFile file;
    file.nativePath = QByteArray::fromStdString(nativePath);
    file.url = library_fs::displayName(nativePath);
    file.fileName = QFileInfo(file.url).fileName();
    file.fileType = file.fileName.endsWith(QLatin1String(".ispm")) ? LibraryFileType::ispm : LibraryFileType::tlm;
    return file;
}

// Gives each test a Telemetry folder in the library, a manager, and a temporary folder outside the
// library. Console output is captured from SetUp until the first call of output(), so a test
// should ask for it after the operations whose messages it checks.
class LibraryFileSafety : public testing::Test {
protected:
    void SetUp() override
    {
        testing::internal::CaptureStdout();
        telemetry_ = safetyNative(ModelLibraryManager::libraryRoot() + QStringLiteral("/UserImports/Telemetry"));
        ASSERT_TRUE(QDir().mkpath(library_fs::displayName(telemetry_)));
    }
    // Ends the capture for tests that never asked for the output. GoogleTest allows one stdout
    // capture at a time, so a capture left open would break the SetUp of the next test.
    void TearDown() override { output(); }
    std::string output()
    {
        // A capture can be fetched once, so the text is kept for later calls. Whatever is printed
        // after the first call is no longer captured and does not appear in out_.
        if (!captured_) {
            out_ = testing::internal::GetCapturedStdout();
            captured_ = true;
        }
        return out_;
    }

    std::string telemetry_;
    ModelLibraryManager manager_;
    QTemporaryDir outside_;

private:
    bool captured_ = false;
    std::string out_;
};

TEST_F(LibraryFileSafety, ArchiveRefusesALinkAsItsFolderAndLeavesTheLogInTheLibrary)
{
    const std::string log = telemetry_ + "/Heli_20240501.tlm";
    writeSafetyFile(log, "flight");
    const std::string elsewhere = safetyNative(outside_.path()) + "/elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0777), 0);
    // The link leads to a real, writable folder. A check that follows links would therefore accept
    // Archive as a folder, and the log would end up outside the library.
    ASSERT_EQ(::symlink(elsewhere.c_str(), (telemetry_ + "/Archive").c_str()), 0);

    EXPECT_FALSE(manager_.archiveFile(safetyLibraryFile(log)));
    EXPECT_EQ(readSafetyFile(log), "flight");
    // Nothing may have passed through the link, not even a partial copy.
    EXPECT_TRUE(safetyEntries(elsewhere).empty());
    EXPECT_NE(output().find("[Library] Archive failed: "), std::string::npos);
}

// "Already archived" only for the same bytes; a different file of that name
// stays where both are.
TEST_F(LibraryFileSafety, AlreadyArchivedIsSaidOnlyForAnIdenticalFile)
{
    ASSERT_EQ(::mkdir((telemetry_ + "/Archive").c_str(), 0777), 0);
    writeSafetyFile(telemetry_ + "/Archive/same.tlm", "same bytes");
    // "older flight" and "newer flight" are both 12 bytes long, so comparing sizes would call the
    // files identical. Their contents have to be compared.
    writeSafetyFile(telemetry_ + "/Archive/other.tlm", "older flight");
    writeSafetyFile(telemetry_ + "/same.tlm", "same bytes");
    writeSafetyFile(telemetry_ + "/other.tlm", "newer flight");

    // Both calls return false, whether the archived file is identical or not. The console message
    // is what tells the two cases apart.
    EXPECT_FALSE(manager_.archiveFile(safetyLibraryFile(telemetry_ + "/same.tlm")));
    EXPECT_FALSE(manager_.archiveFile(safetyLibraryFile(telemetry_ + "/other.tlm")));
    const std::string out = output();
    EXPECT_NE(out.find("Archive failed: 'same.tlm' is already archived"), std::string::npos) << out;
    // The message for a different file also contains "'other.tlm' is already archived", so the
    // search text has to include "Archive failed: " directly before the name. Without that prefix
    // this check would fail on the correct message.
    EXPECT_EQ(out.find("Archive failed: 'other.tlm' is already archived"), std::string::npos) << out;
    EXPECT_NE(out.find("a different file named 'other.tlm' is already archived"), std::string::npos) << out;
    EXPECT_EQ(readSafetyFile(telemetry_ + "/other.tlm"), "newer flight");
    EXPECT_EQ(readSafetyFile(telemetry_ + "/Archive/other.tlm"), "older flight");
}

// The move across file systems (forced here) copies; a disk that fills up
// halfway leaves the log in place and nothing in Archive, and a retry once
// there is room archives it whole.
TEST_F(LibraryFileSafety, ArchiveAcrossFileSystemsOntoAFullDiskKeepsTheSourceAndLeavesNoPartialCopy)
{
    const std::string log = telemetry_ + "/Plane_20240501.tlm";
    const std::string bytes(3 << 20, 'x');
    writeSafetyFile(log, bytes);
    {
        // The callback is asked at each write stage: a text makes that stage fail with this
        // message, and nullopt lets it go ahead. Failing the move forces the copy, and failing the
        // data stage then stops the copy. The object lives for this block alone, so the disk is no
        // longer full for the retry.
        AtomicFileWriter::FailureInjection acrossAFullDisk([](FileWriteStage stage, const std::string&) {
            if (stage == FileWriteStage::move) return std::optional<std::string>("Invalid cross-device link");
            if (stage == FileWriteStage::data) return std::optional<std::string>("No space left on device");
            // The return type is spelled out in each return because a lambda without a declared
            // return type needs them all to agree.
            return std::optional<std::string>();
        });
        EXPECT_FALSE(manager_.archiveFile(safetyLibraryFile(log)));
    }
    EXPECT_EQ(readSafetyFile(log), bytes);
    // A leftover here would do more than waste space: the retry would meet a file of the same name
    // in Archive and could refuse to archive the log.
    EXPECT_TRUE(safetyEntries(telemetry_ + "/Archive").empty());
    EXPECT_NE(output().find("No space left on device"), std::string::npos);

    // Stays in force to the end of the test, so the move still fails and the retry can succeed
    // only by copying.
    AtomicFileWriter::FailureInjection acrossFileSystems([](FileWriteStage stage, const std::string&) {
        return stage == FileWriteStage::move ? std::optional<std::string>("Invalid cross-device link") : std::nullopt;
    });
    EXPECT_TRUE(manager_.archiveFile(safetyLibraryFile(log)));
    EXPECT_FALSE(library_fs::entryExists(log));
    EXPECT_EQ(readSafetyFile(telemetry_ + "/Archive/Plane_20240501.tlm"), bytes);
    // Comparing the whole set of names also shows that the finished copy left no temporary file
    // beside it.
    EXPECT_EQ(safetyEntries(telemetry_ + "/Archive"), std::set<std::string>{"Plane_20240501.tlm"});
}

// The same onto a real small file system, where the test may mount one.
TEST_F(LibraryFileSafety, ArchiveOntoASmallFullFileSystemLeavesNothingBehind)
{
    const std::string archive = telemetry_ + "/Archive";
    ASSERT_EQ(::mkdir(archive.c_str(), 0777), 0);
    // The user id is tested first, so mount is not even tried without root. Root may still be
    // refused, for example in a container, and then the test is skipped as well.
    if (::geteuid() != 0 || ::mount("tmpfs", archive.c_str(), "tmpfs", 0, "size=256k") != 0) {
        GTEST_SKIP() << "cannot mount a small file system here";
    }
    // Unmounts on every way out of the test, including a failed assertion. It is created after the
    // mount has succeeded, so it never unmounts a folder that was not mounted here.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount(path.c_str()); }
    } unmount{archive};

    const std::string big = telemetry_ + "/Big_20240501.tlm";
    // 1 MiB is four times the 256 KiB of the mounted file system, so the copy must run out of room
    // partway through. The mount also makes Archive a separate file system, so a plain rename
    // cannot do the job.
    const std::string bigBytes(1 << 20, 'b');
    writeSafetyFile(big, bigBytes);
    EXPECT_FALSE(manager_.archiveFile(safetyLibraryFile(big)));
    EXPECT_EQ(readSafetyFile(big), bigBytes);
    EXPECT_TRUE(safetyEntries(archive).empty());
    // A retry still fails for the same reason, never "already archived".
    EXPECT_FALSE(manager_.archiveFile(safetyLibraryFile(big)));
    EXPECT_EQ(output().find("already archived"), std::string::npos);

    // These 12 bytes fit only if the failed copies of the big log gave their space back, so this
    // checks the clean-up in a second way.
    const std::string small = telemetry_ + "/Small_20240501.tlm";
    writeSafetyFile(small, "small flight");
    EXPECT_TRUE(manager_.archiveFile(safetyLibraryFile(small)));
    EXPECT_FALSE(library_fs::entryExists(small));
    EXPECT_EQ(readSafetyFile(archive + "/Small_20240501.tlm"), "small flight");
}

// Starts a scan and runs an event loop until scanFinished arrives. The signal is connected before
// the scan starts so that it cannot be missed. After two minutes the timer ends the wait without
// reporting an error, and the caller's own checks then see whatever models there are.
void runSafetyScan(ModelLibraryManager& manager)
{
    QEventLoop loop;
    QObject::connect(&manager, &ModelLibraryManager::scanFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    manager.scanLibrary();
    loop.exec();
}

// Puts the files of all models into one list, telemetry before setups within each model. The
// records are copies, so they can still be used after a later scan has replaced the models.
std::vector<LibraryFile> safetyScannedFiles(ModelLibraryManager& manager)
{
    runSafetyScan(manager);
    std::vector<LibraryFile> files;
    for (const LibraryModel& model : manager.models()) {
        files.insert(files.end(), model.telemetryFiles.begin(), model.telemetryFiles.end());
        files.insert(files.end(), model.setupFiles.begin(), model.setupFiles.end());
    }
    return files;
}

// A Latin-1 name (not UTF-8) and a file whose UTF-8 name reads the same once
// the stray byte is shown as a replacement character.
TEST_F(LibraryFileSafety, ANameThatIsNotUtf8IsImportedListedArchivedAndDeletedAsItself)
{
    // The byte F6 is an o with umlaut in Latin-1 but is not valid UTF-8 at this place. EF BF BD is
    // the UTF-8 form of the replacement character U+FFFD, so both names look the same as text and
    // differ only in their bytes.
    const std::string latin1Name = "Sch\xf6n_20240501.tlm";
    const std::string lookalikeName = "Sch\xef\xbf\xbdn_20240501.tlm";
    const std::string source = safetyNative(outside_.path()) + '/' + latin1Name;
    writeSafetyFile(source, "latin-1 flight");

    // The import panel hands over the name as text, replacement character
    // and all.
    const QString imported = manager_.importFile(library_fs::displayName(source));
    EXPECT_EQ(QFileInfo(imported).fileName(), QString::fromUtf8("Sch\xef\xbf\xbdn_20240501.tlm"));
    // The stored copy keeps the original byte F6. The text returned by the import cannot show
    // that, so the file is read back by its exact name.
    EXPECT_EQ(readSafetyFile(telemetry_ + '/' + latin1Name), "latin-1 flight");
    writeSafetyFile(telemetry_ + '/' + lookalikeName, "utf-8 flight");

    std::vector<LibraryFile> files = safetyScannedFiles(manager_);
    ASSERT_EQ(files.size(), 2u);
    // The scan fills nativePath for the name that text cannot represent and leaves it empty for
    // the UTF-8 name. Since fileName is equal for both files, nativePath is what tells them apart
    // here.
    const auto latin1 = std::find_if(files.begin(), files.end(), [](const LibraryFile& file) {
        return !file.nativePath.isEmpty();
    });
    ASSERT_NE(latin1, files.end());
    EXPECT_EQ(latin1->fileName, QString::fromUtf8("Sch\xef\xbf\xbdn_20240501.tlm"));
    // "latin-1 flight" has 14 bytes and "utf-8 flight" has 12, so the size shows that the record
    // was read from the right one of the two files.
    EXPECT_EQ(latin1->fileSize, 14);

    // Deleting the look-alike removes only it.
    const auto lookalike = std::find_if(files.begin(), files.end(), [](const LibraryFile& file) {
        return file.nativePath.isEmpty();
    });
    ASSERT_NE(lookalike, files.end());
    EXPECT_TRUE(manager_.deleteFile(*lookalike));
    EXPECT_EQ(safetyEntries(telemetry_), (std::set<std::string>{latin1Name}));

    EXPECT_TRUE(manager_.archiveFile(*latin1));
    EXPECT_EQ(readSafetyFile(telemetry_ + "/Archive/" + latin1Name), "latin-1 flight");
    // The archived log still exists, but the scan does not list what lies in Archive.
    EXPECT_TRUE(safetyScannedFiles(manager_).empty());

    writeSafetyFile(telemetry_ + '/' + latin1Name, "second");
    // The assignment replaces the elements that latin1 and lookalike point to, so neither iterator
    // may be used from here on.
    files = safetyScannedFiles(manager_);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(manager_.deleteFile(files.front()));
    // The Archive folder made by the earlier step remains, so the set is not empty.
    EXPECT_EQ(safetyEntries(telemetry_), (std::set<std::string>{"Archive"}));
}

TEST_F(LibraryFileSafety, ASetupWhoseNameIsNotUtf8IsRenamedAsItself)
{
    const std::string setups = safetyNative(ModelLibraryManager::libraryRoot() + QStringLiteral("/UserImports/Setups"));
    ASSERT_TRUE(QDir().mkpath(library_fs::displayName(setups)));
    const std::string latin1 = setups + "/003_Sch\xf6n.ispm";
    const std::string lookalike = setups + "/003_Sch\xef\xbf\xbdn.ispm";
    writeSafetyFile(latin1, R"({"Name":"Latin"})");
    // If the rename went through the readable text instead of the bytes, it would reach this file,
    // because both names read the same.
    writeSafetyFile(lookalike, R"({"Name":"Other"})");

    // The new name replaces the part after the number: "003_" and the extension stay, which gives
    // "003_Glider.ispm".
    const std::optional<QString> renamed = manager_.renameISPMFile(safetyLibraryFile(latin1), QStringLiteral("Glider"));
    ASSERT_TRUE(renamed.has_value()) << output();
    EXPECT_EQ(QFileInfo(*renamed).fileName(), QStringLiteral("003_Glider.ispm"));
    EXPECT_FALSE(library_fs::entryExists(latin1));
    EXPECT_EQ(readSafetyFile(lookalike), R"({"Name":"Other"})");
    // The rename also changes the name inside the setup, not just the file name. A missing file
    // counts as empty text here, so it fails the check instead of throwing.
    EXPECT_NE(readSafetyFile(setups + "/003_Glider.ispm").value_or("").find("\"Glider\""), std::string::npos);
}

}  // namespace
}  // namespace veltrana::app
