/*
 * Feeds literal adb output to the parsing and quoting functions and compares what comes back, so
 * no process or device takes part. Device lists, `ls -la` lines, whole listings, single-file
 * queries and transfer output each have their own tests, from one line up to a full reply.
 * parseListing skips lines it cannot use, while listingFromOutput and fileInfoFromOutput also turn
 * failure lines into an ADBError or an empty result. The last tests pin the quoting of remote
 * paths and the texts shown to users.
 */
#include "ADBOutputParser.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace veltrana::app {
namespace {

TEST(ADBDeviceListing, ReadsSerialStateAndModelAndSkipsHeaderAndBlankLines)
{
    const QList<ADBDevice> devices = parseDeviceListing(QStringLiteral(
        "List of devices attached\nABC123\tdevice usb:1-1 product:x model:iX20 transport_id:1\n\n"));
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0], (ADBDevice{QStringLiteral("ABC123"), QStringLiteral("device"), QStringLiteral("iX20")}));
}

TEST(ADBDeviceListing, KeepsOddStatesSkipsDaemonNoticesAndSingleFields)
{
    // The daemon notice has more than two fields, so a field count alone would let it through as a
    // device. The XYZ9 line has blanks in front and a blank plus a tab after the serial, which
    // must count as one separator. Without a model: field the model is nullopt, not an empty
    // string.
    const QList<ADBDevice> devices = parseDeviceListing(QStringLiteral(
        "* daemon not running; starting now at tcp:5037\nLONELY\n  XYZ9 \tunauthorized usb:2-1 transport_id:4\n"
        "OFF1 offline\n"));
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0], (ADBDevice{QStringLiteral("XYZ9"), QStringLiteral("unauthorized"), std::nullopt}));
    EXPECT_EQ(devices[1], (ADBDevice{QStringLiteral("OFF1"), QStringLiteral("offline"), std::nullopt}));
}

// One input line and its expected reading. An expected value of nullopt means that parseListEntry
// must refuse the line. The label is printed when the comparison fails, because the test names
// made for parameters are only numbers.
struct ListEntryCase {
    const char* label;
    const char* line;
    std::optional<ADBFileEntry> expected;
};

class ADBListEntryLines : public ::testing::TestWithParam<ListEntryCase> {};

TEST_P(ADBListEntryLines, ReadAsTheListingRulesSay)
{
    const ListEntryCase& c = GetParam();
    EXPECT_EQ(parseListEntry(QString::fromUtf8(c.line)), c.expected) << c.label;
}

// Builds an expected entry in the member order name, size, date, directory, symlink. The two flags
// stand side by side and are both bool, so swapping them would compile without complaint.
ADBFileEntry txaccessEntry(const char* name, qint64 size, const char* date, bool directory = false,
                           bool symlink = false)
{
    return ADBFileEntry{QString::fromUtf8(name), size, QString::fromUtf8(date), directory, symlink};
}

