/*
 * Checks how a logger routes messages according to the per-type settings of a configuration
 * document: which ones are printed, which go to a log file, and when that file is opened. Most
 * tests build a manager from JSON text, attach it to a recording logger, log a few messages, and
 * then compare the recorded lines or the text of the file. The working directory has to be set
 * before the manager is attached, because attaching may already open the file there. Tests that
 * read the file close it first. The last test covers ownership between manager and logger instead
 * of routing.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "support/RecordingLogger.hpp"
#include "support/TestSupport.hpp"

using namespace veltrana;

namespace {

using test::kLogRule;

// Pastes messageTypes into the document unchanged, so it must be a complete JSON object. logFile
// is put between quotes without escaping, so it must not contain a quote or backslash. An empty
// logFile leaves the key out altogether: "a.txt" adds "logFile": "a.txt" before "format", while
// the default adds nothing.
std::shared_ptr<ConfigurationManager> routingManagerWith(const std::string& messageTypes, const std::string& logFile = "") {
    std::string text = R"({"version": "1", "outputSettings": {"messageTypes": )" + messageTypes +
                       (logFile.empty() ? "" : R"(, "logFile": ")" + logFile + "\"") + R"(, "format": "text"}})";
    auto manager = std::make_shared<ConfigurationManager>();
    manager->loadConfigurationDocument(parseJsonDocument(text), std::nullopt);
    return manager;
}

using test::occurrences;

// The one-letter texts differ, so a recorded line tells which category produced it. The order of
// these calls fixes the order of the expected lists in the filter test.
void logOneOfEach(OutputLogger& logger) {
    logger.log("d", LogCategory::debug);
    logger.log("i", LogCategory::info);
    logger.log("w", LogCategory::warning);
    logger.log("e", LogCategory::error);
    logger.log("s", LogCategory::success);
    logger.log("x", LogCategory::data);
    logger.log("m", LogCategory::summary);
    logger.log("c", LogCategory::console);
}

}  // namespace

TEST(ConfiguredRouting, FilterByEnabledMessageTypes) {
    struct Case {
        const char* name;
        std::string messageTypes;
        // Complete recorded lines in logging order. Data and console messages appear without a
        // bracketed prefix, hence the bare "x" and "c".
        std::vector<std::string> printed;
    };
    const Case cases[] = {
        {"INFO off also drops success lines",
         R"({"INFO": {"enabled": false, "destination": "console"}, "DEBUG": {"enabled": true, "destination": "console"}})",
         {"[DEBUG] d", "[WARNING] w", "[ERROR] e", "x", "[SUMMARY] m", "c"}},
        {"DEBUG off; other keys missing from the map are still logged",
         R"({"DEBUG": {"enabled": false, "destination": "console"}})",
         {"[INFO] i", "[WARNING] w", "[ERROR] e", "[SUCCESS] s", "x", "[SUMMARY] m", "c"}},
        {"empty map drops nothing", R"({})",
         {"[DEBUG] d", "[INFO] i", "[WARNING] w", "[ERROR] e", "[SUCCESS] s", "x", "[SUMMARY] m", "c"}},
        {"everything off except console lines",
         R"({"DEBUG": {"enabled": false, "destination": "console"}, "INFO": {"enabled": false, "destination": "console"},
             "WARNING": {"enabled": false, "destination": "console"}, "ERROR": {"enabled": false, "destination": "console"},
             "DATA": {"enabled": false, "destination": "console"}, "SUMMARY": {"enabled": false, "destination": "console"}})",
         {"c"}},
    };
    for (const Case& c : cases) {
        // A fresh logger for each case, so that lines recorded for one case do not show up in the
        // next.
        test::RecordingLogger logger;
        logger.setConfigurationManager(routingManagerWith(c.messageTypes));
        logOneOfEach(logger);
        // Comparing whole lists makes an extra, missing or reordered line fail, not just a wrong
        // one.
        EXPECT_EQ(logger.lines, c.printed) << c.name;
    }
}

// Destination "all" prints an error once but puts it in the file two times, while "log_file"
// writes one copy and prints nothing. A type without an entry goes to the console only, even while
// a file is open.
TEST(ConfiguredRouting, ErrorToAllWritesTheLogFileTwice) {
    test::TempDir dir;
    test::RecordingLogger logger;
    logger.workingDirectory = dir.path().string();
    logger.setConfigurationManager(routingManagerWith(
        R"({"ERROR": {"enabled": true, "destination": "all"}, "INFO": {"enabled": true, "destination": "log_file"}})",
        "run_log.txt"));
    // The rest of the test reads this file, so it stops here if attaching did not open one.
    ASSERT_TRUE(logger.hasOpenLogFile());
    EXPECT_TRUE(logger.has("Log file will be created at: " + dir.file("run_log.txt")));
    logger.log("disk on fire", LogCategory::error);
    logger.log("quiet", LogCategory::info);
    logger.log("loud", LogCategory::warning);  // no entry: console
    // Closed before reading, so that everything logged has reached the file.
    logger.closeFile();

    EXPECT_EQ(logger.count("[ERROR] disk on fire"), 1u);
    EXPECT_FALSE(logger.has("[INFO] quiet"));
    EXPECT_TRUE(logger.has("[WARNING] loud"));
    const std::string file = test::readText(dir.file("run_log.txt"));
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // check: the file must begin with a newline, the rule and the title.
    EXPECT_EQ(file.rfind("\n" + kLogRule + "\nKorvessaRC Log - ", 0), 0u) << file;
    EXPECT_EQ(occurrences(file, "[ERROR] disk on fire\n"), 2u);
    EXPECT_EQ(occurrences(file, "[INFO] quiet\n"), 1u);
    EXPECT_EQ(file.find("loud"), std::string::npos);
}

TEST(ConfiguredRouting, AttachingAgainReopensAndAppendsAHeader) {
    test::TempDir dir;
    test::RecordingLogger logger;
    logger.workingDirectory = dir.path().string();
    // With a base name set, the file is named after it, here flight_log.txt, and the configured
    // logFile name is not used.
    logger.inputFileBaseName = "flight";
    const std::string types = R"({"INFO": {"enabled": true, "destination": "log_file"}})";
    logger.setConfigurationManager(routingManagerWith(types, "ignored_for_base_name.txt"));
    logger.log("first", LogCategory::info);
    // A second attach opens the same file again. It must append: the first message has to survive,
    // followed by a second header.
    logger.setConfigurationManager(routingManagerWith(types, "ignored_for_base_name.txt"));
    logger.log("second", LogCategory::info);
    logger.closeFile();
    const std::string file = test::readText(dir.file("flight_log.txt"));
    EXPECT_EQ(occurrences(file, "KorvessaRC Log - "), 2u);
    // rfind gives the position of the last header, so "first" has to stand before the second
    // header and "second" after it.
    EXPECT_LT(file.find("[INFO] first"), file.rfind("KorvessaRC Log - "));
    EXPECT_GT(file.find("[INFO] second"), file.rfind("KorvessaRC Log - "));
}

// A log file is opened on attaching only if some enabled type is routed to a file and a file name
// is given. Each of the first three cases lacks one of these conditions.
TEST(ConfiguredRouting, NoLogFileOpenedWhenNoEnabledTypeUsesOne) {
    test::TempDir dir;
    struct Case {
        std::string types;
        std::string logFile;
        bool opened;
    };
    const Case cases[] = {
        {R"({"INFO": {"enabled": false, "destination": "log_file"}})", "a.txt", false},
        {R"({"INFO": {"enabled": true, "destination": "console"}})", "b.txt", false},
        {R"({"INFO": {"enabled": true, "destination": "output_file"}})", "", false},  // used, but no file named
        {R"({"INFO": {"enabled": true, "destination": "output_file"}})", "c.txt", true},
    };
    for (const Case& c : cases) {
        test::RecordingLogger logger;
        logger.workingDirectory = dir.path().string();
        logger.setConfigurationManager(routingManagerWith(c.types, c.logFile));
        EXPECT_EQ(logger.hasOpenLogFile(), c.opened) << c.types << " " << c.logFile;
        // Being configured depends on the name alone: "a.txt" counts as configured although its
        // only type is disabled and nothing was opened.
        EXPECT_EQ(logger.isLogFileConfigured(), !c.logFile.empty());
    }
}

TEST(ConfiguredRouting, EnableLogFileOpensTheConfiguredFile) {
    test::TempDir dir;
    {
        test::RecordingLogger logger;
        logger.disableLogFile();
        logger.enableLogFile();  // no manager: only the flag
        EXPECT_TRUE(logger.isLogFileEnabled());
        EXPECT_FALSE(logger.hasOpenLogFile());
        EXPECT_FALSE(logger.isLogFileConfigured());
        EXPECT_TRUE(logger.lines.empty());
    }
    test::RecordingLogger logger;
    logger.workingDirectory = dir.path().string();
    logger.setConfigurationManager(routingManagerWith(R"({"INFO": {"enabled": true, "destination": "log_file"}})", "e.txt"));
    // Attaching has already opened e.txt, since INFO is routed there. After this call no file is
    // open, so the next message must not turn up in it.
    logger.disableLogFile();
    logger.log("while disabled", LogCategory::info);
    EXPECT_FALSE(logger.hasOpenLogFile());
    // Opens the configured file again without a new attach, because the logger still has its
    // manager.
    logger.enableLogFile();
    ASSERT_TRUE(logger.hasOpenLogFile());
    logger.log("after", LogCategory::info);
    logger.closeFile();
    const std::string file = test::readText(dir.file("e.txt"));
    EXPECT_EQ(file.find("while disabled"), std::string::npos);
    EXPECT_NE(file.find("[INFO] after"), std::string::npos);
    EXPECT_TRUE(logger.isLogFileConfigured());  // after a successful opening
}

TEST(ConfiguredRouting, WantsHonoursFilterAndDestinations) {
    test::TempDir dir;
    test::RecordingLogger logger;
    logger.workingDirectory = dir.path().string();
    // No logFile is named, so attaching opens nothing and DATA has nowhere to go until openLogFile
    // is called below.
    logger.setConfigurationManager(routingManagerWith(R"({
        "DEBUG": {"enabled": false, "destination": "console"},
        "DATA": {"enabled": true, "destination": "log_file"},
        "INFO": {"enabled": true, "destination": "console"}})"));
    EXPECT_FALSE(logger.wants(LogCategory::debug));
    EXPECT_FALSE(logger.wants(LogCategory::data));  // routed to a file that is not open
    EXPECT_TRUE(logger.wants(LogCategory::info));
    logger.openLogFile("w.txt");
    EXPECT_TRUE(logger.wants(LogCategory::data));
    // INFO goes to the console only, so without standard output it has no destination left, and
    // console lines are unwanted too.
    logger.suppressStdout = true;
    EXPECT_FALSE(logger.wants(LogCategory::info));
    EXPECT_FALSE(logger.wants(LogCategory::console));
}

TEST(ConfiguredRouting, FileHeaderLineFollowsSummaryRouting) {
    test::TempDir dir;
    test::RecordingLogger logger;
    logger.workingDirectory = dir.path().string();
    logger.setConfigurationManager(
        routingManagerWith(R"({"SUMMARY": {"enabled": false, "destination": "console, log_file"}})", "h.txt"));
    ASSERT_FALSE(logger.hasOpenLogFile());  // the only file type is disabled
    // Opened by hand, because attaching skips the file when its only type is disabled.
    logger.openLogFile("h.txt");
    logger.writeFileHeader("f.tlm", "Cub");  // "enabled" is not consulted here
    logger.closeFile();
    EXPECT_TRUE(logger.has("File: f.tlm  Model: Cub\n"));
    // The header text ends in its own newline and the file gets one more, which leaves a blank
    // line after it.
    EXPECT_NE(test::readText(dir.file("h.txt")).find("File: f.tlm  Model: Cub\n\n"), std::string::npos);
}

// The inner block drops the only outside reference to the logger. If the manager owned it, the
// weak pointer would not expire; instead the manager must then report a null logger, and its own
// use count must be back at one.
TEST(ConfiguredRouting, ManagerAndLoggerDoNotKeepEachOtherAlive) {
    auto manager = routingManagerWith(R"({})");
    std::weak_ptr<OutputLogger> watched;
    {
        auto logger = std::make_shared<OutputLogger>();
        manager->setOutputLogger(logger);
        logger->setConfigurationManager(manager);
        EXPECT_EQ(manager->outputLogger(), logger);
        watched = logger;
    }
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(manager->outputLogger(), nullptr);
    EXPECT_EQ(manager.use_count(), 1);
}
