/*
 * Loads parameter descriptions from a JSON document, uses them to turn raw payload values into
 * display text, and writes them back as JSON. Parsing works from the outside in: the document,
 * then one parameter at a time, then its encoding and markers, and the first mismatch throws and
 * abandons the whole result. For display, a lookup finds the entry, extractRawValue picks the
 * field out of a payload, and format tests markers, decodes, checks the range and prints. The
 * constant name tables serve both reading and writing, so a text that is written out can be read
 * in again. No function here changes shared state.
 */
#include "Core/Metadata/ParameterMetadata.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "Core/Support/Format.hpp"

namespace veltrana {

namespace {

// Read in both directions: physicalUnitSymbol goes from unit to symbol, physicalUnitFromSymbol
// from symbol to unit. Symbols must stay distinct, because the search stops at the first match. A
// new unit needs a row here and a larger array size, or its symbol cannot be parsed.
constexpr std::array<std::pair<PhysicalUnit, std::string_view>, 20> kUnitSymbols{{
    {PhysicalUnit::volts, "V"},
    {PhysicalUnit::amps, "A"},
    {PhysicalUnit::decibelsMilliwatt, "dBm"},
    {PhysicalUnit::decibels, "dB"},
    {PhysicalUnit::gForce, "g"},
    {PhysicalUnit::meters, "m"},
    {PhysicalUnit::metersPerSecond, "m/s"},
    {PhysicalUnit::degreesPerSecond, "°/s"},
    {PhysicalUnit::celsius, "°C"},
    {PhysicalUnit::fahrenheit, "°F"},
    {PhysicalUnit::rpm, "RPM"},
    {PhysicalUnit::percent, "%"},
    {PhysicalUnit::degrees, "°"},
    {PhysicalUnit::knots, "kn"},
    {PhysicalUnit::kilometersPerHour, "km/h"},
    {PhysicalUnit::milesPerHour, "mph"},
    {PhysicalUnit::milliampHours, "mAh"},
    {PhysicalUnit::wattHours, "Wh"},
    {PhysicalUnit::watts, "W"},
    {PhysicalUnit::none, ""},
}};

// These are the exact texts accepted for "storageType" and written back for it. Changing one makes
// existing registry documents that use it fail to load.
constexpr std::array<std::pair<ParameterDataType, std::string_view>, 10> kDataTypeNames{{
    {ParameterDataType::uint8, "uint8"},
    {ParameterDataType::uint16, "uint16"},
    {ParameterDataType::uint32, "uint32"},
    {ParameterDataType::int8, "int8"},
    {ParameterDataType::int16, "int16"},
    {ParameterDataType::int32, "int32"},
    {ParameterDataType::float_, "float"},
    {ParameterDataType::double_, "double"},
    {ParameterDataType::string, "string"},
    {ParameterDataType::bool_, "bool"},
}};

// Linear search that returns a view of a string literal, so the result stays valid for the whole
// run of the program. A value without a row gives an empty view instead of an error.
template <class E, std::size_t N>
std::string_view nameOf(const std::array<std::pair<E, std::string_view>, N>& table, E value) {
    for (const auto& [e, name] : table) {
        if (e == value) return name;
    }
    return {};
}

// The reverse search compares exactly, including case: "dBm" is found while "dbm" gives nothing.
// Callers turn that nothing into their own error message.
template <class E, std::size_t N>
std::optional<E> valueOf(const std::array<std::pair<E, std::string_view>, N>& table, std::string_view name) {
    for (const auto& [e, n] : table) {
        if (n == name) return e;
    }
    return std::nullopt;
}

// ---- Reading the registry document.

using Json = nlohmann::json;

// Single exit for schema errors. Being marked noreturn lets integerValueOf end in a call to it
// without a return value, and lets callers use a pointer or optional right after the check that
// calls it.
[[noreturn]] void fail(const std::string& message) { throw ParameterRegistryError(message); }

// Builds the location part of error messages, for example: parameter "a.b", key "encoding".
std::string where(const std::string& key, const char* member) {
    return cformat("parameter \"%s\", key \"%s\"", key.c_str(), member);
}

// A member that is absent or null counts as absent.
const Json* member(const Json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// The reference points into the given object, so it is valid only while that object lives. A null
// member is refused just like a missing one, because both come back from member as nullptr.
const Json& required(const Json& object, const char* name, const std::string& context) {
    const Json* value = member(object, name);
    if (!value) fail("Missing required key \"" + std::string(name) + "\" in " + context);
    return *value;
}

std::string stringValue(const Json& value, const std::string& context) {
    if (!value.is_string()) fail("Expected a string at " + context);
    return value.get<std::string>();
}

// Accepts whole and fractional JSON numbers alike, so a factor may be written as 1 or 1.0. Whole
// numbers beyond 2^53 may be rounded by the conversion to double.
double numberValue(const Json& value, const std::string& context) {
    if (!value.is_number()) fail("Expected a number at " + context);
    return value.get<double>();
}

// A whole JSON number within the signed 64-bit range (3 and 3.0 alike).
std::int64_t integerValueOf(const Json& value, const std::string& context) {
    // The library's is_number_integer is also true for unsigned values, hence the second test. The
    // parser stores -3 as signed, which is handled here, and 3 as unsigned, which goes to the next
    // branch.
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        std::uint64_t u = value.get<std::uint64_t>();
        // The bound is checked before the cast, because a larger unsigned value would turn
        // negative. Such a value falls through to the error at the end.
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(u);
        }
    } else if (value.is_number_float()) {
        // The range must be proven before the cast, since converting a double outside the target
        // range is undefined. By these tests 1e3 becomes 1000, while 2.5 fails the floor
        // comparison and is refused.
        double d = value.get<double>();
        // 2^63 is the first double past the signed range.
        if (std::isfinite(d) && std::floor(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
            return static_cast<std::int64_t>(d);
        }
    }
    // Reached by every value that did not return above: non-numbers, fractions and numbers too
    // large for the signed range.
    fail("Expected an integer at " + context);
}

std::optional<std::string> optionalString(const Json& object, const char* name, const std::string& key) {
    const Json* value = member(object, name);
    if (!value) return std::nullopt;
    return stringValue(*value, where(key, name));
}

// Reads one marker and checks that it fits its integer type, so that the cast at the end cannot
// wrap. For uint8, 255 is accepted, while 256 and -1 throw. The comparison in 64 bits is exact
// because the types used here are at most 32 bits wide.
template <class T>
std::optional<T> marker(const Json& markers, const char* name, const std::string& key) {
    const Json* value = member(markers, name);
    if (!value) return std::nullopt;
    const std::string context = where(key, "invalidMarkers") + " member \"" + name + "\"";
    std::int64_t v = integerValueOf(*value, context);
    if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        v > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
        fail("Invalid marker out of range for " + std::string(name) + " at " + context);
    }
    return static_cast<T>(v);
}

// The type text decides which further members are required. Members that belong to another type
// are ignored, and an unknown type throws. The texts compared here must match those of typeName,
// or an encoded registry could not be parsed again.
ParameterEncoding decodeEncoding(const Json& object, const std::string& key) {
    const std::string context = where(key, "encoding");
    if (!object.is_object()) fail("Expected an object at " + context);
    const std::string type = stringValue(required(object, "type", context), context + " member \"type\"");
    // These two helpers fetch a required member and check its type in one step, so a missing
    // member and one of the wrong type both throw with the parameter's key in the message.
    auto number = [&](const char* name) {
        return numberValue(required(object, name, context), context + " member \"" + name + "\"");
    };
    auto integer = [&](const char* name) {
        return integerValueOf(required(object, name, context), context + " member \"" + name + "\"");
    };
    ParameterEncoding e;
    if (type == "scaled") {
        e.value = ParameterEncoding::Scaled{number("factor")};
    } else if (type == "offset") {
        e.value = ParameterEncoding::Offset{number("value")};
    } else if (type == "offsetScaled") {
        e.value = ParameterEncoding::OffsetScaled{number("offset"), number("factor")};
    } else if (type == "bcd") {
        e.value = ParameterEncoding::BCD{integer("decimals")};
    } else if (type == "bcdLittleEndian") {
        e.value = ParameterEncoding::BCDLittleEndian{integer("decimals")};
    } else if (type == "computed") {
        e.value = ParameterEncoding::Computed{
            stringValue(required(object, "formula", context), context + " member \"formula\"")};
    } else if (type == "raw") {
        e.value = ParameterEncoding::Raw{};
    } else {
        fail("Unknown encoding type: " + type);
    }
    return e;
}

// Builds one entry from its JSON object. The map key is used only for error messages: id, sensor
// and field come from their own members and are not compared with it.
ParameterMetadata decodeParameter(const std::string& key, const Json& object) {
    if (!object.is_object()) fail("Expected an object for parameter \"" + key + "\"");
    const std::string context = "parameter \"" + key + "\"";
    auto requiredString = [&](const char* name) { return stringValue(required(object, name, context), where(key, name)); };

    ParameterMetadata m;
    m.id = requiredString("id");
    m.sensor = requiredString("sensor");
    m.field = requiredString("field");
    m.friendlyName = requiredString("friendlyName");
    m.category = requiredString("category");

    // The text is kept in its own variable so that the error can quote what the document said.
    const std::string storage = requiredString("storageType");
    auto storageType = parameterDataTypeFromName(storage);
    if (!storageType) fail("Unknown storage type \"" + storage + "\" at " + where(key, "storageType"));
    m.storageType = *storageType;

    // An absent byte order leaves the optional empty, but one that is present must be a known
    // name. There is no fallback for a misspelled value.
    if (auto order = optionalString(object, "storageByteOrder", key)) {
        auto parsed = byteOrderFromName(*order);
        if (!parsed) fail("Unknown byte order \"" + *order + "\" at " + where(key, "storageByteOrder"));
        m.storageByteOrder = *parsed;
    }

    const std::string unit = requiredString("displayUnit");
    auto parsedUnit = physicalUnitFromSymbol(unit);
    if (!parsedUnit) fail("Unknown unit \"" + unit + "\" at " + where(key, "displayUnit"));
    m.displayUnit = *parsedUnit;

    // Stored as given, even when it is negative or very large. Clamping happens only at formatting
    // time, so writing the registry back keeps the document's number.
    m.displayPrecision = integerValueOf(required(object, "displayPrecision", context), where(key, "displayPrecision"));

    // The range as a whole is optional, but once it is present both limits are required. Without a
    // range, format accepts every decoded value.
    if (const Json* range = member(object, "displayRange")) {
        const std::string rc = where(key, "displayRange");
        if (!range->is_object()) fail("Expected an object at " + rc);
        m.displayRange = ParameterMetadata::Range{numberValue(required(*range, "min", rc), rc + " member \"min\""),
                                                  numberValue(required(*range, "max", rc), rc + " member \"max\"")};
    }

    m.encoding = decodeEncoding(required(object, "encoding", context), key);

    // An empty object still sets invalidMarkers, with every marker unset. It matches no value, but
    // it is written back as an empty object instead of being dropped.
    if (const Json* markers = member(object, "invalidMarkers")) {
        if (!markers->is_object()) fail("Expected an object at " + where(key, "invalidMarkers"));
        InvalidMarkers im;
        im.uint8 = marker<std::uint8_t>(*markers, "uint8", key);
        im.uint16 = marker<std::uint16_t>(*markers, "uint16", key);
        im.uint32 = marker<std::uint32_t>(*markers, "uint32", key);
        im.int8 = marker<std::int8_t>(*markers, "int8", key);
        im.int16 = marker<std::int16_t>(*markers, "int16", key);
        im.int32 = marker<std::int32_t>(*markers, "int32", key);
        m.invalidMarkers = im;
    }

    m.source = optionalString(object, "source", key);
    m.availability = optionalString(object, "availability", key);
    m.description = optionalString(object, "description", key);
    return m;
}

}  // namespace