// Counted from one, the size is field 5, or field 4 where the link count is absent: "-rw-r--r--
// root root 1234 ..." gives 1234. The name starts after the date and time, or at field 9 when that
// pair is missing: "77 May 1 2024 old.TLM" gives size 77, an empty date and "old.TLM". Words of a
// name are joined by one space, so its original spacing is lost. Fewer than seven fields, or no
// size that fits 64 bits, means no entry.
INSTANTIATE_TEST_SUITE_P(
    Cases, ADBListEntryLines,
    ::testing::Values(
        ListEntryCase{"toybox, two-word name", "-rw-rw---- 1 u0_a1 media_rw 20480 2024-05-01 14:03 my flight.TLM",
                      txaccessEntry("my flight.TLM", 20480, "2024-05-01 14:03")},
        ListEntryCase{"runs of blanks inside the name", "-rw-rw----\t1 u0 g 5 2024-05-01 14:03 a  \t b",
                      txaccessEntry("a b", 5, "2024-05-01 14:03")},
        ListEntryCase{"no link count", "-rw-r--r-- root root 1234 2014-01-15 10:30 x.ispm",
                      txaccessEntry("x.ispm", 1234, "2014-01-15 10:30")},
        ListEntryCase{"no date and time pair", "-rw-rw---- 1 u0 g 77 May 1 2024 old.TLM",
                      txaccessEntry("old.TLM", 77, "")},
        ListEntryCase{"directory", "drwxrwx--x 2 u0_a1 media_rw 4096 2024-05-01 14:03 AutoLog",
                      txaccessEntry("AutoLog", 4096, "2024-05-01 14:03", true)},
        ListEntryCase{"symbolic link keeps its arrow", "lrwxrwxrwx 1 root root 21 2024-05-01 14:03 sdcard -> /x",
                      txaccessEntry("sdcard -> /x", 21, "2024-05-01 14:03", false, true)},
        ListEntryCase{"signed size", "-rw-rw---- 1 u0 g +12 2024-05-01 14:03 s", txaccessEntry("s", 12, "2024-05-01 14:03")},
        ListEntryCase{"dot", "drwxrwx--x 2 u0 g 4096 2024-05-01 14:03 .", std::nullopt},
        ListEntryCase{"dot dot", "drwxrwx--x 2 u0 g 4096 2024-05-01 14:03 ..", std::nullopt},
        ListEntryCase{"six fields", "-rw-rw---- 1 u0 g 5 name", std::nullopt},
        ListEntryCase{"fields 4 and 5 not numbers", "-rw-rw---- 1 u0 g x5 2024-05-01 14:03 n", std::nullopt},
        ListEntryCase{"size beyond 64 bits", "-rw-rw---- 1 u0 g 99999999999999999999 2024-05-01 14:03 n",
                      std::nullopt}));

TEST(ADBListing, SkipsTotalAndUnreadableLinesAndKeepsOrder)
{
    const QList<ADBFileEntry> entries = parseListing(QStringLiteral(
        "total 24\n"
        "drwxrwx--x 2 u0_a1 media_rw 4096 2024-05-01 14:03 .\n"
        "drwxrwx--x 4 u0_a1 media_rw 4096 2024-05-01 14:03 ..\n"
        "-rw-rw---- 1 u0_a1 media_rw 20480 2024-05-01 14:03 b.TLM\n"
        "ls: ./broken: No such device\n"
        "  -rw-rw---- 1 u0_a1 media_rw 10 2024-05-02 09:00 a.TLM  \n"));
    // Six lines go in and two entries come out: the total, both dot folders and the ls message are
    // dropped. Here the ls message does not fail the listing; that is left to listingFromOutput.
    ASSERT_EQ(entries.size(), 2);
    // The ls message directly follows this entry, so the exact name also shows that the message
    // was not taken for a continuation of it.
    EXPECT_EQ(entries[0].name, QStringLiteral("b.TLM"));
    EXPECT_EQ(entries[1], txaccessEntry("a.TLM", 10, "2024-05-02 09:00"));
}

// A name holding line breaks runs over the next lines of the listing; they
// finish that name instead of vanishing, so the file can be named.
TEST(ADBListing, ANameWithLineBreaksStaysOneEntry)
{
    const QList<ADBFileEntry> entries = parseListing(QStringLiteral(
        "total 24\n"
        "drwxrwx--x 2 u0_a1 media_rw 4096 2024-05-01 14:03 .\n"
        "-rw-rw---- 1 u0_a1 media_rw 7 2024-05-01 14:03 first\n"
        "second\n"
        "third.TLM\n"
        "ls: ./broken: No such device\n"
        "-rw-rw---- 1 u0_a1 media_rw 10 2024-05-02 09:00 a.TLM\n"));
    ASSERT_EQ(entries.size(), 2);
    // The lines are joined again with the line breaks that split them. Size and date come from the
    // line that opened the entry, and the ls message that follows is not added to the name.
    EXPECT_EQ(entries[0].name, QStringLiteral("first\nsecond\nthird.TLM"));
    EXPECT_EQ(entries[0].size, 7);
    EXPECT_EQ(entries[1], txaccessEntry("a.TLM", 10, "2024-05-02 09:00"));
}

