/*
 * Pins down how UnifiedConfig reads and writes two sections, outputSettings and sensorFilter,
 * which react differently to bad input. A fault in outputSettings costs that section while the
 * rest of the document still decodes, whereas a fault in sensorFilter makes the whole document
 * fail. Tables of JSON fragments go through expectOutcome for the faults. Separate tests decode
 * good values, then encode them and compare keys and round trips, so reader and writer have to
 * stay in step.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ConfigTestSupport.hpp"
#include "Core/Configuration/UnifiedConfig.hpp"

namespace veltrana {
namespace {

using test::expectOutcome;
using test::keysOf;
using test::Outcome;

using test::SectionCase;

TEST(OutputSettingsSection, FaultsDropTheSectionOnly) {
    // messageTypes and format are required, and null does not stand in for either. logFile is
    // optional, so null there is fine, but a number is not. An entry needs both enabled and
    // destination with exact types: 1 is no boolean, and a list is no destination. One bad entry
    // is enough to lose the section, while an unknown key such as "extra" is harmless.
    const std::vector<SectionCase> cases{
        {R"({"messageTypes": {}, "format": "text"})", Outcome::decodes},
        {R"({"messageTypes": {}, "format": "text", "logFile": null, "extra": 1})", Outcome::decodes},
        {R"({"messageTypes": {"DEBUG": {"enabled": false}}, "format": "text"})", Outcome::dropsSection},
        {R"({"messageTypes": {"DEBUG": {"destination": "console"}}, "format": "text"})", Outcome::dropsSection},
        {R"({"messageTypes": {"DEBUG": {"enabled": false, "destination": "console"}}})", Outcome::dropsSection},
        {R"({"format": "text"})", Outcome::dropsSection},
        {R"({"messageTypes": {}, "format": null})", Outcome::dropsSection},
        {R"({"messageTypes": [], "format": "text"})", Outcome::dropsSection},
        {R"({"messageTypes": {"INFO": null}, "format": "text"})", Outcome::dropsSection},
        {R"({"messageTypes": {"INFO": {"enabled": 1, "destination": "console"}}, "format": "text"})",
         Outcome::dropsSection},
        {R"({"messageTypes": {"INFO": {"enabled": true, "destination": ["console"]}}, "format": "text"})",
         Outcome::dropsSection},
        {R"({"messageTypes": {}, "format": "text", "logFile": 5})", Outcome::dropsSection},
        {R"({"messageTypes": {}, "format": 1})", Outcome::dropsSection},
        {R"({"_inherit": true})", Outcome::dropsSection},
    };
    // The lambda tells the helper where to look: an empty optional means the section was dropped.
    for (const auto& c : cases) {
        expectOutcome("outputSettings", c.value, c.outcome,
                      [](const UnifiedConfig& config) { return config.outputSettings.has_value(); });
    }
}

TEST(OutputSettingsSection, DecodesEntriesAndOptionalLogFile) {
    auto config = UnifiedConfig::decodeText(R"({"version": "1.0", "outputSettings": {
        "messageTypes": {"DEBUG": {"enabled": false, "destination": " Console , LOG_FILE "},
                         "CUSTOM": {"enabled": true, "destination": "all"}},
        "logFile": null, "format": "csv"}})");
    // Stops the test before the optional is dereferenced when the section was dropped.
    ASSERT_TRUE(config.outputSettings);
    const auto& settings = *config.outputSettings;
    // A null logFile decodes to an empty optional, not to an empty text.
    EXPECT_FALSE(settings.logFile);
    EXPECT_EQ(settings.format, "csv");
    // "CUSTOM" is stored beside "DEBUG", so type names are not held to a fixed list. The size is
    // asserted first because at() throws for a key that is not there.
    ASSERT_EQ(settings.messageTypes.size(), 2u);
    // The destination text is kept as written; the manager interprets it.
    EXPECT_EQ(settings.messageTypes.at("DEBUG").destination, " Console , LOG_FILE ");
    EXPECT_FALSE(settings.messageTypes.at("DEBUG").enabled);
    EXPECT_TRUE(settings.messageTypes.at("CUSTOM").enabled);
}

TEST(OutputSettingsSection, EncoderKeysAndRoundTrip) {
    UnifiedConfig::OutputSettings settings;
    settings.messageTypes["ERROR"] = {true, "console,log_file"};
    settings.format = "text";
    // An unset logFile is left out of the output instead of being written as null. The vectors are
    // compared element by element, so the order of the keys is part of the expectation too.
    EXPECT_EQ(keysOf(settings.encode()), (std::vector<std::string>{"messageTypes", "format"}));
    EXPECT_EQ(keysOf(settings.encode()["messageTypes"]["ERROR"]), (std::vector<std::string>{"enabled", "destination"}));

    settings.logFile = "out_log.txt";
    const OrderedJson encoded = settings.encode();
    // Once set, logFile takes its place between the two required keys rather than at the end.
    EXPECT_EQ(keysOf(encoded), (std::vector<std::string>{"messageTypes", "logFile", "format"}));
    // Decoding what was just encoded must give an equal value, which would break if a field were
    // added to one direction and forgotten in the other.
    EXPECT_EQ(UnifiedConfig::OutputSettings::decode(JsonNode(encoded)), settings);
}

TEST(SensorFilterSection, AnyFaultFailsTheDocument) {
    // An empty object is a valid filter, and an unknown key inside an entry ("x") is ignored.
    // Otherwise an entry must be an object with a real boolean and a list made up of strings: 0 is
    // refused for enabled, and the 2 in ["a", 2] spoils the list. The section itself must be an
    // object, so [] fails as well.
    const std::vector<SectionCase> cases{
        {R"({})", Outcome::decodes},
        {R"({"default": {"enabled": false, "fields": []}, "ESC": {"enabled": true, "fields": ["rpm"], "x": 1}})",
         Outcome::decodes},
        {R"({"ESC": {"enabled": false}})", Outcome::failsDocument},
        {R"({"ESC": {"fields": []}})", Outcome::failsDocument},
        {R"({"ESC": {"enabled": 0, "fields": []}})", Outcome::failsDocument},
        {R"({"ESC": {"enabled": true, "fields": ["a", 2]}})", Outcome::failsDocument},
        {R"({"ESC": {"enabled": true, "fields": "a"}})", Outcome::failsDocument},
        {R"({"ESC": {"enabled": true, "fields": null}})", Outcome::failsDocument},
        {R"({"ESC": null})", Outcome::failsDocument},
        {R"({"ESC": true})", Outcome::failsDocument},
        {R"([])", Outcome::failsDocument},
    };
    for (const auto& c : cases) {
        // The same kind of table as for outputSettings, but here a fault reaches beyond the
        // section, so the expected outcome is the failure of the document.
        expectOutcome("sensorFilter", c.value, c.outcome,
                      [](const UnifiedConfig& config) { return config.sensorFilter.has_value(); });
    }
}

TEST(SensorFilterSection, EntriesAndEncoderKeys) {
    auto config = UnifiedConfig::decodeText(
        R"({"version": "1.0", "sensorFilter": {"default": {"enabled": false, "fields": []},
                                               "GPS_LOC": {"enabled": true, "fields": ["altitude", "speed"]}}})");
    ASSERT_TRUE(config.sensorFilter);
    // "default" is stored under its own name like a sensor entry and looked up in the same way.
    EXPECT_FALSE(config.sensorFilter->at("default").enabled);
    const auto& gps = config.sensorFilter->at("GPS_LOC");
    EXPECT_TRUE(gps.enabled);
    // The field names keep the order in which they were written.
    EXPECT_EQ(gps.fields, (std::vector<std::string>{"altitude", "speed"}));
    EXPECT_EQ(keysOf(gps.encode()), (std::vector<std::string>{"enabled", "fields"}));
    // The round trip is made for a single entry, since entries have their own encode and decode.
    EXPECT_EQ(UnifiedConfig::SensorConfig::decode(JsonNode(gps.encode())), gps);
}

}  // namespace
}  // namespace veltrana