std::string_view physicalUnitSymbol(PhysicalUnit unit) { return nameOf(kUnitSymbols, unit); }
std::optional<PhysicalUnit> physicalUnitFromSymbol(std::string_view symbol) { return valueOf(kUnitSymbols, symbol); }

std::string_view parameterDataTypeName(ParameterDataType type) { return nameOf(kDataTypeNames, type); }
std::optional<ParameterDataType> parameterDataTypeFromName(std::string_view name) {
    return valueOf(kDataTypeNames, name);
}

std::string_view byteOrderName(ByteOrder order) {
    return order == ByteOrder::bigEndian ? "bigEndian" : "littleEndian";
}

std::optional<ByteOrder> byteOrderFromName(std::string_view name) {
    if (name == "bigEndian") return ByteOrder::bigEndian;
    if (name == "littleEndian") return ByteOrder::littleEndian;
    return std::nullopt;
}

// ---- Encoding

std::optional<double> rawNumericValue(const RawValue& raw) { return numericValue(raw); }

// Each alternative of the variant has its own overload, so adding an alternative without a name
// here fails to compile.
std::string_view ParameterEncoding::typeName() const {
    struct Names {
        std::string_view operator()(const Scaled&) const { return "scaled"; }
        std::string_view operator()(const Offset&) const { return "offset"; }
        std::string_view operator()(const OffsetScaled&) const { return "offsetScaled"; }
        std::string_view operator()(const BCD&) const { return "bcd"; }
        std::string_view operator()(const BCDLittleEndian&) const { return "bcdLittleEndian"; }
        std::string_view operator()(const Computed&) const { return "computed"; }
        std::string_view operator()(const Raw&) const { return "raw"; }
    };
    return std::visit(Names{}, value);
}

