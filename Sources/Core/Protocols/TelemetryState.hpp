#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace veltrana {

// Kind of GPS fix; the raw values are those receivers report.
enum class GPSFixType : std::uint8_t { noFix = 0, fix2D = 1, fix3D = 2, dgps = 3 };

constexpr std::int64_t rawValue(GPSFixType type) { return static_cast<std::int64_t>(type); }
// The case of a raw value 0 to 3, nothing for any other.
std::optional<GPSFixType> gpsFixTypeFromRaw(std::int64_t raw);

// A position that can be drawn: latitude and longitude in degrees, altitude in metres.
struct GPSPosition {
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude = 0.0;

    bool operator==(const GPSPosition&) const = default;
};

// The value of every known telemetry quantity at one instant of one session.
// A plain value: every field may be read and written; measured fields are
// absent until a payload sets them. The session provider keeps one of these
// per time bucket, so it stays free of heap-allocated members: copying it is
// a flat memory copy.
struct TelemetryState {
    using Time = std::chrono::system_clock::time_point;

    double timestamp = 0.0;  // seconds on the record clock: the bucket's start
    std::optional<Time> absoluteTime;
    std::int64_t sessionNumber = 0;

    // GPS
    std::optional<double> latitude;   // degrees
    std::optional<double> longitude;  // degrees
    std::optional<double> altitude;   // metres
    std::optional<double> course;     // degrees
    std::optional<double> groundSpeed;  // metres per second
    std::optional<double> hdop;
    std::optional<std::int64_t> gpsNumSatellites;
    std::optional<GPSFixType> gpsFixType;
    std::optional<double> gpsDistance;        // metres from home
    std::optional<double> gpsHeadingToModel;  // degrees from home, [0, 360)

    // Variometer
    std::optional<double> altitudeBarometric;  // metres
    std::optional<double> verticalSpeed;       // metres per second
    std::optional<std::int16_t> vario_0250ms;  // raw tenths of a metre
    std::optional<std::int16_t> vario_0500ms;
    std::optional<std::int16_t> vario_1000ms;
    std::optional<std::int16_t> vario_1500ms;
    std::optional<std::int16_t> vario_2000ms;
    std::optional<std::int16_t> vario_3000ms;

    // ESC
    std::optional<std::int64_t> escRPM;
    std::optional<double> escThrottle;  // percent
    std::optional<double> escVoltage;   // volts
    std::optional<double> escCurrent;   // amperes
    std::optional<double> escPowerOut;  // percent
    std::optional<double> escTempFET;   // °C
    std::optional<double> escTempBEC;   // °C
    std::optional<double> escCurrentBEC;  // amperes
    std::optional<double> escVoltageBEC;  // raw count

    // Radio channels, raw
    std::optional<std::int64_t> channel1;
    std::optional<std::int64_t> channel2;
    std::optional<std::int64_t> channel3;
    std::optional<std::int64_t> channel4;
    std::optional<std::int64_t> channel5;
    std::optional<std::int64_t> channel6;
    std::optional<std::int64_t> channel7;
    std::optional<std::int64_t> channel8;
    std::optional<std::int64_t> channel9;
    std::optional<std::int64_t> channel10;
    std::optional<std::int64_t> channel11;
    std::optional<std::int64_t> channel12;

    // Accelerometer (g) and gyro (°/s)
    std::optional<double> accelX;
    std::optional<double> accelY;
    std::optional<double> accelZ;
    std::optional<double> accelXMax;
    std::optional<double> accelYMax;
    std::optional<double> accelZMax;
    std::optional<double> accelZMin;
    std::optional<double> gyroX;
    std::optional<double> gyroY;
    std::optional<double> gyroZ;
    std::optional<double> gyroXMax;
    std::optional<double> gyroYMax;
    std::optional<double> gyroZMax;

    // Receiver link
    std::optional<std::int64_t> rxQualityA;
    std::optional<std::int64_t> rxQualityB;
    std::optional<std::int64_t> rxQualityL;
    std::optional<std::int64_t> rxQualityR;
    std::optional<std::int64_t> rxFades;
    std::optional<std::int64_t> rx1Frameloss;
    std::optional<std::int64_t> rx2Frameloss;
    std::optional<std::int64_t> rx3Frameloss;
    std::optional<std::int64_t> rx4Frameloss;
    std::optional<std::int64_t> rxHolds;
    std::optional<double> rxVoltage;  // volts
    std::optional<double> flightPackVoltage;  // volts
    std::optional<double> flightPackTemp;     // °C
    std::optional<std::int64_t> rxRSSI;
    std::optional<std::int64_t> rxSignalA;  // dBm
    std::optional<double> rxUptime;

    // Smart battery
    std::optional<double> batteryVoltage;  // volts
    std::optional<double> batteryCurrent;
    std::optional<std::int64_t> batteryCapacityUsed;
    std::optional<std::int64_t> batteryCapacityRemaining;
    std::optional<std::int64_t> batteryPercent;
    std::optional<double> batteryTemp;

    TelemetryState() = default;
    // The empty state of a session: time 0, every other field absent.
    explicit TelemetryState(std::int64_t sessionNumber) : sessionNumber(sessionNumber) {}

    TelemetryState copy() const { return *this; }

    // A satellite count of at least 1 and a wall-clock time.
    bool gpsValid() const;
    // Position with altitude when gpsValid and none of the three is missing
    // and neither coordinate is zero (of either sign).
    std::optional<GPSPosition> validGPSLocation() const;

    // channel<n> for n in 1...12 (itself possibly absent); nothing otherwise.
    std::optional<std::int64_t> channel(int n) const;
    // Sets channel<n> for n in 1...12; any other n changes nothing.
    void setChannel(int n, std::optional<std::int64_t> value);

    bool operator==(const TelemetryState&) const = default;
};

}  // namespace veltrana
