/*
 * Exercises the whole configuration document: which faults reject it, which only drop a section,
 * and what the encoder writes back. Tables of small JSON texts are decoded and compared by failure
 * kind, path and message, or by which sections are present afterwards. One large document then
 * goes through decode, encode and decode again and must come out unchanged. That same text is the
 * starting point for a randomised test, which damages copies of it and accepts only a decoded
 * result or a DecodingError.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ConfigTestSupport.hpp"
#include "Core/Configuration/UnifiedConfig.hpp"

namespace veltrana {
namespace {

using test::documentFailure;
using test::expectOutcome;
using test::keysOf;
using test::Outcome;
using Kind = DecodingFailureKind;

TEST(UnifiedConfigDecoding, VersionAloneDecodesWithEverySectionAbsent) {
    UnifiedConfig config = UnifiedConfig::decodeText(R"({"version": "1.0"})");
    // Comparing with a default-built configuration covers all sections at once, so a section that
    // came out present but empty would show up as a difference.
    UnifiedConfig expected;
    expected.version = "1.0";
    EXPECT_EQ(config, expected);
}

// One document that must be rejected. The description is compared as whole text, so rewording a
// message or changing how a path is joined breaks these cases.
struct RootFailureCase {
    const char* name;
    std::string text;
    Kind kind;
    std::string description;
};

TEST(UnifiedConfigDecoding, FaultsThatFailTheDocumentReportKindKeyAndPath) {
    // The cases separate four kinds: a key that is not there, a key holding null, a value of the
    // wrong type, and a value of the right type that cannot be represented. For example, 3.5 is a
    // type mismatch for Int64, while 1e30 is a number but too large, so it counts as corrupted
    // data. A root fault has an empty path, which leaves '' in the text.
    const std::vector<RootFailureCase> cases{
        {"array root", "[]", Kind::typeMismatch, "Type mismatch for '': expected Dictionary"},
        {"text root", R"("1.0")", Kind::typeMismatch, "Type mismatch for '': expected Dictionary"},
        {"null root", "null", Kind::valueNotFound, "Missing value for '': expected Dictionary"},
        {"no version", "{}", Kind::keyNotFound, "Missing required key 'version' at: "},
        {"numeric version", R"({"version": 1.0})", Kind::typeMismatch, "Type mismatch for 'version': expected String"},
        {"null version", R"({"version": null})", Kind::valueNotFound, "Missing value for 'version': expected String"},
        {"text session number", R"({"version": "1.0", "lastSelectedSession": "3"})", Kind::typeMismatch,
         "Type mismatch for 'lastSelectedSession': expected Int64"},
        {"fractional session number", R"({"version": "1.0", "lastSelectedSession": 3.5})", Kind::typeMismatch,
         "Type mismatch for 'lastSelectedSession': expected Int64"},
        {"session number beyond 64 bits", R"({"version": "1.0", "lastSelectedSession": 1e30})", Kind::dataCorrupted,
         "Invalid data at 'lastSelectedSession': Parsed JSON number <1e+30> does not fit in Int64."},
        {"session control not an object", R"({"version": "1.0", "sessionControl": []})", Kind::typeMismatch,
         "Type mismatch for 'sessionControl': expected Dictionary"},
        {"session entry without outputEnable", R"({"version": "1.0", "sessionControl": {"1": {"sessionEnable": true}}})",
         Kind::keyNotFound, "Missing required key 'outputEnable' at: sessionControl -> 1"},
        {"numeric sessionEnable",
         R"({"version": "1.0", "sessionControl": {"1": {"sessionEnable": 1, "outputEnable": true}}})",
         Kind::typeMismatch, "Type mismatch for 'sessionControl -> 1 -> sessionEnable': expected Bool"},
        {"null outputEnable",
         R"({"version": "1.0", "sessionControl": {"2": {"sessionEnable": true, "outputEnable": null}}})",
         Kind::valueNotFound, "Missing value for 'sessionControl -> 2 -> outputEnable': expected Bool"},
        {"numeric start time",
         R"({"version": "1.0", "sessionControl": {"1": {"sessionEnable": true, "outputEnable": true, "startTime": 5}}})",
         Kind::typeMismatch, "Type mismatch for 'sessionControl -> 1 -> startTime': expected String"},
        {"text gpx flag",
         R"({"version": "1.0", "sessionControl": {"1": {"sessionEnable": true, "outputEnable": true, "gpxOutputEnable": "no"}}})",
         Kind::typeMismatch, "Type mismatch for 'sessionControl -> 1 -> gpxOutputEnable': expected Bool"},
        {"null session entry", R"({"version": "1.0", "sessionControl": {"1": null}})", Kind::valueNotFound,
         "Missing value for 'sessionControl -> 1': expected Dictionary"},
        {"sensor entry without fields", R"({"version": "1.0", "sensorFilter": {"ESC": {"enabled": false}}})",
         Kind::keyNotFound, "Missing required key 'fields' at: sensorFilter -> ESC"},
        {"summary field of the wrong kind",
         R"({"version": "1.0", "csvSummary": {"timeBucketSeconds": 1, "columns": [{"sensor": "ESC", "fields": {"current": 5}}]}})",
         Kind::typeMismatch, "Type mismatch for 'csvSummary -> columns -> Index 0 -> fields -> current': expected String or [String]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The failure is asserted before it is dereferenced below. If a text decoded after all,
        // the test would stop here under the case's name.
        auto failure = documentFailure(c.text);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind, c.kind);
        EXPECT_EQ(failure->description(), c.description);
    }
}

TEST(UnifiedConfigDecoding, ErrorWhatIsTheDescription) {
    try {
        UnifiedConfig::decodeText(R"({"version": 1})");
        // Without this line a document that decoded would pass silently, since every check sits in
        // the handler.
        FAIL() << "expected a failure";
    } catch (const DecodingError& error) {
        // what() has to match the readable description, while failure() gives the same facts in
        // separate parts: key, path, expected type and numeric code.
        EXPECT_STREQ(error.what(), "Type mismatch for 'version': expected String");
        EXPECT_EQ(error.failure().key, "version");
        EXPECT_EQ(error.failure().codingPath, CodingPath{"version"});
        EXPECT_EQ(error.failure().expectedType, "String");
        EXPECT_EQ(error.failure().code(), 2);
    }
}

// Every root key with values of the wrong kind: the six keys that fail the
// document do so, the others are dropped and the rest of the document kept.
TEST(UnifiedConfigDecoding, WrongKindAtEachRootKeyFailsOrDropsAsTheKeyDemands) {
    // One root key, what a wrong kind of value does to it, and how to see that its section was
    // decoded. The predicate is a std::function so that each row can look at a different member.
    struct Case {
        const char* key;
        Outcome wrongKind;
        std::function<bool(const UnifiedConfig&)> present;
    };
    // Five of the six fatal keys are listed. The sixth, "version", cannot go through this table as
    // the others do and has its own cases among the document failures above.
    const std::vector<Case> cases{
        {"sessionControl", Outcome::failsDocument, [](const UnifiedConfig& c) { return c.sessionControl.has_value(); }},
        {"lastSelectedSession", Outcome::failsDocument, [](const UnifiedConfig&) { return true; }},
        {"outputSettings", Outcome::dropsSection, [](const UnifiedConfig& c) { return c.outputSettings.has_value(); }},
        {"sensorFilter", Outcome::failsDocument, [](const UnifiedConfig& c) { return c.sensorFilter.has_value(); }},
        {"finalSummary", Outcome::failsDocument, [](const UnifiedConfig& c) { return c.finalSummary.has_value(); }},
        {"csvSummary", Outcome::failsDocument, [](const UnifiedConfig& c) { return c.csvSummary.has_value(); }},
        {"gridDisplay", Outcome::dropsSection, [](const UnifiedConfig& c) { return c.gridDisplay.has_value(); }},
        {"graphConfig", Outcome::dropsSection, [](const UnifiedConfig& c) { return c.graphConfig.has_value(); }},
        {"userNames", Outcome::dropsSection, [](const UnifiedConfig& c) { return c.userNames.has_value(); }},
        {"columnNames", Outcome::dropsSection, [](const UnifiedConfig& c) { return c.columnNames.has_value(); }},
        {"modelParameters", Outcome::dropsSection, [](const UnifiedConfig& c) { return c.modelParameters.has_value(); }},
        {"flightDetection", Outcome::dropsSection, [](const UnifiedConfig& c) { return c.flightDetection.has_value(); }},
        {"frSkyMapping", Outcome::dropsSection, [](const UnifiedConfig& c) { return c.frSkyMapping.has_value(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Text, a boolean and an array are wrong for every listed key, because each expects an
        // object except the session number, which expects an integer.
        for (const char* wrong : {"\"text\"", "true", "[1, 2]"}) {
            expectOutcome(c.key, wrong, c.wrongKind, c.present);
        }
        // A null counts as absent for every key.
        auto config = expectOutcome(c.key, "null", Outcome::dropsSection, [&](const UnifiedConfig& d) {
            // The row for the session number has a predicate that is simply true, so it cannot
            // show absence. It is forced to false here, and the other keys are asked through their
            // own predicate.
            return std::string_view(c.key) != "lastSelectedSession" && c.present(d);
        });
        // Even for the keys that reject the document on a wrong kind, null must leave a decoded
        // configuration.
        ASSERT_TRUE(config);
    }
}

// A dropped section is still dropped, but no longer without a word.
TEST(UnifiedConfigDecoding, EachDroppedSectionIsNamedWithItsReason) {
    // A member to splice in after the version, and the one message expected for it. A null pointer
    // means that nothing may be reported.
    struct Case { const char* member; const char* expected; };
    const Case cases[] = {
        {R"("outputSettings": 42)",
         "Section 'outputSettings' ignored: Type mismatch for 'outputSettings': expected Dictionary"},
        {R"("flightDetection": "on")",
         "Section 'flightDetection' ignored: Type mismatch for 'flightDetection': expected Dictionary"},
        {R"("outputSettings": {"messageTypes": {}})",
         "Section 'outputSettings' ignored: Missing required key 'format' at: outputSettings"},
        {R"("userNames": {"a": 1})", "Section 'userNames' ignored: Type mismatch for 'userNames -> a': expected String"},
        {R"("outputSettings": null)", nullptr},  // null is absence, not a fault
    };
    for (const Case& c : cases) {
        std::vector<std::string> dropped;
        // The second argument collects the messages. Decoding succeeds in every case, so this list
        // is where a caller learns that something was left out.
        const UnifiedConfig config =
            UnifiedConfig::decodeText(std::string(R"({"version": "1.0", )") + c.member + "}", &dropped);
        EXPECT_FALSE(config.outputSettings.has_value()) << c.member;
        EXPECT_FALSE(config.flightDetection.has_value()) << c.member;
        if (c.expected) {
            // Comparing the complete list rather than searching it also proves that one fault
            // gives one message, with no follow-ups from inside the section.
            EXPECT_EQ(dropped, std::vector<std::string>{c.expected}) << c.member;
        } else {
            EXPECT_TRUE(dropped.empty()) << c.member;
        }
    }
}

TEST(UnifiedConfigDecoding, InheritanceMarkerAloneDecodesPerSectionRules) {
    // The marker is the only key in each section, so what the sections otherwise require is
    // missing from all of them. The checks below show three results: absent, present with
    // defaults, and present with the marker kept.
    const std::string text = R"({"version": "1.0",
        "outputSettings": {"_inherit": true}, "modelParameters": {"_inherit": true},
        "userNames": {"_inherit": true}, "columnNames": {"_inherit": true},
        "flightDetection": {"_inherit": true}, "gridDisplay": {"_inherit": true},
        "graphConfig": {"_inherit": true}, "frSkyMapping": {"_inherit": true}})";
    std::vector<std::string> dropped;
    UnifiedConfig config = UnifiedConfig::decodeText(text, &dropped);
    // Each defers to the level above: none is set here, so none is ignored.
    EXPECT_EQ(dropped, std::vector<std::string>{});
    EXPECT_FALSE(config.outputSettings);
    EXPECT_FALSE(config.modelParameters);
    EXPECT_FALSE(config.userNames);
    EXPECT_FALSE(config.columnNames);
    EXPECT_FALSE(config.frSkyMapping);
    ASSERT_TRUE(config.flightDetection);
    // Flight detection is present and equal to a default-built one. The reader therefore cannot
    // tell from it that the document asked for inheritance.
    EXPECT_EQ(*config.flightDetection, UnifiedConfig::FlightDetection{});
    ASSERT_TRUE(config.gridDisplay);
    // The grid keeps the marker as a value, so code holding the decoded section can still see it.
    EXPECT_EQ(config.gridDisplay->_inherit, true);
    EXPECT_TRUE(config.gridDisplay->columns.empty());
    ASSERT_TRUE(config.graphConfig);
    EXPECT_TRUE(config.graphConfig->graphSets.empty());
}

TEST(UnifiedConfigDecoding, SessionEntries) {
    // Entry "1" uses null and false where entry "02" uses values or leaves keys out. Together they
    // show that null and a missing key both end as an unset member.
    UnifiedConfig config = UnifiedConfig::decodeText(R"({"version": "1.0", "sessionControl": {
        "1": {"sessionEnable": true, "outputEnable": false, "startTime": null, "endTime": null,
              "flightDetection": "undefined", "gpxOutputEnable": false},
        "02": {"sessionEnable": false, "outputEnable": true, "startTime": "0:05.00", "endTime": "1:02:03.5"}}})");
    ASSERT_TRUE(config.sessionControl);
    ASSERT_EQ(config.sessionControl->size(), 2u);
    const auto& first = config.sessionControl->at("1");
    EXPECT_TRUE(first.sessionEnable);
    EXPECT_FALSE(first.outputEnable);
    EXPECT_FALSE(first.startTime);
    EXPECT_FALSE(first.endTime);
    // The setting is kept as the text it was, not turned into a boolean, so "undefined" survives
    // as a value of its own.
    EXPECT_EQ(first.flightDetection, "undefined");
    // An unset optional does not compare equal to false, so this line tells a written false from a
    // missing key. The second entry shows the missing case.
    EXPECT_EQ(first.gpxOutputEnable, false);
    // A key with a leading zero stays in the model under its own text.
    EXPECT_EQ(config.sessionControl->count("2"), 0u);
    const auto& second = config.sessionControl->at("02");
    EXPECT_EQ(second.startTime, "0:05.00");
    EXPECT_EQ(second.endTime, "1:02:03.5");
    EXPECT_FALSE(second.flightDetection);
    EXPECT_FALSE(second.gpxOutputEnable);
}

TEST(UnifiedConfigDecoding, LastSelectedSession) {
    EXPECT_FALSE(UnifiedConfig::decodeText(R"({"version": "1.0", "lastSelectedSession": null})").lastSelectedSession);
    // A number written as 4.0 has no fractional part and is accepted as 4, unlike the 3.5 in the
    // failure table.
    EXPECT_EQ(UnifiedConfig::decodeText(R"({"version": "1.0", "lastSelectedSession": 4.0})").lastSelectedSession, 4);
}

TEST(UnifiedConfigDecoding, NameMaps) {
    // A number among the user names drops that map only.
    UnifiedConfig config = UnifiedConfig::decodeText(R"({"version": "1.0",
        "userNames": {"gps_altitude": "Height", "esc_current": 5},
        "columnNames": {"GPS_LOC.altitude": "Alt"}})");
    // "gps_altitude" was a good entry but goes with the rest: a map is taken whole or not at all.
    // The column names beside it are not affected.
    EXPECT_FALSE(config.userNames);
    ASSERT_TRUE(config.columnNames);
    EXPECT_EQ(config.columnNames->at("GPS_LOC.altitude"), "Alt");

    // An empty map is present, not absent.
    UnifiedConfig empty = UnifiedConfig::decodeText(R"({"version": "1.0", "userNames": {}})");
    // The difference matters to callers, because a present map, even without entries, can mean
    // that the user chose to have no names.
    ASSERT_TRUE(empty.userNames);
    EXPECT_TRUE(empty.userNames->empty());

    // A null entry is an entry without a value: the map is dropped.
    EXPECT_FALSE(UnifiedConfig::decodeText(R"({"version": "1.0", "userNames": {"a": null}})").userNames);
}

TEST(UnifiedConfigDecoding, KeysOfOtherLayersAndUnknownKeysAreIgnored) {
    // Keys are matched with their exact case, so "Version": 7 is just another unknown key and
    // neither replaces "version" nor fails for its type. The deep nesting and odd types under the
    // other keys are never judged.
    UnifiedConfig config = UnifiedConfig::decodeText(R"({"version": "1.0",
        "mapSettings": {"_inherit": true, "style": 3}, "frSkyColumnMappings": {"x": [1]},
        "somethingNew": [[[{}]]], "Version": 7})");
    UnifiedConfig expected;
    expected.version = "1.0";
    EXPECT_EQ(config, expected);
}

TEST(UnifiedConfigDecoding, DecodesACodeBuiltTreeToo) {
    OrderedJson tree = OrderedJson::object();
    tree["version"] = "2.0";
    // An int assigned in code is stored as a signed number, whereas the JSON parser stores a
    // non-negative literal as unsigned. The reader has to accept both forms.
    tree["lastSelectedSession"] = 9;
    EXPECT_EQ(UnifiedConfig::decode(tree).lastSelectedSession, 9);
    // A tree that never went through the text parser must report a wrong root with the same
    // exception type.
    EXPECT_THROW(UnifiedConfig::decode(OrderedJson::array()), DecodingError);
}

// Faults of every kind at every depth end in a DecodingError or a dropped
// section, never in another exception.
TEST(UnifiedConfigDecoding, BadInputAtAnyDepthGivesAClearFailure) {
    // Some faults lie in places that would otherwise be ignored or dropped, yet they are fatal
    // because the text cannot be parsed at all. The thousand nested arrays sit under an unknown
    // key, and 1e999 sits in a droppable section but does not fit a double. The byte 0xE9 directly
    // before a closing quote is an incomplete UTF-8 sequence.
    const std::vector<std::pair<std::string, Kind>> failing{
        {"\xEF\xBB\xBF{\"version\": \"1.0\", \"userNames\": {\"a\": \"\xE9\"}}", Kind::dataCorrupted},
        {R"({"version": "1.0", "x": )" + std::string(1000, '[') + std::string(1000, ']') + "}", Kind::dataCorrupted},
        {R"({"version": "1.0", "modelParameters": {"defaultModel": {"ESCMaxCurrent": 1e999}, "models": {}}})",
         Kind::dataCorrupted},
        {R"({"version": "1.0", "finalSummary": {"items": [{"sensor": "ESC", "fields": {"a": [["min"]]}}]}})",
         Kind::typeMismatch},
        {R"({"version": "1.0", "sensorFilter": {"ESC": {"enabled": true, "fields": [1]}}})", Kind::typeMismatch},
        {R"({"version": "1.0", "sessionControl": {"1": []}})", Kind::typeMismatch},
        {"{\"version\": \"1.0\"", Kind::dataCorrupted},
    };
    for (const auto& [text, kind] : failing) {
        // Cut to 120 characters, because the nested case alone is over 2000 characters long.
        SCOPED_TRACE(text.substr(0, 120));
        auto failure = documentFailure(text);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind, kind);
    }

    // Huge numbers inside sections that are only dropped.
    UnifiedConfig config = UnifiedConfig::decodeText(R"({"version": "1.0",
        "modelParameters": {"defaultModel": {"ESCMaxCurrent": 60, "motorPoles": 1e40}, "models": {}},
        "flightDetection": {"esc": {"takeoffDetection": {"rollingAverageSamples": 99999999999999999999}}},
        "lastSelectedSession": -9223372036854775808})");
    EXPECT_FALSE(config.modelParameters);
    EXPECT_FALSE(config.flightDetection);
    // The smallest 64-bit value is in range and must arrive exactly, which would not be certain if
    // large numbers took a detour through floating point near the limit.
    EXPECT_EQ(config.lastSelectedSession, std::numeric_limits<std::int64_t>::min());
}

TEST(UnifiedConfigEncoding, VersionAndEmptySessionControlOnly) {
    UnifiedConfig config = UnifiedConfig::decodeText(R"({"version": "1.0", "sessionControl": {}})");
    // An empty map is written as {} because it was present in the input. Leaving it out would turn
    // present into absent on the next read.
    EXPECT_EQ(config.encode().dump(), R"({"version":"1.0","sessionControl":{}})");
}

TEST(UnifiedConfigEncoding, SessionEntryWritesPresentKeysInDeclarationOrder) {
    UnifiedConfig::SessionControl entry;
    entry.sessionEnable = false;
    entry.outputEnable = true;
    EXPECT_EQ(keysOf(entry.encode()), (std::vector<std::string>{"sessionEnable", "outputEnable"}));
    // The members are set in a different order from the expected keys, so the output order can
    // only come from the encoder.
    entry.gpxOutputEnable = true;
    entry.endTime = "1:00.00";
    entry.startTime = "0:10.00";
    entry.flightDetection = "true";
    EXPECT_EQ(keysOf(entry.encode()), (std::vector<std::string>{"sessionEnable", "outputEnable", "startTime", "endTime",
                                                                "flightDetection", "gpxOutputEnable"}));
}

// A document holding every section, written in the encoder's own order and
// number forms, so that encoding what was decoded must give it back exactly.
const char* fullDocument = R"json({
  "version": "1.0",
  "sessionControl": {
    "1": {"sessionEnable": true, "outputEnable": true, "startTime": "0:05.25", "endTime": "3:07.25",
          "flightDetection": "true", "gpxOutputEnable": true},
    "2": {"sessionEnable": false, "outputEnable": false}
  },
  "lastSelectedSession": 2,
  "outputSettings": {
    "messageTypes": {"DEBUG": {"enabled": false, "destination": "console"},
                     "INFO": {"enabled": true, "destination": "console, log_file"}},
    "logFile": "flight_log.txt",
    "format": "text"
  },
  "sensorFilter": {"ESC": {"enabled": true, "fields": ["current", "voltage"]},
                   "default": {"enabled": false, "fields": []}},
  "finalSummary": {"items": [{"sensor": "GPS_LOC", "fields": {"altitude": ["min", "max"], "latitude": "last"},
                              "fieldOrder": ["altitude", "latitude"]}]},
  "csvSummary": {"timeBucketSeconds": 0.5,
                 "columns": [{"sensor": "ESC", "fields": {"current": "max"}, "fieldOrder": ["current"]}],
                 "columnNames": {"ESC.current": "Current (A)"}},
  "gridDisplay": {"columns": [{"sensor": "ESC", "fields": {"rpm": "last", "current": "last"},
                               "fieldOrder": ["rpm", "current"]}],
                  "_inherit": false},
  "graphConfig": {"defaultSetId": "5B1E0A52-3C7F-4B0E-9D57-0F6A2E9C4D11",
                  "graphSets": [{"id": "5B1E0A52-3C7F-4B0E-9D57-0F6A2E9C4D11", "name": "Power",
                                 "xAxis": "timestamp_time",
                                 "yAxisParameters": [{"id": "A0C1E2F3-0000-4000-8000-000000000001",
                                                      "systemName": "esc_current", "colorHex": "#FF0000",
                                                      "enabled": true, "scaleSync": true}]}]},
  "userNames": {"esc_current": "Amps"},
  "columnNames": {"ESC.current": "Current"},
  "modelParameters": {
    "defaultModel": {"ESCMaxCurrent": 60.0, "motorPoles": 14, "batteryCellCount": 6, "batteryCapacityMAh": 5000,
                     "motorKV": 500, "motorMaxContinuousCurrent": 55.5, "motorWattage": 1800, "motorSize": "4250",
                     "propDiameter": 16.0, "propPitch": 8.0, "propBlades": 2, "propMaterial": "carbon",
                     "edfFanDiameter": 90, "edfBladeCount": 12, "edfThrustToWeightRatio": 1.2,
                     "flyingStyle": "typical"},
    "models": {"Extra 330": {"ESCMaxCurrent": 80.0, "flyingStyle": "aggressive"}}
  },
  "flightDetection": {
    "altitude": {"enabled": true, "takeoffDetection": {"takeoffThresholdFeet": 25.0, "rollingAverageSamples": 10},
                 "landingDetection": {"landingSigmaMultiplier": 2.0}},
    "esc": {"enabled": false, "takeoffDetection": {"currentThresholdPercent": 0.2, "minDurationSeconds": 10.0,
                                                   "upperThresholdPercent": 0.5, "upperMinDurationSeconds": 3.0,
                                                   "rollingAverageSamples": 10, "gapToleranceSeconds": 5.0}},
    "altitudeSensor": "gps",
    "autoTimeRange": {"enabled": true, "paddingSeconds": 15.0}
  },
  "frSkyMapping": {"version": "1.0", "mappings": {"gps_altitude": {"sources": ["GAlt", "Alt"]}}}
})json";

TEST(UnifiedConfigRoundTrip, EverySectionSurvivesEncodeAndDecodeUnchanged) {
    // Parsed once and kept, because the same tree is both the input of the decoder and the
    // yardstick for the encoder.
    const OrderedJson original = parseJsonDocument(fullDocument);
    UnifiedConfig config = UnifiedConfig::decode(original);

    // Nothing was dropped.
    EXPECT_TRUE(config.sessionControl && config.lastSelectedSession && config.outputSettings && config.sensorFilter &&
                config.finalSummary && config.csvSummary && config.gridDisplay && config.graphConfig &&
                config.userNames && config.columnNames && config.modelParameters && config.flightDetection &&
                config.frSkyMapping);

    const OrderedJson encoded = config.encode();
    // Any value that was lost, added or changed on the way shows up here, and the indented dump
    // makes the difference readable. When a section gains a member, extend the full document too,
    // or the member goes untested here.
    EXPECT_EQ(encoded, original) << encoded.dump(2);
    // The root order is checked separately by name, so a moved section is reported as such and not
    // only as two unequal trees.
    EXPECT_EQ(keysOf(encoded),
              (std::vector<std::string>{"version", "sessionControl", "lastSelectedSession", "outputSettings",
                                        "sensorFilter", "finalSummary", "csvSummary", "gridDisplay", "graphConfig",
                                        "userNames", "columnNames", "modelParameters", "flightDetection",
                                        "frSkyMapping"}));
    // Decoding again must give an equal configuration, first from the tree and then from text with
    // sorted keys. Sorting cannot disturb the summary and grid items, since each of them in this
    // document states its fieldOrder and does not depend on the order of its fields.
    EXPECT_EQ(UnifiedConfig::decode(encoded), config);
    // Through the sorted file form as well.
    EXPECT_EQ(UnifiedConfig::decodeText(sortedJsonText(encoded)), config);
}

}  // namespace
}  // namespace veltrana

namespace veltrana {
namespace {

// Damaged copies of a full document either decode or throw DecodingError;
// nothing else may escape.
TEST(UnifiedConfigRoundTrip, DamagedDocumentsOnlyEverFailWithADecodingError) {
    const std::string original = fullDocument;
    // Mostly characters that mean something in JSON: brackets, quotes, digits, signs and letters
    // from its literals. A random one is thus likely to bend the structure or a value. The last
    // two bytes are for broken text: 0xFF never occurs in UTF-8, and 0xC3 needs a continuation
    // byte after it.
    const std::string alphabet = "{}[]\",:0123456789.eE+-tfnul \\\xFF\xC3";
    // A fixed seed makes each run produce the same damage, so a failure can be repeated. The
    // standard fixes the output of mt19937, and plain remainders are used instead of library
    // distributions, whose results may differ between implementations.
    std::mt19937 random(20240611);
    int decoded = 0, failed = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = original;
        // One to four edits. Few edits leave some documents readable, which the last checks of the
        // test depend on.
        int edits = 1 + static_cast<int>(random() % 4);
        // The emptiness test protects the remainder below: after a cut at position 0 the size is
        // zero, and random() % 0 would be undefined.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            std::size_t at = random() % text.size();
            char c = alphabet[random() % alphabet.size()];
            // Overwrite, delete, insert, or cut off everything from the position onwards. A cut at
            // 100 leaves the first 100 bytes, as a half-written file would.
            switch (random() % 4) {
                case 0: text[at] = c; break;
                case 1: text.erase(at, 1); break;
                case 2: text.insert(at, 1, c); break;
                case 3: text.resize(at); break;
            }
        }
        try {
            // The result is thrown away; what counts is how the call ends. An exception of another
            // type is not caught below and fails the test.
            UnifiedConfig::decodeText(text);
            ++decoded;
        } catch (const DecodingError& error) {
            // A rejected document must also say something about why.
            EXPECT_FALSE(error.failure().description().empty());
            ++failed;
        }
    }
    // Each round adds to exactly one counter, so the sum confirms that no round went missing.
    EXPECT_EQ(decoded + failed, 3000);
    // Both outcomes have to occur. If all copies failed, or none did, the edits would no longer
    // test the border between the two.
    EXPECT_GT(decoded, 0);
    EXPECT_GT(failed, 0);
}

}  // namespace
}  // namespace veltrana
