// The bundled ParameterRegistry.json against the payload records: every field
// described, every description naming a real field, and every number a record
// shows in its own description shown alike through the registry.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "Core/Metadata/MetadataTestSupport.hpp"
#include "Core/Metadata/MetadataValueExtractor.hpp"
#include "Core/Metadata/ParserMetadataHelper.hpp"
#include "Core/Payloads/GPSAltitude.hpp"
#include "Core/Support/Format.hpp"

using namespace veltrana;
using veltrana::test::bundledMetadataManager;

namespace {

// The field every record starts with: the record's kind, not a reading.
constexpr std::string_view kKindField = "sensorType";

// Joins the two names with a dot, so the RPM field of the esc kind becomes "ESC.RPM". The tables
// further down are looked up by this exact string, so their keys must match it in spelling and
// case.
std::string registryKey(SensorType kind, std::string_view field) {
    return std::string(sensorTypeConfigName(kind)) + "." + std::string(field);
}

// The registry's storage type name for a field's declared type.
std::string_view expectedStorageType(FieldType type) {
    // The cases list the types whose registry name differs from fieldTypeName; a list goes by the
    // type of its elements, so uint16List becomes "uint16". Types that reach the default must have
    // the same name on both sides, or the entry test fails for their fields.
    switch (type) {
        case FieldType::float64: return "double";
        case FieldType::text: return "string";
        case FieldType::uint8List: return "uint8";
        case FieldType::uint16List: return "uint16";
        default: return fieldTypeName(type);
    }
}

// A record of a kind with the given integer fields set.
SensorPayload sampleWithIntegers(SensorType kind, std::initializer_list<std::pair<const char*, std::int64_t>> values) {
    // The result of makePayload is dereferenced without a check, so the kind must be one that has
    // a record. Fields not named in the list keep what makePayload gave them.
    SensorPayload p = *makePayload(kind);
    auto fields = payloadFieldsForKind(kind);
    for (const auto& [name, value] : values) {
        // The field's declared type decides which alternative of FieldValue the integer becomes.
        // An unknown name leaves v empty and fails the expectation below instead of being skipped.
        std::optional<std::size_t> index = fieldIndex(fields, name);
        std::optional<FieldValue> v = index ? integerFieldValue(fields[*index].type, value) : std::nullopt;
        // The test of v comes first so that an empty optional is not dereferenced. EXPECT is
        // needed here because ASSERT macros only work in functions returning void; after a failure
        // the loop goes on and the record is returned without that value.
        EXPECT_TRUE(v && setField(p, name, *v) == SetFieldResult::ok) << name;
    }
    return p;
}

// A record of every kind with distinctive values in every field.
std::map<SensorType, SensorPayload> sampleRecords() {
    std::map<SensorType, SensorPayload> out;
    for (SensorType kind : allSensorTypes) {
        // A kind without a record gets no entry here, and the description test passes over it. The
        // records made here are placeholders for the kinds that are assigned again below.
        if (auto p = makePayload(kind)) out.emplace(kind, *p);
    }
    // These are raw stored integers, before any scaling. Current and maximum values differ on each
    // axis (123 against 250 for X), so taking the wrong occurrence of "X=" in the description
    // cannot pass unnoticed.
    out[SensorType::accelerometer] = sampleWithIntegers(
        SensorType::accelerometer, {{"gForceX", 123}, {"gForceY", -45}, {"gForceZ", 980}, {"maxGForceX", 250},
                                    {"maxGForceY", 310}, {"maxGForceZ", 1500}, {"minGForceZ", -620}});
    StandardTelemetryData st;
    st.uptime = 1234;
    st.voltage = 512;
    st.temperature = 253;
    st.setSignals(-70, 45);
    out[SensorType::standardTelemetry] = st;
    RXTelemetryData rx;
    rx.rx1_frameloss = 12;
    rx.rx2_frameloss = 3;
    rx.rx3_frameloss = 0;
    rx.rx4_frameloss = 7;
    rx.rxCombined_frameloss = 22;
    rx.holds = 1;
    rx.rxVoltage = 498;
    out[SensorType::rxTelemetry] = rx;
    // Both receiver kinds get the same record, so both descriptions are held against the same
    // RX_TELEM expectations.
    out[SensorType::rxTelemetryAlt] = rx;
    ESCData esc;
    esc.RPM = 706;  // 7060 ÷ 7 = 1008.57: the text truncates, the registry rounds
    esc.voltage = 1234;
    esc.temperatureFET = 456;
    esc.current = 2345;
    esc.temperatureBEC = 389;
    esc.currentBEC = 12;
    esc.voltageBEC = 55;
    // The raw value counts half percents, so it must be odd to leave a half: 151 is 75.5 and the
    // 99 below is 49.5. An even value would fail the half-step check in wholeOfHalfSteps.
    esc.throttle = 151;
    esc.powerOut = 99;
    esc.fuelPercent = 80;
    out[SensorType::esc] = esc;
    out[SensorType::gyro3Axis] = sampleWithIntegers(SensorType::gyro3Axis, {{"gyroX", -12}, {"gyroY", 34}, {"gyroZ", -56},
                                                                           {"maxGyroX", 78}, {"maxGyroY", -90},
                                                                           {"maxGyroZ", 123}});
    // The six cells add up to the pack voltage: 369 + 370 + 371 + 368 + 369 + 368 = 2215. Cells 7
    // and 8 are left unset, which the description test expects to show as "N/A".
    out[SensorType::smartBattery] =
        sampleWithIntegers(SensorType::smartBattery, {{"voltage", 2215}, {"current", -153}, {"capacity", 1800},
                                                      {"remainingCapacity", 64}, {"cellCount", 6},
                                                      {"cell1", 369}, {"cell2", 370}, {"cell3", 371},
                                                      {"cell4", 368}, {"cell5", 369}, {"cell6", 368}});
    RadioInputData radio;
    radio.channels = WordList{1000, 1500, 2000, 1024, 0, 4095, 17};
    out[SensorType::radioInput] = radio;
    out[SensorType::variometer] = sampleWithIntegers(
        SensorType::variometer, {{"altitude", 1234}, {"deltaAltitude_0250ms", 5}, {"deltaAltitude_0500ms", -7},
                                 {"deltaAltitude_1000ms", 12}, {"deltaAltitude_1500ms", -33},
                                 {"deltaAltitude_2000ms", 41}, {"deltaAltitude_3000ms", 100}});
    FlightCtrlStatusData fc;
    fc.flightMode = 3;
    out[SensorType::flightCtrlStatus] = fc;
    TextGenData text;
    text.lineNumber = 4;
    // The text holds a number on purpose of the check: a text field must still come out as "N/A",
    // not as 12.5.
    text.text = "Battery 12.5";
    out[SensorType::textGen] = text;
    AltZeroData zero;
    zero.offsetValue = 123456;
    out[SensorType::altZero] = zero;
    GPSStatusData status;
    status.speed = 12.3;
    status.timeUTC = "12:34:56.78";
    status.numSats = 11;
    status.altitudeHigh = 1;
    status.distance = 1234.5;
    out[SensorType::gpsStatus] = status;
    GPSLocationData location;
    location.altitudeLow = 234.5;
    location.altitudeHigh = 1;
    location.latitude = 47.1234567;
    location.longitude = -122.7654321;
    location.course = 271.5;
    location.HDOP = 0.9;
    // The flags agree with the coordinates above: a positive latitude, and a longitude whose size
    // is over 99 degrees.
    location.flags = GPSLocationData::kNorth | GPSLocationData::kLongitudeAbove99;
    out[SensorType::gpsLocation] = location;
    return out;
}

// The number after the n-th occurrence of a label in a text.
std::string numberAfter(const std::string& text, const std::string& label, int occurrence) {
    std::size_t at = std::string::npos;
    std::size_t from = 0;
    // Runs occurrence + 1 times, each search starting just behind the previous match, so 0 means
    // the first match. For the accelerometer "X=" with 0 finds the current value and with 1 the
    // maximum.
    for (int i = 0; i <= occurrence; ++i) {
        at = text.find(label, from);
        // Returning here keeps npos out of the addition below, where it would wrap round. The
        // returned words cannot equal a formatted number, so the comparison fails and names the
        // cause.
        if (at == std::string::npos) return "<label missing>";
        from = at + label.size();
    }
    std::size_t end = from;
    // Takes digits and dots, and a minus sign only as the first character, so "-70 dBm" gives
    // "-70". The cast is needed because isdigit is undefined for negative char values. If no
    // number follows the label the result is an empty string.
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.' ||
                                 (end == from && text[end] == '-'))) {
        ++end;
    }
    return text.substr(from, end - from);
}