// Applies the encoding to the numeric view of the raw value. With offsetScaled, offset -1000 and
// factor 0.1, a raw 1250 gives (1250 - 1000) * 0.1 = 25: the offset is added first, in raw units,
// and the sum is scaled afterwards.
std::optional<double> ParameterEncoding::decode(const RawValue& raw) const {
    // A formula cannot be evaluated from a single raw value here, so computed parameters yield
    // nothing and format shows them as "N/A".
    if (isComputed()) return std::nullopt;
    std::optional<double> n = rawNumericValue(raw);
    if (!n) return std::nullopt;
    const double x = *n;
    if (const auto* s = std::get_if<Scaled>(&value)) return x * s->factor;
    if (const auto* o = std::get_if<Offset>(&value)) return x + o->value;
    if (const auto* os = std::get_if<OffsetScaled>(&value)) return (x + os->offset) * os->factor;
    if (std::holds_alternative<BCD>(value) || std::holds_alternative<BCDLittleEndian>(value)) {
        // A BCD value is already a number; one that is not finite or beyond
        // the 64-bit integer range cannot have come from BCD digits.
        if (!std::isfinite(x) || x < -9223372036854775808.0 || x >= 9223372036854775808.0) return std::nullopt;
        return x;
    }
    return x;  // raw
}

