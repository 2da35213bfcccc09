/*
 * Checks the flight detection section of the configuration: how its JSON becomes optional
 * settings, what a mistyped value costs, and how the settings are written back. Absent and null
 * settings stay unset after decoding; defaults come in later, when the section is resolved into
 * parameters. Decoding a whole document drops the section on any fault, whereas the fault-keeping
 * decoder records the fault and keeps the other settings. The spellings of the altitude sensor
 * choice are tested first, because the section accepts only those.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ConfigTestSupport.hpp"
#include "Core/Configuration/AltitudeSensorChoice.hpp"
#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/ModelParameterQueries.hpp"
#include "Core/Configuration/UnifiedConfig.hpp"

namespace veltrana {
namespace {

using test::expectOutcome;
using test::keysOf;
using test::Outcome;
using FlightDetection = UnifiedConfig::FlightDetection;

using test::SectionCase;

// Wraps the value in the smallest document around it and decodes the whole, so the result is empty
// when the section was dropped. The value is pasted as it stands and must be valid JSON.
std::optional<FlightDetection> sectionOf(const char* value) {
    return UnifiedConfig::decodeText(std::string(R"({"version": "1.0", "flightDetection": )") + value + "}")
        .flightDetection;
}

TEST(AltitudeSensorChoice, RawValuesAndDescriptions) {
    EXPECT_EQ(rawValue(AltitudeSensorChoice::automatic), "auto");
    EXPECT_EQ(rawValue(AltitudeSensorChoice::barometer), "barometer");
    EXPECT_EQ(rawValue(AltitudeSensorChoice::gps), "gps");
    // Goes through the list of choices, so that one added there is checked for a round trip as
    // well.
    for (AltitudeSensorChoice choice : allAltitudeSensorChoices) {
        EXPECT_EQ(altitudeSensorChoiceFromRawValue(rawValue(choice)), choice);
    }
    // Spellings are matched exactly, letter case included; anything else gives no value instead of
    // falling back to automatic.
    EXPECT_EQ(altitudeSensorChoiceFromRawValue("AUTO"), std::nullopt);
    EXPECT_EQ(altitudeSensorChoiceFromRawValue("Gps"), std::nullopt);
    EXPECT_EQ(altitudeSensorChoiceFromRawValue(""), std::nullopt);
    EXPECT_EQ(description(AltitudeSensorChoice::automatic), "Auto (prefer barometric, fallback to GPS)");
    EXPECT_EQ(description(AltitudeSensorChoice::barometer), "Barometric only");
    EXPECT_EQ(description(AltitudeSensorChoice::gps), "GPS only");
}

TEST(FlightDetectionSection, AnyFaultAtAnyDepthDropsTheWholeSection) {
    // Null counts as absent at each of the four top-level keys. Types are not converted: a number
    // in quotes, 1 for a boolean, true for a number and 7.5 for a sample count are all faults,
    // whereas 7 is accepted.
    const std::vector<SectionCase> cases{
        {R"({})", Outcome::decodes},
        {R"({"_inherit": true})", Outcome::decodes},
        {R"({"esc": null, "altitude": null, "altitudeSensor": null, "autoTimeRange": null})", Outcome::decodes},
        {R"({"altitude": {"takeoffDetection": {"rollingAverageSamples": 7}}})", Outcome::decodes},
        {R"({"altitude": {"takeoffDetection": {"rollingAverageSamples": 7.5}}})", Outcome::dropsSection},
        {R"({"altitudeSensor": "AUTO"})", Outcome::dropsSection},
        {R"({"altitudeSensor": "baro"})", Outcome::dropsSection},
        {R"({"altitudeSensor": 1})", Outcome::dropsSection},
        {R"({"esc": 5})", Outcome::dropsSection},
        {R"({"esc": {"enabled": "false"}})", Outcome::dropsSection},
        {R"({"esc": {"takeoffDetection": {"gapToleranceSeconds": "5"}}})", Outcome::dropsSection},
        {R"({"esc": {"takeoffDetection": []}})", Outcome::dropsSection},
        {R"({"altitude": {"landingDetection": {"landingSigmaMultiplier": true}}})", Outcome::dropsSection},
        {R"({"autoTimeRange": {"paddingSeconds": "15"}})", Outcome::dropsSection},
        {R"({"autoTimeRange": {"enabled": 1}})", Outcome::dropsSection},
        {R"([])", Outcome::dropsSection},
    };
    for (const auto& c : cases) {
        // The callback looks only at whether the section survived, not at the values in it.
        expectOutcome("flightDetection", c.value, c.outcome,
                      [](const UnifiedConfig& config) { return config.flightDetection.has_value(); });
    }
}

// One decoder, two answers to a mistyped value: the per-log file (what the
// command line and the detector read) drops the whole section with a
// warning naming the fault, so every setting takes its default; read while
// keeping faults, only the mistyped setting is lost.
TEST(FlightDetectionSection, AMistypedValueDropsTheSectionOrOnlyItsSetting) {
    struct Case {
        const char* section;
        const char* faultPath;  // of the mistyped value
        // Read while keeping faults: the mistyped setting at its default,
        // the others as written.
        FlightDetectionParameters kept;
    };
    // "4" in quotes is lost, so the minimum duration stays at its default, while the neighbouring
    // 0.6 and the disabled altitude detection are kept.
    FlightDetectionParameters minDurationLost;
    minDurationLost.altitudeEnabled = false;
    minDurationLost.escUpperThresholdPercent = 0.6;
    // Here the whole esc value is a list, so each ESC setting stays at its default and only the 40
    // feet from the altitude part survive.
    FlightDetectionParameters escObjectLost;
    escObjectLost.altitudeTakeoffThresholdFeet = 40.0;
    // "GPS" is not the accepted spelling "gps", so the sensor choice stays at its default, while
    // ESC detection is still switched off.
    FlightDetectionParameters sensorLost;
    sensorLost.escEnabled = false;
    const std::vector<Case> cases{
        {R"({"esc": {"takeoffDetection": {"minDurationSeconds": "4", "upperThresholdPercent": 0.6}},
             "altitude": {"enabled": false}})",
         "flightDetection -> esc -> takeoffDetection -> minDurationSeconds", minDurationLost},
        {R"({"esc": [1], "altitude": {"takeoffDetection": {"takeoffThresholdFeet": 40}}})", "flightDetection -> esc",
         escObjectLost},
        {R"({"altitudeSensor": "GPS", "esc": {"enabled": false}})", "flightDetection -> altitudeSensor", sensorLost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        ConfigurationManager manager;
        const std::vector<std::string> dropped = manager.loadConfigurationDocument(
            OrderedJson::parse(std::string(R"({"version": "1.0", "flightDetection": )") + c.section + "}"), "x.json");
        // Must stop here if the count is wrong, since the checks below read the first entry.
        ASSERT_EQ(dropped.size(), 1u);
        EXPECT_EQ(dropped[0].rfind("Section 'flightDetection' ignored: ", 0), 0u) << dropped[0];
        EXPECT_NE(dropped[0].find(c.faultPath), std::string::npos) << dropped[0];
        // The valid settings of the section are gone too: 0.6 for the upper threshold, for
        // example, does not get through on this route.
        EXPECT_EQ(manager.getFlightDetectionParameters(), kFlightDetectionDefaults);

        std::vector<DecodingFailure> faults;
        const OrderedJson section = OrderedJson::parse(c.section);
        // The node is given the section name as its starting path. Without it the fault path would
        // lack the "flightDetection" part that the message of the document route contains.
        const FlightDetection kept = FlightDetection::decodeKeepingFaults(JsonNode(section, {"flightDetection"}), faults);
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_EQ(faults[0].pathText(), c.faultPath);
        // The resolver fills each setting left unset with its default, which makes the result
        // comparable with a full set of parameters.
        EXPECT_EQ(ModelParameterQueries::flightDetectionParameters(&kept), c.kept);
    }
    // A section that is no object at all keeps nothing.
    std::vector<DecodingFailure> faults;
    const OrderedJson list = OrderedJson::array();
    EXPECT_EQ(FlightDetection::decodeKeepingFaults(JsonNode(list), faults), FlightDetection{});
    EXPECT_EQ(faults.size(), 1u);
}

TEST(FlightDetectionSection, EmptyAndInheritanceMarkerHoldNoSettings) {
    // The decoded value is an optional, and an empty optional never equals a section. So this also
    // proves that the section is present, not dropped.
    EXPECT_EQ(sectionOf("{}"), FlightDetection{});
    EXPECT_EQ(sectionOf(R"({"_inherit": true})"), FlightDetection{});
}

TEST(FlightDetectionSection, PartialSettingsLeaveTheRestAbsent) {
    auto esc = sectionOf(R"({"esc": {"enabled": false}})");
    ASSERT_TRUE(esc && esc->esc);
    // Compares the optional with false: an explicit false is a setting and must not be confused
    // with an absent one.
    EXPECT_EQ(esc->esc->enabled, false);
    EXPECT_FALSE(esc->esc->takeoffDetection);

    auto duration = sectionOf(R"({"esc": {"takeoffDetection": {"minDurationSeconds": 4}}})");
    ASSERT_TRUE(duration && duration->esc && duration->esc->takeoffDetection);
    // The whole number 4 in the JSON is accepted for a setting that holds a fraction.
    EXPECT_EQ(duration->esc->takeoffDetection->minDurationSeconds, 4.0);
    // Checks that the optional holds nothing, not that it holds false. A held false would make
    // this line fail.
    EXPECT_FALSE(duration->esc->enabled);
    EXPECT_FALSE(duration->esc->takeoffDetection->currentThresholdPercent);

    // A null beside a real value leaves only its own setting unset.
    auto range = sectionOf(R"({"autoTimeRange": {"enabled": null, "paddingSeconds": 30}})");
    ASSERT_TRUE(range && range->autoTimeRange);
    EXPECT_FALSE(range->autoTimeRange->enabled);
    EXPECT_EQ(range->autoTimeRange->paddingSeconds, 30.0);

    auto sensor = sectionOf(R"({"altitudeSensor": "barometer"})");
    ASSERT_TRUE(sensor);
    EXPECT_EQ(sensor->altitudeSensor, AltitudeSensorChoice::barometer);
}

TEST(FlightDetectionSection, EncoderWritesOnlyPresentKeysInOrder) {
    FlightDetection section;
    section.altitudeSensor = AltitudeSensorChoice::barometer;
    EXPECT_EQ(section.encode().dump(), R"({"altitudeSensor":"barometer"})");
    EXPECT_EQ(FlightDetection{}.encode().dump(), "{}");

    // The parts are filled in a different order from the keys expected below, so the order must
    // come from the encoder and not from the assignments.
    section.autoTimeRange = FlightDetection::AutoTimeRange{true, 15.0};
    section.esc = FlightDetection::ESCDetection{};
    // Brace values go by member position; reordering the members of the struct would shift them to
    // other settings.
    section.esc->takeoffDetection = FlightDetection::ESCDetection::ESCTakeoffDetection{0.2, 10.0, 0.5, 3.0, 10, 5.0};
    section.altitude = FlightDetection::AltitudeDetection{};
    section.altitude->enabled = true;
    section.altitude->landingDetection = FlightDetection::AltitudeDetection::AltitudeLandingDetection{2.0};
    section.altitude->takeoffDetection = FlightDetection::AltitudeDetection::AltitudeTakeoffDetection{25.0, 10};

    const OrderedJson encoded = section.encode();
    EXPECT_EQ(keysOf(encoded), (std::vector<std::string>{"altitude", "esc", "altitudeSensor", "autoTimeRange"}));
    EXPECT_EQ(keysOf(encoded["altitude"]), (std::vector<std::string>{"enabled", "takeoffDetection", "landingDetection"}));
    EXPECT_EQ(keysOf(encoded["altitude"]["takeoffDetection"]),
              (std::vector<std::string>{"takeoffThresholdFeet", "rollingAverageSamples"}));
    // The enabled setting of esc was never set, so its key is missing instead of being written as
    // null or false.
    EXPECT_EQ(keysOf(encoded["esc"]), (std::vector<std::string>{"takeoffDetection"}));
    EXPECT_EQ(keysOf(encoded["esc"]["takeoffDetection"]),
              (std::vector<std::string>{"currentThresholdPercent", "minDurationSeconds", "upperThresholdPercent",
                                        "upperMinDurationSeconds", "rollingAverageSamples", "gapToleranceSeconds"}));
    EXPECT_EQ(keysOf(encoded["autoTimeRange"]), (std::vector<std::string>{"enabled", "paddingSeconds"}));
    // Decoding the output must give back an equal section, which catches a key that is written
    // under one name and read under another.
    EXPECT_EQ(FlightDetection::decode(JsonNode(encoded)), section);
}

}  // namespace
}  // namespace veltrana
