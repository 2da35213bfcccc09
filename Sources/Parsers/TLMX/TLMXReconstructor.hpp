#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "Core/Payloads/SensorPayload.hpp"
#include "Parsers/TLMX/TLMXAttributes.hpp"

namespace veltrana {

// Rebuilds the payload record of a TLMX sensor element from its type name
// and its attributes, so that a TLMX log feeds state providers, analysis and
// writers like a decoded .TLM log. Strict: a payload comes back only when
// every value it needs is there and reads; otherwise nothing, silently.
//
// Payloads are filled field by field through the records' field tables, each
// attribute parsed as the declared type of its field: first the attributes
// each kind's element has always carried (its rules), then every other
// field of the record from the attribute of its own name, so that a field a
// record gains comes back from a file without a rule of its own. Lists hold at most 14
// values (a payload is 14 bytes); an element whose list has more readable
// values than that gives no payload rather than a silently shortened one.
class TLMXReconstructor {
public:
    TLMXReconstructor() = delete;

    // The payload named by the type (compared lower-cased, otherwise as
    // written) built from the attributes ("type" and "timestamp" excluded).
    static std::optional<SensorPayload> reconstructSensorData(std::string_view type,
                                                              const TLMXAttributes& attributes);

    // The "sensorId" attribute ("0x7C" or a decimal byte), when it reads.
    static std::optional<std::uint8_t> sensorID(const TLMXAttributes& attributes);
    // Whether a known kind's element carries the record's own bytes (as a
    // log's records are written), which then decide its kind and payload.
    static bool carriesRecordBytes(std::string_view type, const TLMXAttributes& attributes);

    // The record bytes an element carries: its sensor byte, its record
    // number (0 when not written) and its 14 payload bytes, from which its
    // payload is decoded as a .TLM record's is. `recordNumberReads` is false
    // when a record number is written but is no byte: such an element has
    // no payload.
    struct CarriedRecord {
        std::uint8_t sensorID = 0;
        std::uint8_t recordNumber = 0;
        bool recordNumberReads = true;
        // The writer marks a record an older radio laid out otherwise than
        // its bytes alone tell (layout="older"); files without the mark read
        // as they always did.
        bool olderLayout = false;
        std::array<std::uint8_t, 14> payload{};
    };
    static std::optional<CarriedRecord> carriedRecord(std::string_view type, const TLMXAttributes& attributes);

    // How the payload named by a type is rebuilt from value attributes;
    // null for a name of no payload. For an element without record bytes,
    // reconstructSensorData is this applied to its attributes.
    using Rebuilder = std::optional<SensorPayload> (*)(const TLMXAttributes& attributes);
    static Rebuilder rebuilderFor(std::string_view type);
    // Whether a rebuilder is the one of GPS locations, or of GPS statuses:
    // their values are what a long track is made of, and a reader may take
    // them from the attributes by the same rules without a payload between.
    static bool rebuildsGPSLocation(Rebuilder rebuild) { return rebuild == &reconstructGPSLocation; }
    static bool rebuildsGPSStatus(Rebuilder rebuild) { return rebuild == &reconstructGPSStatus; }

    // The attribute of a GPS status element that holds the UTC day of its
    // clock ("2025-04-27"), where the source knew the day.
    static constexpr std::string_view kUTCDateAttribute = "utcDate";

    // How an element names a field of its kind's record: the attribute its
    // rebuilding rule reads ("A" for an RX telemetry's rx1_frameloss),
    // else the field's own name. Every field of a record is read back
    // from the attribute so named; "n/a" stands for an absent value.
    static std::string_view attributeName(SensorType kind, std::string_view field);
    // The attribute a rebuilding rule of the kind reads the field from;
    // nothing for a field no rule names (read by its own name, and left as
    // the record's default when the element does not carry it).
    static std::optional<std::string_view> ruleAttribute(SensorType kind, std::string_view field);
    // The positions in the kind's field table of the fields no rule names
    // ("sensorType" left out), in table order.
    static std::span<const std::size_t> fieldsBeyondRules(SensorType kind);
    // Whether a rebuilding rule of the kind reads that attribute.
    static bool isRuleAttribute(SensorType kind, std::string_view attribute);
    // Whether the kind's rebuilding reads that attribute after its rules:
    // a field no rule names, or the day of a GPS status.
    static bool readsBeyondRules(SensorType kind, std::string_view attribute);

    enum class Presence : unsigned char {
        required,        // missing or unreadable: no payload
        optional,        // missing, unreadable or "n/a": the field stays absent
        zeroWhenMissing, // missing or unreadable: the field keeps its default 0
        ignored          // never read: the field keeps its default
    };
    struct AttributeRule {
        std::string_view attribute;
        std::string_view field;
        Presence presence;
    };

private:
    static std::span<const AttributeRule> rulesOf(SensorType kind);
    static bool applyRules(SensorPayload& payload, std::span<const AttributeRule> rules,
                           const TLMXAttributes& attributes);
    // A payload of the kind from its rules, then completed.
    static std::optional<SensorPayload> rebuiltByRules(SensorType kind, const TLMXAttributes& attributes);
    // Sets every field no rule names from the attribute of its name, when
    // the element has it; nothing when such an attribute does not read.
    static std::optional<SensorPayload> completed(SensorPayload&& payload, const TLMXAttributes& attributes);

    static std::optional<SensorPayload> reconstructESC(const TLMXAttributes& attributes);
    static std::optional<SensorPayload> reconstructVariometer(const TLMXAttributes& attributes);
    static std::optional<SensorPayload> reconstructRXTelemetry(const TLMXAttributes& attributes);
    static std::optional<SensorPayload> reconstructAccelerometer(const TLMXAttributes& attributes);
    static std::optional<SensorPayload> reconstructGyro(const TLMXAttributes& attributes);
    static std::optional<SensorPayload> reconstructStandardTelemetry(const TLMXAttributes& attributes);
    static std::optional<SensorPayload> reconstructSmartBattery(const TLMXAttributes& attributes);
    static std::optional<SensorPayload> reconstructGPSLocation(const TLMXAttributes& attributes);
    static std::optional<SensorPayload> reconstructGPSStatus(const TLMXAttributes& attributes);
    static std::optional<SensorPayload> reconstructRadioInput(const TLMXAttributes& attributes);
    static std::optional<SensorPayload> reconstructTextGen(const TLMXAttributes& attributes);
    static std::optional<SensorPayload> reconstructFlightCtrlStatus(const TLMXAttributes& attributes);
};

}  // namespace veltrana
