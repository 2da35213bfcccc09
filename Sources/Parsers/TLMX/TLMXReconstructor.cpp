/*
 * Rebuilds a sensor payload from the text attributes of its element. reconstructSensorData first
 * looks for the record's own bytes among the attributes and decodes those; otherwise it picks a
 * rebuilder by type name. A rebuilder makes a fresh payload, fills it through the kind's rule
 * table, treats list fields apart where needed, and ends in completed, which reads the fields no
 * rule names. The same tables answer which attribute belongs to which field, so a changed rule
 * changes both the reading and those answers. A required value that does not read gives no payload
 * at all, not a partial one.
 */
#include "Parsers/TLMX/TLMXReconstructor.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Core/Payloads/PayloadFields.hpp"
#include "Core/Protocols/SensorType.hpp"
#include "Core/Support/LetterCase.hpp"
#include "Core/Support/WallClock.hpp"
#include "Parsers/TLMX/TLMXText.hpp"

namespace veltrana {

namespace {

bool isNotAvailable(std::string_view text) { return equalsIgnoringCase(text, "n/a"); }

// Both ends belong to the range. 64 bits hold the negative limits as well as UINT32_MAX.
struct IntegerRange {
    std::int64_t min;
    std::int64_t max;
};

// The result also tells parseAs whether a type is a plain integer: lists, text and float64 give
// nothing.
std::optional<IntegerRange> rangeOf(FieldType type) {
    switch (type) {
        case FieldType::int8: return IntegerRange{INT8_MIN, INT8_MAX};
        case FieldType::int16: return IntegerRange{INT16_MIN, INT16_MAX};
        case FieldType::uint8: return IntegerRange{0, UINT8_MAX};
        case FieldType::uint16: return IntegerRange{0, UINT16_MAX};
        case FieldType::uint32: return IntegerRange{0, UINT32_MAX};
        default: return std::nullopt;
    }
}

// "[1, 2, 3]": brackets stripped from both ends, split at commas, each item
// trimmed of spaces; items that are empty or do not read are skipped. Nothing
// when more values read than a payload list can hold.
template <class List>
std::optional<List> parseList(std::string_view text, FieldType elementType) {
    while (!text.empty() && (text.front() == '[' || text.front() == ']')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == '[' || text.back() == ']')) text.remove_suffix(1);
    // Dereferenced without a check, so elementType must be one of the integer types of rangeOf;
    // parseAs passes uint8 and uint16.
    const IntegerRange range = *rangeOf(elementType);
    std::vector<typename List::value_type> values;
    while (!text.empty()) {
        std::size_t comma = text.find(',');
        // With no comma left, find gives npos, substr takes the whole rest, and the next line
        // empties the text, which ends the loop.
        std::string_view item = tlmx::trimWhitespace(text.substr(0, comma), false);
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        // Read as uint8, "[1, x, 300]" yields just 1: x is no number and 300 is out of range. The
        // list gets shorter, so a position in it need not match the position in the text.
        if (auto value = tlmx::parseDecimalInteger(item, range.min, range.max)) {
            values.push_back(static_cast<typename List::value_type>(*value));
        }
    }
    List list;
    if (!list.assign(values)) return std::nullopt;
    return list;
}

// The text read as a value of the field's declared type.
std::optional<FieldValue> parseAs(FieldType type, std::string_view text) {
    // The range is checked before the value is narrowed: "300" for a uint8 field gives nothing
    // instead of wrapping to 44.
    if (auto range = rangeOf(type)) {
        auto value = tlmx::parseDecimalInteger(text, range->min, range->max);
        if (!value) return std::nullopt;
        return integerFieldValue(type, *value);
    }
    switch (type) {
        case FieldType::float64:
            if (auto value = tlmx::parseCDouble(text)) return FieldValue(*value);
            return std::nullopt;
        // Any string reads as text, an empty one included.
        case FieldType::text: return FieldValue(std::string(text));
        case FieldType::uint8List:
            if (auto list = parseList<ByteList>(text, FieldType::uint8)) return FieldValue(*list);
            return std::nullopt;
        case FieldType::uint16List:
            if (auto list = parseList<WordList>(text, FieldType::uint16)) return FieldValue(*list);
            return std::nullopt;
        default: return std::nullopt;
    }
}

bool store(SensorPayload& payload, std::string_view field, const FieldValue& value) {
    return setField(payload, field, value) == SetFieldResult::ok;
}

// The list attribute parsed for the named list field; nothing when it does not read.
std::optional<FieldValue> parseListField(const SensorPayload& payload, std::string_view field, std::string_view text) {
    // The field's declared type picks the list type, not the caller. A name the payload does not
    // have gives nothing, the same as a text that does not read.
    auto fields = payloadFields(payload);
    auto index = fieldIndex(fields, field);
    if (!index) return std::nullopt;
    return parseAs(fields[*index].type, text);
}


// The attributes each kind's element has always carried, and the fields
// they fill. A field no rule names is read from the attribute of its own
// name (completed), so a field a record gains travels without a rule.
using Rule = TLMXReconstructor::AttributeRule;
using Presence = TLMXReconstructor::Presence;

// The first six must read or the element gives no payload. A BEC value that is missing, "n/a" or
// unreadable leaves its field as makePayload set it.
constexpr Rule kESCRules[] = {
    {"RPM", "RPM", Presence::required},
    {"voltage", "voltage", Presence::required},
    {"temperatureFET", "temperatureFET", Presence::required},
    {"current", "current", Presence::required},
    {"throttle", "throttle", Presence::required},
    {"powerOut", "powerOut", Presence::required},
    {"temperatureBEC", "temperatureBEC", Presence::optional},
    {"currentBEC", "currentBEC", Presence::optional},
    {"voltageBEC", "voltageBEC", Presence::optional},
};
// An element that lacks just deltaAltitude_3000ms is refused, since every difference is required.
constexpr Rule kVariometerRules[] = {
    {"altitude", "altitude", Presence::required},
    {"deltaAltitude_0250ms", "deltaAltitude_0250ms", Presence::required},
    {"deltaAltitude_0500ms", "deltaAltitude_0500ms", Presence::required},
    {"deltaAltitude_1000ms", "deltaAltitude_1000ms", Presence::required},
    {"deltaAltitude_1500ms", "deltaAltitude_1500ms", Presence::required},
    {"deltaAltitude_2000ms", "deltaAltitude_2000ms", Presence::required},
    {"deltaAltitude_3000ms", "deltaAltitude_3000ms", Presence::required},
};
// Here attribute and field names differ, so code that goes from one to the other has to ask
// attributeName. An attribute spelled "rx2_frameloss" is not read: the field has a rule, and the
// rule looks for "B".
constexpr Rule kRXTelemetryRules[] = {
    {"A", "rx1_frameloss", Presence::required},
    {"fades", "rxCombined_frameloss", Presence::required},
    {"holds", "holds", Presence::required},
    {"rxVoltage", "rxVoltage", Presence::required},
    {"B", "rx2_frameloss", Presence::optional},
    {"L", "rx3_frameloss", Presence::optional},
    {"R", "rx4_frameloss", Presence::optional},
};
constexpr Rule kAccelerometerRules[] = {
    {"gForceX", "gForceX", Presence::required},
    {"gForceY", "gForceY", Presence::required},
    {"gForceZ", "gForceZ", Presence::required},
    {"maxGForceX", "maxGForceX", Presence::required},
    {"maxGForceY", "maxGForceY", Presence::required},
    {"maxGForceZ", "maxGForceZ", Presence::required},
    {"minGForceZ", "minGForceZ", Presence::required},
};
constexpr Rule kGyroRules[] = {
    {"gyroX", "gyroX", Presence::required},
    {"gyroY", "gyroY", Presence::required},
    {"gyroZ", "gyroZ", Presence::required},
    {"maxGyroX", "maxGyroX", Presence::required},
    {"maxGyroY", "maxGyroY", Presence::required},
    {"maxGyroZ", "maxGyroZ", Presence::required},
};
// The spare words have no rule, because a missing list keeps the default;
// reconstructStandardTelemetry reads them itself.
constexpr Rule kStandardTelemetryRules[] = {
    {"uptime", "uptime", Presence::required},
    {"voltage", "voltage", Presence::required},
    {"temperature", "temperature", Presence::required},
    {"dBm_A", "dBm_A", Presence::required},
    {"RSSI", "RSSI", Presence::required},
};
constexpr Rule kSmartBatteryRules[] = {
    {"voltage", "voltage", Presence::required},
    {"current", "current", Presence::required},
    {"capacity", "capacity", Presence::required},
    {"remainingCapacity", "remainingCapacity", Presence::required},
    {"cellCount", "cellCount", Presence::required},
};
// A location's thousands of metres come with its status: never taken
// from the file, the location's stays 0.
constexpr Rule kGPSLocationRules[] = {
    {"latitude", "latitude", Presence::required},
    {"longitude", "longitude", Presence::required},
    {"altitudeLow", "altitudeLow", Presence::zeroWhenMissing},
    {"course", "course", Presence::zeroWhenMissing},
    {"HDOP", "HDOP", Presence::zeroWhenMissing},
    {"flags", "flags", Presence::zeroWhenMissing},
    {"altitudeHigh", "altitudeHigh", Presence::ignored},
};
// The distance is no rule's: absent in older files.
constexpr Rule kGPSStatusRules[] = {
    {"timeUTC", "timeUTC", Presence::required},
    {"numSats", "numSats", Presence::required},
    {"speed", "speed", Presence::zeroWhenMissing},
    {"altitudeHigh", "altitudeHigh", Presence::zeroWhenMissing},
};
constexpr Rule kTextGenRules[] = {
    {"lineNumber", "lineNumber", Presence::required},
    {"text", "text", Presence::required},
};
// rawData is left out because a missing list means an empty one there; reconstructFlightCtrlStatus
// sees to that.
constexpr Rule kFlightCtrlStatusRules[] = {{"flightMode", "flightMode", Presence::required}};

}  // namespace

