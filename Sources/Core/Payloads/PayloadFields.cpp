/*
 * Lets code that holds a record only as a SensorPayload read and write its fields by position or
 * by name. One member list per record type pairs names with pointers to members; the field tables
 * are built from these lists at compile time, and get, reading and set walk the same lists, so a
 * table index and a member stay in step. Index 0 is the record's kind, taken from its type, and
 * the members follow from index 1. The public functions visit the variant to reach the template
 * for the record's own type, and a lookup by name first turns the name into an index.
 */
#include "Core/Payloads/PayloadFields.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>

#include "Core/Payloads/RawReadings.hpp"

namespace veltrana {
namespace {

// ---- Member lists: the one place that names each record's fields, in declaration order.

template <class R, class M>
struct Member {
    std::string_view name;
    M R::*pointer;
};

// Deduces the record and value types from the pointer, so the lists need not repeat them and a
// change of a member's type reaches the tables by itself.
template <class R, class M>
constexpr Member<R, M> member(std::string_view name, M R::*pointer) {
    return {name, pointer};
}

// Left without a definition on purpose of use: a record type with no list below stops the build
// instead of getting an empty table.
template <class R>
struct Members;

template <>
struct Members<AccelerometerData> {
    using R = AccelerometerData;
    // The entries differ in type, hence a tuple and not an array. Position sets the index callers
    // use: gForceX is 1 and minGForceZ is 7, so an entry put in between shifts those after it.
    static constexpr auto list = std::make_tuple(
        member("gForceX", &R::gForceX), member("gForceY", &R::gForceY), member("gForceZ", &R::gForceZ),
        member("maxGForceX", &R::maxGForceX), member("maxGForceY", &R::maxGForceY),
        member("maxGForceZ", &R::maxGForceZ), member("minGForceZ", &R::minGForceZ));
};

template <>
struct Members<StandardTelemetryData> {
    using R = StandardTelemetryData;
    static constexpr auto list = std::make_tuple(
        member("uptime", &R::uptime), member("voltage", &R::voltage), member("temperature", &R::temperature),
        member("dBm_A", &R::dBm_A), member("RSSI", &R::RSSI), member("spare", &R::spare),
        member("rssi_rx1_dbm", &R::rssi_rx1_dbm), member("rssi_rx1_percent", &R::rssi_rx1_percent),
        member("rssi_rx2_dbm", &R::rssi_rx2_dbm), member("rssi_rx2_percent", &R::rssi_rx2_percent),
        member("rssi_rx1_db", &R::rssi_rx1_db), member("rssi_rx2_db", &R::rssi_rx2_db), member("rpm", &R::rpm), member("linkQuality", &R::linkQuality), member("linkSNR", &R::linkSNR),
        member("rfMode", &R::rfMode), member("rfPower", &R::rfPower), member("downlinkRSSI", &R::downlinkRSSI),
        member("downlinkQuality", &R::downlinkQuality), member("downlinkSNR", &R::downlinkSNR),
        member("antenna", &R::antenna));
};

template <>
struct Members<RXTelemetryData> {
    using R = RXTelemetryData;
    // linkCountsRead, which linkCountsOf tests on this record, has no entry, so it appears in no
    // table and cannot be read or set by index.
    static constexpr auto list = std::make_tuple(
        member("rx1_frameloss", &R::rx1_frameloss), member("rx2_frameloss", &R::rx2_frameloss),
        member("rx3_frameloss", &R::rx3_frameloss), member("rx4_frameloss", &R::rx4_frameloss),
        member("rxCombined_frameloss", &R::rxCombined_frameloss), member("holds", &R::holds),
        member("rxVoltage", &R::rxVoltage));
};

template <>
struct Members<ESCData> {
    using R = ESCData;
    static constexpr auto list = std::make_tuple(
        member("RPM", &R::RPM), member("voltage", &R::voltage), member("temperatureFET", &R::temperatureFET),
        member("current", &R::current), member("temperatureBEC", &R::temperatureBEC),
        member("currentBEC", &R::currentBEC), member("voltageBEC", &R::voltageBEC), member("throttle", &R::throttle),
        member("powerOut", &R::powerOut), member("fuelPercent", &R::fuelPercent));
};

template <>
struct Members<Gyro3AxisData> {
    using R = Gyro3AxisData;
    static constexpr auto list =
        std::make_tuple(member("gyroX", &R::gyroX), member("gyroY", &R::gyroY), member("gyroZ", &R::gyroZ),
                        member("maxGyroX", &R::maxGyroX), member("maxGyroY", &R::maxGyroY),
                        member("maxGyroZ", &R::maxGyroZ));
};

template <>
struct Members<SmartBatteryData> {
    using R = SmartBatteryData;
    static constexpr auto list =
        std::make_tuple(member("voltage", &R::voltage), member("current", &R::current),
                        member("capacity", &R::capacity), member("remainingCapacity", &R::remainingCapacity),
                        member("cellCount", &R::cellCount), member("cell1", &R::cell1), member("cell2", &R::cell2),
                        member("cell3", &R::cell3), member("cell4", &R::cell4), member("cell5", &R::cell5),
                        member("cell6", &R::cell6), member("cell7", &R::cell7), member("cell8", &R::cell8));
};

template <>
struct Members<RadioInputData> {
    using R = RadioInputData;
    static constexpr auto list = std::make_tuple(member("channels", &R::channels));
};

template <>
struct Members<VariometerData> {
    using R = VariometerData;
    static constexpr auto list = std::make_tuple(
        member("altitude", &R::altitude), member("deltaAltitude_0250ms", &R::deltaAltitude_0250ms),
        member("deltaAltitude_0500ms", &R::deltaAltitude_0500ms),
        member("deltaAltitude_1000ms", &R::deltaAltitude_1000ms),
        member("deltaAltitude_1500ms", &R::deltaAltitude_1500ms),
        member("deltaAltitude_2000ms", &R::deltaAltitude_2000ms),
        member("deltaAltitude_3000ms", &R::deltaAltitude_3000ms));
};

template <>
struct Members<FlightCtrlStatusData> {
    using R = FlightCtrlStatusData;
    static constexpr auto list = std::make_tuple(member("rawData", &R::rawData), member("flightMode", &R::flightMode));
};

template <>
struct Members<TextGenData> {
    using R = TextGenData;
    static constexpr auto list = std::make_tuple(member("lineNumber", &R::lineNumber), member("text", &R::text));
};

template <>
struct Members<AltZeroData> {
    using R = AltZeroData;
    static constexpr auto list = std::make_tuple(member("offsetValue", &R::offsetValue), member("rawData", &R::rawData));
};

// One list serves every kind of raw record, so their tables have the same two entries, the kind
// and rawData. rawSensorDataFields relies on this.
template <SensorType Kind>
struct Members<RawSensorData<Kind>> {
    using R = RawSensorData<Kind>;
    static constexpr auto list = std::make_tuple(member("rawData", &R::rawData));
};

template <>
struct Members<GPSStatusData> {
    using R = GPSStatusData;
    static constexpr auto list =
        std::make_tuple(member("speed", &R::speed), member("timeUTC", &R::timeUTC), member("numSats", &R::numSats),
                        member("altitudeHigh", &R::altitudeHigh), member("distance", &R::distance));
};

template <>
struct Members<GPSLocationData> {
    using R = GPSLocationData;
    static constexpr auto list = std::make_tuple(
        member("altitudeLow", &R::altitudeLow), member("altitudeHigh", &R::altitudeHigh),
        member("latitude", &R::latitude), member("longitude", &R::longitude), member("course", &R::course),
        member("HDOP", &R::HDOP), member("flags", &R::flags));
};

// ---- Declared types from member types.

template <class T>
struct TypeOf;
// From a member's C++ type to its declared type, by exact match. A listed member of a type without
// a specialization, such as float, stops the build when its table is made.
template <> struct TypeOf<std::int8_t> { static constexpr FieldType type = FieldType::int8; };
template <> struct TypeOf<std::int16_t> { static constexpr FieldType type = FieldType::int16; };
template <> struct TypeOf<std::uint8_t> { static constexpr FieldType type = FieldType::uint8; };
template <> struct TypeOf<std::uint16_t> { static constexpr FieldType type = FieldType::uint16; };
template <> struct TypeOf<std::uint32_t> { static constexpr FieldType type = FieldType::uint32; };
template <> struct TypeOf<double> { static constexpr FieldType type = FieldType::float64; };
template <> struct TypeOf<std::string> { static constexpr FieldType type = FieldType::text; };
template <> struct TypeOf<ByteList> { static constexpr FieldType type = FieldType::uint8List; };
template <> struct TypeOf<WordList> { static constexpr FieldType type = FieldType::uint16List; };

// Separates a member's value type from whether it may be absent. This general form is for plain
// members; the specialization below unwraps std::optional, so an optional double is declared as
// float64 with mayBeAbsent set.
template <class T>
struct Declared {
    using Value = T;
    static constexpr bool optional = false;
};
template <class T>
struct Declared<std::optional<T>> {
    using Value = T;
    static constexpr bool optional = true;
};

// The value alternative that holds each declared type.
template <class T>
constexpr std::size_t alternativeOf() {
    // One further than the enumerator, because alternative 0 stands for the absent value. For
    // example, uint16 is enumerator 4 and alternative 5.
    return static_cast<std::size_t>(TypeOf<T>::type) + 1;
}
template <class T>
constexpr bool alternativeMatches() {
    return std::is_same_v<std::variant_alternative_t<alternativeOf<T>(), FieldValue>, T>;
}
// fieldValueType casts a variant index straight to FieldType, so the two orders must agree.
// Reordering or inserting in just one of them fails here instead of mislabelling values at run
// time.
static_assert(alternativeMatches<std::int8_t>() && alternativeMatches<std::int16_t>() &&
                  alternativeMatches<std::uint8_t>() && alternativeMatches<std::uint16_t>() &&
                  alternativeMatches<std::uint32_t>() && alternativeMatches<double>() &&
                  alternativeMatches<std::string>() && alternativeMatches<ByteList>() &&
                  alternativeMatches<WordList>(),
              "FieldValue alternatives must follow FieldType");
// The kind has no TypeOf entry, so the checks above cannot cover it and its place is pinned by
// itself.
static_assert(std::is_same_v<std::variant_alternative_t<1, FieldValue>, SensorType>);

// ---- Tables.

constexpr PayloadField kSensorTypeField{"sensorType", FieldType::sensorType, false};

template <class R, class M>
constexpr PayloadField describe(const Member<R, M>& m) {
    return PayloadField{m.name, TypeOf<typename Declared<M>::Value>::type, Declared<M>::optional};
}

template <class R>
constexpr std::size_t memberCount = std::tuple_size_v<std::remove_cvref_t<decltype(Members<R>::list)>>;

// Entry 0 is the kind and the rest follow the member list, so RXTelemetryData with seven members
// gets eight entries and rxVoltage stands at index 7. The index sequence is expanded into one
// assignment per member, since a tuple cannot be indexed in an ordinary loop.
template <class R>
constexpr auto makeTable() {
    std::array<PayloadField, memberCount<R> + 1> table{};
    table[0] = kSensorTypeField;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((table[I + 1] = describe(std::get<I>(Members<R>::list))), ...);
    }(std::make_index_sequence<memberCount<R>>{});
    return table;
}

// A table per record type with static storage: the spans that fields() returns stay valid for the
// whole run of the program.
template <class R>
inline constexpr auto kTable = makeTable<R>();

// Calls f(member) for the member at a position of the member list.
template <class R, class F>
void withMember(std::size_t position, F&& f) {
    std::size_t i = 0;
    // The fold over || stops at the first match, and the comma with true lets f return nothing. A
    // position past the end calls f not at all, so callers set their out-of-range result
    // beforehand. As the position is known only at run time, f is compiled for each member of the
    // list and must accept all their types.
    std::apply([&](const auto&... m) { (void)((i++ == position ? (f(m), true) : false) || ...); }, Members<R>::list);
}

// The alternative is named outright in both branches, so the value keeps the member's exact width
// and signedness and no conversion has a say. An empty optional becomes FieldAbsent.
template <class M>
FieldValue valueOf(const M& v) {
    if constexpr (Declared<M>::optional) {
        if (!v) return FieldAbsent{};
        return FieldValue(std::in_place_type<typename Declared<M>::Value>, *v);
    } else {
        return FieldValue(std::in_place_type<M>, v);
    }
}

// Writes only a value of exactly the member's type: a uint8 of 5 offered to a uint16 member is a
// mismatch, not widened. integerFieldValue makes a value of the right type from a plain integer.
// On a mismatch the target keeps what it held.
template <class M>
SetFieldResult store(M& target, const FieldValue& value) {
    using Value = typename Declared<M>::Value;
    if (const Value* v = std::get_if<Value>(&value)) {
        target = *v;
        return SetFieldResult::ok;
    }
    // Clearing is for optional members alone; a plain member has no way to hold nothing, so
    // FieldAbsent falls through to the mismatch.
    if constexpr (Declared<M>::optional) {
        if (std::holds_alternative<FieldAbsent>(value)) {
            target.reset();
            return SetFieldResult::ok;
        }
    }
    return SetFieldResult::typeMismatch;
}

// Whether a member holds no reading in this record whatever its value: read
// by name, an older radio's status has no signal values. An overload of its
// own for that record, so that the other records never name its members.
template <class R, class Member>
bool memberWithoutReading(const R&, const Member&) {
    return false;
}

// Being more specialized, this overload is chosen over the general one for StandardTelemetryData,
// whose dBm_A and RSSI count as readings only when the record says it carries them.
template <class Member>
bool memberWithoutReading(const StandardTelemetryData& record, const Member& m) {
    using R = StandardTelemetryData;
    // Pointers to members of different types cannot be compared, so the type is tested at compile
    // time and the comparison is compiled for the int8 members alone.
    if constexpr (std::is_same_v<decltype(m.pointer), std::int8_t R::*>) {
        return (m.pointer == &R::dBm_A && !record.carriesSignalA()) || (m.pointer == &R::RSSI && !record.carriesSignalB());
    } else {
        return false;
    }
}

// Index 4 of a StandardTelemetryData, for instance, is position 3 of its list, dBm_A. Without
// asStored it comes back absent when the record carries no such signal; with asStored the stored
// byte is returned regardless.
template <class R>
FieldValue get(const R& record, std::size_t index, bool asStored = false) {
    if (index == 0) return R::kKind;
    // Starts out absent and stays so if the index is past the last member or the member has no
    // reading, which makes the two cases look the same to the caller.
    FieldValue out;
    withMember<R>(index - 1, [&](const auto& m) {
        if (!asStored && memberWithoutReading(record, m)) return;
        out = valueOf(record.*(m.pointer));
    });
    return out;
}

// A member's value as a number when it is a reading.
template <class M>
std::optional<double> readingOf(const M& v) {
    if constexpr (Declared<M>::optional) {
        if (!v) return std::nullopt;
        // The value inside an optional goes through the same tests as a plain one, so a present
        // value may still turn out to be no reading.
        return readingOf(*v);
    } else if constexpr (std::is_same_v<M, double>) {
        // NaN and the infinities are no reading.
        if (!std::isfinite(v)) return std::nullopt;
        return v;
    } else if constexpr (std::is_integral_v<M>) {
        // Asked before the conversion to double, while the value still has its own integer type,
        // because what marks a missing reading depends on that type.
        if (!isMeasured(v)) return std::nullopt;
        return static_cast<double>(v);
    } else {
        // Text and lists have no single number, so they give none.
        return std::nullopt;
    }
}

template <class R>
std::optional<double> reading(const R& record, std::size_t index) {
    std::optional<double> out;
    // The kind is an identity and not a measurement, so it gives no number although get returns
    // it.
    if (index == 0) return out;
    withMember<R>(index - 1, [&](const auto& m) {
        if (!memberWithoutReading(record, m)) out = readingOf(record.*(m.pointer));
    });
    return out;
}

template <class R>
SetFieldResult set(R& record, std::size_t index, const FieldValue& value) {
    // The kind follows from the record's C++ type, so it cannot be assigned through a field.
    if (index == 0) return SetFieldResult::readOnly;
    // Remains the answer when no member stands at this index, as the lambda below then does not
    // run.
    SetFieldResult result = SetFieldResult::unknownField;
    withMember<R>(index - 1, [&](const auto& m) { result = store(record.*(m.pointer), value); });
    return result;
}

}  // namespace

