#pragma once

#include <cstdint>
#include <string_view>

namespace veltrana {

// Declared type of a payload record field. Integer types keep their width
// and signedness because the parameter metadata matches invalid markers by
// exactly that type.
enum class FieldType : std::uint8_t {
    sensorType,  // the record's kind (SensorType)
    int8,
    int16,
    uint8,
    uint16,
    uint32,
    float64,
    text,
    uint8List,   // ByteList
    uint16List,  // WordList
};

// Name used for the type in diagnostics and tests ("uint16", "float64", ...).
std::string_view fieldTypeName(FieldType type);

// One entry of a record type's field table.
struct PayloadField {
    std::string_view name;
    FieldType type;
    bool mayBeAbsent;  // the field is optional and may hold nothing

    friend constexpr bool operator==(const PayloadField&, const PayloadField&) = default;
};

}  // namespace veltrana
