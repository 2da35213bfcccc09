/*
 * Exercises markPilotSectionsAsInherited, which rewrites a freshly created per-log file so that
 * seven sections hold only an _inherit marker. Each test works on a real file in its own temporary
 * folder and compares the exact text afterwards. When the call returns false, whether by refusal
 * or by a failed write, the file must be unchanged.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "Core/Configuration/InheritedSections.hpp"
#include "Core/Configuration/UnifiedConfig.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "support/TestSupport.hpp"

using namespace veltrana;
namespace fs = std::filesystem;

namespace {

const std::string kNewFile =
    R"({"version": "1.0", "sessionControl": {"1": {"sessionEnable": true, "outputEnable": true}},)"
    R"( "gridDisplay": {"columns": [{"sensor": "ESC", "fields": {"RPM": "last"}}]},)"
    R"( "outputSettings": {"messageTypes": {}, "format": "text"}, "frSkyColumnMappings": {"RSSI": "rssi"}})";

}  // namespace

TEST(InheritedSections, ANewPerLogFileTakesEveryLevelSectionFromAbove) {
    test::TempDir dir;
    const std::string path = dir.file("flight.json");
    test::writeText(path, kNewFile);
    EXPECT_TRUE(markPilotSectionsAsInherited(path, true));

    OrderedJson expected = OrderedJson::parse(kNewFile);
    for (const char* key : {"gridDisplay", "userNames", "graphConfig", "mapSettings", "outputSettings",
                            "flightDetection", "modelParameters"}) {
        // The nested braces build an object, since the JSON library reads a list of string-led
        // pairs as one. Assigning replaces gridDisplay and outputSettings entirely, so their old
        // columns and format vanish. Keys not listed, such as sessionControl, keep their content.
        expected[key] = {{"_inherit", true}};
    }
    // The comparison is on text, so key order counts: replaced sections keep their place and new
    // ones follow in the order of the list above.
    EXPECT_EQ(test::readText(path), AtomicFileWriter::jsonText(expected));
    EXPECT_FALSE(fs::exists(dir.path() / "History"));

    // Read as a configuration, the marked sections give way to the levels.
    UnifiedConfig config = UnifiedConfig::decodeText(test::readText(path));
    EXPECT_FALSE(config.outputSettings.has_value());
    EXPECT_FALSE(config.modelParameters.has_value());
    EXPECT_EQ(config.sessionControl->size(), 1u);
}

TEST(InheritedSections, FilesThatAreNotNewOrNotConfigurationsAreLeftAlone) {
    struct Case { const char* name; std::optional<std::string> text; bool newlyCreated; };
    // The first row has text that would qualify, so only the newlyCreated flag holds the rewrite
    // back. For the missing file, the call must not create one.
    const Case cases[] = {
        {"existing file", kNewFile, false},
        {"missing file", std::nullopt, true},
        {"not JSON", "{\"version\": \"1.0\",", true},
        {"root not an object", "[]", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = dir.file("flight.json");
        if (c.text) test::writeText(path, *c.text);
        EXPECT_FALSE(markPilotSectionsAsInherited(path, c.newlyCreated));
        if (c.text) {
            EXPECT_EQ(test::readText(path), *c.text);
        } else {
            EXPECT_FALSE(fs::exists(path));
        }
    }
}

TEST(InheritedSections, AFailedWriteLeavesTheFileAsItWas) {
    test::TempDir dir;
    const std::string path = dir.file("flight.json");
    test::writeText(path, kNewFile);
    // The injected error strikes at the flush stage, after the call has got as far as writing. The
    // object has to stay in scope while the call runs.
    AtomicFileWriter::FailureInjection failing([](FileWriteStage stage, const std::string&) {
        return stage == FileWriteStage::flush ? std::optional<std::string>("I/O error") : std::nullopt;
    });
    EXPECT_FALSE(markPilotSectionsAsInherited(path, true));
    EXPECT_EQ(test::readText(path), kNewFile);
}