// Cuts a registry cell at its first space, so "47 dB" gives "47". Without a space find returns
// npos and the whole cell is kept, as with "-127" or "N/A".
std::string numberPart(const std::string& cell) { return cell.substr(0, cell.find(' ')); }

// Tells numberAfter where to look. The label must be the exact text up to the number, including a
// trailing space or a prefix such as "FM"; the occurrence counts from zero.
struct Shown {
    std::string label;
    int occurrence = 0;
};

using Relation = std::function<void(const std::string& description, const SensorPayload& record,
                                    const MetadataValueExtractor& extractor, const std::string& key)>;

// Where a description deliberately shows a field otherwise than the registry does.
std::map<std::string, Relation> deliberateDifferences() {
    // The motor has 14 poles, that is 7 pole pairs, which is where the divisor 7 in the RPM
    // relation comes from. The description test builds the same context, and the two must stay
    // alike.
    const ExtractionContext poles14{14, std::nullopt};
    // Makes a relation for one label. The conversion must have as many decimals as the description
    // shows, since the texts are compared: 100 metres is 328.084 feet, "328.1" with "%.1f" and
    // "328.08" with "%.2f".
    auto feet = [](std::string label, const char* conversion) -> Relation {
        // Label and conversion are captured by value because the relation is called after this
        // function has returned; a reference to either would dangle.
        return [label, conversion](const std::string& d, const SensorPayload& r, const MetadataValueExtractor& x,
                                   const std::string& key) {
            // The variometer text is in feet, the registry in metres.
            std::optional<double> metres = x.extractNumericValue(r, key);
            // A failed ASSERT leaves just this lambda, before the empty optional is dereferenced.
            // The calling test carries on with the next field.
            ASSERT_TRUE(metres) << key;
            EXPECT_EQ(numberAfter(d, label, 0), cformat(conversion, *metres * 3.28084)) << key;
        };
    };
    auto wholeOfHalfSteps = [](std::string label) -> Relation {
        return [label](const std::string& d, const SensorPayload& r, const MetadataValueExtractor& x,
                       const std::string& key) {
            // The ESC text shows whole percent, truncated; the registry keeps the half step.
            std::optional<double> percent = x.extractNumericValue(r, key);
            ASSERT_TRUE(percent) << key;
            EXPECT_NE(*percent, std::floor(*percent)) << "the sample should have a half step";
            // The floor has to come before formatting, because "%.0f" rounds by itself: 75.5 would
            // become "76" while the description shows "75".
            EXPECT_EQ(numberAfter(d, label, 0), cformat("%.0f", std::floor(*percent))) << key;
        };
    };
    std::map<std::string, Relation> out;
    out["VARIO_ALTIMETER.altitude"] = feet("Altitude: ", "%.1f");
    out["VARIO_ALTIMETER.deltaAltitude_0250ms"] = feet("0.25s=", "%.2f");
    out["VARIO_ALTIMETER.deltaAltitude_0500ms"] = feet("0.50s=", "%.2f");
    out["VARIO_ALTIMETER.deltaAltitude_1000ms"] = feet("1.00s=", "%.2f");
    out["VARIO_ALTIMETER.deltaAltitude_1500ms"] = feet("1.50s=", "%.2f");
    out["VARIO_ALTIMETER.deltaAltitude_2000ms"] = feet("2.00s=", "%.2f");
    out["VARIO_ALTIMETER.deltaAltitude_3000ms"] = feet("3.00s=", "%.2f");
    out["ESC.RPM"] = [poles14](const std::string& d, const SensorPayload& r, const MetadataValueExtractor& x,
                               const std::string& key) {
        // The ESC text shows the speed as a truncated integer; the registry rounds.
        std::optional<FieldValue> raw = findField(r, "RPM");
        ASSERT_TRUE(raw && numericValue(*raw));
        // The stored value is in tens of electrical revolutions, and dividing by the 7 pole pairs
        // gives the motor speed: 706 becomes 7060, then 1008.57. The registry must then show "1009
        // RPM" and return 1009 as its number, while the description shows 1008.
        const double exact = *numericValue(*raw) * 10.0 / 7.0;
        EXPECT_EQ(x.extractValue(r, key, &poles14), cformat("%.0f RPM", exact));
        EXPECT_EQ(x.extractNumericValue(r, key, &poles14), std::round(exact));
        EXPECT_EQ(numberAfter(d, "RPM: ", 0), cformat("%.0f", std::floor(exact)));
        // Keeps the sample meaningful: if floor and round agreed, the checks above could not tell
        // truncating from rounding. Change the sample RPM only to a value whose fraction is at
        // least one half.
        EXPECT_NE(std::floor(exact), std::round(exact)) << "the sample should round up";
    };
    out["ESC.throttle"] = wholeOfHalfSteps("Throttle: ");
    out["ESC.powerOut"] = wholeOfHalfSteps("Power: ");
    // The location text shows the composed altitude, the registry its two parts.
    Relation composed = [](const std::string& d, const SensorPayload& r, const MetadataValueExtractor& x,
                           const std::string&) {
        // Uses fixed keys, not the key passed in, since the composed altitude needs both parts.
        // The same relation can therefore stand for altitudeLow and altitudeHigh alike.
        std::optional<double> low = x.extractNumericValue(r, "GPS_LOC.altitudeLow");
        std::optional<double> high = x.extractNumericValue(r, "GPS_LOC.altitudeHigh");
        ASSERT_TRUE(low && high);
        EXPECT_EQ(numberAfter(d, "Alt: ", 0), cformat("%.1f", composeGPSAltitude(*low, static_cast<std::uint8_t>(*high))));
    };
    out["GPS_LOC.altitudeLow"] = composed;
    out["GPS_LOC.altitudeHigh"] = composed;
    out["GPS_LOC.flags"] = [](const std::string& d, const SensorPayload& r, const MetadataValueExtractor& x,
                              const std::string& key) {
        // The location text shows the flags in hexadecimal.
        std::optional<double> flags = x.extractNumericValue(r, key);
        ASSERT_TRUE(flags);
        // The 9 is the length of "Flags: 0x". The rest of the description is compared whole, so
        // the flags must be the last thing in it, written as at least two upper-case hexadecimal
        // digits.
        EXPECT_EQ(d.substr(d.find("Flags: 0x") + 9), cformat("%02X", static_cast<unsigned>(*flags)));
    };
    return out;
}