// Inverts decode by undoing its steps in reverse order. With offset -1000 and factor 0.1, a
// physical 25 gives 25 / 0.1 + 1000 = 1250. The result stays a double, so a caller needing an
// integer must round it and check its range.
std::optional<double> ParameterEncoding::encode(double physical) const {
    if (const auto* s = std::get_if<Scaled>(&value)) return physical / s->factor;
    if (const auto* o = std::get_if<Offset>(&value)) return physical - o->value;
    if (const auto* os = std::get_if<OffsetScaled>(&value)) return physical / os->factor - os->offset;
    if (std::holds_alternative<Raw>(value)) return physical;
    return std::nullopt;
}

bool InvalidMarkers::isInvalid(const RawValue& raw, ParameterDataType forType) const {
    // The type is deduced from the marker, and get_if gives null when the raw value holds another
    // type. A uint8 marker of 255 therefore does not match a uint16 value of 255, and an unset
    // marker matches nothing.
    auto same = [&raw]<class T>(const std::optional<T>& m) {
        const T* v = std::get_if<T>(&raw);
        return m && v && *v == *m;
    };
    // Only the marker belonging to the declared storage type is consulted; markers set for other
    // types have no effect on this parameter.
    switch (forType) {
        case ParameterDataType::uint8: return same(uint8);
        case ParameterDataType::uint16: return same(uint16);
        case ParameterDataType::uint32: return same(uint32);
        case ParameterDataType::int8: return same(int8);
        case ParameterDataType::int16: return same(int16);
        case ParameterDataType::int32: return false;  // no payload field stores a 32-bit signed integer
        default: return false;
    }
}

// ---- Parameter

std::optional<RawValue> ParameterMetadata::extractRawValue(const SensorPayload& payload) const {
    // The field is looked up by name in the field list of this payload's own record, and the index
    // found is then used on that same payload.
    std::optional<std::size_t> index = fieldIndex(payloadFields(payload), field);
    if (!index) return std::nullopt;
    RawValue value = fieldValue(payload, *index);
    // An empty field is folded into the same result as an unknown field, so format has just one
    // missing case to handle.
    if (std::holds_alternative<FieldAbsent>(value)) return std::nullopt;
    return value;
}

