#include <gtest/gtest.h>

#include "ConfigTestSupport.hpp"
#include "Core/Configuration/UnifiedConfig.hpp"

namespace veltrana {
namespace {

using test::expectOutcome;
using test::keysOf;
using test::Outcome;

using test::SectionCase;

TEST(ModelParametersSection, AnyFaultDropsTheWholeSection) {
    const std::vector<SectionCase> cases{
        {R"({"defaultModel": {"ESCMaxCurrent": 60}, "models": {}})", Outcome::decodes},
        {R"({"defaultModel": {"ESCMaxCurrent": 60, "batteryCellCount": 6, "propDiameter": 12}, "models": {}})",
         Outcome::decodes},
        {R"({"defaultModel": {"ESCMaxCurrent": 60, "batteryCellCount": 6.0}, "models": {}})", Outcome::decodes},
        {R"({"defaultModel": {"ESCMaxCurrent": 60, "flyingStyle": null}, "models": {}})", Outcome::decodes},
        {R"({"defaultModel": {"ESCMaxCurrent": 60}})", Outcome::dropsSection},
        {R"({"models": {}})", Outcome::dropsSection},
        {R"({"defaultModel": null, "models": {}})", Outcome::dropsSection},
        {R"({"defaultModel": {"ESCMaxCurrent": 60}, "models": {"A": {"ESCMaxCurrent": 40}, "B": {"motorPoles": 14}}})",
         Outcome::dropsSection},
        {R"({"defaultModel": {"ESCMaxCurrent": 60, "batteryCellCount": 6.5}, "models": {}})", Outcome::dropsSection},
        {R"({"defaultModel": {"ESCMaxCurrent": "60"}, "models": {}})", Outcome::dropsSection},
        {R"({"defaultModel": {"ESCMaxCurrent": null}, "models": {}})", Outcome::dropsSection},
        {R"({"defaultModel": {"ESCMaxCurrent": 60, "motorPoles": true}, "models": {}})", Outcome::dropsSection},
        {R"({"defaultModel": {"ESCMaxCurrent": 60, "motorSize": 4250}, "models": {}})", Outcome::dropsSection},
        {R"({"defaultModel": {"ESCMaxCurrent": 60, "motorKV": 1e20}, "models": {}})", Outcome::dropsSection},
        {R"({"defaultModel": {"ESCMaxCurrent": 60}, "models": {"A": null}})", Outcome::dropsSection},
        {R"({"defaultModel": {"ESCMaxCurrent": 60}, "models": []})", Outcome::dropsSection},
        {R"({"_inherit": true})", Outcome::dropsSection},
    };
    for (const auto& c : cases) {
        expectOutcome("modelParameters", c.value, c.outcome,
                      [](const UnifiedConfig& config) { return config.modelParameters.has_value(); });
    }
}

TEST(ModelParametersSection, DecodesNumbersAndIntegersByKind) {
    auto config = UnifiedConfig::decodeText(R"({"version": "1.0", "modelParameters": {
        "defaultModel": {"ESCMaxCurrent": 60, "batteryCellCount": 6, "propDiameter": 12, "flyingStyle": null},
        "models": {"Extra": {"ESCMaxCurrent": 80.5, "motorPoles": 14.0}, "extra": {"ESCMaxCurrent": 1}}}})");
    ASSERT_TRUE(config.modelParameters);
    const auto& model = config.modelParameters->defaultModel;
    EXPECT_DOUBLE_EQ(model.ESCMaxCurrent, 60.0);
    EXPECT_EQ(model.batteryCellCount, 6);
    EXPECT_EQ(model.propDiameter, 12.0);
    EXPECT_FALSE(model.flyingStyle);
    EXPECT_FALSE(model.motorPoles);
    // Names are case-sensitive: two entries.
    ASSERT_EQ(config.modelParameters->models.size(), 2u);
    EXPECT_EQ(config.modelParameters->models.at("Extra").motorPoles, 14);
    EXPECT_DOUBLE_EQ(config.modelParameters->models.at("Extra").ESCMaxCurrent, 80.5);
}

TEST(ModelParametersSection, EncoderWritesRequiredThenPresentKeysInOrder) {
    UnifiedConfig::ModelParameters::ModelConfig entry;
    entry.ESCMaxCurrent = 45;
    entry.flyingStyle = "mild";
    EXPECT_EQ(entry.encode().dump(), R"({"ESCMaxCurrent":45.0,"flyingStyle":"mild"})");

    entry.motorPoles = 14;
    entry.batteryCellCount = 6;
    entry.batteryCapacityMAh = 5000;
    entry.motorKV = 500;
    entry.motorMaxContinuousCurrent = 55.5;
    entry.motorWattage = 1800;
    entry.motorSize = "4250";
    entry.propDiameter = 16;
    entry.propPitch = 8;
    entry.propBlades = 2;
    entry.propMaterial = "wood";
    entry.edfFanDiameter = 90;
    entry.edfBladeCount = 12;
    entry.edfThrustToWeightRatio = 1.1;
    const OrderedJson full = entry.encode();
    EXPECT_EQ(keysOf(full),
              (std::vector<std::string>{"ESCMaxCurrent", "motorPoles", "batteryCellCount", "batteryCapacityMAh",
                                        "motorKV", "motorMaxContinuousCurrent", "motorWattage", "motorSize",
                                        "propDiameter", "propPitch", "propBlades", "propMaterial", "edfFanDiameter",
                                        "edfBladeCount", "edfThrustToWeightRatio", "flyingStyle"}));
    EXPECT_TRUE(full["motorPoles"].is_number_integer());
    EXPECT_EQ(UnifiedConfig::ModelParameters::ModelConfig::decode(JsonNode(full)), entry);

    UnifiedConfig::ModelParameters section;
    section.defaultModel = entry;
    section.models["Edge"] = entry;
    EXPECT_EQ(keysOf(section.encode()), (std::vector<std::string>{"defaultModel", "models"}));
    EXPECT_EQ(UnifiedConfig::ModelParameters::decode(JsonNode(section.encode())), section);
}

}  // namespace
}  // namespace veltrana