// The error carries the path the caller asked for, not the one in the message: ls complains about
// /sdcard/AutoLog/x, yet the error names /sdcard/AutoLog. A readable entry before the failure line
// does not save the listing, so a caller never takes a partial list for a full one.
TEST(ADBListing, OneFailureLineFailsTheWholeListingWithThePath)
{
    const QString path = QStringLiteral("/sdcard/AutoLog");
    const QString good = QStringLiteral("-rw-rw---- 1 u0 g 1 2024-05-01 14:03 a.TLM\n");
    try {
        listingFromOutput(good + QStringLiteral("ls: /sdcard/AutoLog/x: Permission denied\n"), path);
        // Reached only if the call did not throw. FAIL ends the test at once, so the checks in the
        // handler cannot be skipped unnoticed.
        FAIL() << "no error";
    } catch (const ADBError& error) {
        EXPECT_EQ(error, ADBError::permissionDenied(path));
        EXPECT_EQ(error.description(), QStringLiteral("Permission denied: /sdcard/AutoLog"));
    }
    try {
        listingFromOutput(QStringLiteral("ls: /sdcard/AutoLog: No such file or directory\n"), path);
        FAIL() << "no error";
    } catch (const ADBError& error) {
        EXPECT_EQ(error.description(), QStringLiteral("File not found on device: /sdcard/AutoLog"));
    }
    EXPECT_EQ(listingFromOutput(good, path).size(), 1);
}

// There are three outcomes: an entry, nullopt when ls says the file does not exist, and an
// ADBError for everything else tried here. Callers can thus tell a missing file from a question
// that got no usable answer.
TEST(ADBFileInfo, ReadsTheFirstLineThatIsNotTotalAndRefusesWhatItCannotRead)
{
    const QString path = QStringLiteral("/sdcard/a.TLM");
    EXPECT_EQ(fileInfoFromOutput(QStringLiteral("-rw-rw---- 1 u0 g 9 2024-05-01 14:03 /sdcard/a.TLM\n"), path),
              txaccessEntry("/sdcard/a.TLM", 9, "2024-05-01 14:03"));
    // The name is taken from the line as ls printed it, here "a", and is not replaced by the
    // requested path.
    EXPECT_EQ(fileInfoFromOutput(QStringLiteral("total 8\n-rw-rw---- 1 u0 g 9 2024-05-01 14:03 a\n"), path),
              txaccessEntry("a", 9, "2024-05-01 14:03"));
    EXPECT_EQ(fileInfoFromOutput(QStringLiteral("ls: /sdcard/a.TLM: No such file or directory\n"), path),
              std::nullopt);
    EXPECT_THROW(fileInfoFromOutput(QStringLiteral("ls: /sdcard/a.TLM: Permission denied\n"), path), ADBError);
    // Empty output says nothing about the file, so it is an error and not nullopt. The same holds
    // for the next reply, where "not found" is about the ls program itself.
    EXPECT_THROW(fileInfoFromOutput(QString(), path), ADBError);
    EXPECT_THROW(fileInfoFromOutput(QStringLiteral("/system/bin/sh: ls: not found\n"), path), ADBError);
}

