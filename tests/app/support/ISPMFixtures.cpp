/*
 * Builds the setups that tests load into an ISPMDocument or write to a temporary folder. Small
 * helpers make the repeated pieces, cpCache and audioEvent join them into sections, and fullSetup
 * joins those into a whole setup. ispmFixtureJson picks a fixture by its enumerator; many fixtures
 * start from fullSetup and replace or remove one section, so a change there reaches them as well.
 * The values are built anew on each call, so a test may alter its copy freely. Text, document and
 * file forms all pass through ispmFixtureText and so share one serialisation.
 */
#include "support/ISPMFixtures.hpp"

#include "model/setup/ISPMDocument.hpp"

#include "Core/Support/AtomicFileWriter.hpp"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace veltrana::apptest {
namespace {

using J = ISPMFixtureJson;

// The type is stored as given and not checked against the text, so a caller can pair an empty text
// with whichever type a case needs.
J speechItem(const char* text, int type) { return J{{"data", text}, {"type", type}}; }

// Adds the extra `_IContent` level that the trainer and timer reports have around an item; the
// other sections hold the item directly.
J content(const char* text, int type) { return J{{"_IContent", speechItem(text, type)}}; }

// The point count is written as passed, not taken from the lists, so the caller has to keep all
// three in step. A count that differs from the lists would make a different, malformed case.
J curve(std::int64_t points, std::int64_t mode, const J& xs, const J& ys)
{
    return J{{"Points", points}, {"CurveMode", mode}, {"XValues", xs}, {"YValues", ys}};
}

// Each output equals its input, so the mode is the one thing that varies between two of these
// curves. The last step is 1023 wide where the others are 1024, because the range ends at 2047.
J straightCurve(std::int64_t mode)
{
    const J line = J::array({-2048, -1024, 0, 1024, 2047});
    return curve(5, mode, line, line);
}

// Gives a complete servo entry with neutral settings; cpCache changes single members afterwards by
// position. The function number goes into `Name`, while the texts go into `NameShort` and
// `NameLong`, so a reader has to take `Name` as a number.
J servo(int function, const char* shortName, const char* longName, int useManualName, int sourceId)
{
    return J{
        {"Name", function},          {"NameShort", shortName},
        {"NameLong", longName},      {"UseManualName", useManualName},
        {"SourceId", sourceId},      {"ConditionId", 0},
        {"ActivePositions", 65535},  {"Speed", 0},
        {"SpeedDown", 0},            {"SubTrim", 0},
        {"InhPosition", 0},          {"TravelLimitHigh", 100},
        {"TravelLimitLow", 100},     {"Reverse", 0},
        {"AbsLimitHigh", 150},       {"AbsLimitLow", 150},
        {"VSource", 0},              {"TrimId", 0},
        {"Balance", J{{"Points", 5}, {"CurveMode", 0}}},
    };
}

// The order of the servo entries matters: the edits below and the pointer
// /CPCache/Servo/0/FutureServoKey in ispmUnknownMembers address them by index. A new entry belongs
// at the end, or those have to move with it.
J cpCache()
{
    J servos = J::array();
    servos.push_back(servo(1, "THR", "Throttle servo", 1, 0));
    // Function 2 occurs twice, here without names and again at index 4 with a long name, so a
    // lookup by function number meets a duplicate.
    servos.push_back(servo(2, "", "", 0, 0));
    servos.push_back(servo(3, "", "", 0, 195));
    servos.push_back(servo(9, "", "", 0, 0));  // driven by the first programmable mix
    servos.push_back(servo(2, "  ", "Left aileron", 1, 0));  // blank short name: not a named channel
    servos.push_back(servo(4, "HÖH", "Höhenruder ✈", 1, 0));
    // Index 2 is the entry for function 3, which thereby differs from the neutral settings in its
    // source, direction and sub trim at once.
    servos[2]["Reverse"] = 1;
    servos[2]["SubTrim"] = -20;
    // Mixes a fraction, null, a boolean and a non-ASCII text, so that code which copies an
    // unfamiliar member is tried with several JSON types in one value.
    servos[0]["FutureServoKey"] = J::array({1.5, nullptr, true, "ß"});

    J pmix = J::array();
    // The complete mix: three curves beside three speeds, and a name with outer spaces and an
    // arrow. Just the middle curve bends, giving -800 at -1024 and 900 at 1024, so picking the
    // wrong curve shows in the numbers.
    pmix.push_back(J{{"AnalogId", 97},
                     {"OutChan", 51},
                     {"MixName", " Ail→Rud "},
                     {"ConditionId", 149},
                     {"ActivePositions", 65535},
                     {"TrimId", 97},
                     {"Speed", J::array({0, 5, 10})},
                     {"Curve", J::array({straightCurve(16),
                                         curve(5, 80, J::array({-2048, -1024, 0, 1024, 2047}),
                                               J::array({-2048, -800, 0, 900, 2047})),
                                         straightCurve(0)})}});
    // Two sparser mixes follow, one with two members and one with none, so a reader cannot count
    // on a curve, a condition or a name being there.
    pmix.push_back(J{{"AnalogId", 0}, {"OutChan", 49}});
    pmix.push_back(J::object());

    // The four sections differ in shape on purpose of coverage: `FlapSys` holds a curve as one
    // object, two mixes hold a list of curves, and `RaeMix` has percentages and no curve.
    // `EleFlpMix` also lacks `Speed`, and two of the names are empty.
    J acro{
        {"FlapSys",
         J{{"ConditionId", 0},
           {"AnalogId", 0},
           {"FlapTarget", J::array({0, 16368, 0, 32736})},
           {"ElevatorTarget", J::array({0, -3274, 0, 0})},
           {"Curve", straightCurve(16)},
           {"CurveAileron", straightCurve(16)},
           {"Speed", J::array({10, 10, 10})}}},
        {"AilRudMix",
         J{{"AnalogId", 0},
           {"OutChan", 52},
           {"ConditionId", 121},
           {"ActivePositions", 3},
           {"MixName", ""},
           {"Curve", J::array({curve(2, 16, J::array({-2048, 2047}), J::array({0, 410}))})},
           {"Speed", J::array({0})}}},
        {"EleFlpMix",
         J{{"AnalogId", 98},
           {"OutChan", 53},
           {"ConditionId", 0},
           {"ActivePositions", 0},
           {"MixName", "Snap flap"},
           {"Curve", J::array({curve(2, 16, J::array({-2048, 2047}), J::array({0, 0}))})}}},
        {"RaeMix",
         J{{"ConditionId", 122},
           {"ActivePositions", 1},
           {"MixName", ""},
           {"FpPercentAileron", 20},
           {"FpPercentElevator", -15}}},
    };

    // The list lengths vary from entry to entry: three values, none, ten, none. In the ten-value
    // entry just the last rate differs, 85 after nine times 90, so reading that stops early or
    // shifts by one is noticed.
    J drExpo = J::array();
    drExpo.push_back(J{{"AnalogId", 97},
                       {"ConditionId", 121},
                       {"DualRateHigh", J::array({100, 100, 70})},
                       {"DualRateLow", J::array({100, 100, 70})},
                       {"ExpoHigh", J::array({0, 10, 20})},
                       {"ExpoLow", J::array({0, 10, 20})}});
    drExpo.push_back(J{{"AnalogId", 98}, {"ConditionId", 0}});
    drExpo.push_back(J{{"AnalogId", 99},
                       {"ConditionId", 149},
                       {"DualRateHigh", J::array({90, 90, 90, 90, 90, 90, 90, 90, 90, 85})},
                       {"DualRateLow", J::array({90, 90, 90, 90, 90, 90, 90, 90, 90, 85})},
                       {"ExpoHigh", J::array({30, 30, 30, 30, 30, 30, 30, 30, 30, 30})},
                       {"ExpoLow", J::array({30, 30, 30, 30, 30, 30, 30, 30, 30, 30})}});
    drExpo.push_back(J{{"AnalogId", 0}});

    // Shares condition 149 with the first mix and the third rate entry, yet has three curves where
    // that rate entry has ten values; the length belongs to the list, not to the condition.
    J thrCurve{
        {"ConditionId", 149},
        {"Curve", J::array({straightCurve(16),
                            curve(5, 80, J::array({-2048, -1024, 0, 1024, 2047}),
                                  J::array({-2048, -1200, -100, 1500, 2047})),
                            straightCurve(0)})},
    };

    // The counter is the smallest positive integer a double cannot hold. Passing it through one
    // would turn 9007199254740993 into 9007199254740992, so a comparison after a round trip
    // reveals the loss.
    return J{
        {"AircraftType", 2},
        {"StickMode", 2},
        {"OutputChannelCount", 8},
        {"Servo", servos},
        {"PMix", pmix},
        {"Acro", acro},
        {"DrExpo", drExpo},
        {"ThrCurve", thrCurve},
        {"UnknownCacheCounter", std::uint64_t{9007199254740993ULL}},  // 2^53 + 1
    };
}

// Fills the known audio sections with at least one entry and adds `FutureSection` and `Priority`,
// which ispmUnknownMembers looks up again. Renaming either means changing the pointers there too.
J audioEvent()
{
    // The volumes are an integer, a negative number and a fraction, and the middle item has no
    // text, so the three reports take different paths through number and text handling.
    J switchEntry{
        {"AssociatedSwitch", J{{"EventId", 121}}},
        {"Enable", true},
        {"Reports", J::array({J{{"data", "Gear down"}, {"type", 2}, {"Volume", 100}},
                              J{{"data", ""}, {"type", 12}, {"Volume", -1}},
                              J{{"data", "Gear up"}, {"type", 1}, {"Volume", 80.5}}})},
        {"Priority", 3.25},
    };
    // Each list uses its own key for the name, the threshold object and the content. `Thrashold`
    // is the spelling these setups use; JSON keys match letter by letter, so correcting it would
    // make another member.
    J modelStart{
        {"AnalogInputList",
         J::array({J{{"AnalogInputName", "Throttle"},
                     {"Enable", true},
                     {"AssociatedAttributeAnalog", J{{"Thrashold", 12.5}}},
                     {"AnalogInputContent", speechItem("Throttle high", 2)}}})},
        {"ServoOutputList",
         J::array({J{{"ServoOutputName", "Gear"},
                     {"Enable", false},
                     {"AssociatedAttributeServo", J{{"Thrashold", 50}}},
                     {"ServoOutputContent", speechItem("Gear position", 11)}}})},
        {"SwitchList",
         J::array({J{{"SwitchName", "Switch H"},
                     {"Enable", true},
                     {"AssociatedAttributeSwitch", J{{"Thrashold", 3.14}}},
                     {"SwitchContent", speechItem("Motor armed", 2)}}})},
    };
    // `CustomReports` has an empty item between two filled ones, so dropping blanks must not
    // disturb the order of the rest. The second flight mode has no display name of its own, though
    // the setup's `FlightModeDisplayName` has one for number 1.
    return J{
        {"SwitchReports", J::array({switchEntry})},
        {"CustomReports",
         J::array({J{{"Enable", true},
                     {"AssociatedCustomSwitch", J{{"EventId", 124}}},
                     {"FrequencyWarning", 30},
                     {"CReports", J::array({speechItem("Flight pack", 2), speechItem("", 2), speechItem("RPM", 2)})}}})},
        {"TouchReports", J::array({J{{"Enable", true}, {"Reports", J::array({speechItem("Timer check", 2)})}}})},
        {"TrimReportList",
         J::array({J{{"AssociatedTrim", J{{"EventId", 151}}},
                     {"Enable", true},
                     {"TrimReports", J::array({speechItem("", 2), speechItem("", 2)})},
                     {"ExclusiveVoice", speechItem("Aileron trim", 2)}}})},
        {"TelemetryWarnings",
         J::array({J{{"SensorName", "Flight Pack"},
                     {"Enable", true},
                     {"AssociatedAttribute",
                      J{{"ComparableState", 1}, {"Thrashold", 22.2}, {"IsDelta", false}, {"RepeatTime", 5}}},
                     {"Warning", speechItem("Battery low", 2)}}})},
        {"SteppingReports",
         J::array({J{{"Enable", true},
                     {"AssociatedStepping", J{{"EventId", 101}}},
                     {"SteppingReportData", J::array({speechItem("Step", 1)})}}})},
        {"TrainerStateReport",
         J{{"Enable", true},
           {"InstructorSwitch", true},
           {"StudentSwitch", false},
           {"NoSignalSwitch", true},
           {"Instructor", content("Instructor has control", 2)},
           {"Student", content("Student has control", 2)},
           {"NoSignal", content("", 11)}}},
        {"CenterTones",
         J::array({J{{"AssociatedTone", J{{"EventId", 101}}}, {"Enable", true}, {"ReportData", speechItem("", 1)}}})},
        {"ModelStartWarningList", modelStart},
        {"PreflightCheckLists",
         J{{"Enable", true}, {"CReports", J::array({J{{"data", "Check fuel"}}, J{{"data", "Range test"}}})}}},
        {"SpokenFlightModes",
         J::array({J{{"FlightModeNumber", 0},
                     {"FlightModeDisplayName", "Normal"},
                     {"Enable", true},
                     {"FlightModeReports", speechItem("Normal", 2)}},
                   J{{"FlightModeNumber", 1}, {"Enable", false}, {"FlightModeReports", speechItem("Idle up", 2)}}})},
        {"BindingAlerts", J::array({J{{"Enable", true}, {"ReportData", speechItem("Model bound", 2)}}})},
        {"TimerReportList",
         J::array({J{{"TimerStart", content("Timer started", 2)},
                     {"TimerStop", content("Timer stopped", 2)},
                     {"oneMinute", content("One minute", 2)},
                     {"TenSectoOneSec", content("", 1)}}})},
        {"FutureSection", J{{"Level", J::array({J{{"Text", "Grüße"}}})}}},
    };
}

// The base of most fixtures. `MonitorChannelCount` is a string while other counts are numbers, the
// note has tabs and spaces around it, and the flight mode keys stand as 1, 0, 2, so order cannot
// be taken from position. `VendorBlob` carries 2^64 - 1, which overflows a signed 64-bit integer,
// beside a large negative number, a fraction and non-ASCII text.
J fullSetup()
{
    return J{
        {"Version", 3},
        {"Generator", "iX Setup 2.1"},
        {"Name", "Stratus 450"},
        {"Id", "5f0c1d2e-0000-4000-8000-00000000a8a8"},
        {"Category", 1},
        {"SortOrder", 4},
        {"Image", "stratus.png"},
        {"MonitorChannelCount", "8"},
        {"ModelNoteText", " \tCheck blade grips\n\t "},
        {"FlightModeDisplayName", J{{"1", "Idle Up"}, {"0", "Normal"}, {"2", "Hold"}}},
        {"CPCache", cpCache()},
        {"AudioEvent", audioEvent()},
        {"telemetryConfiguration",
         J{{"SensorList", J::array({J{{"SensorName", "Flight Pack"}}, J{{"SensorName", "RPM"}}, J{{"SensorName", "GPS"}}})},
           {"Units", "metric"}}},
        {"VendorBlob",
         J{{"nested",
            J::array({1, J{{"deep",
                            J{{"big", std::uint64_t{18446744073709551615ULL}},
                              {"negative", std::int64_t{-9223372036854775807LL}},
                              {"float", 0.1},
                              {"text", "Grüße ✈ 日本"}}}}})}}},
    };
}

// Keeps the familiar keys but gives their values other JSON types than fullSetup, so a reader has
// to check the type before it converts. The text stays valid JSON, which separates this case from
// a file that cannot be parsed.
J wrongTypes()
{
    J audio = J::object();
    // Array sections as objects and object sections as arrays; the switch
    // reports as an array with one element that is no object.
    audio["SwitchReports"] = J::array({1, J{{"AssociatedSwitch", J{{"EventId", 121}}}}});
    for (const char* key : {"CustomReports", "TouchReports", "TrimReportList", "TelemetryWarnings", "SteppingReports",
                            "CenterTones", "SpokenFlightModes", "BindingAlerts", "TimerReportList"}) {
        audio[key] = J{{"Enable", true}};
    }
    for (const char* key : {"TrainerStateReport", "ModelStartWarningList", "PreflightCheckLists"}) {
        audio[key] = J::array({J{{"Enable", true}}});
    }
    // Some values are near misses: "3" for 3, 2.5 for a whole sort order, and the number 8 where
    // fullSetup has the string "8". `FlightModeDisplayName` stays an object with one sound name
    // and one number, so a single bad member can be told from a bad section.
    return J{
        {"Version", "3"},
        {"Generator", 5},
        {"Name", J::array({"Stratus"})},
        {"Id", 7},
        {"Category", "1"},
        {"SortOrder", 2.5},
        {"Image", false},
        {"MonitorChannelCount", 8},
        {"ModelNoteText", 7},
        {"FlightModeDisplayName", J{{"0", "Normal"}, {"1", 2}}},
        {"CPCache",
         J{{"AircraftType", "2"},
           {"StickMode", "2"},
           {"OutputChannelCount", 8.5},
           {"Servo", J{{"0", J::object()}}},
           {"PMix", "none"},
           {"Acro", J::array({J::object()})},
           {"DrExpo", 5},
           {"ThrCurve", J::array({J::object()})}}},
        {"AudioEvent", audio},
        {"telemetryConfiguration", J{{"SensorList", J{{"0", "Flight Pack"}}}}},
    };
}

// Collects the uneven audio entries: absent members, empty texts, numbers as strings, lists in
// place of objects, and unfamiliar keys. The sections keep their container types, so the reader
// gets as far as the single entries.
J audioCaseSections()
{
    J switchReports = J::array();
    // Copies the entry while the temporary returned by audioEvent still exists; a reference kept
    // past this statement would dangle.
    switchReports.push_back(audioEvent()["SwitchReports"][0]);
    // Index 1 is the item with the empty text, so the unfamiliar member sits on an entry that code
    // might be inclined to drop as blank.
    switchReports[0]["Reports"][1]["FutureItemKey"] = J{{"Pitch", 1.5}};
    // Enabled, but nothing to say yet.
    switchReports.push_back(J{{"AssociatedSwitch", J{{"EventId", 120}}},
                              {"Enable", true},
                              {"Reports", J::array({speechItem("", 12), speechItem("", 12)})}});

    // The sound texts A and B enclose an empty text and a number. Numbering after filtering would
    // make B the second item, while its index in the file is 3.
    J touchItems = J::array({speechItem("A", 2), speechItem("", 2), J{{"data", 5}, {"type", 2}}, speechItem("B", 2)});
    touchItems[0]["FutureItemKey"] = "kept";
    J modelStart{
        // Switches first in the file; the tab still lists analog inputs first.
        {"SwitchList",
         J::array({J{{"SwitchName", "Switch H"},
                     {"Enable", true},
                     {"AssociatedAttributeSwitch", J{{"Thrashold", 3.14}}},
                     {"SwitchContent", J{{"type", "2"}, {"data", "Motor armed"}}}},
                   J{{"Enable", false}, {"FutureEntryKey", 1}}})},
        {"AnalogInputList",
         J::array({J{{"AnalogInputName", "Throttle"},
                     {"Enable", true},
                     {"AssociatedAttributeAnalog", J{{"Thrashold", 50}}},
                     {"AnalogInputContent", speechItem("Throttle high", 2)}}})},
        {"ServoOutputList",
         J::array({J{{"ServoOutputName", "Gear"},
                     {"AssociatedAttributeServo", J{{"Thrashold", 12.5}}},
                     {"ServoOutputContent", speechItem("Gear position", 11)}}})},
    };
    // `IsDelta` follows from the state: true for 2 and false otherwise. The threshold is a double,
    // so warning(12, 1, true) stores the floating-point number 12.0, unlike the integer 50 used in
    // the start warnings.
    auto warning = [](double threshold, int state, bool enabled) {
        return J{{"SensorName", "Flight Pack"},
                 {"Enable", enabled},
                 {"AssociatedAttribute",
                  J{{"ComparableState", state}, {"Thrashold", threshold}, {"IsDelta", state == 2}, {"RepeatTime", 5}}},
                 {"Warning", speechItem("Battery", 2)}};
    };
    // The thresholds cover a whole number, a half, a negative, a small fraction and the step from
    // five to six digits, 99999 to 100000. The last two entries are an empty object and one with
    // the key `Threshold`, a state given as a string and a plain text for its warning.
    J warnings = J::array({warning(12, 1, true), warning(12.5, 2, false), warning(-3, 3, true),
                           warning(99999, 0, false), warning(100000, 1, false), warning(0.05, 1, false), J::object(),
                           J{{"SensorName", ""}, {"AssociatedAttribute", J{{"Threshold", 40}, {"ComparableState", "1"}}},
                             {"Warning", "Battery"}, {"FutureEntryKey", J::array({1})}}});
    // A null event id leaves `AssociatedTrim` out altogether instead of writing null. Each type
    // gives one item with an empty text, so types 2, 2, 1 make three items that differ in type
    // alone; the voice is stored in whatever shape it is passed.
    auto trim = [](const J& eventId, const J& types, const J& voice) {
        J entry = J::object();
        if (!eventId.is_null()) entry["AssociatedTrim"] = J{{"EventId", eventId}};
        entry["Enable"] = true;
        J items = J::array();
        for (const J& type : types) items.push_back(J{{"data", ""}, {"type", type}});
        entry["TrimReports"] = items;
        entry["ExclusiveVoice"] = voice;
        return entry;
    };
    // The voices are a full item, an empty object (twice), an object whose text is a number, and
    // an item with an empty text.
    J trims = J::array({trim(152, J::array({2, 2, 2}), speechItem("Elevator trim", 2)),
                        trim(157, J::array({2, 2, 1}), J::object()), trim(nullptr, J::array({4, 12}), J::object()),
                        trim(151, J::array({9}), J{{"data", 5}}), trim(150, J::array(), speechItem("", 2))});
    // Makes the list absent rather than empty, which is a separate case for a reader: a lookup
    // finds no member at all.
    trims[4].erase("TrimReports");
    trims[0]["FutureEntryKey"] = "kept";
    // The numbers run 2, 0, 1, so position and number disagree. Display names are absent, a number
    // or empty, and the last mode number is the largest signed 64-bit value, where adding one for
    // display would overflow.
    J flightModes = J::array({
        J{{"FlightModeNumber", 2}, {"Enable", true}, {"FlightModeReports", speechItem("Cruise", 1)}},
        J{{"FlightModeNumber", 0}, {"FlightModeDisplayName", 7}, {"FlightModeReports", speechItem("Launch", 11)}},
        J{{"FlightModeNumber", 1}, {"FlightModeDisplayName", ""}, {"FlightModeReports", speechItem("", 5)}},
        J{{"FlightModeNumber", std::numeric_limits<std::int64_t>::max()}, {"FutureEntryKey", true}},
    });
    // Only the first entry has `Enable`. The types vary from entry to entry, then come an empty
    // object and a `ReportData` that is a list around an item instead of the item itself.
    J binding = J::array({J{{"Enable", true}, {"ReportData", speechItem("Binding", 2)}},
                          J{{"ReportData", speechItem("Bound", 3)}}, J{{"ReportData", speechItem("Link", 9)}},
                          J{{"ReportData", speechItem("Failed", 0)}}, J::object(),
                          J{{"ReportData", J::array({speechItem("x", 2)})}}});
    // `OneMinute` and `oneMinute` stand side by side; keys are case-sensitive, so they are two
    // members, and the second lacks `_IContent`. `FutureTimerKey` has well-formed content, so it
    // can be told apart by its key alone.
    J timers = J::array({
        J{{"TwentySeconds", content("Twenty", 2)},
          {"TimerStart", content("Go", 1)},
          {"OneMinute", content("Capital", 2)},
          {"oneMinute", J{{"FutureEventKey", 1}}},
          {"TimerStop", "stopped"},
          {"FutureTimerKey", content("never", 2)}},
        J::object(),
        J{{"TimerReset", content("Reset", 3)}},
    });
    // In the trainer report `InstructorSwitch` lies inside `Instructor`, whereas `StudentSwitch`
    // lies beside its content as in audioEvent; `Observer` has no counterpart there. The checklist
    // is disabled and mixes two texts with an empty one and an item without `data`, so its file
    // positions and its visible lines differ.
    return J{
        {"SwitchReports", switchReports},
        {"CustomReports",
         J::array({audioEvent()["CustomReports"][0],
                   J{{"AssociatedCustomSwitch", J{{"EventId", "124"}}}, {"FrequencyWarning", "30"}}})},
        {"TouchReports", J::array({J{{"Enable", true}, {"Reports", touchItems}, {"FutureEntryKey", 2}},
                                   J{{"Enable", "yes"}}})},
        {"TrimReportList", trims},
        {"TelemetryWarnings", warnings},
        {"SteppingReports",
         J::array({J{{"Enable", true},
                     {"AssociatedStepping", J{{"EventId", 999}}},
                     {"SteppingReportData", J::array({speechItem("Step", 1), speechItem("up", 2)})}},
                   J{{"Enable", false}}, J{{"AssociatedStepping", J{{"EventId", 101}}}, {"SteppingReportData", J::array()}}})},
        {"TrainerStateReport",
         J{{"Enable", true},
           {"StudentSwitch", true},
           {"Instructor", J{{"InstructorSwitch", true}, {"_IContent", speechItem("Instructor", 2)}}},
           {"Student", content("Student", 9)},
           {"NoSignal", J::object()},
           {"Observer", content("Nobody", 2)}}},
        {"CenterTones",
         J::array({J{{"AssociatedTone", J{{"EventId", 101}}}, {"Enable", true}, {"ReportData", speechItem("Centre", 2)}},
                   J{{"AssociatedTone", J{{"EventId", 500}}}, {"ReportData", J::array({speechItem("x", 2)})}},
                   J{{"Enable", true}, {"FutureEntryKey", 3}}})},
        {"ModelStartWarningList", modelStart},
        {"PreflightCheckLists",
         J{{"Enable", false},
           {"CReports", J::array({J{{"data", "Check fuel"}}, J{{"data", ""}}, J{{"FutureItemKey", 1}},
                                  J{{"data", "Range test"}}})}}},
        {"SpokenFlightModes", flightModes},
        {"BindingAlerts", binding},
        {"TimerReportList", timers},
        {"FutureSection", J{{"Level", 1}}},
    };
}

// Here the containers have the right type and one element is wrong, the opposite of wrongTypes,
// where whole sections are.
J audioBadElementSections()
{
    J audio = J::object();
    for (const char* key : {"SwitchReports", "CustomReports", "TouchReports", "TrimReportList", "TelemetryWarnings",
                            "SteppingReports", "CenterTones", "SpokenFlightModes", "BindingAlerts",
                            "TimerReportList"}) {
        // The number follows a sound object, so a reader that looks at just the first element
        // would take the list for valid.
        audio[key] = J::array({J{{"Enable", true}}, 1});
    }
    audio["TrainerStateReport"] = J::object();
    audio["PreflightCheckLists"] = J::object();
    // Puts the bad element one level deeper: the analog list ends in a number while the servo and
    // switch lists are sound.
    audio["ModelStartWarningList"] =
        J{{"AnalogInputList", J::array({J{{"AnalogInputName", "Throttle"}}, 2})},
          {"ServoOutputList", J::array({J{{"ServoOutputName", "Gear"}}})},
          {"SwitchList", J::array({J{{"SwitchName", "Switch H"}}})}};
    return audio;
}

// Replaces the curve-bearing parts of the full setup with short lists whose numbers are easy to
// follow. `withAcro` decides whether the `Acro` section stays, since setups with and without it
// are separate cases.
J curveCases(bool withAcro)
{
    J setup = fullSetup();
    // A reference into `setup`, so the edits below land in the returned value. No top-level member
    // may be added while it is in use, because growth of the container could move the object it
    // refers to.
    J& cache = setup["CPCache"];
    // Three points with the middle one raised from 0 to 1023; a straight line would hide a lost or
    // swapped middle value.
    J mixCurve = curve(3, 16, J::array({-2048, 0, 2047}), J::array({-2048, 1023, 2047}));
    mixCurve["FutureCurveKey"] = J{{"Tension", 0.5}};
    cache["PMix"] = J::array({J{{"AnalogId", 98},
                                {"OutChan", 49},
                                {"ConditionId", 149},
                                {"ActivePositions", 3},
                                {"Speed", J::array({10})},
                                {"Curve", J::array({mixCurve})},
                                {"FutureMixKey", J::array({std::uint64_t{18446744073709551615ULL}, "ä"})}},
                              J::object()});
    // With the section, an unfamiliar member is added inside one mix so that an edit nearby can be
    // checked for keeping it. Without it the key is missing entirely, not left as an empty object.
    if (withAcro) {
        cache["Acro"]["AilRudMix"]["FutureMixKey"] = 7.25;
    } else {
        cache.erase("Acro");
    }
    // Two positions that differ in both values: rate 100 with expo 0, then rate 75 with expo 30.
    // Mixing up the positions therefore changes both numbers.
    cache["DrExpo"] = J::array({J{{"AnalogId", 97},
                                  {"ConditionId", 121},
                                  {"DualRateHigh", J::array({100, 75})},
                                  {"DualRateLow", J::array({100, 75})},
                                  {"ExpoHigh", J::array({0, 30})},
                                  {"ExpoLow", J::array({0, 30})}},
                                J{{"AnalogId", 0}}});
    // The first two curves share this line and differ in mode, 0 and 1; the second and third share
    // mode 1 and differ in their points. Comparing neighbours shows which of the two a result
    // depends on.
    const J line = J::array({-2048, -1024, 0, 1024, 2047});
    cache["ThrCurve"] = J{{"ConditionId", 149},
                          {"Curve", J::array({curve(5, 0, line, line), curve(5, 1, line, line),
                                              curve(5, 1, line, J::array({-2048, -400, 600, 1500, 2047}))})}};
    cache["FutureCacheKey"] = J{{"Level", J::array({1, 2.5, "x"})}};
    return setup;
}

// Unlike the entries from servo(), these hold few members, so a missing one has to be read as its
// default. Just the servo list is replaced; the mixes of fullSetup stay as they are.
J channelCases()
{
    J setup = fullSetup();
    J servos = J::array();
    servos.push_back(J{{"Name", 1}});                                 // factory
    servos.push_back(J{{"Name", 2}, {"Reverse", 1}});                  // reversed
    servos.push_back(J{{"Name", 3}, {"NameShort", "  "}, {"NameLong", ""}});  // blank names: factory
    // Spaces around the short name and quotes inside the long one try out trimming and escaping
    // together.
    servos.push_back(J{{"Name", 4}, {"UseManualName", 1}, {"NameShort", " FLP "}, {"NameLong", "Flap \"left\""}});
    // `Balance` is a list here and an object with a list for `Points` in the next entry, so the
    // type needs checking on both levels.
    servos.push_back(J{{"Name", 9}, {"SourceId", 195}, {"Balance", J::array({1, 2})}});
    servos.push_back(J{{"Name", 6}, {"Balance", J{{"Points", J::array({3})}, {"CurveMode", 2}}},
                       {"FutureServoKey", J{{"Deep", std::uint64_t{9007199254740993ULL}}}}});
    setup["CPCache"]["Servo"] = servos;
    return setup;
}

}  // namespace