// These definitions sit here because the tables are local to this file. Each returns a view of a
// static table, so nothing is allocated and callers may keep the span.
std::span<const PayloadField> AccelerometerData::fields() { return kTable<AccelerometerData>; }
std::span<const PayloadField> StandardTelemetryData::fields() { return kTable<StandardTelemetryData>; }
std::span<const PayloadField> RXTelemetryData::fields() { return kTable<RXTelemetryData>; }
std::span<const PayloadField> ESCData::fields() { return kTable<ESCData>; }
std::span<const PayloadField> Gyro3AxisData::fields() { return kTable<Gyro3AxisData>; }
std::span<const PayloadField> SmartBatteryData::fields() { return kTable<SmartBatteryData>; }
std::span<const PayloadField> RadioInputData::fields() { return kTable<RadioInputData>; }
std::span<const PayloadField> VariometerData::fields() { return kTable<VariometerData>; }
std::span<const PayloadField> FlightCtrlStatusData::fields() { return kTable<FlightCtrlStatusData>; }
std::span<const PayloadField> TextGenData::fields() { return kTable<TextGenData>; }
std::span<const PayloadField> AltZeroData::fields() { return kTable<AltZeroData>; }
std::span<const PayloadField> GPSStatusData::fields() { return kTable<GPSStatusData>; }
std::span<const PayloadField> GPSLocationData::fields() { return kTable<GPSLocationData>; }
// The table of one raw kind stands for all of them, their lists being the same.
std::span<const PayloadField> rawSensorDataFields() { return kTable<NullSensorData>; }

