#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "Core/Payloads/PayloadField.hpp"
#include "Core/Payloads/SensorPayload.hpp"

namespace veltrana {

// Field access by name for every payload record.
//
// Each record type publishes one static table, `Record::fields()`: its fields
// in declaration order, the first always "sensorType", each with its name,
// declared type and whether it may be absent. The tables are generated from
// the records' own members, so a table cannot disagree with its record.
// Consumers that know the record type read members directly; consumers that
// go by name (parameter metadata, the TLMX reader, grid and CSV columns,
// summaries) use the functions below.

// An optional field that holds nothing.
using FieldAbsent = std::monostate;

// A field's value in exactly its declared type: alternative i + 1 holds
// FieldType i, so a uint16 field reads as std::uint16_t and an invalid
// marker can be matched by width and signedness.
using FieldValue = std::variant<FieldAbsent, SensorType, std::int8_t, std::int16_t, std::uint8_t, std::uint16_t,
                                std::uint32_t, double, std::string, ByteList, WordList>;

// The declared type a value carries; nothing for FieldAbsent.
std::optional<FieldType> fieldValueType(const FieldValue& value);

// The value as a number when it is an integer or a float; nothing for an
// absent value, a kind, a text or a list.
std::optional<double> numericValue(const FieldValue& value);

// Whether the value is a sensor's "no reading" marker for its width
// (isMeasured in RawReadings: 0xFFFF, 0x7FFF and 0x8000 of a 16-bit field,
// 0xFF of a byte, 0x80 of a signed byte, 0xFFFFFFFF and 0x7FFFFFFF of a
// 32-bit field) or a number
// that is not finite. Consumers that go by field name (grid cells, the data
// summary, the parameter registry's values) ask this, as the descriptions,
// states and summaries ask isMeasured of the members.
bool isNoReading(const FieldValue& value);
// The same for the field `field` of a record whose kind has the
// configuration name `sensor` ("ESC"): a field with a marker of its own
// answers by it (the ESC current: ESCData::isCurrentReading), every other
// by the markers of its width.
bool isNoReading(std::string_view sensor, std::string_view field, const FieldValue& value);

// The value as a number when it is a reading: nothing for a "no reading"
// marker (isNoReading), an absent value, a kind, a text or a list.
std::optional<double> readingValue(const FieldValue& value);

// The value when it is one of the integer types.
std::optional<std::int64_t> integerValue(const FieldValue& value);

// A value of an integer field type built from any integer; nothing when the
// type is not an integer type or the value does not fit it.
std::optional<FieldValue> integerFieldValue(FieldType type, std::int64_t value);

// The field table of the payload's record type.
std::span<const PayloadField> payloadFields(const SensorPayload& payload);

// The field table of the record a kind decodes into; empty for a session start.
std::span<const PayloadField> payloadFieldsForKind(SensorType kind);

// Position of the field of that exact (case-sensitive) name in a table.
std::optional<std::size_t> fieldIndex(std::span<const PayloadField> fields, std::string_view name);

// The value of the field at a position of the payload's table; FieldAbsent
// past the end.
FieldValue fieldValue(const SensorPayload& payload, std::size_t index);

// readingValue(fieldValue(...)), read from the member without building a
// FieldValue, for passes over every record.
std::optional<double> fieldReading(const SensorPayload& payload, std::size_t index);
std::optional<double> fieldReading(const GPSLocationData& record, std::size_t index);

// The value the record holds at that position, also where it is no reading
// by the record's own rule (a signal byte of 0): what a copy of the record
// must keep to read back as the same record.
FieldValue storedFieldValue(const SensorPayload& payload, std::size_t index);

// The value of the named field; nothing when the record has no such field,
// FieldAbsent when the field exists but holds nothing.
std::optional<FieldValue> findField(const SensorPayload& payload, std::string_view name);

// Calls f(const PayloadField&, FieldValue) for every field in declaration order.
template <class F>
void forEachField(const SensorPayload& payload, F&& f) {
    std::span<const PayloadField> fields = payloadFields(payload);
    for (std::size_t i = 0; i < fields.size(); ++i) f(fields[i], fieldValue(payload, i));
}

enum class SetFieldResult : std::uint8_t {
    ok,
    unknownField,  // the record has no field of that name
    readOnly,      // "sensorType": the kind is fixed by the record type
    typeMismatch,  // the value is not of the field's declared type (or absent for a required field)
};

// Stores a value into the named field. The value must carry exactly the
// field's declared type (see integerFieldValue to fit a parsed integer);
// FieldAbsent clears a field that may be absent.
SetFieldResult setField(SensorPayload& payload, std::string_view name, const FieldValue& value);
SetFieldResult setField(SensorPayload& payload, std::size_t index, const FieldValue& value);

// The record a kind decodes into, every field at its default (numbers 0,
// optionals absent, texts and lists empty, the standard telemetry's spare
// words 0, 0), for readers that fill a record field by field. Nothing for a
// session start, which carries no payload.
std::optional<SensorPayload> makePayload(SensorType kind);

}  // namespace veltrana
