/*
 * Checks how session-control template documents are generated, written to disk and backed up.
 * Generation is compared as exact text or as parsed JSON, with the resource lookup pointed at a
 * temporary folder so that each test decides whether a DefaultConfig.json can be found. The write
 * tests then follow one file through its rewrites: the old content goes to a numbered copy under
 * History first, and the live file is replaced after that. Failures are brought about by injecting
 * an error at a chosen write stage or by putting a regular file where a folder is needed, and the
 * live file must come through unchanged.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/Configuration/ConfigurationFiles.hpp"
#include "Core/Configuration/ModelParameterQueries.hpp"
#include "Core/Configuration/UnifiedConfig.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/ResourceLocator.hpp"
#include "support/ScopedEnvironment.hpp"
#include "support/TestSupport.hpp"

using namespace veltrana;
namespace fs = std::filesystem;

namespace {

// Begins with the closing quote of the member name, so a caller writes the opening quote and the
// number before it: "1" followed by this constant yields a complete entry for session 1. The comma
// and line break stay with the caller because the last entry has no comma.
const std::string kSessionLine =
    "\": { \"sessionEnable\": true, \"outputEnable\": true, \"startTime\": null, \"endTime\": null, "
    "\"flightDetection\": \"undefined\", \"gpxOutputEnable\": false }";

// A resource folder holding only what the test puts there.
struct ResourceFolder {
    // Must stay declared before env: members are initialised in declaration order and env reads
    // dir.path(). Destruction runs the other way round, so env goes while the folder still exists.
    test::TempDir dir;
    test::ScopedEnvironment env{ResourceLocator::kOverrideVariable, dir.path().string()};
    void put(const std::string& name, const std::string& text) { test::writeText(dir.file(name), text); }
};

// Runs the action while standard output is captured and returns the captured text. If the action
// throws, finish() is not reached and the exception passes to the caller, so the text is available
// only for actions that return normally.
std::string capture(const std::function<void()>& action) {
    test::StdoutCapture out;
    action();
    return out.finish();
}

}  // namespace

// The comparison is on exact text, so indentation, the comma between entries and the missing final
// newline are all part of what is fixed here.
TEST(ConfigurationFiles, BuiltInTemplateWhenNoDefaultConfigIsFound) {
    ResourceFolder resources;  // empty: DefaultConfig.json is hidden
    EXPECT_EQ(ConfigurationFiles::generateTCF(2),
              "{\n"
              "  \"version\": \"1.0\",\n"
              "  \"sessionControl\": {\n"
              "    \"1" + kSessionLine + ",\n"
              "    \"2" + kSessionLine + "\n"
              "  }\n"
              "}");
    // With no entries a blank line remains between the section's braces. It is harmless to a JSON
    // parser but matters to the exact comparison.
    const std::string empty =
        "{\n"
        "  \"version\": \"1.0\",\n"
        "  \"sessionControl\": {\n"
        "\n"
        "  }\n"
        "}";
    EXPECT_EQ(ConfigurationFiles::generateTCF(0), empty);
    // A negative count gives the same text as zero.
    EXPECT_EQ(ConfigurationFiles::generateTCF(-4), empty);
    EXPECT_EQ(ConfigurationFiles::generateTLMConfig(0), empty);

    // The empty section has to decode as present with no entries, which differs from a document
    // that has no sessionControl at all.
    UnifiedConfig decoded = UnifiedConfig::decodeText(empty);
    ASSERT_TRUE(decoded.sessionControl.has_value());
    EXPECT_TRUE(decoded.sessionControl->empty());
    UnifiedConfig two = UnifiedConfig::decodeText(ConfigurationFiles::generateTCF(2));
    ASSERT_EQ(two.sessionControl->size(), 2u);
    EXPECT_EQ(two.sessionControl->at("2").flightDetection, "undefined");
}

// Only the sessions asked for get an entry, from either template; none
// asked for leaves an empty section, never the defaults document's own.
TEST(ConfigurationFiles, EntriesOnlyForTheSessionsThatGetOne) {
    // Picks sessions 1 and 3 out of four. The predicate receives the session number itself,
    // counted from 1.
    const auto odd = [](std::int64_t n) { return n % 2 == 1; };
    const auto none = [](std::int64_t) { return false; };
    {
        ResourceFolder resources;  // the built-in text
        // Session 4 is the last one counted but gets no entry, so the comma must depend on the
        // entries written and not on the session number: 1 is followed by a comma, 3 is not.
        EXPECT_EQ(ConfigurationFiles::generateTCF(4, odd),
                  "{\n"
                  "  \"version\": \"1.0\",\n"
                  "  \"sessionControl\": {\n"
                  "    \"1" + kSessionLine + ",\n"
                  "    \"3" + kSessionLine + "\n"
                  "  }\n"
                  "}");
        EXPECT_EQ(ConfigurationFiles::generateTCF(3, none), ConfigurationFiles::generateTCF(0));
    }
    // Created after the inner block has closed, so the first folder and its environment override
    // are already gone when this one is set.
    ResourceFolder resources;
    // Entry 7 is a marker. None of the cases below expects it, so any leak of the file's own
    // sessions into the result shows up as an extra key.
    resources.put("DefaultConfig.json",
                  R"({"version": "1.0", "sessionControl": {"7": {"sessionEnable": false, "outputEnable": false}}})");
    struct Case {
        std::int64_t sessions;
        std::function<bool(std::int64_t)> hasEntry;
        std::vector<std::string> keys;
    };
    const std::vector<Case> cases = {
        {4, odd, {"1", "3"}},
        {3, none, {}},
        {2, [](std::int64_t) { return true; }, {"1", "2"}},
    };
    for (const Case& c : cases) {
        // Parsed into the order-keeping JSON type, so the comparison of the key lists checks their
        // order as well as their presence.
        const OrderedJson document = OrderedJson::parse(ConfigurationFiles::generateTCF(c.sessions, c.hasEntry));
        std::vector<std::string> keys;
        for (auto it = document["sessionControl"].begin(); it != document["sessionControl"].end(); ++it) {
            keys.push_back(it.key());
        }
        EXPECT_EQ(keys, c.keys) << c.sessions;
    }
}

TEST(ConfigurationFiles, UnusableDefaultConfigFallsBackToTheBuiltInText) {
    // The rows are text that is not JSON, two valid JSON values that are not objects, an object
    // cut off before its closing brace, and an object preceded by bytes that are not valid UTF-8.
    // Being parseable is therefore not enough; the root must be an object.
    for (const char* text : {"not json at all", "[1, 2]", "\"1.0\"", "{\"version\": \"1.0\"", "\xff\xfe{}"}) {
        SCOPED_TRACE(text);
        ResourceFolder resources;
        resources.put("DefaultConfig.json", text);
        EXPECT_EQ(ConfigurationFiles::generateTCF(1), ConfigurationFiles::builtInTCFText(1));
    }
}

TEST(ConfigurationFiles, DefaultConfigGetsAFreshSessionControlWithSortedMembers) {
    ResourceFolder resources;
    resources.put("DefaultConfig.json",
                  R"({"version": "1.0", "sessionControl": {"7": {"sessionEnable": false, "outputEnable": false}},)"
                  R"( "gridDisplay": {"columns": []}, "frSkyColumnMappings": {"x": 1}})");
    // Twelve sessions are enough to tell text order from number order: sorted as strings, 10, 11
    // and 12 come between 1 and 2.
    const std::string text = ConfigurationFiles::generateTCF(12);
    OrderedJson document = OrderedJson::parse(text);  // keeps the written order

    // Sections other than sessionControl must pass through with their content intact, including
    // one with an empty array.
    EXPECT_EQ(document["gridDisplay"], OrderedJson::parse(R"({"columns": []})"));
    EXPECT_EQ(document["frSkyColumnMappings"], OrderedJson::parse(R"({"x": 1})"));
    std::vector<std::string> rootKeys, sessionKeys;
    for (auto it = document.begin(); it != document.end(); ++it) rootKeys.push_back(it.key());
    for (auto it = document["sessionControl"].begin(); it != document["sessionControl"].end(); ++it) {
        // Each key is collected for the order check below, while its value must equal the fresh
        // entry, so the disabled flags of the file's session 7 must not survive in the new session
        // 7.
        sessionKeys.push_back(it.key());
        EXPECT_EQ(it.value(), OrderedJson::parse(R"({"endTime": null, "flightDetection": "undefined",
            "gpxOutputEnable": false, "outputEnable": true, "sessionEnable": true, "startTime": null})"));
    }
    EXPECT_EQ(rootKeys, (std::vector<std::string>{"frSkyColumnMappings", "gridDisplay", "sessionControl", "version"}));
    EXPECT_EQ(sessionKeys,
              (std::vector<std::string>{"1", "10", "11", "12", "2", "3", "4", "5", "6", "7", "8", "9"}));
    // Parsing would hide the layout, so this looks at the raw text: two spaces per level and an
    // empty array kept on one line.
    EXPECT_NE(text.find("\n  \"gridDisplay\": {\n    \"columns\": []\n  },"), std::string::npos) << text;

    // Below one session the document is handed out as it was read.
    OrderedJson asRead = OrderedJson::parse(ConfigurationFiles::generateTCF(0));
    // Session 7 keeps its disabled flags here, whereas the call for twelve sessions replaced them.
    EXPECT_EQ(asRead["sessionControl"], OrderedJson::parse(R"({"7": {"outputEnable": false, "sessionEnable": false}})"));
}

TEST(ConfigurationFiles, BundledDefaultConfigRoutesEveryMessageTypeAndStatesEveryDefault) {
    const std::string bytes = test::readText(ResourceLocator::sourceTreePath("DefaultConfig.json"));
    // Stops here when nothing was read, so that a missing file is reported as such and not as a
    // decoding error.
    ASSERT_FALSE(bytes.empty());
    auto config = std::make_shared<const UnifiedConfig>(UnifiedConfig::decodeText(bytes));

    // A faulty section can be dropped while the rest of the document still decodes, so a
    // successful decodeText does not prove that this section is there.
    ASSERT_TRUE(config->outputSettings.has_value()) << "outputSettings did not decode";
    std::vector<std::string> types;
    for (const auto& [key, entry] : config->outputSettings->messageTypes) {
        types.push_back(key);
        EXPECT_FALSE(entry.destination.empty()) << key;
    }
    // The whole list is compared, so both a missing message type and an additional one fail the
    // test. Adding a type to the defaults document means adding it here.
    EXPECT_EQ(types, (std::vector<std::string>{"DATA", "DEBUG", "ERROR", "INFO", "SUMMARY", "WARNING"}));
    EXPECT_EQ(config->outputSettings->format, "text");

    // The defaults document states the same values the queries fall back to.
    EXPECT_EQ(ModelParameterQueries::getFlightDetectionParameters(config), FlightDetectionParameters{});
    EXPECT_EQ(ModelParameterQueries::getAutoTimeRangeSettings(config), AutoTimeRangeSettings{});
    // The literal and the constant are both checked: changing the document and the constant
    // together would satisfy the next line but not this one.
    EXPECT_EQ(ModelParameterQueries::getDefaultESCMaxCurrent(config), 50.0);
    EXPECT_EQ(ModelParameterQueries::getDefaultESCMaxCurrent(config), config::kDefaultESCMaxCurrent);
    // These assertions stop the test before an absent section is dereferenced.
    ASSERT_TRUE(config->modelParameters);
    EXPECT_EQ(config->modelParameters->defaultModel.motorPoles, config::kDefaultMotorPoles);
    ASSERT_TRUE(config->flightDetection && config->flightDetection->esc && config->flightDetection->altitude);
    EXPECT_TRUE(config->flightDetection->esc->takeoffDetection.has_value());

    // Without an override the template is built from it.
    UnifiedConfig generated = UnifiedConfig::decodeText(ConfigurationFiles::generateTCF(3));
    EXPECT_EQ(generated.outputSettings, config->outputSettings);
    EXPECT_EQ(generated.sessionControl->size(), 3u);
}

// Either count must leave the disk alone: no new file, no change to the existing one and no
// History folder.
TEST(ConfigurationFiles, WriteTCFSkipsLogsWithoutSessions) {
    test::TempDir dir;
    const std::string fresh = dir.file("fresh.json");
    const std::string existing = dir.file("existing.json");
    test::writeText(existing, "{\"version\": \"1.0\"}");
    // The message names 0 sessions for a count of -1 too, so the expected text does not depend on
    // the count.
    for (std::int64_t count : {0, -1}) {
        EXPECT_EQ(capture([&] { ConfigurationFiles::writeTCF(count, fresh); }),
                  "[WARNING] Skipping TCF creation for file with 0 sessions: " + fresh + "\n");
        EXPECT_EQ(capture([&] { ConfigurationFiles::writeTLMConfig(count, existing); }),
                  "[WARNING] Skipping TCF creation for file with 0 sessions: " + existing + "\n");
    }
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(test::readText(existing), "{\"version\": \"1.0\"}");
    EXPECT_FALSE(fs::exists(dir.path() / "History"));
}

TEST(ConfigurationFiles, EachRewriteKeepsThePreviousFileInHistoryWithTheNextNumber) {
    ResourceFolder resources;
    test::TempDir dir;
    const std::string path = dir.file("flight.json");

    // The first write finds nothing to back up and therefore prints nothing.
    EXPECT_EQ(capture([&] { ConfigurationFiles::writeTCF(1, path); }), "");
    EXPECT_EQ(test::readText(path), ConfigurationFiles::builtInTCFText(1));
    // Pass n rewrites the file with n + 1 sessions. In pass 1 the one-session text moves to
    // flight_1.json and the live file gets two sessions; after pass 3 it holds four.
    for (int n = 1; n <= 3; ++n) {
        // Has to be read before the rewrite, since this is the content the History copy is
        // compared with.
        const std::string before = test::readText(path);
        EXPECT_EQ(capture([&] { ConfigurationFiles::writeTCF(n + 1, path); }),
                  "Backed up existing file to: History/flight_" + std::to_string(n) + ".json\n");
        EXPECT_EQ(test::readText(dir.file("History/flight_" + std::to_string(n) + ".json")), before);
        EXPECT_EQ(test::readText(path), ConfigurationFiles::builtInTCFText(n + 1));
    }
}

TEST(ConfigurationFiles, AFailedWriteLeavesTheLiveFileByteIdentical) {
    ResourceFolder resources;
    test::TempDir dir;
    const std::string path = dir.file("flight.json");
    const std::string edited = "{\"version\": \"1.0\", \"sessionControl\": {\"1\": {\"sessionEnable\": false, "
                               "\"outputEnable\": true, \"startTime\": \"0:10.00\", \"flightDetection\": \"true\"}}}";
    test::writeText(path, edited);

    // Returning a message makes that stage fail, and returning nullopt lets it proceed. Only the
    // replace stage fails here, so the steps before it really run.
    AtomicFileWriter::FailureInjection failing([](FileWriteStage stage, const std::string&) {
        return stage == FileWriteStage::replace ? std::optional<std::string>("device busy") : std::nullopt;
    });
    std::string printed;
    EXPECT_THROW(printed = capture([&] { ConfigurationFiles::writeTCF(2, path); }), FileWriteError);
    EXPECT_EQ(test::readText(path), edited);
    // The copy exists although the replacement failed, which shows that the backup is completed
    // before the live file is touched.
    EXPECT_EQ(test::readText(dir.file("History/flight_1.json")), edited);
}

TEST(ConfigurationFiles, NothingIsReplacedWithoutItsHistoryCopy) {
    struct Case {
        const char* name;
        std::function<void(const test::TempDir&)> prepare;
        std::optional<FileWriteStage> injected;
        std::string warning;
    };
    // The first row makes the failure real, with a file occupying the name of the folder. The
    // second leaves the folder usable and fails the copy by injection. Each stage has its own
    // warning.
    const Case cases[] = {
        {"History is a regular file", [](const test::TempDir& d) { test::writeText(d.file("History"), "x"); },
         std::nullopt, "[WARNING] Failed to create History directory: "},
        {"copy cannot be written", [](const test::TempDir&) {}, FileWriteStage::historyCopy,
         "[WARNING] Failed to backup existing file: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = dir.file("flight.json");
        test::writeText(path, "{\"version\": \"1.0\", \"lastSelectedSession\": 2}");
        c.prepare(dir);
        // Held in an optional so that the injection exists only for the row that asks for one, yet
        // lasts until the end of the loop pass.
        std::optional<AtomicFileWriter::FailureInjection> failing;
        if (c.injected) {
            failing.emplace([stage = *c.injected](FileWriteStage s, const std::string&) {
                return s == stage ? std::optional<std::string>("no space left") : std::nullopt;
            });
        }

        test::StdoutCapture out;
        // The backup is tried once directly, to see its return value, and once through writeTCF,
        // which must turn the same failure into an exception instead of overwriting the file.
        const bool backedUp = ConfigurationFiles::backupExistingFile(path);
        bool threw = false;
        try {
            ConfigurationFiles::writeTCF(3, path);
        } catch (const FileWriteError&) {
            threw = true;
        }
        const std::string printed = out.finish();
        EXPECT_FALSE(backedUp);
        EXPECT_TRUE(threw);
        // rfind with position 0 succeeds only for a match at the very start, so this is a prefix
        // test. The rest of the warning is left open.
        EXPECT_EQ(printed.rfind(c.warning, 0), 0u) << printed;
        EXPECT_EQ(test::readText(path), "{\"version\": \"1.0\", \"lastSelectedSession\": 2}");
    }
}

TEST(ConfigurationFiles, WritingBelowAFolderThatIsAFileFails) {
    ResourceFolder resources;
    test::TempDir dir;
    test::writeText(dir.file("plain"), "a file");
    // The parent of the target path is a regular file, so no file can be created beneath it and
    // the write has to throw.
    EXPECT_THROW(ConfigurationFiles::writeTCF(1, dir.file("plain") + "/flight.json"), FileWriteError);
    EXPECT_EQ(test::readText(dir.file("plain")), "a file");
}