// Fields a description shows as a number, with the label in front of it.
std::map<std::string, Shown> shownNumbers() {
    // Occurrences depend on the order of the description. "Min Z=" itself contains "Z=", so the
    // accelerometer's minimum must come after the current and maximum values, or "Z=" with
    // occurrence 1 would pick the wrong number.
    return {
        {"ACCELEROMETER.gForceX", {"X=", 0}},          {"ACCELEROMETER.gForceY", {"Y=", 0}},
        {"ACCELEROMETER.gForceZ", {"Z=", 0}},          {"ACCELEROMETER.maxGForceX", {"X=", 1}},
        {"ACCELEROMETER.maxGForceY", {"Y=", 1}},       {"ACCELEROMETER.maxGForceZ", {"Z=", 1}},
        {"ACCELEROMETER.minGForceZ", {"Min Z=", 0}},   {"STANDARD_TELEM.uptime", {"Uptime: ", 0}},
        {"STANDARD_TELEM.voltage", {"Voltage: ", 0}},  {"STANDARD_TELEM.temperature", {"Temperature: ", 0}},
        {"STANDARD_TELEM.dBm_A", {"dBm_A: ", 0}},      {"STANDARD_TELEM.RSSI", {"RSSI: ", 0}},
        {"RX_TELEM.rx1_frameloss", {"RX1=", 0}},       {"RX_TELEM.rx2_frameloss", {"RX2=", 0}},
        {"RX_TELEM.rx3_frameloss", {"RX3=", 0}},       {"RX_TELEM.rx4_frameloss", {"RX4=", 0}},
        {"RX_TELEM.rxCombined_frameloss", {"Combined Frameloss=", 0}},
        {"RX_TELEM.holds", {"Holds=", 0}},             {"RX_TELEM.rxVoltage", {"RX Voltage=", 0}},
        {"ESC.voltage", {"Voltage: ", 0}},             {"ESC.temperatureFET", {"Temp FET: ", 0}},
        {"ESC.current", {"Current: ", 0}},             {"ESC.temperatureBEC", {"Temp BEC: ", 0}},
        {"ESC.currentBEC", {"Current BEC: ", 0}},      {"ESC.voltageBEC", {"Voltage BEC: ", 0}},
        {"ESC.fuelPercent", {"Fuel: ", 0}},            {"GYRO.gyroX", {"X=", 0}},
        {"GYRO.gyroY", {"Y=", 0}},                     {"GYRO.gyroZ", {"Z=", 0}},
        {"GYRO.maxGyroX", {"X=", 1}},                  {"GYRO.maxGyroY", {"Y=", 1}},
        {"GYRO.maxGyroZ", {"Z=", 1}},                  {"SMART_BATTERY.voltage", {"Voltage: ", 0}},
        {"SMART_BATTERY.current", {"Current: ", 0}},   {"SMART_BATTERY.capacity", {"Capacity Used: ", 0}},
        {"SMART_BATTERY.remainingCapacity", {"Remaining: ", 0}},
        {"SMART_BATTERY.cellCount", {"Cells: ", 0}},   {"SMART_BATTERY.cell1", {"Cell 1: ", 0}},
        {"SMART_BATTERY.cell2", {"Cell 2: ", 0}},      {"SMART_BATTERY.cell3", {"Cell 3: ", 0}},
        {"SMART_BATTERY.cell4", {"Cell 4: ", 0}},      {"SMART_BATTERY.cell5", {"Cell 5: ", 0}},
        {"SMART_BATTERY.cell6", {"Cell 6: ", 0}},   {"FLIGHT_CTRL_STATUS.flightMode", {"Flight Mode: FM", 0}},
        {"TEXT_GEN.lineNumber", {"Line ", 0}},         {"ALT_ZERO.offsetValue", {"Offset: ", 0}},
        {"GPS_STATS.speed", {"Speed: ", 0}},           {"GPS_STATS.numSats", {"Satellites: ", 0}},
        {"GPS_STATS.altitudeHigh", {"AltHigh: ", 0}},  {"GPS_STATS.distance", {"Distance: ", 0}},
        {"GPS_LOC.latitude", {"Lat: ", 0}},            {"GPS_LOC.longitude", {"Lon: ", 0}},
        {"GPS_LOC.course", {"Course: ", 0}},           {"GPS_LOC.HDOP", {"HDOP: ", 0}},
    };
}