// Has no default branch, so a compiler that checks enumerations can report a new fixture without a
// case. A value outside the cases ends in the exception below instead of an empty setup that a
// test might take for real.
ISPMFixtureJson ispmFixtureJson(ISPMFixture fixture)
{
    switch (fixture) {
    case ISPMFixture::full: return fullSetup();
    case ISPMFixture::emptyObject: return J::object();
    case ISPMFixture::topLevelArray: return J::array();
    // The content is the usual object wrapped in a one-element list, so the wrapping itself is
    // what a reader has to turn down.
    case ISPMFixture::cpCacheArray: {
        J setup = fullSetup();
        setup["CPCache"] = J::array({cpCache()});
        return setup;
    }
    case ISPMFixture::audioEventArray: {
        J setup = fullSetup();
        setup["AudioEvent"] = J::array({audioEvent()});
        return setup;
    }
    case ISPMFixture::wrongTypes: return wrongTypes();
    case ISPMFixture::audioCases: {
        J setup = fullSetup();
        setup["AudioEvent"] = audioCaseSections();
        return setup;
    }
    case ISPMFixture::curves: return curveCases(false);
    case ISPMFixture::curvesWithAcro: return curveCases(true);
    case ISPMFixture::channels: return channelCases();
    case ISPMFixture::channelsSmall: {
        J setup = fullSetup();
        setup["CPCache"]["Servo"] = J::array({J{{"Name", 1}}, J{{"Name", 2}, {"Reverse", 1}}, J{{"Name", 3}}});
        return setup;
    }
    // The number comes after the six channel objects, so their indices stay as in the channels
    // fixture.
    case ISPMFixture::channelsNonObject: {
        J setup = channelCases();
        setup["CPCache"]["Servo"].push_back(5);
        return setup;
    }
    // Removes the list while the rest of the section remains, which differs from having an empty
    // list.
    case ISPMFixture::cpCacheWithoutServo: {
        J setup = fullSetup();
        setup["CPCache"].erase("Servo");
        return setup;
    }
    case ISPMFixture::audioBadElements: {
        J setup = fullSetup();
        setup["AudioEvent"] = audioBadElementSections();
        return setup;
    }
    }
    throw std::logic_error("unknown setup fixture");
}