std::string_view fieldTypeName(FieldType type) {
    // There is no default, so a compiler can warn when a new enumerator has no name here. The
    // return after the switch is reached only by a value outside the enumeration.
    switch (type) {
        case FieldType::sensorType: return "sensorType";
        case FieldType::int8: return "int8";
        case FieldType::int16: return "int16";
        case FieldType::uint8: return "uint8";
        case FieldType::uint16: return "uint16";
        case FieldType::uint32: return "uint32";
        case FieldType::float64: return "float64";
        case FieldType::text: return "text";
        case FieldType::uint8List: return "uint8List";
        case FieldType::uint16List: return "uint16List";
    }
    return "unknown";
}

std::optional<FieldType> fieldValueType(const FieldValue& value) {
    // A valueless variant reports the largest possible index, which the cast below would turn into
    // a meaningless type, so it is treated like the absent value.
    if (value.index() == 0 || value.valueless_by_exception()) return std::nullopt;
    // Undoes the shift made in alternativeOf: index 5 gives enumerator 4, uint16.
    return static_cast<FieldType>(value.index() - 1);
}

std::optional<std::int64_t> integerValue(const FieldValue& value) {
    return std::visit(
        [](const auto& v) -> std::optional<std::int64_t> {
            using T = std::decay_t<decltype(v)>;
            // The kind is an enumeration and not an integral type, so it gives nothing here, like
            // doubles, text and lists. The widest integer alternative has 32 bits, unsigned, so
            // the result fits in 64 signed bits.
            if constexpr (std::is_integral_v<T>) return static_cast<std::int64_t>(v);
            return std::nullopt;
        },
        value);
}

