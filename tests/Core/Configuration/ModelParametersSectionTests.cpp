/*
 * Checks how the modelParameters section is decoded and written back. The section can be read in
 * two ways: UnifiedConfig::decode gives it up at a fault and records a warning, while
 * decodeKeepingFaults fills in defaults and lists the faults. The table in the middle sends the
 * same text through both and compares the results. The remaining tests cover which values are
 * accepted, the order of encoded keys, and that an encoded record decodes to an equal one.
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

// The section needs defaultModel and models, and model entries need ESCMaxCurrent. One bad entry
// is enough to lose everything: where A is complete and B lacks its current, A and the default
// model go too.
TEST(ModelParametersSection, AnyFaultDropsTheWholeSection) {
    // Optional figures may be null but not of the wrong kind. A cell count of 6.0 passes as a
    // whole number and 6.5 does not; motorKV at 1e20 exceeds 64 bits; motorSize is text, so the
    // number 4250 is refused.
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
        // This tells the helper just whether the section survived; the decoded values are checked
        // in the next test.
        expectOutcome("modelParameters", c.value, c.outcome,
                      [](const UnifiedConfig& config) { return config.modelParameters.has_value(); });
    }
}

// Whole numbers move between kinds without loss: the propeller's 12 is stored as 12.0 and the
// poles' 14.0 as 14.
TEST(ModelParametersSection, DecodesNumbersAndIntegersByKind) {
    auto config = UnifiedConfig::decodeText(R"({"version": "1.0", "modelParameters": {
        "defaultModel": {"ESCMaxCurrent": 60, "batteryCellCount": 6, "propDiameter": 12, "flyingStyle": null},
        "models": {"Extra": {"ESCMaxCurrent": 80.5, "motorPoles": 14.0}, "extra": {"ESCMaxCurrent": 1}}}})");
    ASSERT_TRUE(config.modelParameters);
    const auto& model = config.modelParameters->defaultModel;
    EXPECT_DOUBLE_EQ(model.ESCMaxCurrent, 60.0);
    EXPECT_EQ(model.batteryCellCount, 6);
    EXPECT_EQ(model.propDiameter, 12.0);
    // A null and a key that was not written end up the same, as an absent value.
    EXPECT_FALSE(model.flyingStyle);
    EXPECT_FALSE(model.motorPoles);
    // Names are case-sensitive: two entries.
    ASSERT_EQ(config.modelParameters->models.size(), 2u);
    EXPECT_EQ(config.modelParameters->models.at("Extra").motorPoles, 14);
    EXPECT_DOUBLE_EQ(config.modelParameters->models.at("Extra").ESCMaxCurrent, 80.5);
}

// One decoder, two answers to a fault: the per-log file (what the command
// line and the detector read) drops the whole section with a warning naming
// the first fault; read while keeping faults, a missing or faulty figure
// takes its default, a faulty model entry is left out, the rest stays.
TEST(ModelParametersSection, AFaultDropsTheSectionOrOnlyWhatItHeld) {
    using ModelConfig = UnifiedConfig::ModelParameters::ModelConfig;
    struct Case {
        const char* section;
        const char* warning;  // of the per-log file; empty: the section decodes
        // A missing key is listed under the object that lacks it, a bad value under its own key.
        // An absent ESCMaxCurrent therefore gives "modelParameters -> defaultModel".
        std::vector<std::string> faults;  // paths listed while keeping faults
        ModelConfig keptDefaultModel;
        std::vector<std::string> keptModels;
    };
    ModelConfig complete;
    complete.ESCMaxCurrent = 60.0;
    complete.motorPoles = 12;
    complete.batteryCellCount = 6;
    complete.motorSize = "3548";
    complete.flyingStyle = "mild";
    // A fresh ModelConfig already carries the default current, so setting the poles is enough.
    ModelConfig noCurrent;  // the default current, the poles as written
    noCurrent.motorPoles = 12;
    ModelConfig sixty;
    sixty.ESCMaxCurrent = 60.0;
    ModelConfig sixtyWithSize = sixty;
    sixtyWithSize.motorSize = "3548";
    // The case with A, B and C shows the difference best. A is null and is left out; B has a text
    // as its current and C has none, yet both stay with the default current. Keeping faults lists
    // three paths, while the warning names just A. The last case shows that unknown members such
    // as wingspan are ignored without a fault.
    const std::vector<Case> cases{
        {R"({"defaultModel": {"ESCMaxCurrent": 60, "motorPoles": 12, "batteryCellCount": 6, "motorSize": "3548",
             "flyingStyle": "mild"}, "models": {"Edge": {"ESCMaxCurrent": 80}}})",
         "", {}, complete, {"Edge"}},
        {R"({"defaultModel": {"motorPoles": 12}, "models": {}})",
         "Missing required key 'ESCMaxCurrent' at: modelParameters -> defaultModel",
         {"modelParameters -> defaultModel"}, noCurrent, {}},
        {R"({"defaultModel": {"ESCMaxCurrent": 60}})", "Missing required key 'models' at: modelParameters",
         {"modelParameters"}, sixty, {}},
        {R"({"defaultModel": {"ESCMaxCurrent": 60, "batteryCellCount": 6.5, "motorSize": "3548"}, "models": {}})",
         "Type mismatch for 'modelParameters -> defaultModel -> batteryCellCount': expected Int64",
         {"modelParameters -> defaultModel -> batteryCellCount"}, sixtyWithSize, {}},
        {R"({"defaultModel": {"ESCMaxCurrent": 60}, "models": {"A": null, "B": {"ESCMaxCurrent": "40"}, "C": {}}})",
         "Missing value for 'modelParameters -> models -> A': expected Dictionary",
         {"modelParameters -> models -> A", "modelParameters -> models -> B -> ESCMaxCurrent",
          "modelParameters -> models -> C"},
         sixty, {"B", "C"}},
        {R"({"defaultModel": 3, "models": {"Edge": {"ESCMaxCurrent": 60}}})",
         "Type mismatch for 'modelParameters -> defaultModel': expected Dictionary",
         {"modelParameters -> defaultModel"}, ModelConfig{}, {"Edge"}},
        {R"({"defaultModel": {"ESCMaxCurrent": 60, "wingspan": 1.2}, "models": {}, "_inherit": false})", "", {},
         sixty, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        std::vector<std::string> dropped;
        const UnifiedConfig config = UnifiedConfig::decode(
            OrderedJson::parse(std::string(R"({"version": "1.0", "modelParameters": )") + c.section + "}"), &dropped);
        // Wrapped in a string_view to look at the characters; the bare pointer would say nothing
        // about whether the text is empty.
        if (std::string_view(c.warning).empty()) {
            EXPECT_TRUE(dropped.empty());
            ASSERT_TRUE(config.modelParameters);
            EXPECT_EQ(config.modelParameters->defaultModel, c.keptDefaultModel);
        } else {
            EXPECT_FALSE(config.modelParameters);
            // Exactly one warning is expected, however many faults the section holds.
            EXPECT_EQ(dropped, std::vector<std::string>{"Section 'modelParameters' ignored: " + std::string(c.warning)});
        }

        std::vector<DecodingFailure> faults;
        const OrderedJson section = OrderedJson::parse(c.section);
        // The section is parsed by itself here, so the node is given its place in the document.
        // Without that starting path the faults would not read like those of the whole file.
        const UnifiedConfig::ModelParameters kept =
            UnifiedConfig::ModelParameters::decodeKeepingFaults(JsonNode(section, {"modelParameters"}), faults);
        std::vector<std::string> faultPaths;
        for (const DecodingFailure& fault : faults) faultPaths.push_back(fault.pathText());
        EXPECT_EQ(faultPaths, c.faults);
        EXPECT_EQ(kept.defaultModel, c.keptDefaultModel);
        // Names are taken from the encoded section and so come in the order encode writes them. A
        // model that was left out is missing here.
        EXPECT_EQ(keysOf(kept.encode()["models"]), c.keptModels);
        // Where nothing is faulty, both answers read the same record.
        if (config.modelParameters) {
            EXPECT_EQ(kept, *config.modelParameters);
        }
    }
    // A section that is no object at all keeps only the defaults.
    std::vector<DecodingFailure> faults;
    // The node gets no starting path this time, so the single fault must have an empty one.
    const OrderedJson list = OrderedJson::array();
    EXPECT_EQ(UnifiedConfig::ModelParameters::decodeKeepingFaults(JsonNode(list), faults),
              UnifiedConfig::ModelParameters{});
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_TRUE(faults[0].valuePath().empty());
    EXPECT_DOUBLE_EQ(UnifiedConfig::ModelParameters{}.defaultModel.ESCMaxCurrent, config::kDefaultESCMaxCurrent);
}

// Absent fields are left out instead of being written as null. The current is stored as a double,
// which is why 45 is written as 45.0.
TEST(ModelParametersSection, EncoderWritesRequiredThenPresentKeysInOrder) {
    UnifiedConfig::ModelParameters::ModelConfig entry;
    entry.ESCMaxCurrent = 45;
    entry.flyingStyle = "mild";
    EXPECT_EQ(entry.encode().dump(), R"({"ESCMaxCurrent":45.0,"flyingStyle":"mild"})");

    // The flying style was set first yet is expected last, so the order comes from the encoder and
    // not from the assignments here.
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
    // The pole count must stay a JSON integer, written as 14 and not 14.0.
    EXPECT_TRUE(full["motorPoles"].is_number_integer());
    // With the optional fields filled in, one that is written but not read back would make the two
    // records differ.
    EXPECT_EQ(UnifiedConfig::ModelParameters::ModelConfig::decode(JsonNode(full)), entry);

    UnifiedConfig::ModelParameters section;
    section.defaultModel = entry;
    section.models["Edge"] = entry;
    EXPECT_EQ(keysOf(section.encode()), (std::vector<std::string>{"defaultModel", "models"}));
    // The same round trip for the whole section, with a full record both as the default model and
    // as a named one.
    EXPECT_EQ(UnifiedConfig::ModelParameters::decode(JsonNode(section.encode())), section);
}

}  // namespace
}  // namespace veltrana
