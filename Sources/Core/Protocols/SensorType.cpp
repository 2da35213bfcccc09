/*
 * Maps a sensor byte to its kind, and a kind to its display, configuration and case names. The
 * first three lookups share one table built at compile time, with a slot for every possible byte,
 * while the case name comes from a switch. A new kind therefore needs an entry in both, and also
 * in the header's allSensorTypes, from which recordSensorType gets its own table.
 */
#include "Core/Protocols/SensorType.hpp"

namespace veltrana {
namespace {

struct SensorTypeInfo {
    // Tells a listed kind from an empty slot; the raw value cannot, as 0x00 is itself a listed
    // kind.
    bool known = false;
    std::string_view name;
    std::string_view configName;
};

// Indexed by raw byte so that construction from a record's sensor byte is one load.
constexpr std::array<SensorTypeInfo, 256> makeTable() {
    // Slots that no call below fills keep known false and empty names.
    std::array<SensorTypeInfo, 256> t{};
    auto set = [&t](SensorType s, std::string_view n, std::string_view c) {
        // The whole slot is replaced, so if a kind were set twice the later call would win. The
        // order of the calls does not matter otherwise.
        t[rawValue(s)] = SensorTypeInfo{true, n, c};
    };
    set(SensorType::accelerometer, "Accelerometer", "ACCELEROMETER");
    set(SensorType::standardTelemetry, "Standard Telemetry", "STANDARD_TELEM");
    set(SensorType::rxTelemetry, "RX Telemetry", "RX_TELEM");
    set(SensorType::rxTelemetryAlt, "RX Telemetry", "RX_TELEM");
    set(SensorType::esc, "ESC", "ESC");
    set(SensorType::gyro3Axis, "3-Axis Gyro", "GYRO");
    set(SensorType::smartBattery, "Smart Battery", "SMART_BATTERY");
    set(SensorType::radioInput, "Radio Input", "RADIO_INPUT");
    set(SensorType::variometer, "VarioAltimeter", "VARIO_ALTIMETER");
    set(SensorType::gpsStatus, "GPS Status", "GPS_STATS");
    set(SensorType::gpsLocation, "GPS Location", "GPS_LOC");
    set(SensorType::sessionStart, "Session Start", "SESSION_START");
    set(SensorType::altZero, "Altitude Zero", "ALT_ZERO");
    set(SensorType::nullSensor, "Null Sensor", "NULL_SENSOR");
    set(SensorType::temperature, "Temperature Sensor", "TEMPERATURE");
    set(SensorType::current, "Current Sensor", "CURRENT");
    set(SensorType::powerBox, "Power Box", "POWER_BOX");
    set(SensorType::flightCtrlStatus, "Flight Controller Status", "FLIGHT_CTRL_STATUS");
    set(SensorType::textGen, "Text Generator", "TEXT_GEN");
    set(SensorType::airspeed, "Airspeed Sensor", "AIRSPEED");
    set(SensorType::altitude, "Altitude Sensor", "ALTITUDE");
    set(SensorType::jetCat, "JetCat Sensor", "JETCAT");
    set(SensorType::skyID, "SkyID GPS Sensor", "SKYID");
    return t;
}

// The names view string literals, which last as long as the program, so callers may keep the views
// returned below.
constexpr std::array<SensorTypeInfo, 256> kTable = makeTable();

}  // namespace

// Stricter than recordSensorType: 0xFE gives nothing here but the standard telemetry kind there,
// and an unlisted byte gives nothing instead of the null sensor. Byte 0x00 does give a value, the
// null sensor.
std::optional<SensorType> sensorTypeFromRaw(std::uint8_t raw) {
    if (!kTable[raw].known) return std::nullopt;
    return static_cast<SensorType>(raw);
}

// The index is one byte and cannot leave the table; a value cast from an unlisted byte gives an
// empty name.
std::string_view sensorTypeName(SensorType type) { return kTable[rawValue(type)].name; }

// Not a unique key: rxTelemetry and rxTelemetryAlt both give "RX_TELEM", so the kind cannot be
// recovered from it.
std::string_view sensorTypeConfigName(SensorType type) { return kTable[rawValue(type)].configName; }

std::string_view sensorTypeCaseName(SensorType type) {
    // With no default case, a compiler that warns about unhandled enumerators can point out a kind
    // missing here.
    switch (type) {
        case SensorType::accelerometer: return "accelerometer";
        case SensorType::standardTelemetry: return "standardTelemetry";
        case SensorType::rxTelemetry: return "rxTelemetry";
        case SensorType::rxTelemetryAlt: return "rxTelemetryAlt";
        case SensorType::esc: return "esc";
        case SensorType::gyro3Axis: return "gyro3Axis";
        case SensorType::smartBattery: return "smartBattery";
        case SensorType::radioInput: return "radioInput";
        case SensorType::variometer: return "variometer";
        case SensorType::gpsStatus: return "gpsStatus";
        case SensorType::gpsLocation: return "gpsLocation";
        case SensorType::sessionStart: return "sessionStart";
        case SensorType::altZero: return "altZero";
        case SensorType::nullSensor: return "nullSensor";
        case SensorType::temperature: return "temperature";
        case SensorType::current: return "current";
        case SensorType::powerBox: return "powerBox";
        case SensorType::flightCtrlStatus: return "flightCtrlStatus";
        case SensorType::textGen: return "textGen";
        case SensorType::airspeed: return "airspeed";
        case SensorType::altitude: return "altitude";
        case SensorType::jetCat: return "jetCat";
        case SensorType::skyID: return "skyID";
    }
    // Reached only by a value that is no enumerator, such as one cast from 0xFE.
    return "nullSensor";
}

}  // namespace veltrana
