/*
 * Exercises the two options that generate configuration templates, by running korvessarc in
 * temporary folders and reading back what it wrote. The file for a log goes beside that log and
 * depends on its number of sessions; the program configuration goes into the current folder and
 * needs no log. An existing file is first copied into a History folder under a numbered name. The
 * failure tests block one of these steps and then make sure that the old content is still there.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "CLI/TemplateGeneration.hpp"
#include "Core/Configuration/ConfigurationFiles.hpp"
#include "Core/Configuration/InheritedSections.hpp"
#include "Core/Configuration/UnifiedConfig.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/ResourceLocator.hpp"
#include "Parsers/LogIdentity.hpp"
#include "support/ProcessRunner.hpp"
#include "support/ScopedEnvironment.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticLog.hpp"

using namespace veltrana;
namespace fs = std::filesystem;

namespace {

// Fills the log with equal copies of one session, since only their number matters to the
// templates.
void writeLog(const std::string& path, int sessions) {
    synth::writeTLM(path, std::vector<synth::SynthSession>(static_cast<std::size_t>(sessions),
                                                          synth::simpleSession("Cub", 100, 5)));
}

using test::contains;

}  // namespace

TEST(TemplateGeneration, TLMConfigBesideTheLogWithItsSessionsAndInheritedSections) {
    test::TempDir dir;
    writeLog(dir.file("flight.TLM"), 3);
    // The log's name with its extension replaced: flight.TLM gives flight.json.
    const std::string tcf = dir.file("flight.json");

    auto first = test::runProcess(test::korvessarcPath(), {dir.file("flight.TLM"), "--gen-tlm-config"});
    EXPECT_EQ(first.exitStatus, 0) << first.output;
    EXPECT_FALSE(contains(first.output, "Backed up existing file"));
    EXPECT_TRUE(contains(first.output, "[SUCCESS] Generated TLM configuration template: " + tcf)) << first.output;

    OrderedJson written = OrderedJson::parse(test::readText(tcf));
    // Parsing the file and writing it out again must give the same bytes, so the program's output
    // has the layout of the shared writer.
    EXPECT_EQ(test::readText(tcf), AtomicFileWriter::jsonText(written));  // sorted and indented
    // Each of these sections holds just the inherit marker and no values of its own.
    for (std::string_view key : levelSectionKeys) {
        EXPECT_EQ(written[std::string(key)], OrderedJson::parse(R"({"_inherit": true})")) << key;
    }
    UnifiedConfig config = UnifiedConfig::decodeText(test::readText(tcf));
    ASSERT_TRUE(config.sessionControl.has_value());
    // One entry per session in the log, keyed by its number as text, "1" to "3".
    EXPECT_EQ(config.sessionControl->size(), 3u);
    EXPECT_EQ(config.sessionControl->at("3").flightDetection, "undefined");
    EXPECT_FALSE(config.outputSettings.has_value());  // the program configuration's routing applies

    // The user edits the file; each later generation keeps the previous one in History.
    test::writeText(tcf, "{\"version\": \"1.0\", \"lastSelectedSession\": 2}");
    // Round 1 moves the user's text to flight_1.json and round 2 the template that round 1 wrote
    // to flight_2.json. The option also stands before the log name here, so the order of arguments
    // must not matter.
    for (int n = 1; n <= 2; ++n) {
        auto again = test::runProcess(test::korvessarcPath(), {"--gen-tlm-config", dir.file("flight.TLM")});
        EXPECT_EQ(again.exitStatus, 0) << again.output;
        EXPECT_TRUE(contains(again.output, "Backed up existing file to: History/flight_" + std::to_string(n) + ".json\n"))
            << again.output;
    }
    EXPECT_EQ(test::readText(dir.file("History/flight_1.json")), "{\"version\": \"1.0\", \"lastSelectedSession\": 2}");
    // The second backup equals the very first template: generating starts afresh and merges
    // nothing from the user's edit, which survives only in History.
    EXPECT_EQ(test::readText(dir.file("History/flight_2.json")), AtomicFileWriter::jsonText(written));
}

TEST(TemplateGeneration, TLMConfigFromTheBuiltInTextWhenDefaultsAreHidden) {
    test::TempDir resources;
    // Points the resource lookup to an empty folder, so no default files are found there. The
    // variable has to stay set until the program has run, hence the named object.
    test::ScopedEnvironment hide(ResourceLocator::kOverrideVariable, resources.path().string());
    test::TempDir dir;
    writeLog(dir.file("a.tlm"), 2);
    auto result = test::runProcess(test::korvessarcPath(), {dir.file("a.tlm"), "--gen-tlm-config"});
    EXPECT_EQ(result.exitStatus, 0) << result.output;

    // Builds the expected file in the same steps: the built-in text for two sessions, the inherit
    // markers, then the identity record of the log.
    OrderedJson expected = OrderedJson::parse(ConfigurationFiles::builtInTCFText(2));
    markSectionsAsInherited(expected);
    expected[kLogIdentityKey] = logIdentityRecord(dir.file("a.tlm"));  // the log it was made for
    EXPECT_EQ(test::readText(dir.file("a.json")), AtomicFileWriter::jsonText(expected));
}

TEST(TemplateGeneration, LogsWithoutSessionsGetNoTLMConfig) {
    test::TempDir dir;
    // 2048 equal bytes in which the program finds no session.
    synth::writeBytes(dir.file("noise.TLM"), std::vector<std::uint8_t>(2048, 0x11));
    auto result = test::runProcess(test::korvessarcPath(), {dir.file("noise.TLM"), "--gen-tlm-config"});
    // Having nothing to describe is a warning, not a failure, so the status stays 0.
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_TRUE(contains(result.output,
                         "[WARNING] Skipping TCF creation for file with 0 sessions: " + dir.file("noise.json") + "\n"))
        << result.output;
    EXPECT_FALSE(fs::exists(dir.file("noise.json")));
}

TEST(TemplateGeneration, TLMConfigThatCannotBeWrittenFailsAndKeepsTheOldFile) {
    test::TempDir dir;
    writeLog(dir.file("flight.TLM"), 1);
    test::writeText(dir.file("flight.json"), "{\"version\": \"1.0\"}");
    // A plain file under this name keeps the folder from being created, so the old configuration
    // cannot be backed up.
    test::writeText(dir.file("History"), "a file where the folder should be");
    auto result = test::runProcess(test::korvessarcPath(), {dir.file("flight.TLM"), "--gen-tlm-config"});
    EXPECT_EQ(result.exitStatus, 1) << result.output;
    EXPECT_TRUE(contains(result.output, "[WARNING] Failed to create History directory: ")) << result.output;
    EXPECT_TRUE(contains(result.output, "[ERROR] Failed to write TLM configuration template " + dir.file("flight.json")))
        << result.output;
    EXPECT_TRUE(contains(result.output, "=== Session #1: Cub ==="));  // the log itself was still processed
    // Without a backup the existing file is not replaced, even though the file itself could have
    // been written.
    EXPECT_EQ(test::readText(dir.file("flight.json")), "{\"version\": \"1.0\"}");
}

TEST(TemplateGeneration, ALogNamedLikeItsConfigurationIsNeverOverwritten) {
    test::TempDir dir;
    // The template's path is the log's name with the extension .json, so for this log both are the
    // same file.
    writeLog(dir.file("flight.json"), 1);
    const std::string before = test::readText(dir.file("flight.json"));
    // A configuration named elsewhere, so the log is read and only the template step can touch it.
    test::writeText(dir.file("other.json"), "{\"version\": \"1.0\"}");
    auto result = test::runProcess(test::korvessarcPath(),
                                   {dir.file("flight.json"), "--gen-tlm-config", "--tlm-config", dir.file("other.json")});
    EXPECT_EQ(result.exitStatus, 1) << result.output;
    EXPECT_TRUE(contains(result.output, "[ERROR] Not writing TLM configuration over the log itself: ")) << result.output;
    EXPECT_EQ(test::readText(dir.file("flight.json")), before);
    // The refusal comes before the backup step: not even a copy of the log is put into History.
    EXPECT_FALSE(fs::exists(dir.path() / "History"));
}

TEST(TemplateGeneration, ProgramConfigInTheCurrentFolder) {
    test::TempDir dir;
    // The last argument is the folder the program runs in, which decides where the file goes.
    auto first = test::runProcess(test::korvessarcPath(), {"--gen-prog-config"}, dir.path().string());
    EXPECT_EQ(first.exitStatus, 0) << first.output;
    const std::string path = dir.file("KorvessaRC.json");
    const std::string text = test::readText(path);
    // The same template built inside the test process must match byte for byte.
    EXPECT_EQ(text, AtomicFileWriter::jsonText(cli::programConfigurationTemplate()));

    // Reads the file back through the configuration decoder, so that the template is proven usable
    // and its main sections are present and filled, not merely valid JSON.
    UnifiedConfig config = UnifiedConfig::decodeText(text);
    ASSERT_TRUE(config.outputSettings.has_value());
    EXPECT_EQ(config.outputSettings->messageTypes.size(), 6u);
    ASSERT_TRUE(config.sensorFilter.has_value());
    EXPECT_TRUE(config.sensorFilter->at("default").enabled);
    ASSERT_TRUE(config.finalSummary.has_value());
    EXPECT_FALSE(config.finalSummary->items.empty());
    ASSERT_TRUE(config.csvSummary.has_value());
    EXPECT_FALSE(config.csvSummary->columns.empty());

    // An empty sensorFilter stands for a user's edit; it must turn up in the backup and not in the
    // new file.
    test::writeText(path, "{\"version\": \"1.0\", \"sensorFilter\": {}}");
    auto second = test::runProcess(test::korvessarcPath(), {"--gen-prog-config"}, dir.path().string());
    EXPECT_EQ(second.exitStatus, 0) << second.output;
    EXPECT_TRUE(contains(second.output, "Backed up existing file to: History/KorvessaRC_1.json\n")) << second.output;
    EXPECT_EQ(test::readText(dir.file("History/KorvessaRC_1.json")), "{\"version\": \"1.0\", \"sensorFilter\": {}}");
    // Generating again gives the first text exactly, with nothing carried over from the edited
    // file.
    EXPECT_EQ(test::readText(path), text);
}

TEST(TemplateGeneration, ProgramConfigThatCannotBeWrittenFails) {
    test::TempDir dir;
    // A folder in the file's place cannot be copied into History nor replaced.
    fs::create_directories(dir.path() / "KorvessaRC.json" / "inside");
    auto result = test::runProcess(test::korvessarcPath(), {"--gen-prog-config"}, dir.path().string());
    EXPECT_EQ(result.exitStatus, 1) << result.output;
    EXPECT_TRUE(contains(result.output, "[WARNING] Failed to backup existing file: ")) << result.output;
    EXPECT_TRUE(contains(result.output, "[ERROR] Failed to write program configuration template ")) << result.output;
    // The folder and its content must outlast the failed attempt: the program may not clear the
    // path to make room for its file.
    EXPECT_TRUE(fs::is_directory(dir.path() / "KorvessaRC.json" / "inside"));
}