// Numeric fields no description shows.
const std::set<std::string> kNotInDescription = {
    "STANDARD_TELEM.rssi_rx1_dbm", "STANDARD_TELEM.rssi_rx1_percent", "STANDARD_TELEM.rssi_rx2_dbm",
    "STANDARD_TELEM.rssi_rx2_percent", "STANDARD_TELEM.rssi_rx1_db", "STANDARD_TELEM.rssi_rx2_db",
    "STANDARD_TELEM.rpm",
    // A long-range link's readings, which a TLM status never carries.
    "STANDARD_TELEM.linkQuality", "STANDARD_TELEM.linkSNR", "STANDARD_TELEM.rfMode", "STANDARD_TELEM.rfPower",
    "STANDARD_TELEM.downlinkRSSI", "STANDARD_TELEM.downlinkQuality", "STANDARD_TELEM.downlinkSNR",
    "STANDARD_TELEM.antenna",
    // A six-cell pack: cells 7 and 8 are absent.
    "SMART_BATTERY.cell7", "SMART_BATTERY.cell8",
};

}  // namespace

// Goes from the records to the registry; the next test goes the other way, and together they keep
// the two sets of fields in step. A missing entry ends the test, as its pointer is used straight
// after, while wrong names or types are collected over all fields.
TEST(BundledParameterRegistry, EveryPayloadFieldHasItsEntry) {
    auto registry = bundledMetadataManager();
    ASSERT_TRUE(registry->isLoaded());
    for (SensorType kind : allSensorTypes) {
        for (const PayloadField& field : payloadFieldsForKind(kind)) {
            if (field.name == kKindField) continue;
            const std::string key = registryKey(kind, field.name);
            const ParameterMetadata* m = registry->getMetadata(key);
            ASSERT_NE(m, nullptr) << "no entry for " << key;
            EXPECT_EQ(m->sensor, sensorTypeConfigName(kind)) << key;
            EXPECT_EQ(m->field, field.name) << key;
            // The storage type must be the field's own so that its invalid marker can match.
            EXPECT_EQ(parameterDataTypeName(m->storageType), expectedStorageType(field.type)) << key;
        }
    }
}