// True only for a number that stands for a missing reading. Absent values, the kind, text and
// lists give false, so false alone does not mean that there is a number; readingValue answers
// that.
bool isNoReading(const FieldValue& value) {
    if (const double* d = std::get_if<double>(&value)) return !std::isfinite(*d);
    // get_if matches the exact alternative, so at most one of these lines applies and the value is
    // judged as the type it was stored as.
    if (const auto* v = std::get_if<std::uint16_t>(&value)) return !isMeasured(*v);
    if (const auto* v = std::get_if<std::int16_t>(&value)) return !isMeasured(*v);
    if (const auto* v = std::get_if<std::uint8_t>(&value)) return !isMeasured(*v);
    if (const auto* v = std::get_if<std::int8_t>(&value)) return !isMeasured(*v);
    if (const auto* v = std::get_if<std::uint32_t>(&value)) return !isMeasured(*v);
    return false;
}

bool isNoReading(std::string_view sensor, std::string_view field, const FieldValue& value) {
    // An ESC's current has a test of its own, which replaces the general one. A value under that
    // name that is not a uint16 still goes to the general test below.
    if (sensor == sensorTypeConfigName(SensorType::esc) && field == "current") {
        if (const auto* v = std::get_if<std::uint16_t>(&value)) return !ESCData::isCurrentReading(*v);
    }
    return isNoReading(value);
}

