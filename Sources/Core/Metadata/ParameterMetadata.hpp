#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "Core/Payloads/PayloadFields.hpp"

namespace veltrana {

// Unit printed after a physical value; the text form is the symbol the
// registry file uses ("" for none).
enum class PhysicalUnit : std::uint8_t {
    volts,
    amps,
    decibelsMilliwatt,
    decibels,
    gForce,
    meters,
    metersPerSecond,
    degreesPerSecond,
    celsius,
    fahrenheit,
    rpm,
    percent,
    degrees,
    knots,
    kilometersPerHour,
    milesPerHour,
    milliampHours,
    wattHours,
    watts,
    none,
};

std::string_view physicalUnitSymbol(PhysicalUnit unit);
std::optional<PhysicalUnit> physicalUnitFromSymbol(std::string_view symbol);

// Type of the raw value a payload record stores for a parameter.
enum class ParameterDataType : std::uint8_t { uint8, uint16, uint32, int8, int16, int32, float_, double_, string, bool_ };

std::string_view parameterDataTypeName(ParameterDataType type);
std::optional<ParameterDataType> parameterDataTypeFromName(std::string_view name);

enum class ByteOrder : std::uint8_t { bigEndian, littleEndian };

std::string_view byteOrderName(ByteOrder order);
std::optional<ByteOrder> byteOrderFromName(std::string_view name);

// A raw value as the metadata layer sees it: a payload field's value in its
// declared type. Integers keep width and signedness so that invalid markers
// match by exactly that type.
using RawValue = FieldValue;

// Rule from raw value to physical value.
struct ParameterEncoding {
    struct Scaled {
        double factor = 1.0;
        bool operator==(const Scaled&) const = default;
    };
    struct Offset {
        double value = 0.0;
        bool operator==(const Offset&) const = default;
    };
    struct OffsetScaled {
        double offset = 0.0;
        double factor = 1.0;
        bool operator==(const OffsetScaled&) const = default;
    };
    struct BCD {
        std::int64_t decimals = 0;
        bool operator==(const BCD&) const = default;
    };
    struct BCDLittleEndian {
        std::int64_t decimals = 0;
        bool operator==(const BCDLittleEndian&) const = default;
    };
    struct Computed {
        std::string formula;
        bool operator==(const Computed&) const = default;
    };
    struct Raw {
        bool operator==(const Raw&) const = default;
    };
    using Variant = std::variant<Scaled, Offset, OffsetScaled, BCD, BCDLittleEndian, Computed, Raw>;

    Variant value = Raw{};

    bool isComputed() const { return std::holds_alternative<Computed>(value); }
    // The "type" text of the registry file ("scaled", "offsetScaled", ...).
    std::string_view typeName() const;

    // Physical value of a raw value; nothing when the raw value is not a
    // number, for a computed parameter, and for a BCD value that is not a
    // finite whole-range number.
    std::optional<double> decode(const RawValue& raw) const;
    // Raw value of a physical value, without rounding; nothing for BCD and
    // computed parameters.
    std::optional<double> encode(double physical) const;

    bool operator==(const ParameterEncoding&) const = default;
};

// A raw value's numeric view: any integer or float field value as a double;
// nothing for texts, flags, kinds, lists and absent values.
std::optional<double> rawNumericValue(const RawValue& raw);

// Raw values that mean the sensor had no reading, at most one per integer
// storage type.
struct InvalidMarkers {
    std::optional<std::uint8_t> uint8;
    std::optional<std::uint16_t> uint16;
    std::optional<std::uint32_t> uint32;
    std::optional<std::int8_t> int8;
    std::optional<std::int16_t> int16;
    std::optional<std::int32_t> int32;

    // True only when the storage type is an integer type with a marker and
    // the value is an integer of exactly that width and signedness equal to it.
    bool isInvalid(const RawValue& raw, ParameterDataType forType) const;

    bool operator==(const InvalidMarkers&) const = default;
};

struct ParameterMetadata {
    struct Range {
        double min = 0.0;
        double max = 0.0;
        // min ≤ value ≤ max; a NaN is never within.
        bool contains(double value) const { return min <= value && value <= max; }
        bool operator==(const Range&) const = default;
    };

    // Display precision used for formatting is kept within these bounds so
    // that a strange file value cannot build an invalid conversion.
    static constexpr int kMaxPrecision = 15;

    std::string id;
    std::string sensor;
    std::string field;
    std::string friendlyName;
    std::string category;
    ParameterDataType storageType = ParameterDataType::uint16;
    std::optional<ByteOrder> storageByteOrder;
    PhysicalUnit displayUnit = PhysicalUnit::none;
    std::int64_t displayPrecision = 0;
    std::optional<Range> displayRange;
    ParameterEncoding encoding;
    std::optional<InvalidMarkers> invalidMarkers;
    std::optional<std::string> source;
    std::optional<std::string> availability;
    std::optional<std::string> description;

    // The value of this parameter's field in a payload record; nothing when
    // the record has no field of exactly that name or the field holds nothing.
    std::optional<RawValue> extractRawValue(const SensorPayload& payload) const;

    // Cell text: "N/A", "OUT_OF_RANGE" or the number with its unit.
    std::string format(const std::optional<RawValue>& raw) const;

    // The marker test of this parameter's storage type (false without markers).
    bool isInvalid(const RawValue& raw) const {
        // The registry's own markers, and every sensor's "no reading" markers.
        return isNoReading(sensor, field, raw) || (invalidMarkers && invalidMarkers->isInvalid(raw, storageType));
    }

    // The precision actually used for formatting: displayPrecision within 0…15.
    int effectivePrecision() const;

    bool operator==(const ParameterMetadata&) const = default;
};

// A number in fixed-point notation with the precision (clamped to 0…15),
// followed by a space and the unit symbol when there is one.
std::string formatPhysicalValue(double value, std::int64_t precision, PhysicalUnit unit);

// Hash for keys that allows looking up with a string_view without building a string.
struct RegistryKeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};

struct ParameterRegistry {
    using Map = std::unordered_map<std::string, ParameterMetadata, RegistryKeyHash, std::equal_to<>>;

    std::string version;
    Map parameters;

    // Lookups hand out the registry's own entry (nullptr when absent): the
    // grid asks once per cell, and the registry never changes after loading,
    // so the entry lives as long as the registry does.
    // Exactly the key as given.
    const ParameterMetadata* getMetadata(std::string_view key) const;
    // The key "<sensor>.<field>", composed without allocating for usual lengths.
    const ParameterMetadata* getMetadata(std::string_view sensor, std::string_view field) const;

    // Every parameter whose "sensor" (or "category") member equals the text,
    // in the map's own order.
    std::vector<ParameterMetadata> getParametersForSensor(std::string_view sensor) const;
    std::vector<ParameterMetadata> getParametersForCategory(std::string_view category) const;
};

// A registry document that fails its schema: the whole document is refused.
class ParameterRegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a registry document. Throws ParameterRegistryError when the text is
// not JSON or does not follow the schema; nothing of a failing document is kept.
ParameterRegistry parseParameterRegistry(std::string_view text);

// The registry as a JSON document in the file's key order, absent optional
// members left out.
std::string encodeParameterRegistry(const ParameterRegistry& registry);

}  // namespace veltrana