// The clamp runs on the 64-bit value before narrowing to int. Narrowing first could turn a huge
// number into a plausible small one; this way -3 becomes 0 and 4294967298 becomes 15.
int ParameterMetadata::effectivePrecision() const {
    return static_cast<int>(std::clamp<std::int64_t>(displayPrecision, 0, kMaxPrecision));
}

// Prints with a fixed number of decimals, rounding as it does so: 11.875 with precision 1 in volts
// gives "11.9 V". The precision is clamped first because the conversion takes it as an int, and
// printf would treat a negative one as if none were given.
std::string formatPhysicalValue(double value, std::int64_t precision, PhysicalUnit unit) {
    const int digits = static_cast<int>(std::clamp<std::int64_t>(precision, 0, ParameterMetadata::kMaxPrecision));
    std::string out = cformat("%.*f", digits, value);
    std::string_view symbol = physicalUnitSymbol(unit);
    // The space belongs to the symbol, so a unit without one leaves no trailing blank.
    if (!symbol.empty()) {
        out += ' ';
        out += symbol;
    }
    return out;
}

// The order matters: markers are compared with the raw value, before decoding changes it, and the
// range with the physical one. With factor 0.01, range 0 to 60, precision 2 and volts, raw 1187
// gives "11.87 V" and raw 7000 gives "OUT_OF_RANGE". The range is tested before rounding, so
// 60.004 is refused although it would print as 60.00.
std::string ParameterMetadata::format(const std::optional<RawValue>& raw) const {
    if (!raw) return "N/A";
    if (isInvalid(*raw)) return "N/A";
    std::optional<double> physical = encoding.decode(*raw);
    if (!physical) return "N/A";
    if (displayRange && !displayRange->contains(*physical)) return "OUT_OF_RANGE";
    return formatPhysicalValue(*physical, displayPrecision, displayUnit);
}

// ---- Registry

const ParameterMetadata* ParameterRegistry::getMetadata(std::string_view key) const {
    // The map's transparent hash and equality let find take the view directly, without building a
    // string. The returned pointer refers to the stored entry and ends with it.
    auto it = parameters.find(key);
    return it == parameters.end() ? nullptr : &it->second;
}

const ParameterMetadata* ParameterRegistry::getMetadata(std::string_view sensor, std::string_view field) const {
    // The extra one is for the full stop between the two names.
    const std::size_t length = sensor.size() + 1 + field.size();
    char buffer[96];
    // A key of exactly 96 characters still fits, since the view carries its length and needs no
    // terminator. The view is used only during the lookup, so it never outlives the buffer.
    if (length <= sizeof buffer) {
        std::memcpy(buffer, sensor.data(), sensor.size());
        buffer[sensor.size()] = '.';
        std::memcpy(buffer + sensor.size() + 1, field.data(), field.size());
        return getMetadata(std::string_view(buffer, length));
    }
    // Longer keys take this path with the same result, at the cost of an allocation.
    std::string key;
    key.reserve(length);
    key.append(sensor).append(1, '.').append(field);
    return getMetadata(std::string_view(key));
}

// Scans all parameters and compares the sensor member, not the first part of the key. The entries
// are copies, so this costs far more than getMetadata, and changing them leaves the registry
// untouched.
std::vector<ParameterMetadata> ParameterRegistry::getParametersForSensor(std::string_view sensor) const {
    std::vector<ParameterMetadata> out;
    for (const auto& [key, m] : parameters) {
        if (m.sensor == sensor) out.push_back(m);
    }
    return out;
}

std::vector<ParameterMetadata> ParameterRegistry::getParametersForCategory(std::string_view category) const {
    std::vector<ParameterMetadata> out;
    for (const auto& [key, m] : parameters) {
        if (m.category == category) out.push_back(m);
    }
    return out;
}

