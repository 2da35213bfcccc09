/*
 * Checks which lines a logger prints and what it does with its log file, from choosing the path to
 * closing it. A RecordingLogger keeps the printed lines in memory, while a temporary folder
 * receives the files, so a test can compare both sides after the same calls. The file tests follow
 * the order open, log, close, then read back, since the text is inspected once the logger has let
 * go of it. None of the loggers here is given a configuration.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Core/Configuration/OutputLogger.hpp"
#include "support/RecordingLogger.hpp"
#include "support/TestSupport.hpp"

using namespace veltrana;
namespace fs = std::filesystem;

namespace {
using test::kLogRule;

using test::occurrences;
}  // namespace

TEST(OutputLogger, PrefixesPerCategoryWithoutConfiguration) {
    test::RecordingLogger logger;
    logger.log("a", LogCategory::debug);
    logger.log("b", LogCategory::info);
    logger.log("c", LogCategory::warning);
    logger.log("d", LogCategory::error);
    logger.log("e", LogCategory::success);
    logger.log("f", LogCategory::data);
    logger.log("g", LogCategory::summary);
    logger.log("h", LogCategory::console);
    // Two categories come out bare: data and console lines carry no prefix, while the other six
    // get their name in brackets.
    const std::vector<std::string> expected = {"[DEBUG] a", "[INFO] b",  "[WARNING] c", "[ERROR] d",
                                               "[SUCCESS] e", "f", "[SUMMARY] g", "h"};
    EXPECT_EQ(logger.lines, expected);
}

TEST(OutputLogger, SuppressedStdoutSilencesConsoleLinesEverywhere) {
    test::TempDir dir;
    test::RecordingLogger logger;
    logger.openLogFile(dir.file("x.txt"));
    // Opening a file can announce its path as a printed line, so the record is emptied first;
    // otherwise the check for silence below would count that line.
    logger.lines.clear();
    logger.suppressStdout = true;
    logger.log("hidden", LogCategory::console);
    logger.log("also hidden", LogCategory::info);
    logger.closeFile();
    EXPECT_TRUE(logger.lines.empty());
    std::string file = test::readText(dir.file("x.txt"));
    // Searching for "hidden" covers both messages, because "also hidden" contains the same word.
    EXPECT_EQ(file.find("hidden"), std::string::npos);  // without configuration nothing goes to the file
}

TEST(OutputLogger, LogFilePathResolution) {
    test::TempDir dir;
    {
        test::RecordingLogger logger;
        // With an input base name set, the requested path is ignored altogether: "flight1" becomes
        // flight1_log.txt in the working directory, even though an absolute path was passed.
        logger.workingDirectory = dir.path().string();
        logger.inputFileBaseName = "flight1";
        logger.openLogFile("/anything/else.txt");
        EXPECT_EQ(logger.logFilePath(), dir.file("flight1_log.txt"));
        EXPECT_TRUE(logger.has("Log file will be created at: " + dir.file("flight1_log.txt")));
    }
    {
        test::RecordingLogger logger;
        // Without a base name the requested name counts, and a relative one is resolved against
        // the working directory.
        logger.workingDirectory = dir.path().string();
        logger.openLogFile("relative.txt");
        EXPECT_EQ(logger.logFilePath(), dir.file("relative.txt"));
    }
    {
        test::TempDir home;
        const char* oldHome = std::getenv("HOME");
        // The old value is copied into a string because the pointer from getenv may no longer be
        // valid once setenv has replaced the variable. HOME belongs to the whole process, so it is
        // put back before the block ends.
        std::string saved = oldHome ? oldHome : "";
        setenv("HOME", home.path().string().c_str(), 1);
        fs::create_directories(home.path() / "logs");
        test::RecordingLogger logger;
        logger.openLogFile("~/logs/x.txt");
        EXPECT_EQ(logger.logFilePath(), (home.path() / "logs" / "x.txt").string());
        logger.closeFile();
        setenv("HOME", saved.c_str(), 1);
    }
}

TEST(OutputLogger, HeaderBlockAndReopeningAppends) {
    test::TempDir dir;
    test::RecordingLogger logger;
    logger.openLogFile(dir.file("l.txt"));
    logger.openLogFile(dir.file("other.txt"));  // ignored while a file is open
    EXPECT_EQ(logger.logFilePath(), dir.file("l.txt"));
    EXPECT_FALSE(fs::exists(dir.file("other.txt")));
    logger.closeFile();
    EXPECT_TRUE(logger.has("Log written to: " + dir.file("l.txt")));
    // The same logger opens the file a second time, which must append: the text then holds two
    // title lines, one per opening.
    logger.openLogFile(dir.file("l.txt"));
    logger.closeFile();

    std::string text = test::readText(dir.file("l.txt"));
    // rfind with position 0 can match at the very start and nowhere else, so this is a "starts
    // with" test. The block begins with a line break before the rule.
    ASSERT_EQ(text.rfind("\n" + kLogRule + "\nKorvessaRC Log - ", 0), 0u);
    EXPECT_EQ(occurrences(text, "KorvessaRC Log - "), 2u);
    // "yyyy-MM-dd HH:mm:ss" after the title
    std::string stamp = text.substr(text.find(" - ") + 3, 19);
    // In a stamp of this form the year fills positions 0 to 3, so a dash stands at 4, and the hour
    // fills 11 and 12, so a colon stands at 13.
    EXPECT_EQ(stamp.size(), 19u);
    EXPECT_EQ(stamp[4], '-');
    EXPECT_EQ(stamp[13], ':');
}

TEST(OutputLogger, FirstOpeningStartsAfreshOnlyOverItsOwnFiles) {
    test::TempDir dir;
    // a file this program wrote earlier: replaced
    test::writeText(dir.file("ours.txt"), "\n" + kLogRule + "\nKorvessaRC Log - old\n" + kLogRule + "\n\nold line\n");
    // someone else's file: kept, and appended to
    test::writeText(dir.file("theirs.txt"), "precious notes\n");
    for (const char* name : {"ours.txt", "theirs.txt"}) {
        // A new logger for each file makes this its first opening; a logger that had already
        // opened the file would append, as the previous test shows.
        test::RecordingLogger logger;
        logger.openLogFile(dir.file(name));
        logger.closeFile();
    }
    std::string ours = test::readText(dir.file("ours.txt"));
    EXPECT_EQ(ours.find("old line"), std::string::npos);
    // One title is left because the earlier content, title included, was replaced rather than
    // extended.
    EXPECT_EQ(occurrences(ours, "KorvessaRC Log - "), 1u);
    std::string theirs = test::readText(dir.file("theirs.txt"));
    // The second line break is the one that opens the header block, so foreign text and header are
    // separated by an empty line.
    EXPECT_EQ(theirs.rfind("precious notes\n\n" + kLogRule, 0), 0u);
}

TEST(OutputLogger, FailedOpeningKeepsTheReason) {
    test::TempDir dir;
    test::writeText(dir.file("plain"), "x");
    test::RecordingLogger logger;
    logger.openLogFile(dir.file("plain/sub.txt"));  // parent is a regular file
    // The assertion stops the test here when no reason was stored, since the next line
    // dereferences the optional. The same text is expected as a printed error line.
    ASSERT_TRUE(logger.lastOpenError().has_value());
    EXPECT_EQ(*logger.lastOpenError(), "Failed to create log file at: " + dir.file("plain/sub.txt"));
    EXPECT_TRUE(logger.has("[ERROR] Failed to create log file at: " + dir.file("plain/sub.txt")));
    EXPECT_FALSE(logger.hasOpenLogFile());
}

TEST(OutputLogger, CloseWithoutFilePrintsNothing) {
    test::RecordingLogger logger;
    logger.closeFile();
    // The enabled flag can be switched with no file open, and neither switching nor closing prints
    // a line.
    logger.disableLogFile();
    EXPECT_FALSE(logger.isLogFileEnabled());
    logger.enableLogFile();
    EXPECT_TRUE(logger.isLogFileEnabled());
    EXPECT_TRUE(logger.lines.empty());
}