// Fills the payload rule by rule, reading each text as the type its field declares. On false the
// payload may be half filled, so callers must drop it.
bool TLMXReconstructor::applyRules(SensorPayload& payload, std::span<const AttributeRule> rules,
                                   const TLMXAttributes& attributes) {
    const std::span<const PayloadField> fields = payloadFields(payload);
    for (const AttributeRule& rule : rules) {
        // Skipping is not the same as having no rule. The rule keeps the field out of
        // fieldsBeyondRules; without it, completed would read a location's altitudeHigh from the
        // file.
        if (rule.presence == Presence::ignored) continue;
        const std::optional<std::size_t> index = fieldIndex(fields, rule.field);
        if (!index) return false;  // a rule naming no field of the record: never rebuild half a payload
        std::optional<FieldValue> value;
        if (auto text = attributes.find(rule.attribute)) {
            // For an optional field "n/a" counts as missing. Without this test a text field would
            // store the letters themselves.
            if (!(rule.presence == Presence::optional && isNotAvailable(*text))) {
                value = parseAs(fields[*index].type, *text);
            }
        }
        // Missing and unreadable are treated alike: an unreadable latitude refuses the element, an
        // unreadable course is passed over. No zero is written for zeroWhenMissing; the field
        // keeps what makePayload gave it.
        if (!value) {
            if (rule.presence == Presence::required) return false;
            continue;
        }
        if (setField(payload, *index, *value) != SetFieldResult::ok) return false;
    }
    return true;
}

