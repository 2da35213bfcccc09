#pragma once

#include <array>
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
// attribute parsed as the declared type of its field. Lists hold at most 14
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

private:
    enum class Presence : unsigned char {
        required,        // missing or unreadable: no payload
        optional,        // missing, unreadable or "n/a": the field stays absent
        zeroWhenMissing  // missing or unreadable: the field keeps its default 0
    };
    struct AttributeRule {
        std::string_view attribute;
        std::string_view field;
        Presence presence;
    };

    static bool applyRules(SensorPayload& payload, std::span<const AttributeRule> rules,
                           const TLMXAttributes& attributes);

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