// The registry is a local that is returned only after every parameter has decoded, so an exception
// midway discards all that was read before it.
ParameterRegistry parseParameterRegistry(std::string_view text) {
    Json document;
    // Library exceptions are translated here, so a syntax error reaches the caller as the same
    // type as a schema error.
    try {
        document = Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        fail(std::string("The registry is not valid JSON: ") + e.what());
    }
    if (!document.is_object()) fail("Expected an object at the top level");
    ParameterRegistry registry;
    registry.version = stringValue(required(document, "version", "the top level"), "key \"version\"");
    const Json& parameters = required(document, "parameters", "the top level");
    if (!parameters.is_object()) fail("Expected an object at key \"parameters\"");
    // Reserving for the known count avoids rehashing while the entries are added.
    registry.parameters.reserve(parameters.size());
    for (const auto& [key, value] : parameters.items()) {
        registry.parameters.emplace(key, decodeParameter(key, value));
    }
    return registry;
}

// Writes the members that parseParameterRegistry reads, under the same names. A member added to
// one of the two functions must be added to the other, or it is lost or refused on the way round.
std::string encodeParameterRegistry(const ParameterRegistry& registry) {
    using Ordered = nlohmann::ordered_json;
    // Keys sorted so the output does not depend on the hash map's order.
    std::vector<const std::pair<const std::string, ParameterMetadata>*> entries;
    // Only pointers are sorted, which avoids copying the metadata. They stay valid because the
    // registry is not modified during the call.
    for (const auto& entry : registry.parameters) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });

    // The ordered JSON type keeps insertion order, so the sequence of assignments below is the
    // sequence of keys in the output.
    Ordered parameters = Ordered::object();
    for (const auto* entry : entries) {
        const ParameterMetadata& m = entry->second;
        Ordered p = Ordered::object();
        p["id"] = m.id;
        p["sensor"] = m.sensor;
        p["field"] = m.field;
        p["friendlyName"] = m.friendlyName;
        p["category"] = m.category;
        p["storageType"] = parameterDataTypeName(m.storageType);
        if (m.storageByteOrder) p["storageByteOrder"] = byteOrderName(*m.storageByteOrder);
        p["displayUnit"] = physicalUnitSymbol(m.displayUnit);
        p["displayPrecision"] = m.displayPrecision;
        // Each inner pair starts with a string, which makes the library build an object with min
        // and max instead of an array of arrays.
        if (m.displayRange) p["displayRange"] = Ordered{{"min", m.displayRange->min}, {"max", m.displayRange->max}};
        Ordered e = Ordered::object();
        e["type"] = m.encoding.typeName();
        // Writes the members specific to the encoding's type. Raw matches no branch and gets its
        // type alone. A new alternative would also compile without a branch, and its members would
        // then be missing from the output.
        std::visit(
            [&e](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, ParameterEncoding::Scaled>) {
                    e["factor"] = v.factor;
                } else if constexpr (std::is_same_v<V, ParameterEncoding::Offset>) {
                    e["value"] = v.value;
                } else if constexpr (std::is_same_v<V, ParameterEncoding::OffsetScaled>) {
                    e["offset"] = v.offset;
                    e["factor"] = v.factor;
                } else if constexpr (std::is_same_v<V, ParameterEncoding::BCD> ||
                                     std::is_same_v<V, ParameterEncoding::BCDLittleEndian>) {
                    e["decimals"] = v.decimals;
                } else if constexpr (std::is_same_v<V, ParameterEncoding::Computed>) {
                    e["formula"] = v.formula;
                }
            },
            m.encoding.value);
        p["encoding"] = std::move(e);
        // Only markers that are set are written, so unset ones stay absent when the document is
        // read again.
        if (m.invalidMarkers) {
            const InvalidMarkers& im = *m.invalidMarkers;
            Ordered k = Ordered::object();
            if (im.uint8) k["uint8"] = *im.uint8;
            if (im.uint16) k["uint16"] = *im.uint16;
            if (im.uint32) k["uint32"] = *im.uint32;
            if (im.int8) k["int8"] = *im.int8;
            if (im.int16) k["int16"] = *im.int16;
            if (im.int32) k["int32"] = *im.int32;
            p["invalidMarkers"] = std::move(k);
        }
        if (m.source) p["source"] = *m.source;
        if (m.availability) p["availability"] = *m.availability;
        if (m.description) p["description"] = *m.description;
        parameters[entry->first] = std::move(p);
    }
    Ordered document = Ordered::object();
    document["version"] = registry.version;
    document["parameters"] = std::move(parameters);
    // Indents by two spaces. The library throws its own exception type, not
    // ParameterRegistryError, if a text is not valid UTF-8.
    return document.dump(2);
}

}  // namespace veltrana