namespace {

// Hex bytes separated by blanks ("00 1A FF"), exactly a payload's worth.
std::optional<std::array<std::uint8_t, 14>> payloadBytes(std::string_view text) {
    std::array<std::uint8_t, 14> bytes{};
    std::size_t count = 0;
    std::size_t i = 0;
    auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    // Each pass takes one blank or one pair of digits, so runs of blanks do no harm. "001A" is
    // refused, because a pair must be followed by a blank or the end.
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        // Stops a lone last digit, as in "1A 0", and a fifteenth byte, which would be written past
        // the array.
        if (i + 1 >= text.size() || count == bytes.size()) return std::nullopt;
        const int high = digit(text[i]);
        const int low = digit(text[i + 1]);
        if (high < 0 || low < 0 || (i + 2 < text.size() && text[i + 2] != ' ')) return std::nullopt;
        // "1A" gives 1 * 16 + 10 = 26.
        bytes[count++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    // Too few bytes are refused as well, so an empty text gives nothing.
    if (count != bytes.size()) return std::nullopt;
    return bytes;
}

}  // namespace

// Reads an id in hex with a 0x prefix or in decimal: "0x1F" gives 1 * 16 + 15 = 31, the same as
// "31". A bare "0x" is too short for the hex branch and goes to the decimal one.
std::optional<std::uint8_t> TLMXReconstructor::sensorID(const TLMXAttributes& attributes) {
    const std::optional<std::string_view> id = attributes.find("sensorId");
    if (!id) return std::nullopt;
    std::optional<std::int64_t> value;
    if (id->size() > 2 && (*id)[0] == '0' && ((*id)[1] == 'x' || (*id)[1] == 'X')) {
        // At most two digits: a longer id is no byte, and summing its digits
        // would overflow long before the end of a hand-edited attribute.
        std::int64_t parsed = 0;
        // Four characters are the prefix and two digits, so the largest value is 0xFF and the cast
        // at the end loses nothing.
        bool ok = id->size() <= 4;
        for (char c : id->substr(2)) {
            if (!ok) break;
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            // The sum below still runs once with the -1, but ok is now false, so the loop stops at
            // the next digit and parsed is not used.
            if (digit < 0) ok = false;
            parsed = parsed * 16 + digit;
        }
        if (ok) value = parsed;
    } else {
        value = tlmx::parseDecimalInteger(*id, 0, 255);
    }
    if (!value) return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

// Runs the whole reading instead of just looking for rawData, so the answer matches the path
// reconstructSensorData takes. It is also true when the record number does not read, though no
// payload comes of it then.
bool TLMXReconstructor::carriesRecordBytes(std::string_view type, const TLMXAttributes& attributes) {
    return carriedRecord(type, attributes).has_value();
}

// Nothing means the element carries no record bytes and may still be rebuilt from its other
// attributes. A bad record number is therefore not reported as nothing but through
// recordNumberReads.
std::optional<TLMXReconstructor::CarriedRecord> TLMXReconstructor::carriedRecord(std::string_view type,
                                                                                const TLMXAttributes& attributes) {
    const std::optional<std::string_view> raw = attributes.find("rawData");
    if (!raw) return std::nullopt;
    // An element of this type is not decoded even if its bytes read. As rebuilderFor has no such
    // name either, it ends without a payload.
    if (equalsIgnoringCase(type, "unknown")) return std::nullopt;
    const std::optional<std::uint8_t> id = sensorID(attributes);
    if (!id) return std::nullopt;
    // A flight controller status also has a rawData, written as a list. "[1, 2]" fails here at the
    // bracket, so that element goes on to its rebuilder.
    const std::optional<std::array<std::uint8_t, 14>> bytes = payloadBytes(*raw);
    if (!bytes) return std::nullopt;
    CarriedRecord record;
    record.sensorID = *id;
    record.payload = *bytes;
    if (const std::optional<std::string_view> number = attributes.find("recordNumber")) {
        const std::optional<std::int64_t> value = tlmx::parseDecimalInteger(*number, 0, 255);
        record.recordNumberReads = value.has_value();
        // The 0 for an unreadable number is just a filler; recordNumberReads tells it from a real
        // 0.
        record.recordNumber = static_cast<std::uint8_t>(value.value_or(0));
    }
    // A missing attribute compares unequal, so the layout is older only when the file says exactly
    // that.
    record.olderLayout = attributes.find("layout") == std::optional<std::string_view>("older");
    return record;
}

std::optional<SensorPayload> TLMXReconstructor::reconstructSensorData(std::string_view type,
                                                                      const TLMXAttributes& attributes) {
    // Carried bytes win over the other attributes. Once they are found there is no way back: an
    // unreadable record number or a failed decode gives nothing, even if the attributes could have
    // been rebuilt.
    if (const std::optional<CarriedRecord> carried = carriedRecord(type, attributes)) {
        if (!carried->recordNumberReads) return std::nullopt;
        if (carried->olderLayout) return decodeOlderRadioRecord(carried->sensorID, carried->recordNumber, carried->payload);
        return decodeSensorPayload(carried->sensorID, carried->recordNumber, carried->payload);
    }
    const Rebuilder rebuild = rebuilderFor(type);
    // A type without a rebuilder gives a null pointer, which must be tested before the call.
    return rebuild ? rebuild(attributes) : std::nullopt;
}

// The type is folded first, so "GPS_LOC" and "gps_location" reach the same rebuilder. Names added
// here must be in lower case or they will not match.
TLMXReconstructor::Rebuilder TLMXReconstructor::rebuilderFor(std::string_view type) {
    const std::string name = foldCase(type);
    if (name == "esc") return &reconstructESC;
    if (name == "varioaltimeter" || name == "vario_altimeter") return &reconstructVariometer;
    if (name == "rx_telemetry") return &reconstructRXTelemetry;
    if (name == "accelerometer") return &reconstructAccelerometer;
    if (name == "3-axis_gyro" || name == "gyro_3axis") return &reconstructGyro;
    if (name == "standard_telemetry") return &reconstructStandardTelemetry;
    if (name == "smart_battery") return &reconstructSmartBattery;
    if (name == "gps_loc" || name == "gps_location") return &reconstructGPSLocation;
    if (name == "gps_stats" || name == "gps_status") return &reconstructGPSStatus;
    if (name == "radio_input") return &reconstructRadioInput;
    if (name == "text_generator") return &reconstructTextGen;
    if (name == "flight_controller_status") return &reconstructFlightCtrlStatus;
    return nullptr;
}

std::optional<SensorPayload> TLMXReconstructor::reconstructRadioInput(const TLMXAttributes& attributes) {
    // Only a full set of seven channels makes a radio input payload.
    auto channelsText = attributes.find("channels");
    if (!channelsText) return std::nullopt;
    SensorPayload payload = *makePayload(SensorType::radioInput);
    auto channels = parseListField(payload, "channels", *channelsText);
    // The pointer is null both when the text does not read and when the field holds something
    // other than a word list.
    const auto* list = channels ? std::get_if<WordList>(&*channels) : nullptr;
    // parseList skips items that do not read, so "1,2,x,4,5,6,7" arrives with six values and is
    // refused here. Without the count, the channels after the gap would move down by one.
    if (!list || list->size() != RadioInputData::kChannelCount) return std::nullopt;
    if (!store(payload, "channels", *channels)) return std::nullopt;
    return completed(std::move(payload), attributes);
}

std::optional<SensorPayload> TLMXReconstructor::reconstructTextGen(const TLMXAttributes& attributes) {
    return rebuiltByRules(SensorType::textGen, attributes);
}

std::optional<SensorPayload> TLMXReconstructor::reconstructFlightCtrlStatus(const TLMXAttributes& attributes) {
    SensorPayload payload = *makePayload(SensorType::flightCtrlStatus);
    if (!applyRules(payload, kFlightCtrlStatusRules, attributes)) return std::nullopt;
    // A missing attribute stores this empty list. One that is there but does not read refuses the
    // element instead.
    FieldValue rawData = ByteList{};
    if (auto text = attributes.find("rawData")) {
        auto parsed = parseListField(payload, "rawData", *text);
        if (!parsed) return std::nullopt;
        rawData = *parsed;
    }
    if (!store(payload, "rawData", rawData)) return std::nullopt;
    return completed(std::move(payload), attributes);
}

std::optional<SensorPayload> TLMXReconstructor::reconstructESC(const TLMXAttributes& attributes) {
    return rebuiltByRules(SensorType::esc, attributes);
}

std::optional<SensorPayload> TLMXReconstructor::reconstructVariometer(const TLMXAttributes& attributes) {
    return rebuiltByRules(SensorType::variometer, attributes);
}

std::optional<SensorPayload> TLMXReconstructor::reconstructRXTelemetry(const TLMXAttributes& attributes) {
    return rebuiltByRules(SensorType::rxTelemetry, attributes);
}

std::optional<SensorPayload> TLMXReconstructor::reconstructAccelerometer(const TLMXAttributes& attributes) {
    return rebuiltByRules(SensorType::accelerometer, attributes);
}

std::optional<SensorPayload> TLMXReconstructor::reconstructGyro(const TLMXAttributes& attributes) {
    return rebuiltByRules(SensorType::gyro3Axis, attributes);
}

std::optional<SensorPayload> TLMXReconstructor::reconstructStandardTelemetry(const TLMXAttributes& attributes) {
    SensorPayload payload = *makePayload(SensorType::standardTelemetry);
    if (!applyRules(payload, kStandardTelemetryRules, attributes)) return std::nullopt;

    // Without the attribute the two spare words of a decoded payload (0, 0)
    // stay; with it, its list, even an empty one.
    if (auto text = attributes.find("spare")) {
        auto spare = parseListField(payload, "spare", *text);
        // A spare list that does not read, or that the field will not take, refuses the whole
        // element; it does not fall back to the default words.
        if (!spare || !store(payload, "spare", *spare)) return std::nullopt;
    }

    // Each signal byte also goes, by its sign, into either its dBm or its
    // percentage field, as a status's byte does; no reading (0, 0x80) fills
    // neither. A file that writes those fields itself has them as written
    // (completed below), a FrSky log's signal in dB among them.
    auto& status = std::get<StandardTelemetryData>(payload);
    // Has to stand between the two passes. applyRules has just filled dBm_A and RSSI, and
    // completed may still replace the derived fields; after completed, this call could overwrite
    // what the file states.
    status.setSignals(status.dBm_A, status.RSSI);
    return completed(std::move(payload), attributes);
}

std::optional<SensorPayload> TLMXReconstructor::reconstructSmartBattery(const TLMXAttributes& attributes) {
    return rebuiltByRules(SensorType::smartBattery, attributes);
}

std::optional<SensorPayload> TLMXReconstructor::reconstructGPSLocation(const TLMXAttributes& attributes) {
    return rebuiltByRules(SensorType::gpsLocation, attributes);
}

std::optional<SensorPayload> TLMXReconstructor::reconstructGPSStatus(const TLMXAttributes& attributes) {
    // The date is no payload field, so neither the rules nor completed read it, and it is added to
    // the finished payload below.
    std::optional<SensorPayload> payload = rebuiltByRules(SensorType::gpsStatus, attributes);
    if (!payload) return std::nullopt;
    // The day of the clock, where the source knew it: not a field of its
    // own, yet what dates the track.
    if (const std::optional<std::string_view> date = attributes.find(kUTCDateAttribute)) {
        const std::optional<std::int32_t> day = dayOfISODate(*date);
        // A date that is there but does not read refuses the whole status, while a missing one
        // leaves utcDay as it was made.
        if (!day) return std::nullopt;
        std::get<GPSStatusData>(*payload).utcDay = *day;
    }
    return payload;
}

// The one place that ties a kind to its table. A kind not listed, such as radioInput, gets an
// empty span, and its fields then count as beyond the rules. The spans point at constants and stay
// valid.
std::span<const TLMXReconstructor::AttributeRule> TLMXReconstructor::rulesOf(SensorType kind) {
    switch (kind) {
        case SensorType::esc: return kESCRules;
        case SensorType::variometer: return kVariometerRules;
        case SensorType::rxTelemetry:
        case SensorType::rxTelemetryAlt: return kRXTelemetryRules;
        case SensorType::accelerometer: return kAccelerometerRules;
        case SensorType::gyro3Axis: return kGyroRules;
        case SensorType::standardTelemetry: return kStandardTelemetryRules;
        case SensorType::smartBattery: return kSmartBatteryRules;
        case SensorType::gpsLocation: return kGPSLocationRules;
        case SensorType::gpsStatus: return kGPSStatusRules;
        case SensorType::textGen: return kTextGenRules;
        case SensorType::flightCtrlStatus: return kFlightCtrlStatusRules;
        default: return {};
    }
}

// Ignored rules are found too, so a result means that a rule names the field, not that the field
// is read from the file.
std::optional<std::string_view> TLMXReconstructor::ruleAttribute(SensorType kind, std::string_view field) {
    for (const AttributeRule& rule : rulesOf(kind)) {
        if (rule.field == field) return rule.attribute;
    }
    return std::nullopt;
}

// For rxTelemetry "rx1_frameloss" gives "A"; a field without a rule gives its own name. In that
// second case the view returned is the caller's own, so it lives only as long as the text passed
// in.
std::string_view TLMXReconstructor::attributeName(SensorType kind, std::string_view field) {
    return ruleAttribute(kind, field).value_or(field);
}

// The search from the attribute's side: for rxTelemetry "A" is a rule's attribute and
// "rx1_frameloss" is not.
bool TLMXReconstructor::isRuleAttribute(SensorType kind, std::string_view attribute) {
    for (const AttributeRule& rule : rulesOf(kind)) {
        if (rule.attribute == attribute) return true;
    }
    return false;
}

// Built once, on the first call, and then shared; the spans returned point into it and stay valid.
// A raw kind value is used directly as the index and so must stay below 256. Kinds missing from
// allSensorTypes have an empty entry.
std::span<const std::size_t> TLMXReconstructor::fieldsBeyondRules(SensorType kind) {
    static const std::array<std::vector<std::size_t>, 256> table = [] {
        std::array<std::vector<std::size_t>, 256> made;
        for (SensorType type : allSensorTypes) {
            const std::span<const PayloadField> fields = payloadFieldsForKind(type);
            // Starts at 1, so the first field is not read from an attribute by completed.
            // readsBeyondRules makes the same cut with *index > 0, and the two must change
            // together.
            for (std::size_t i = 1; i < fields.size(); ++i) {
                if (!ruleAttribute(type, fields[i].name)) made[rawValue(type)].push_back(i);
            }
        }
        return made;
    }();
    return table[rawValue(kind)];
}

// Tells whether an attribute is read without a rule, and must agree with what completed and
// reconstructGPSStatus do. The date is named apart because it is no field.
bool TLMXReconstructor::readsBeyondRules(SensorType kind, std::string_view attribute) {
    if (kind == SensorType::gpsStatus && attribute == kUTCDateAttribute) return true;
    const std::span<const PayloadField> fields = payloadFieldsForKind(kind);
    const std::optional<std::size_t> index = fieldIndex(fields, attribute);
    // ruleAttribute expects a field name. Passing the attribute works because a field beyond the
    // rules is read from the attribute of its own name.
    return index && *index > 0 && !ruleAttribute(kind, attribute);
}

// The whole path for kinds that need no step of their own between the rules and completed. The
// result of makePayload is dereferenced unchecked, so kind must be one it can make.
std::optional<SensorPayload> TLMXReconstructor::rebuiltByRules(SensorType kind, const TLMXAttributes& attributes) {
    SensorPayload payload = *makePayload(kind);
    if (!applyRules(payload, rulesOf(kind), attributes)) return std::nullopt;
    return completed(std::move(payload), attributes);
}

std::optional<SensorPayload> TLMXReconstructor::completed(SensorPayload&& payload, const TLMXAttributes& attributes) {
    const std::span<const PayloadField> fields = payloadFields(payload);
    // The positions were worked out from payloadFieldsForKind but are used on payloadFields, so
    // both must list a kind's fields in the same order.
    for (std::size_t i : fieldsBeyondRules(asSensorData(payload).sensorType())) {
        const PayloadField& field = fields[i];
        const std::optional<std::string_view> text = attributes.find(field.name);
        // A missing attribute is no error: the field keeps the value it has, which may come from
        // an earlier step such as setSignals.
        if (!text) continue;
        std::optional<FieldValue> value;
        // Tested before the type is looked at, so "n/a" in a text field means absent too. If the
        // field may not be absent, value stays empty and the element is refused below.
        if (isNotAvailable(*text)) {
            if (field.mayBeAbsent) value = FieldAbsent{};
        } else {
            value = parseAs(field.type, *text);
        }
        // Stricter than an optional rule: an attribute that is there but does not read, or that
        // the field will not take, costs the whole payload.
        if (!value || setField(payload, i, *value) != SetFieldResult::ok) return std::nullopt;
    }
    return std::move(payload);
}

}  // namespace veltrana