// Converts whatever number is there, markers and NaN included; readingValue is the form that
// leaves those out. Integers of up to 32 bits are exact in a double.
std::optional<double> numericValue(const FieldValue& value) {
    if (const double* d = std::get_if<double>(&value)) return *d;
    if (std::optional<std::int64_t> i = integerValue(value)) return static_cast<double>(*i);
    return std::nullopt;
}

std::optional<double> readingValue(const FieldValue& value) {
    if (isNoReading(value)) return std::nullopt;
    return numericValue(value);
}

std::optional<FieldValue> integerFieldValue(FieldType type, std::int64_t value) {
    // The range is checked in 64 bits before the cast, which would otherwise wrap: 300 as uint8
    // would become 44, and is refused instead. The type_identity argument only carries the target
    // type into the lambda.
    auto fit = [value]<class T>(std::type_identity<T>) -> std::optional<FieldValue> {
        if (value < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            value > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
            return std::nullopt;
        }
        return FieldValue(std::in_place_type<T>, static_cast<T>(value));
    };
    switch (type) {
        case FieldType::int8: return fit(std::type_identity<std::int8_t>{});
        case FieldType::int16: return fit(std::type_identity<std::int16_t>{});
        case FieldType::uint8: return fit(std::type_identity<std::uint8_t>{});
        case FieldType::uint16: return fit(std::type_identity<std::uint16_t>{});
        case FieldType::uint32: return fit(std::type_identity<std::uint32_t>{});
        // The kind, float64, text and lists are not made from an integer, even where the number
        // could be converted.
        default: return std::nullopt;
    }
}