TEST(BundledParameterRegistry, EveryEntryNamesARealFieldOfItsRecord) {
    auto registry = bundledMetadataManager();
    std::size_t entries = 0;
    for (const std::string& sensor : registry->getAllSensors()) {
        for (const ParameterMetadata& m : registry->getParametersForSensor(sensor)) {
            ++entries;
            bool found = false;
            for (SensorType kind : allSensorTypes) {
                // Several kinds may carry one sensor name, so an entry passes as soon as one of
                // them has the field. The entry is judged by its field and not by its key, as the
                // two can differ: key "A" of RX_TELEM names rx1_frameloss.
                if (sensorTypeConfigName(kind) != m.sensor) continue;
                auto fields = payloadFieldsForKind(kind);
                if (fieldIndex(fields, m.field) && m.field != kKindField) found = true;
            }
            EXPECT_TRUE(found) << m.id << ": \"" << m.sensor << "\" has no field \"" << m.field << "\"";
        }
    }
    // With an empty registry the loops above would run zero times and the test would pass without
    // checking anything; this lower bound prevents that.
    EXPECT_GT(entries, 70u);
}

// Sorts each field into one of four cases, tried in order: a number compared directly, a
// deliberate difference, a number the description leaves out, or a text or list. A new numeric
// field fails until it is put into one of the three tables.
TEST(BundledParameterRegistry, SampleRecordsFormatAsTheirDescriptionsShow) {
    MetadataValueExtractor extractor(bundledMetadataManager());
    const std::map<SensorType, SensorPayload> samples = sampleRecords();
    const std::map<std::string, Shown> shown = shownNumbers();
    const std::map<std::string, Relation> differences = deliberateDifferences();
    const ExtractionContext poles14{14, std::nullopt};

    // Collects the keys that were really visited. The loops at the end hold the first two tables
    // against it, so a misspelt or outdated key there fails instead of silently checking nothing.
    std::set<std::string> checked;
    for (SensorType kind : allSensorTypes) {
        auto sample = samples.find(kind);
        if (sample == samples.end()) continue;  // a session start has no record
        const SensorPayload& record = sample->second;
        const std::string description = asSensorData(record).description();
        for (const PayloadField& field : payloadFieldsForKind(kind)) {
            if (field.name == kKindField) continue;
            const std::string key = registryKey(kind, field.name);
            checked.insert(key);
            const std::string cell = extractor.extractValue(record, key, &poles14);
            SCOPED_TRACE(key + " -> " + cell + " | " + description);
            if (auto s = shown.find(key); s != shown.end()) {
                // Compares texts, not values, so the decimals must agree too: "12.3" and "12.30"
                // would differ. An "N/A" cell fails as well, so the sample must hold a valid value
                // for each field listed in shownNumbers.
                EXPECT_EQ(numberPart(cell), numberAfter(description, s->second.label, s->second.occurrence));
            } else if (auto d = differences.find(key); d != differences.end()) {
                d->second(description, record, extractor, key);
            } else if (kNotInDescription.count(key)) {
                // Shown when the record holds a value, "N/A" when the optional field is empty.
                const bool holds = !std::holds_alternative<FieldAbsent>(*findField(record, field.name));
                // The extracted number must be present exactly when the record's own field is not
                // FieldAbsent. This lets a sample gain or lose an optional reading without a
                // change to the table.
                EXPECT_EQ(extractor.extractNumericValue(record, key).has_value(), holds) << cell;
                if (!holds) {
                    EXPECT_EQ(cell, "N/A");
                }
            } else {
                // Texts and byte or word lists are no numbers.
                EXPECT_TRUE(field.type == FieldType::text || field.type == FieldType::uint8List ||
                            field.type == FieldType::uint16List)
                    << "field not accounted for in this test";
                EXPECT_EQ(cell, "N/A");
            }
        }
    }
    for (const auto& [key, s] : shown) EXPECT_TRUE(checked.count(key)) << key;
    for (const auto& [key, d] : differences) EXPECT_TRUE(checked.count(key)) << key;
}