TEST(ADBTransferOutput, OnlyTheToolsOwnWordsReportAFailure)
{
    // An empty failureLine means that no failure may be reported. Otherwise it is the whole line
    // that reports the failure, with blanks at both ends removed.
    struct Case {
        const char* output;
        const char* failureLine;
    };
    const Case cases[] = {
        // Names of files never count, however they are spelt.
        {"/sdcard/AutoLog/Error 3D.TLM: 1 file pulled, 0 skipped. 2.1 MB/s (20480 bytes in 0.009s)\n", ""},
        {"/tmp/failed-setup.ispm: 1 file pushed, 0 skipped.\n", ""},
        {"/sdcard/AutoLog/failed_flight.TLM: 1 file pulled, 0 skipped.\n", ""},
        {"/sdcard/does not exist.TLM: 1 file pulled, 0 skipped. 1.0 MB/s (9 bytes in 0.001s)\n", ""},
        {"[ 42%] /sdcard/AutoLog/failed_flight.TLM\n/sdcard/AutoLog/failed_flight.TLM: 1 file pulled, 0 skipped.\n",
         ""},
        {"", ""},
        // The tool's own failures, with or without its prefix, and whatever the exit status said.
        {"adb: error: failed to copy 'a' to 'b'\n", "adb: error: failed to copy 'a' to 'b'"},
        {"x: 0 files pulled\nerror: device offline\n", "error: device offline"},
        {"failed to copy '/tmp/error.ispm' to '/sdcard/x.ispm': Read-only file system\n",
         "failed to copy '/tmp/error.ispm' to '/sdcard/x.ispm': Read-only file system"},
        {"adb: error: remote object '/sdcard/AutoLog/a.TLM' does not exist\n",
         "adb: error: remote object '/sdcard/AutoLog/a.TLM' does not exist"},
        {"remote object '/sdcard/AutoLog/a.TLM' does not exist\n",
         "remote object '/sdcard/AutoLog/a.TLM' does not exist"},
        {"/sdcard/a.TLM: 1 file pulled, 0 skipped.\n  adb: error: write failed: No space left on device  \n",
         "adb: error: write failed: No space left on device"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(transferFailureLine(QString::fromUtf8(c.output)), QString::fromUtf8(c.failureLine)) << c.output;
}

TEST(ADBShellQuoting, PlainPathsStayAndOthersBecomeOneSingleQuotedWord)
{
    // Letters, digits and the characters / + _ - . need no quotes, so ordinary paths reach the
    // device unchanged.
    EXPECT_EQ(quoteRemotePathForShell(QStringLiteral("/storage/emulated/0/Download/AutoLog")),
              QStringLiteral("/storage/emulated/0/Download/AutoLog"));
    EXPECT_EQ(quoteRemotePathForShell(QStringLiteral("/sdcard/a+b_c-1.TLM")), QStringLiteral("/sdcard/a+b_c-1.TLM"));
    EXPECT_EQ(quoteRemotePathForShell(QStringLiteral("/sdcard/x; rm -rf /sdcard")),
              QStringLiteral("'/sdcard/x; rm -rf /sdcard'"));
    // A single quote cannot stand inside single quotes. The word is closed, an escaped quote is
    // added and the word is opened again, so Bob's becomes 'Bob'\''s'. $HOME stays inside the
    // quotes and is not expanded by the shell.
    EXPECT_EQ(quoteRemotePathForShell(QStringLiteral("/sdcard/Bob's $HOME")),
              QStringLiteral("'/sdcard/Bob'\\''s $HOME'"));
}

TEST(ADBErrorTexts, EveryCaseHasItsUserFacingText)
{
    EXPECT_EQ(ADBError::commandFailed(QStringLiteral("boom")).description(), QStringLiteral("ADB command failed: boom"));
    // what() gives a C string, so the characters are compared; EXPECT_EQ would compare pointers.
    EXPECT_STREQ(ADBError::timeout().what(), "ADB command timed out.");
    EXPECT_EQ(ADBError::deviceNotConnected().description(),
              QStringLiteral("No transmitter connected. Connect your transmitter via USB and ensure USB Debugging "
                             "is enabled."));
    EXPECT_EQ(ADBError::multipleDevices().description(),
              QStringLiteral("Multiple ADB devices connected. Please disconnect other devices or specify a target "
                             "device."));
}

}  // namespace
}  // namespace veltrana::app
