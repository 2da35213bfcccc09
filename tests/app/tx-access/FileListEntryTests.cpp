/*
 * Tests how transmitter files on disk become list rows and CSV text. The tests write files of a
 * chosen length and modification time, build entries from them and compare exact strings, so
 * formatting, name lookup and row order are all pinned. For the CSV, files go into the folders
 * that an ADBFileSync names for a serial, and the listing functions are asked for that same
 * serial. Sizes are checked under a German process locale, which a guard sets and puts back.
 */
#include "FileListEntry.hpp"

#include "ADBFileSync.hpp"
#include "FakeAdbHarness.hpp"
#include "model/library/ModelLibraryManager.hpp"
#include "synth/SyntheticLog.hpp"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>

namespace veltrana::app {
namespace {

// Makes the parent folder as needed and fills the file with `size` filler bytes, which are no
// valid setup, so a row built from it has to take its model name from the file name.
void fileListWrite(const QString& path, qint64 size, const QDateTime& modified = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
    // Closing flushes the buffered bytes; a flush after the time was set would move the
    // modification time to now.
    file.close();
    if (modified.isValid()) apptest::txaccessSetModified(path, modified);
}

// The isolated options leave no discovery paths and no usable `which`, so an adb installed on the
// machine is not found by those routes.
std::unique_ptr<ADBFileSync> fileListSync()
{
    return std::make_unique<ADBFileSync>(std::make_unique<ADBService>(apptest::txaccessIsolatedOptions()));
}

// Sets the process locale (C library and Qt default) for one test.
class FileListLocaleGuard {
public:
    explicit FileListLocaleGuard(const char* name) : previousQt_(QLocale())
    {
        // With a null name setlocale just reports the current locale. The text is copied because a
        // later setlocale call may overwrite the buffer it returned.
        previousC_ = std::setlocale(LC_ALL, nullptr);
        // A null result means the locale is not installed; the C locale then stays as it was, and
        // Qt's default is left alone too.
        ok_ = std::setlocale(LC_ALL, name) != nullptr;
        // Qt wants the name without its encoding: "de_DE.UTF-8" is cut at the dot to "de_DE".
        if (ok_) QLocale::setDefault(QLocale(QString::fromLatin1(name).section(u'.', 0, 0)));
    }
    ~FileListLocaleGuard()
    {
        // This also runs when the switch failed, where it sets the same values again.
        std::setlocale(LC_ALL, previousC_.c_str());
        QLocale::setDefault(previousQt_);
    }
    bool ok() const { return ok_; }

private:
    std::string previousC_;
    QLocale previousQt_;
    bool ok_ = false;
};

TEST(FileListEntrySizes, BytesKilobytesAndMegabytesIgnoreTheProcessLocale)
{
    FileListLocaleGuard german("de_DE.UTF-8");
    // The skip returns from the test body, and the guard's destructor still restores the locale.
    if (!german.ok()) GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    char probe[16];
    // snprintf follows the C locale, so "1,5" proves that the switch took effect. Without this
    // check the cases below could pass under a locale that writes a point anyway.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "the German locale is in effect";

    struct SizeCase {
        qint64 bytes;
        const char* text;
    };
    // The unit is chosen from the byte count before rounding: 1048575 / 1024 is 1023.999, which
    // prints as 1024.0 but stays in KB. Megabytes are the largest unit, so 5 << 30 bytes give
    // 5120.0 MB.
    for (const SizeCase& c : {SizeCase{0, "0 B"}, SizeCase{512, "512 B"}, SizeCase{1023, "1023 B"},
                              SizeCase{1024, "1.0 KB"}, SizeCase{1536, "1.5 KB"}, SizeCase{1048575, "1024.0 KB"},
                              SizeCase{1048576, "1.0 MB"}, SizeCase{5LL << 30, "5120.0 MB"}}) {
        EXPECT_EQ(fileListSizeText(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
    }
}

TEST(FileListEntryRows, ModifiedShowsAMediumDateAndAShortTimeWithoutSeconds)
{
    // The 9 seconds are there to be dropped: no expected text below shows them.
    const QDateTime modified(QDate(2024, 5, 1), QTime(14, 3, 9));
    const struct {
        QLocale locale;
        const char* text;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "May 1, 2024 2:03 PM"},
        {QLocale::c(), "1 May 2024 14:03"},
        {QLocale(QLocale::German, QLocale::Germany), "1. Mai 2024 14:03"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "1 May 2024 14:03"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fileListDateText(modified, c.locale), QString::fromUtf8(c.text)) << c.locale.name().toStdString();
    }
}

TEST(FileListEntryRows, ReadNamesSizesAndDatesAndMarkUnreadableFiles)
{
    const QString folder = apptest::testHome() + QStringLiteral("/rows");
    const QDateTime modified(QDate(2024, 5, 1), QTime(14, 3, 9));
    fileListWrite(folder + QStringLiteral("/Plane.ispm"), 1536, modified);

    const FileListEntry plain(folder + QStringLiteral("/Plane.ispm"), QStringLiteral("Current"));
    // The id joins category and file name with a slash; the row with an empty category further
    // down has no slash.
    EXPECT_EQ(plain.id, QStringLiteral("Current/Plane.ispm"));
    EXPECT_EQ(plain.filename, QStringLiteral("Plane.ispm"));
    EXPECT_EQ(plain.modelName, QStringLiteral("Plane"));
    EXPECT_EQ(plain.sizeBytes, 1536);
    EXPECT_EQ(plain.size, QStringLiteral("1.5 KB"));
    EXPECT_EQ(plain.rawDate, modified);
    EXPECT_EQ(plain.dateModified, fileListDateText(modified, QLocale()));
    EXPECT_FALSE(plain.dateModified.contains(QStringLiteral("09"))) << "no seconds";

    // A file that does not exist still gives a row, with size 0, no raw date and a dash as date
    // text.
    const FileListEntry missing(folder + QStringLiteral("/gone.tlm"), QString());
    EXPECT_EQ(missing.id, QStringLiteral("gone.tlm"));
    EXPECT_EQ(missing.sizeBytes, 0);
    EXPECT_EQ(missing.size, QStringLiteral("0 B"));
    EXPECT_EQ(missing.rawDate, std::nullopt);
    EXPECT_EQ(missing.dateModified, QStringLiteral("—"));

    // A pulled log is listed under the model its header names.
    synth::writeTLM((folder + QStringLiteral("/POST_429.TLM")).toStdString(),
                    {synth::simpleSession("Toledo Special", 1000, 3)});
    EXPECT_EQ(FileListEntry(folder + QStringLiteral("/POST_429.TLM"), QString()).modelName,
              QStringLiteral("Toledo Special"));

    const QString versioned = QStringLiteral("003_Glider_v20240501-140307.ispm");
    fileListWrite(folder + u'/' + versioned, 10);
    EXPECT_EQ(FileListEntry(folder + u'/' + versioned, QStringLiteral("Current")).modelName,
              ModelLibraryManager::extractModelName(versioned).value_or(QStringLiteral("<none>")));
}

// A pulled setup is listed under the model it stores, not its stamped file
// name; one that names no model (or is no setup) falls back to the file's name.
TEST(FileListEntryRows, SetupsAreListedByTheModelTheyStore)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    // The file closes when the lambda returns, so the text is on disk before an entry reads it. A
    // failed assertion leaves the lambda but not the test.
    const auto write = [&](const QString& name, const QByteArray& text) {
        QFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write(QStringLiteral("full_v20261215-054803.ispm"), R"({"Version": 2, "Name": "Extra 330SC"})");
    // This is valid JSON without a name, so the file name is used with its number prefix and time
    // stamp removed, which leaves "Glider".
    write(QStringLiteral("003_Glider_v20240501-140307.ispm"), R"({"Version": 2})");
    write(QStringLiteral("broken.ispm"), "not json");
    EXPECT_EQ(FileListEntry(folder + QStringLiteral("/full_v20261215-054803.ispm"), QStringLiteral("Current")).modelName,
              QStringLiteral("Extra 330SC"));
    EXPECT_EQ(FileListEntry(folder + QStringLiteral("/003_Glider_v20240501-140307.ispm"), QStringLiteral("Backup")).modelName,
              QStringLiteral("Glider"));
    EXPECT_EQ(FileListEntry(folder + QStringLiteral("/broken.ispm"), QStringLiteral("Current")).modelName,
              QStringLiteral("broken"));
}

TEST(FileListEntryCsv, SetupsThenBackupsInListingOrderWithQuotedCells)
{
    apptest::FakeAdbState fake;
    auto sync = fileListSync();
    const QString serial = QStringLiteral("TX1");
    // UTC keeps the expected "Z" times the same in whatever time zone the test runs.
    const QDateTime modified = QDateTime(QDate(2024, 5, 1), QTime(14, 3, 9), Qt::UTC);
    fileListWrite(sync->setupDirectory(serial) + QStringLiteral("/Plane.ispm"), 20, modified);

    EXPECT_EQ(buildFileListCSV(TXFileListMode::setup, *sync, serial),
              QStringLiteral("Type,Filename,Size (bytes),Modified\nCurrent,Plane.ispm,20,2024-05-01T14:03:09Z\n"));

    // The comma in this name forces the quoted cell. The name would also sort before Plane and
    // Zed, so finding it last shows that backups follow the setups.
    fileListWrite(sync->setupBackupDirectory(serial) + QStringLiteral("/A, the first.ispm"), 3, modified);
    fileListWrite(sync->setupDirectory(serial) + QStringLiteral("/Zed.ispm"), 4, modified);
    const QList<FileListEntry> rows = setupEntries(*sync, serial);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2].category, QStringLiteral("Backup"));
    // Index 0 is the header, and 1 and 2 are the current setups. value() gives an empty string for
    // a missing line, so a short CSV fails the comparison instead of reading out of range.
    EXPECT_EQ(buildFileListCSV(TXFileListMode::setup, *sync, serial).split(u'\n').value(3),
              QStringLiteral("Backup,\"A, the first.ispm\",3,2024-05-01T14:03:09Z"));

    // Written in the opposite order to the one expected, so A.tlm coming first is the listing's
    // doing. Telemetry rows carry no Type column.
    fileListWrite(sync->telemetryDirectory(serial) + QStringLiteral("/b.tlm"), 2048, modified);
    fileListWrite(sync->telemetryDirectory(serial) + QStringLiteral("/A.tlm"), 1, modified);
    EXPECT_EQ(buildFileListCSV(TXFileListMode::telemetry, *sync, serial),
              QStringLiteral("Filename,Size (bytes),Modified\nA.tlm,1,2024-05-01T14:03:09Z\n"
                             "b.tlm,2048,2024-05-01T14:03:09Z\n"));
    EXPECT_EQ(telemetryEntries(*sync, QStringLiteral("nobody")).size(), 0);
}

}  // namespace
}  // namespace veltrana::app