std::span<const PayloadField> payloadFields(const SensorPayload& payload) {
    // Just the type of the record matters, not its contents, so two payloads of one type share a
    // table.
    return std::visit([](const auto& record) { return std::decay_t<decltype(record)>::fields(); }, payload);
}

std::span<const PayloadField> payloadFieldsForKind(SensorType kind) {
    // A blank record is made merely to select its type, which keeps the mapping from kind to
    // record type in makePayload alone. A kind without a record gives an empty span.
    std::optional<SensorPayload> empty = makePayload(kind);
    if (!empty) return {};
    return payloadFields(*empty);
}

// Compares names exactly, case included, and returns the index that fieldValue and setField take.
// "sensorType" is found at 0. The search is linear, so code that reads one field from many records
// does better to look the index up once.
std::optional<std::size_t> fieldIndex(std::span<const PayloadField> fields, std::string_view name) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name == name) return i;
    }
    return std::nullopt;
}

FieldValue fieldValue(const SensorPayload& payload, std::size_t index) {
    return std::visit([index](const auto& record) { return get(record, index); }, payload);
}

// Gives the number directly, with no FieldValue in between, and leaves out markers and signals the
// record does not carry.
std::optional<double> fieldReading(const SensorPayload& payload, std::size_t index) {
    return std::visit([index](const auto& record) { return reading(record, index); }, payload);
}