// Pairs each JSON pointer with its value in the full setup, for comparison after an edit or a
// save. The values are copies and outlive the local setup. The lookup throws when a path is
// missing, so a renamed fixture key fails here instead of being compared as null.
std::vector<std::pair<std::string, ISPMFixtureJson>> ispmUnknownMembers()
{
    const J setup = fullSetup();
    std::vector<std::pair<std::string, J>> members;
    for (const char* pointer : {"/VendorBlob", "/CPCache/UnknownCacheCounter", "/CPCache/Servo/0/FutureServoKey",
                                "/AudioEvent/FutureSection", "/AudioEvent/SwitchReports/0/Priority",
                                "/telemetryConfiguration/Units"}) {
        members.emplace_back(pointer, setup.at(J::json_pointer(pointer)));
    }
    return members;
}

std::string ispmFixtureText(const ISPMFixtureJson& setup) { return AtomicFileWriter::jsonText(setup); }

// Loads from memory: no file is created, and the path is handed over merely as the document's URL.
// A test that needs a file on disk uses ISPMFixtureFolder.
std::unique_ptr<app::ISPMDocument> ispmFixtureDocument(const ISPMFixtureJson& setup)
{
    return std::make_unique<app::ISPMDocument>(ispmFixtureText(setup), QUrl::fromLocalFile("/models/MyModel.ispm"));
}

std::unique_ptr<app::ISPMDocument> ispmFixtureDocument(ISPMFixture fixture)
{
    return ispmFixtureDocument(ispmFixtureJson(fixture));
}

// Stops the test at once when the folder could not be made, since later writes would have no valid
// place to go.
ISPMFixtureFolder::ISPMFixtureFolder()
{
    if (!folder_.isValid()) throw std::runtime_error("cannot create a temporary folder for setup fixtures");
}

// `fileName` should be relative, because QDir::filePath returns an absolute name unchanged and the
// file would land outside the folder. The name is encoded to the platform's file name bytes for
// the writer, and the full path is returned for opening it.
QString ISPMFixtureFolder::write(const ISPMFixtureJson& setup, const QString& fileName) const
{
    const QString filePath = QDir(folder_.path()).filePath(fileName);
    AtomicFileWriter::write(QFile::encodeName(filePath).toStdString(), ispmFixtureText(setup));
    return filePath;
}

QString ISPMFixtureFolder::write(ISPMFixture fixture, const QString& fileName) const
{
    return write(ispmFixtureJson(fixture), fileName);
}

}  // namespace veltrana::apptest
