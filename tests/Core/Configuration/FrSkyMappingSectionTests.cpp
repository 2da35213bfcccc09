/*
 * Checks how the frSkyMapping section is read from configuration text and written back. One test
 * pairs raw section values with whether the section should survive; the others decode a whole
 * configuration and look at the resulting optional and its fields. The section is strict: a single
 * wrong value inside it empties the optional instead of leaving a partial mapping.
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
using FrSkyMapping = UnifiedConfig::FrSkyMapping;

TEST(FrSkyMappingSection, AnyFaultDropsTheSection) {
    struct Case {
        const char* value;
        Outcome outcome;
    };
    // An empty sources list is valid, but a missing or null one is not, and one non-string among
    // good sources is enough to lose the section. version must be present and a string, so the
    // number 1 fails.
    const std::vector<Case> cases{
        {R"({"version": "1.0", "mappings": {}})", Outcome::decodes},
        {R"({"version": "1.0", "mappings": {"gps_altitude": {"sources": []}}})", Outcome::decodes},
        {R"({"version": "1.0", "mappings": {"gps_altitude": {}}})", Outcome::dropsSection},
        {R"({"version": "1.0", "mappings": {"gps_altitude": {"sources": null}}})", Outcome::dropsSection},
        {R"({"version": "1.0", "mappings": {"gps_altitude": {"sources": ["Alt", 1]}}})", Outcome::dropsSection},
        {R"({"version": "1.0", "mappings": {"gps_altitude": null}})", Outcome::dropsSection},
        {R"({"version": "1.0", "mappings": []})", Outcome::dropsSection},
        {R"({"version": "1.0"})", Outcome::dropsSection},
        {R"({"version": null, "mappings": {}})", Outcome::dropsSection},
        {R"({"version": 1, "mappings": {}})", Outcome::dropsSection},
        {R"({"mappings": {}})", Outcome::dropsSection},
    };
    for (const auto& c : cases) {
        expectOutcome("frSkyMapping", c.value, c.outcome,
                      [](const UnifiedConfig& config) { return config.frSkyMapping.has_value(); });
    }
}

TEST(FrSkyMappingSection, ColumnMappingsOfTheViewModelAreNotThisSection) {
    // The json delimiter is needed because GAlt(m) is followed by a quote, and that pair of
    // characters would end a plain raw string early.
    auto config = UnifiedConfig::decodeText(
        R"json({"version": "1.0", "frSkyColumnMappings": {"gps_altitude": "GAlt(m)"}})json");
    EXPECT_FALSE(config.frSkyMapping);
}

TEST(FrSkyMappingSection, EncoderKeysAndRoundTrip) {
    auto config = UnifiedConfig::decodeText(R"({"version": "1.0", "frSkyMapping": {"version": "2.1", "mappings": {
        "gps_altitude": {"sources": ["GAlt", "Alt"]}, "rx_rssi": {"sources": []}}}})");
    ASSERT_TRUE(config.frSkyMapping);
    const FrSkyMapping& mapping = *config.frSkyMapping;
    // The section carries its own version, separate from the "1.0" of the surrounding file.
    EXPECT_EQ(mapping.version, "2.1");
    EXPECT_EQ(mapping.mappings.at("gps_altitude").sources, (std::vector<std::string>{"GAlt", "Alt"}));
    EXPECT_TRUE(mapping.mappings.at("rx_rssi").sources.empty());

    const OrderedJson encoded = mapping.encode();
    EXPECT_EQ(keysOf(encoded), (std::vector<std::string>{"version", "mappings"}));
    EXPECT_EQ(keysOf(encoded["mappings"]["gps_altitude"]), (std::vector<std::string>{"sources"}));
    // rx_rssi has to be written with its empty sources list, because an entry without sources
    // would not decode.
    EXPECT_EQ(FrSkyMapping::decode(JsonNode(encoded)), mapping);
}

}  // namespace
}  // namespace veltrana