// For a caller that holds the location record itself: it spares copying the record into a
// SensorPayload just to read one field.
std::optional<double> fieldReading(const GPSLocationData& record, std::size_t index) {
    return reading(record, index);
}

FieldValue storedFieldValue(const SensorPayload& payload, std::size_t index) {
    // The true asks for the stored value, so a signal byte is returned even where fieldValue
    // reports it absent.
    return std::visit([index](const auto& record) { return get(record, index, true); }, payload);
}

std::optional<FieldValue> findField(const SensorPayload& payload, std::string_view name) {
    std::optional<std::size_t> index = fieldIndex(payloadFields(payload), name);
    // No value at all means that the record type has no such field. A field that exists but holds
    // nothing comes back as a value containing FieldAbsent.
    if (!index) return std::nullopt;
    return fieldValue(payload, *index);
}

SetFieldResult setField(SensorPayload& payload, std::size_t index, const FieldValue& value) {
    // The record is changed in place and keeps its type, whatever the result.
    return std::visit([&](auto& record) { return set(record, index, value); }, payload);
}

SetFieldResult setField(SensorPayload& payload, std::string_view name, const FieldValue& value) {
    std::optional<std::size_t> index = fieldIndex(payloadFields(payload), name);
    if (!index) return SetFieldResult::unknownField;
    return setField(payload, *index, value);
}

std::optional<SensorPayload> makePayload(SensorType kind) {
    // Builds the blank record directly inside the optional and the variant, with no temporary to
    // move.
    auto make = []<class R>(std::type_identity<R>) { return std::optional<SensorPayload>(std::in_place, std::in_place_type<R>); };
    switch (kind) {
        case SensorType::accelerometer: return make(std::type_identity<AccelerometerData>{});
        case SensorType::standardTelemetry: return make(std::type_identity<StandardTelemetryData>{});
        // Both kinds share one record type. As the kind at index 0 comes from that type, the two
        // payloads report the same kind there, and the kind asked for is not kept.
        case SensorType::rxTelemetry:
        case SensorType::rxTelemetryAlt: return make(std::type_identity<RXTelemetryData>{});
        case SensorType::esc: return make(std::type_identity<ESCData>{});
        case SensorType::gyro3Axis: return make(std::type_identity<Gyro3AxisData>{});
        case SensorType::smartBattery: return make(std::type_identity<SmartBatteryData>{});
        case SensorType::radioInput: return make(std::type_identity<RadioInputData>{});
        case SensorType::variometer: return make(std::type_identity<VariometerData>{});
        case SensorType::gpsStatus: return make(std::type_identity<GPSStatusData>{});
        case SensorType::gpsLocation: return make(std::type_identity<GPSLocationData>{});
        // A session start has no payload record, so callers must be ready for an empty result even
        // with a known kind.
        case SensorType::sessionStart: return std::nullopt;
        case SensorType::altZero: return make(std::type_identity<AltZeroData>{});
        case SensorType::nullSensor: return make(std::type_identity<NullSensorData>{});
        case SensorType::temperature: return make(std::type_identity<TemperatureSensorData>{});
        case SensorType::current: return make(std::type_identity<CurrentSensorData>{});
        case SensorType::powerBox: return make(std::type_identity<PowerBoxData>{});
        case SensorType::airspeed: return make(std::type_identity<AirspeedSensorData>{});
        case SensorType::altitude: return make(std::type_identity<AltitudeSensorData>{});
        case SensorType::jetCat: return make(std::type_identity<JetCatSensorData>{});
        case SensorType::skyID: return make(std::type_identity<SkyIDGPSData>{});
        case SensorType::flightCtrlStatus: return make(std::type_identity<FlightCtrlStatusData>{});
        case SensorType::textGen: return make(std::type_identity<TextGenData>{});
    }
    // Reached by a number cast to SensorType that matches no enumerator above.
    return std::nullopt;
}

}  // namespace veltrana
