#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

#include "Core/Payloads/GPSCourse.hpp"
#include "Core/Payloads/RawReadings.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Core/Support/PlainDecimal.hpp"
#include "Parsers/FrSky/FrSkyLinkScales.hpp"
#include "Parsers/FrSky/FrSkyRecord.hpp"
#include "Parsers/FrSky/FrSkyRows.hpp"

// The payloads a FrSky row gives: which kinds it holds and each one's
// record made from its quantities. Inline templates, read both from a
// decoded record and from a session's compact rows, row after row.
namespace veltrana::frsky {

// The largest size a quantity of each column can have as a reading, in the
// column's unit: far past what any sensor of the kind measures (a GPS
// receiver stops at a few tens of kilometres, a pack at a few hundred
// volts), so every real reading is one. A number beyond it (an altitude of
// 1e308, a current of 1e30) was never measured: like a number that is not
// finite, it is no reading in any record, file or page.
inline constexpr std::array<double, kFrSkyFieldCount> kLargestReadings = [] {
    std::array<double, kFrSkyFieldCount> largest{};
    largest.fill(1e6);  // link figures, counts, powers: none comes near
    largest[kFrSkyLatitude] = 90.0;
    largest[kFrSkyLongitude] = 180.0;
    largest[kFrSkyGpsAltitude] = largest[kFrSkyBaroAltitude] = 1e5;  // 100 km
    largest[kFrSkyGpsSpeed] = 1e5;                                   // km/h
    largest[kFrSkyVerticalSpeed] = 1e4;                              // m/s
    largest[kFrSkyDistance] = 1e8;                                   // m: more than the Earth's size
    largest[kFrSkyAccelX] = largest[kFrSkyAccelY] = largest[kFrSkyAccelZ] = 1e4;  // g
    largest[kFrSkyTemp1] = largest[kFrSkyTemp2] = 1e4;                            // degrees C
    for (std::size_t cell = kFrSkyLipoCell1; cell < kFrSkyFieldCount; ++cell) largest[cell] = 1e3;  // V
    return largest;
}();

// Every bound is a whole number, so that a bound times a power of ten up to
// a decimal code's is exact below 2^53, and a code's digits (under 2^27)
// can be held against it in place of its value (withinLargest).
static_assert(std::ranges::all_of(kLargestReadings, [](double largest) {
    return largest >= 1.0 && largest == static_cast<double>(static_cast<std::int64_t>(largest));
}));

// Whether the value of a decimal code is within kLargestReadings[k], told
// by a multiplication instead of the value's division: digits / 10^d is
// within the bound exactly when |digits| is within bound * 10^d, since
// digits past a bound lie at least 10^-d past it, which is more than the
// division's rounding can take back for digits under 2^27.
[[gnu::always_inline]] inline bool withinLargest(ValueCode code, std::size_t k) {
    const auto digits = static_cast<double>(static_cast<std::int32_t>(code) >> 4);
    return std::fabs(digits) <= kLargestReadings[k] * kExactPowersOfTen[(code & 15u) - 1];
}

// Quantity k of a row as a reading: absent when the row lacks it, and when
// it holds a number no sensor gives (not finite, or past kLargestReadings).
// Every record a row makes takes its quantities through here.
// Inline wherever used, and the reading made afresh rather than the row's
// optional copied: a call per quantity, or a copy of the optional just
// stored, costs more than the test (a long log asks it for millions of
// quantities), as the copy is reloaded whole from two smaller stores.
template <class Row>
[[gnu::always_inline]] inline std::optional<double> readingOf(const Row& row, std::size_t k) {
    const std::optional<double> value = row(k);
    if (value && std::fabs(*value) <= kLargestReadings[k]) return *value;  // NaN fails the test too
    return std::nullopt;
}

// Whether quantity k of the row is a reading (readingOf), inline where asked
// as readingOf is: a row's kinds ask it of every quantity.
template <class Row>
[[gnu::always_inline]] inline bool hasReading(const Row& row, std::size_t k) {
    if constexpr (requires { row.holdsReading(k); }) {
        return row.holdsReading(k);
    } else {
        return readingOf(row, k).has_value();
    }
}

// Whether quantity k is in the row but is no reading (readingOf).
template <class Row>
bool holdsNoReading(const Row& row, std::size_t k) {
    return row(k) && !readingOf(row, k);
}

// Limits a finite value to [low, high], then truncates it toward zero into
// the field's integer type. Limiting first keeps every conversion defined.
template <typename T>
T limited(double value, double low, double high) {
    return static_cast<T>(std::trunc(std::clamp(value, low, high)));
}

// An accelerometer axis in hundredths of a g. A value in the row that is no
// reading gives one of the axis's "no reading" markers, the end of the range
// on its side (as an overflowing sensor sends; NaN the top); a column the
// row lacks gives 0.
template <class Row>
std::int16_t gRaw(const Row& row, std::size_t axis) {
    if (const std::optional<double> g = readingOf(row, axis)) {
        return limited<std::int16_t>(*g * 100.0, -32768.0, 32767.0);
    }
    if (!holdsNoReading(row, axis)) return 0;
    return static_cast<std::int16_t>(*row(axis) < 0.0 ? kNoSignedValueLow16 : kNoSignedValue16);
}

// A row's quantities as payloads read them: `row(k)` is quantity k (a
// FrSkyField), absent when the row lacks it. A row is either a decoded
// record or a row of a session's compact rows.
// `scales`: how the log's signal columns read, which their titles tell.
struct RecordFields {
    const FrSkyRecord& record;
    LinkScales scales{};
    const std::optional<double>& operator()(std::size_t k) const { return fieldOf(record, k); }
    Instant instant() const { return record.absoluteTimestamp; }
};
struct RowFields {
    const FrSkyRows& rows;
    std::size_t i;
    LinkScales scales{};
    [[gnu::always_inline]] std::optional<double> operator()(std::size_t k) const { return rows.value(i, k); }
    Instant instant() const { return rows.instant(i); }
    // hasReading told from the quantity's code, its value read only when
    // the code is not a decimal one.
    [[gnu::always_inline]] bool holdsReading(std::size_t k) const {
        const ValueCode code = rows.code(i, k);
        if (isDecimalCode(code)) [[likely]] return withinLargest(code, k);
        const std::optional<double> value = rows.value(i, k);
        return value && std::fabs(*value) <= kLargestReadings[k];
    }
};

template <class Row>
GPSLocationData gpsLocation(const Row& row) {
    GPSLocationData d;
    d.latitude = *row(kFrSkyLatitude);
    d.longitude = *row(kFrSkyLongitude);
    const std::optional<double> altitude = readingOf(row, kFrSkyGpsAltitude);
    d.altitudeLow = altitude ? *altitude : 0.0;
    // A log without the column gives 0 m; a number no receiver gives is no
    // altitude (NaN), never a 0 m or an elevation of 309 digits.
    if (holdsNoReading(row, kFrSkyGpsAltitude)) d.altitudeLow = std::numeric_limits<double>::quiet_NaN();
    d.altitudeHigh = 0;
    const std::optional<double> course = readingOf(row, kFrSkyGpsCourse);
    // Radios write headings like -296.56. No heading column, no course, and
    // no radio logs a dilution of precision: NaN, never a 0 that a track
    // would show as a heading north or a perfect fix.
    d.course = course ? normalisedCourse(*course) : std::numeric_limits<double>::quiet_NaN();
    d.HDOP = std::numeric_limits<double>::quiet_NaN();
    d.flags = 0;
    return d;
}

template <class Row>
GPSStatusData gpsStatus(const Row& row) {
    GPSStatusData d;
    // Without a speed column the status still carries the satellites, and
    // no speed: NaN, which every reader takes as no reading (never 0 kt).
    const std::optional<double> speed = readingOf(row, kFrSkyGpsSpeed);
    d.speed = speed ? *speed / 1.852 : std::numeric_limits<double>::quiet_NaN();  // km/h to knots
    // The row's own date and time stand for the receiver's clock, which
    // these radios do not log: a track is then filed when it was flown.
    d.setClock(row.instant());
    // The payload holds the count in one byte; a radio never reports more.
    const std::optional<double> satellites = readingOf(row, kFrSkySatellites);
    d.numSats = satellites ? static_cast<std::uint8_t>(std::clamp(*satellites, 0.0, 255.0)) : 0;
    d.altitudeHigh = 0;
    const std::optional<double> distance = readingOf(row, kFrSkyDistance);
    if (distance) d.distance = *distance;
    return d;
}

template <class Row>
VariometerData variometer(const Row& row) {
    VariometerData d;
    const std::optional<double> altitude = readingOf(row, kFrSkyBaroAltitude);
    const std::optional<double> climb = readingOf(row, kFrSkyVerticalSpeed);
    // What the log has no column for is no reading (0x7FFF), never a 0 m
    // barometer or a level flight; a reading stops short of the marker. The
    // log gives one climb rate, not the sensor's other five.
    constexpr auto kNone = static_cast<std::int16_t>(kNoSignedValue16);
    d.altitude = altitude ? limited<std::int16_t>(*altitude * 10.0, -32767.0, 32766.0) : kNone;
    d.deltaAltitude_1000ms = climb ? limited<std::int16_t>(*climb * 10.0, -32767.0, 32766.0) : kNone;
    d.deltaAltitude_0250ms = d.deltaAltitude_0500ms = d.deltaAltitude_1500ms = kNone;
    d.deltaAltitude_2000ms = d.deltaAltitude_3000ms = kNone;
    return d;
}

// A signed byte's range of readings: -128 (0x80) is no reading (isMeasured).
inline constexpr double kLowestSignedReading = -127.0;

// A signal in whole dB(m) or percent as the status record keeps it, read by
// its column's scale (a level's magnitude made the level); 0 (no signal)
// without a reading.
inline std::int8_t signalOf(const std::optional<double>& value, LinkScale scale) {
    return value ? limited<std::int8_t>(signalOfScale(*value, scale), kLowestSignedReading, 127.0) : 0;
}

// A link reading of the log into the status record's field of the same
// meaning, limited to the field's range; absent without a reading.
template <typename T>
void setLinkReading(std::optional<T>& field, const std::optional<double>& value, double low, double high) {
    if (value) {
        field = limited<T>(*value, low, high);
    } else {
        field.reset();
    }
}

template <class Row>
void setLinkReadings(const Row& row, StandardTelemetryData& d) {
    setLinkReading(d.linkQuality, readingOf(row, kFrSkyVfrPrimary), 0.0, 100.0);
    setLinkReading(d.linkSNR, readingOf(row, kFrSkyLinkSNR), kLowestSignedReading, 127.0);
    setLinkReading(d.rfMode, readingOf(row, kFrSkyRfMode), 0.0, 254.0);
    setLinkReading(d.rfPower, readingOf(row, kFrSkyRfPower), 0.0, 65534.0);
    // The downlink's level in dBm, its magnitude made the level as the
    // antennas' are.
    std::optional<double> downlink = readingOf(row, kFrSkyDownlinkRSSI);
    if (downlink) downlink = signalOfScale(*downlink, row.scales.downlink);
    setLinkReading(d.downlinkRSSI, downlink, kLowestSignedReading, 127.0);
    setLinkReading(d.downlinkQuality, readingOf(row, kFrSkyVfrSecondary), 0.0, 100.0);
    setLinkReading(d.downlinkSNR, readingOf(row, kFrSkyDownlinkSNR), kLowestSignedReading, 127.0);
    setLinkReading(d.antenna, readingOf(row, kFrSkyAntenna), 0.0, 254.0);
}

// The quantities the status record carries.
inline constexpr FrSkyField kStatusQuantities[] = {
    kFrSkyRssiPrimary, kFrSkyRssiSecondary, kFrSkyTemp1,       kFrSkyTemp2,        kFrSkyVfrPrimary, kFrSkyLinkSNR,
    kFrSkyRfMode,      kFrSkyRfPower,       kFrSkyDownlinkRSSI, kFrSkyVfrSecondary, kFrSkyDownlinkSNR, kFrSkyAntenna,
};

template <class Row>
StandardTelemetryData standardTelemetry(const Row& row) {
    StandardTelemetryData d;
    d.uptime = StandardTelemetryData::kNoUptime;
    d.voltage = StandardTelemetryData::kNoVoltage;
    d.temperature = StandardTelemetryData::kNoTemperature;
    // The record holds one temperature: the first sensor's, else the second's.
    for (std::size_t sensor : {kFrSkyTemp1, kFrSkyTemp2}) {
        const std::optional<double> celsius = readingOf(row, sensor);
        if (!celsius) continue;
        d.temperature = limited<std::int16_t>(*celsius * 10.0, -32768.0, 32766.0);
        break;
    }
    // Each signal in the unit its column's title names: a long-range link's
    // antennas as levels in dBm (-127...-4, written as such or as their
    // magnitudes), a receiver's RSSI in dB, a quality in percent. A missing
    // column, like a 0, is no signal (carriesSignalA/B).
    d.spare = WordList{0, 0};
    const LinkScales& scales = row.scales;
    d.setSignals(signalOf(readingOf(row, kFrSkyRssiPrimary), scales.primary),
                 signalOf(readingOf(row, kFrSkyRssiSecondary), scales.secondary), unitOfScale(scales.primary),
                 unitOfScale(scales.secondary));
    setLinkReadings(row, d);
    return d;
}

template <class Row>
RXTelemetryData rxTelemetry(const Row& row) {
    RXTelemetryData d;
    // FrSky logs count no lost frames or holds: every count is no reading,
    // never a 0 nor a signal or quality under a frame-loss title.
    d.rx1_frameloss = RXTelemetryData::kNoReceiver;
    d.rxCombined_frameloss = RXTelemetryData::kNoReceiver;
    d.holds = RXTelemetryData::kNoReceiver;
    d.linkCountsRead = false;
    const std::optional<double> volts = readingOf(row, kFrSkyRxVoltage);
    d.rxVoltage = volts ? limited<std::uint16_t>(*volts * 100.0, 0.0, 65535.0) : 0xFFFF;
    return d;
}

// A pack's voltage reading as the ESC record keeps it, in hundredths of a
// volt; also what the debug lines' cross-check holds the registry against.
inline std::uint16_t escVoltageWord(double volts) { return limited<std::uint16_t>(volts * 100.0, 0.0, 65535.0); }

template <class Row>
ESCData esc(const Row& row) {
    ESCData d;
    d.RPM = 0xFFFF;
    const std::optional<double> volts = readingOf(row, kFrSkyBatteryVoltage);
    d.voltage = volts ? escVoltageWord(*volts) : 0xFFFF;
    d.temperatureFET = 0xFFFF;
    const std::optional<double> current = readingOf(row, kFrSkyCurrent);
    d.current = current ? limited<std::uint16_t>(*current * 100.0, 0.0, 65535.0) : 0xFFFF;
    d.throttle = 0xFF;
    d.powerOut = 0xFF;
    const std::optional<double> fuel = readingOf(row, kFrSkyFuelPercent);
    if (fuel) d.fuelPercent = limited<std::uint8_t>(*fuel, 0.0, 100.0);
    return d;
}

template <class Row>
AccelerometerData accelerometer(const Row& row) {
    AccelerometerData d;
    d.gForceX = d.maxGForceX = gRaw(row, kFrSkyAccelX);
    d.gForceY = d.maxGForceY = gRaw(row, kFrSkyAccelY);
    d.gForceZ = d.maxGForceZ = d.minGForceZ = gRaw(row, kFrSkyAccelZ);
    return d;
}

// A cell column holds a reading only above 0 V: radios write 0.00 in the
// columns of cells their sensor does not have, on every row.
inline bool isCellReading(const std::optional<double>& volts) { return volts && *volts > 0.0; }

// The cells a LiPo sensor measures, each in hundredths of a volt, with the
// pack they make up. The sensor knows no current or charge drawn.
template <class Row>
SmartBatteryData smartBattery(const Row& row) {
    SmartBatteryData d;
    d.current = SmartBatteryData::kNoCurrent;
    d.capacity = SmartBatteryData::kNoCapacity;
    d.remainingCapacity = SmartBatteryData::kNoRemaining;
    unsigned pack = 0;
    for (std::size_t n = 0; n < SmartBatteryData::kMaxCells; ++n) {
        const std::optional<double> volts = readingOf(row, kFrSkyLipoCell1 + n);
        if (!isCellReading(volts)) continue;
        const auto cell = limited<std::uint16_t>(*volts * 100.0, 0.0, 65535.0);
        d.cell(n) = cell;
        pack += cell;
        ++d.cellCount;
    }
    d.voltage = static_cast<std::uint16_t>(std::min(pack, 65535u));
    return d;
}

// The payload of one kind made from a row; the kind is one the row gives.
template <class Row>
SensorPayload payloadOf(const Row& row, SensorType type) {
    switch (type) {
        case SensorType::gpsLocation: return gpsLocation(row);
        case SensorType::gpsStatus: return gpsStatus(row);
        case SensorType::variometer: return variometer(row);
        case SensorType::standardTelemetry: return standardTelemetry(row);
        case SensorType::rxTelemetry: return rxTelemetry(row);
        case SensorType::esc: return esc(row);
        case SensorType::smartBattery: return smartBattery(row);
        default: return accelerometer(row);
    }
}

// The same payload written into `into`, for a pass that reuses one payload
// for record after record.
template <class Row>
void payloadInto(const Row& row, SensorType type, SensorPayload& into) {
    switch (type) {
        case SensorType::gpsLocation: into.emplace<GPSLocationData>(gpsLocation(row)); return;
        case SensorType::gpsStatus: into.emplace<GPSStatusData>(gpsStatus(row)); return;
        case SensorType::variometer: into.emplace<VariometerData>(variometer(row)); return;
        case SensorType::standardTelemetry: into.emplace<StandardTelemetryData>(standardTelemetry(row)); return;
        case SensorType::rxTelemetry: into.emplace<RXTelemetryData>(rxTelemetry(row)); return;
        case SensorType::esc: into.emplace<ESCData>(esc(row)); return;
        case SensorType::smartBattery: into.emplace<SmartBatteryData>(smartBattery(row)); return;
        default: into.emplace<AccelerometerData>(accelerometer(row)); return;
    }
}

// The kinds a row gives, in expansion order: bit n stands for kExpansionOrder[n].
inline constexpr SensorType kExpansionOrder[] = {
    SensorType::gpsLocation, SensorType::gpsStatus, SensorType::variometer, SensorType::standardTelemetry,
    SensorType::rxTelemetry, SensorType::esc,       SensorType::accelerometer, SensorType::smartBattery,
};
constexpr std::uint8_t kindBit(std::size_t n) { return static_cast<std::uint8_t>(1u << n); }

// A kind appears only when the row holds a finite value of one of the
// quantities it carries.
template <class Row>
std::uint8_t kindsOf(const Row& row) {
    // Each test stops at the first reading: a row asks it of every quantity.
    std::uint8_t kinds = 0;
    const bool hasPosition = hasReading(row, kFrSkyLatitude) && hasReading(row, kFrSkyLongitude);
    if (hasPosition) kinds |= kindBit(0);
    if (hasReading(row, kFrSkyGpsSpeed) || (hasPosition && hasReading(row, kFrSkySatellites))) kinds |= kindBit(1);
    if (hasReading(row, kFrSkyBaroAltitude) || hasReading(row, kFrSkyVerticalSpeed)) kinds |= kindBit(2);
    for (FrSkyField quantity : kStatusQuantities) {
        if (!hasReading(row, quantity)) continue;
        kinds |= kindBit(3);
        break;
    }
    if (hasReading(row, kFrSkyRxVoltage)) kinds |= kindBit(4);
    if (hasReading(row, kFrSkyCurrent) || hasReading(row, kFrSkyBatteryVoltage) ||
        hasReading(row, kFrSkyFuelPercent)) {
        kinds |= kindBit(5);
    }
    if (hasReading(row, kFrSkyAccelX) || hasReading(row, kFrSkyAccelY) || hasReading(row, kFrSkyAccelZ)) {
        kinds |= kindBit(6);
    }
    for (std::size_t n = 0; n < SmartBatteryData::kMaxCells; ++n) {
        if (!isCellReading(readingOf(row, kFrSkyLipoCell1 + n))) continue;
        kinds |= kindBit(7);
        break;
    }
    return kinds;
}

}  // namespace veltrana::frsky