// Ties the decoder's "no reading" constants to the registry's invalid markers. Text and number are
// checked separately for the first group, since a marker could be hidden in the cell and still
// come through as a number.
TEST(BundledParameterRegistry, InvalidMarkersOfTheDecoderShowNA) {
    MetadataValueExtractor extractor(bundledMetadataManager());
    StandardTelemetryData st;
    st.uptime = StandardTelemetryData::kNoUptime;
    st.voltage = StandardTelemetryData::kNoVoltage;
    st.temperature = StandardTelemetryData::kNoTemperature;
    for (const char* key : {"STANDARD_TELEM.uptime", "STANDARD_TELEM.voltage", "STANDARD_TELEM.temperature"}) {
        EXPECT_EQ(extractor.extractValue(st, key), "N/A") << key;
        EXPECT_FALSE(extractor.extractNumericValue(st, key)) << key;
    }
    ESCData esc;
    // The highest value of each unsigned width, 65535 for two bytes and 255 for one, stands for no
    // reading in these two fields.
    esc.voltage = 0xFFFF;
    esc.currentBEC = 0xFF;
    EXPECT_EQ(extractor.extractValue(esc, "ESC", "voltage"), "N/A");
    EXPECT_EQ(extractor.extractValue(esc, "ESC", "currentBEC"), "N/A");
    // A signed byte of 0x80 is no reading in every signal field.
    StandardTelemetryData link;
    // As a signed byte 0x80 is -128. This call covers dBm_A and RSSI, and the assignment below
    // covers the other three fields of the loop.
    link.setSignals(-128, -128);
    link.linkSNR = link.downlinkRSSI = link.downlinkSNR = std::int8_t{-128};
    for (const char* key : {"STANDARD_TELEM.dBm_A", "STANDARD_TELEM.RSSI", "STANDARD_TELEM.linkSNR",
                            "STANDARD_TELEM.downlinkRSSI", "STANDARD_TELEM.downlinkSNR"}) {
        EXPECT_EQ(extractor.extractValue(link, key), "N/A") << key;
        EXPECT_FALSE(extractor.extractNumericValue(link, key)) << key;
        const ParameterMetadata* metadata = bundledMetadataManager()->getMetadata(key);
        // Must stop the test on failure, as the next line dereferences both. Checking the marker
        // itself shows that the entry declares -128 as invalid, so "N/A" does not merely stem from
        // a field left empty.
        ASSERT_TRUE(metadata && metadata->invalidMarkers) << key;
        EXPECT_EQ(metadata->invalidMarkers->int8, std::optional<std::int8_t>(-128)) << key;
    }
    // -127 lies right beside the marker and must still be shown as a reading. The units choose the
    // fields: the second value, given in dB, is read back from rssi_rx2_db.
    link.setSignals(-127, 47, SignalUnit::dBm, SignalUnit::dB);
    EXPECT_EQ(extractor.extractValue(link, "STANDARD_TELEM.dBm_A"), "-127");
    EXPECT_EQ(extractor.extractValue(link, "STANDARD_TELEM.rssi_rx2_db"), "47 dB");
}

