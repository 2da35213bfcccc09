#include "Generators/TLMX/TLMXRecordWriter.hpp"

#include <array>
#include <cctype>

#include "Core/Payloads/PayloadFields.hpp"
#include "Core/Support/DecimalText.hpp"
#include "Core/Support/WallClock.hpp"
#include "Core/Support/XMLText.hpp"
#include "Parsers/TLMX/TLMXReconstructor.hpp"

namespace veltrana {
namespace {

struct TypeValues {
    std::array<std::string, 256> values;
    TypeValues() {
        for (SensorType type : allSensorTypes) {
            std::string text(sensorTypeName(type));
            for (char& c : text) c = c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            values[rawValue(type)] = std::move(text);
        }
    }
};

const TypeValues& typeValues() {
    static const TypeValues table;
    return table;
}

void attribute(std::string& out, std::string_view name) {
    out += ' ';
    out += name;
    out += "=\"";
}

void doubleAttribute(std::string& out, std::string_view name, double value) {
    attribute(out, name);
    appendShortestDecimal(out, value);
    out += '"';
}

void integerAttribute(std::string& out, std::string_view name, std::int64_t value) {
    attribute(out, name);
    appendInteger(out, value);
    out += '"';
}

void lineStart(std::string& out, SensorType type, std::string_view time) {
    out += TLMXRecordWriter::kLineIndent;
    out += "<sensor type=\"";
    out += TLMXRecordWriter::typeValue(type);
    out += "\" timestamp=\"";
    out += time;
    out += '"';
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

void appendHexBytes(std::string& out, std::span<const std::uint8_t> bytes) {
    bool first = true;
    for (std::uint8_t byte : bytes) {
        if (!first) out += ' ';
        first = false;
        out += kHexDigits[byte >> 4];
        out += kHexDigits[byte & 0x0F];
    }
}

void appendSensorID(std::string& out, std::uint8_t sensorID) {
    out += " sensorId=\"0x";
    out += kHexDigits[sensorID >> 4];
    out += kHexDigits[sensorID & 0x0F];
    out += '"';
}

// Whether the record was read by an older radio's layout that its bytes
// alone do not tell: an older radio's 0x7E status, or a link record that
// repeats another record and holds only its receiver voltage. Read back
// without a mark, such bytes would give a newer radio's values.
bool readByOlderLayout(const SensorPayload& payload, const TLMXRecordWriter::RecordBytes& bytes) {
    const auto* status = std::get_if<StandardTelemetryData>(&payload);
    const auto* link = std::get_if<RXTelemetryData>(&payload);
    if (!(status && status->olderRadioLayout) && !(link && !link->linkCountsRead)) return false;
    const std::optional<SensorPayload> alone = decodeSensorPayload(bytes.sensorID, bytes.recordNumber, bytes.payload);
    if (status) {
        const auto* read = alone ? std::get_if<StandardTelemetryData>(&*alone) : nullptr;
        return !read || !read->olderRadioLayout;
    }
    const auto* read = alone ? std::get_if<RXTelemetryData>(&*alone) : nullptr;
    return !read || read->linkCountsRead;
}

void appendRecordBytes(std::string& out, const SensorPayload& payload, const TLMXRecordWriter::RecordBytes& bytes) {
    appendSensorID(out, bytes.sensorID);
    if (bytes.recordNumber != 0) integerAttribute(out, "recordNumber", bytes.recordNumber);
    out += " rawData=\"";
    appendHexBytes(out, bytes.payload);
    out += '"';
    // Readers that know no layout mark pass over the attribute and read the
    // bytes as before.
    if (readByOlderLayout(payload, bytes)) out += " layout=\"older\"";
}

// A field's value as the reader parses it back: numbers in the shortest
// text that reads back the same, lists in brackets.
void appendFieldValue(std::string& out, const FieldValue& value) {
    std::visit(
        [&out](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, FieldAbsent>) {
                out += "n/a";
            } else if constexpr (std::is_same_v<T, double>) {
                appendShortestDecimal(out, v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                appendXMLEscaped(out, v, XMLTextContext::attribute);
            } else if constexpr (std::is_same_v<T, ByteList> || std::is_same_v<T, WordList>) {
                out += '[';
                bool first = true;
                for (auto item : v) {
                    if (!first) out += ", ";
                    first = false;
                    appendInteger(out, item);
                }
                out += ']';
            } else if constexpr (std::is_integral_v<T>) {
                appendInteger(out, v);
            }
        },
        value);
}

void fieldAttribute(std::string& out, SensorType kind, std::string_view field, const FieldValue& value) {
    attribute(out, TLMXReconstructor::attributeName(kind, field));
    appendFieldValue(out, value);
    out += '"';
}

// Each kind's record with every field at its default, as a reader leaves
// a field whose attribute an element does not carry.
const SensorPayload* defaultPayload(SensorType kind) {
    static const std::array<std::optional<SensorPayload>, 256> defaults = [] {
        std::array<std::optional<SensorPayload>, 256> made;
        for (SensorType type : allSensorTypes) made[rawValue(type)] = makePayload(type);
        return made;
    }();
    const std::optional<SensorPayload>& payload = defaults[rawValue(kind)];
    return payload ? &*payload : nullptr;
}

// The fields of a kind written by its own attributes (GPS, variometer,
// ESC) that its rules do not read, each where it holds other than its
// default: what a source knows beyond a .TLM payload (a FrSky row's fuel,
// distance), without changing the lines of a log that has no such values.
void appendFieldsBeyondRules(std::string& out, const SensorPayload& payload) {
    const SensorType kind = asSensorData(payload).sensorType();
    const SensorPayload* defaults = defaultPayload(kind);
    const std::span<const PayloadField> fields = payloadFields(payload);
    for (std::size_t i : TLMXReconstructor::fieldsBeyondRules(kind)) {
        FieldValue value = storedFieldValue(payload, i);
        if (defaults && storedFieldValue(*defaults, i) == value) continue;
        fieldAttribute(out, kind, fields[i].name, value);
    }
    if (const auto* status = std::get_if<GPSStatusData>(&payload); status && status->utcDay) {
        attribute(out, TLMXReconstructor::kUTCDateAttribute);
        appendISODate(out, *status->utcDay);
        out += '"';
    }
}

// Every field of a record that has no bytes of its own (a FrSky row's, a
// TLMX record's) as the record holds it, an absent one as "n/a": reading it
// back gives the same record, derived fields included.
void appendAllFields(std::string& out, const SensorPayload& payload) {
    const SensorType kind = asSensorData(payload).sensorType();
    const std::span<const PayloadField> fields = payloadFields(payload);
    for (std::size_t i = 1; i < fields.size(); ++i) {
        fieldAttribute(out, kind, fields[i].name, storedFieldValue(payload, i));
    }
}

}  // namespace

std::string_view TLMXRecordWriter::typeValue(SensorType type) { return typeValues().values[rawValue(type)]; }

void TLMXRecordWriter::appendRecordLine(std::string& out, const SensorPayload& payload, std::string_view time,
                                        std::optional<RecordBytes> bytes) {
    if (const auto* location = std::get_if<GPSLocationData>(&payload)) {
        lineStart(out, location->sensorType(), time);
        doubleAttribute(out, "latitude", location->latitude);
        doubleAttribute(out, "longitude", location->longitude);
        doubleAttribute(out, "altitudeLow", location->altitudeLow);
        doubleAttribute(out, "course", location->course);
        doubleAttribute(out, "HDOP", location->HDOP);
        integerAttribute(out, "flags", location->flags);
        appendFieldsBeyondRules(out, payload);
        out += "/>\n";
    } else if (const auto* status = std::get_if<GPSStatusData>(&payload)) {
        lineStart(out, status->sensorType(), time);
        doubleAttribute(out, "speed", status->speed);
        attribute(out, "timeUTC");
        appendXMLEscaped(out, status->timeUTC, XMLTextContext::attribute);
        out += '"';
        integerAttribute(out, "numSats", status->numSats);
        integerAttribute(out, "altitudeHigh", status->altitudeHigh);
        appendFieldsBeyondRules(out, payload);
        out += "/>\n";
    } else if (const auto* vario = std::get_if<VariometerData>(&payload)) {
        lineStart(out, vario->sensorType(), time);
        integerAttribute(out, "altitude", vario->altitude);
        integerAttribute(out, "deltaAltitude_0250ms", vario->deltaAltitude_0250ms);
        integerAttribute(out, "deltaAltitude_0500ms", vario->deltaAltitude_0500ms);
        integerAttribute(out, "deltaAltitude_1000ms", vario->deltaAltitude_1000ms);
        integerAttribute(out, "deltaAltitude_1500ms", vario->deltaAltitude_1500ms);
        integerAttribute(out, "deltaAltitude_2000ms", vario->deltaAltitude_2000ms);
        integerAttribute(out, "deltaAltitude_3000ms", vario->deltaAltitude_3000ms);
        appendFieldsBeyondRules(out, payload);
        out += "/>\n";
    } else if (const auto* esc = std::get_if<ESCData>(&payload)) {
        lineStart(out, esc->sensorType(), time);
        integerAttribute(out, "RPM", esc->RPM);
        integerAttribute(out, "voltage", esc->voltage);
        integerAttribute(out, "temperatureFET", esc->temperatureFET);
        integerAttribute(out, "current", esc->current);
        integerAttribute(out, "throttle", esc->throttle);
        integerAttribute(out, "powerOut", esc->powerOut);
        if (esc->temperatureBEC) integerAttribute(out, "temperatureBEC", *esc->temperatureBEC);
        if (esc->currentBEC) integerAttribute(out, "currentBEC", *esc->currentBEC);
        if (esc->voltageBEC) integerAttribute(out, "voltageBEC", *esc->voltageBEC);
        appendFieldsBeyondRules(out, payload);
        out += "/>\n";
    } else {
        const SensorData& data = asSensorData(payload);
        lineStart(out, data.sensorType(), time);
        if (bytes) {
            appendRecordBytes(out, payload, *bytes);
        } else {
            appendAllFields(out, payload);
        }
        out += '>';
        appendXMLEscaped(out, data.description());
        out += "</sensor>\n";
    }
}

void TLMXRecordWriter::appendUnknownLine(std::string& out, std::string_view time, std::uint8_t sensorID,
                                         std::optional<std::span<const std::uint8_t>> rawData) {
    out += kLineIndent;
    out += "<sensor type=\"unknown\" timestamp=\"";
    out += time;
    out += '"';
    appendSensorID(out, sensorID);
    if (rawData) {
        out += " rawData=\"";
        appendHexBytes(out, *rawData);
        out += '"';
    }
    out += "/>\n";
}

}  // namespace veltrana
