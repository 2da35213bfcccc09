/*
 * Turns a few chosen values into sensor payloads, and wraps a payload with its ticks and sensor
 * number into a record for a synthetic log. The ESC, GPS and telemetry builders fill a struct and
 * leave the byte layout to the synth encoders. The channel and accelerometer builders lay out
 * seven 16-bit words themselves, high byte first. Values a caller cannot pass are fixed here, so
 * tests vary only what they check.
 */
#pragma once

// A synthetic log's records, and payloads of the kinds a report reads,
// with values that read as readings.
#include <algorithm>
#include <cstdint>

#include "Core/Payloads/ESCData.hpp"
#include "Core/Payloads/StandardTelemetryData.hpp"
#include "synth/SyntheticFlight.hpp"

namespace veltrana::test {

inline synth::SynthRecord synthRecord(std::uint32_t ticks, std::uint8_t sensor, const synth::Payload& payload,
                                std::uint8_t recordNumber = 0) {
    synth::SynthRecord r;
    r.timestamp = ticks;
    r.sensorID = sensor;
    r.recordNumber = recordNumber;
    r.payload = payload;
    return r;
}

inline synth::Payload reportESC(std::uint16_t rpm, std::uint16_t current, std::uint8_t voltageBEC = 0xFF) {
    ESCData esc;
    esc.RPM = rpm;
    esc.voltage = 1180;
    esc.temperatureFET = 250;
    esc.current = current;
    esc.throttle = 200;
    esc.powerOut = 50;
    // 0xFF means "not given": the field then keeps the value ESCData starts with.
    if (voltageBEC != 0xFF) esc.voltageBEC = voltageBEC;
    return synth::encodeESC(esc);
}

inline synth::Payload reportChannels(std::uint16_t first) {
    synth::Payload p{};
    for (int i = 0; i < 7; ++i) {
        // Consecutive values tell the seven words apart: a first of 0x03FE gives the bytes 03 FE,
        // 03 FF, 04 00 and so on.
        const std::uint16_t v = static_cast<std::uint16_t>(first + i);
        p[2 * i] = static_cast<std::uint8_t>(v >> 8);
        p[2 * i + 1] = static_cast<std::uint8_t>(v & 0xFF);
    }
    return p;
}

// The axes, with peaks that hold them (a record whose peaks do not is no reading).
inline synth::Payload reportAccel(std::int16_t x, std::int16_t y, std::int16_t z) {
    synth::Payload p{};
    const auto magnitude = [](std::int16_t a) { return static_cast<std::int16_t>(a < 0 ? -a : a); };
    // The last four words are derived from the axes: (-50, 20, 100) gives peaks 50, 20, 100 and 0,
    // while a z of -30 gives 0 and -30 as its highest and lowest.
    const std::int16_t v[7] = {x, y, z, magnitude(x), magnitude(y), std::max<std::int16_t>(z, 0),
                               std::min<std::int16_t>(z, 0)};
    for (int i = 0; i < 7; ++i) {
        // Going through the unsigned type first keeps the two's complement bits of a negative
        // value, so -50 is written as FF CE.
        p[2 * i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v[i]) >> 8);
        p[2 * i + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v[i]) & 0xFF);
    }
    return p;
}

inline synth::Payload reportFix(double latitude, double longitude, double altitude, double hdop = 0.9) {
    synth::GPSFix fix;
    fix.latitude = latitude;
    fix.longitude = longitude;
    fix.altitude = altitude;
    fix.course = 90.0;
    fix.hdop = hdop;
    return synth::encodeGPSLocation(fix);
}

inline synth::Payload reportStatus(std::uint8_t satellites, std::uint32_t utcHundredths, double altitude = 0.0) {
    synth::GPSStatus status;
    status.speedKnots = 10.0;
    status.satellites = satellites;
    status.utcHundredths = utcHundredths;
    status.altitude = altitude;
    return synth::encodeGPSStatus(status);
}

inline synth::Payload reportTelemetry(std::int8_t rssi) {
    StandardTelemetryData t;
    t.uptime = 0xFFFF;
    t.voltage = 0xFFFF;
    t.temperature = 0x7FFF;
    t.RSSI = rssi;
    return synth::encodeStandardTelemetry(t);
}

}  // namespace veltrana::test