// Checks the offset in both directions: encodeValue turns a reading into the stored number, and
// extractValue turns it back into the shown one.
TEST(BundledParameterRegistry, FrSkySignalEntryUndoesTheAdaptersOffset) {
    auto registry = bundledMetadataManager();
    const ParameterMetadata* a = registry->getMetadata("RX_TELEM", "A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->field, "rx1_frameloss");
    EXPECT_EQ(a->displayUnit, PhysicalUnit::decibelsMilliwatt);

    // Capturing starts before the helper is made, so output from its constructor would count as
    // well. The expectation on finish below requires that neither it nor the encoding prints
    // anything.
    test::StdoutCapture quiet;
    ParserMetadataHelper helper(registry);
    // The adapter stores the secondary RSSI r as r + 128.
    for (int r : {-128, -70, 0, 127}) EXPECT_EQ(helper.encodeValue(r, "RX_TELEM", "A"), r + 128.0) << r;
    // Rounded before comparing because 12.6 has no exact binary form, so the scaled result may
    // miss 1260 by a tiny amount.
    EXPECT_EQ(std::lround(*helper.encodeValue(12.6, "ESC", "voltage")), 1260);
    EXPECT_EQ(quiet.finish(), "");

    RXTelemetryData rx;
    // The reverse of the -70 case above: 58 - 128 = -70. The key "A" applies the offset and the
    // dBm unit to the same field that the description test reads as a plain count through
    // "RX_TELEM.rx1_frameloss".
    rx.rx1_frameloss = 58;
    MetadataValueExtractor extractor(registry);
    EXPECT_EQ(extractor.extractValue(rx, "RX_TELEM.A"), "-70 dBm");
}
