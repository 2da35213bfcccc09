#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Core/Payloads/SensorPayload.hpp"
#include "synth/SyntheticLog.hpp"

namespace veltrana::synth {

// ---- Deterministic randomness: the same seed gives the same bytes on every
// platform and standard library (std distributions are not portable).
class SynthRandom {
public:
    explicit SynthRandom(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    double uniform();                       // [0, 1)
    double uniform(double low, double high);
    double gaussian();                      // mean 0, deviation 1

private:
    std::uint64_t state_;
};

// ---- Payload encoders, the inverse of the engine's decoders.

using Payload = std::array<std::uint8_t, 14>;

Payload encodeESC(const ESCData& esc);
Payload encodeVariometer(const VariometerData& vario);
Payload encodeRXTelemetry(const RXTelemetryData& rx);
Payload encodeStandardTelemetry(const StandardTelemetryData& telemetry);

// A GPS fix in physical units; the encoder rounds to what the BCD digits hold
// (altitude and course to 0.1, minutes to 0.0001) and sets the hemisphere flags.
struct GPSFix {
    double latitude = 0.0;   // degrees, north positive
    double longitude = 0.0;  // degrees, east positive
    double altitude = 0.0;   // metres; the thousands go to the status record
    double course = 0.0;     // degrees
    double hdop = 0.0;       // 0.0 to 9.9
    std::uint8_t extraFlags = 0;  // flag bits above the three hemisphere bits
};
Payload encodeGPSLocation(const GPSFix& fix);
// An all-zero location: what a receiver sends before it has a fix.
Payload encodeGPSNoFix();

struct GPSStatus {
    double speedKnots = 0.0;
    std::uint32_t utcHundredths = 0;  // time of day in hundredths of a second
    std::uint8_t satellites = 0;
    double altitude = 0.0;            // metres; its thousands become altitudeHigh
};
Payload encodeGPSStatus(const GPSStatus& status);

// The BCD byte of a number 0 to 99.
std::uint8_t bcdByte(unsigned value);

// ---- Flights.

enum class SessionProfile {
    flight,  // ground run-up, take-off, climb, circuits, descent, landing
    ground,  // the model sits on the ground, powered up, motor off
};

struct FlightSpec {
    SessionProfile profile = SessionProfile::flight;
    double minutes = 8.0;
    // The ESC reports no current: 0xFFFF in every ESC record.
    bool escCurrentMissing = false;
    std::string modelName = "Synth Trainer";
};

// The radio that writes the log. The newer radios count 100 ticks a second
// and log each sensor under its own kind (ESC, variometer, GPS, link and
// status records); the older ones count about 273 and write a status record
// (RPM, pack voltage, temperature in degrees Fahrenheit) and a link record
// (link counters, receiver voltage) in turn, one a frame of 22 ms, under
// 0x7E/0x7F or 0xFE/0xFF, with no session-start record.
enum class RadioGeneration { newer, older };

struct SyntheticFlightOptions {
    std::uint64_t seed = 1;
    RadioGeneration generation = RadioGeneration::newer;
    std::vector<FlightSpec> sessions{FlightSpec{}};
    // When above zero, further flights (as long as the first listed flight)
    // follow the listed sessions until the file is about this size.
    std::uint64_t targetBytes = 0;
    // Elevation of the flying field in metres; chosen from the seed when absent.
    std::optional<double> fieldElevation;
};

// What the generator put into a session, for checking a reader against it.
struct SessionTruth {
    SessionProfile profile = SessionProfile::flight;
    bool escCurrentMissing = false;
    std::map<std::uint8_t, std::size_t> recordCounts;  // by sensor byte, the session start included
    std::size_t recordCount = 0;
    std::uint32_t startTimestamp = 0;                  // clock ticks of the session start record
    double homeLatitude = 0.0;
    double homeLongitude = 0.0;
    double fieldElevation = 0.0;
    double maxHeightAboveField = 0.0;                  // metres
    double capacityUsed = 0.0;                         // mAh
    // Seconds after the session start record: the take-off run begins (full
    // power), the descent begins (power back to a trickle) and the wheels
    // touch down again. Absent when the model never left the ground.
    std::optional<double> takeoffRunStart;
    std::optional<double> descentStart;
    std::optional<double> touchdown;
};

// A generated log: the sessions, each with what went into it.
struct SyntheticFlightLog {
    std::vector<SynthSession> sessions;
    std::vector<SessionTruth> truth;
};

// The options of the bundled example log examples/example_20250601.tlm: an
// eight-minute flight from a field at 940 m (so the GPS altitude passes
// 1000 m) and two minutes on the ground.
SyntheticFlightOptions exampleLogOptions();

// Builds the listed sessions in memory (targetBytes is not applied).
SyntheticFlightLog generateFlightLog(const SyntheticFlightOptions& options);

// Writes the log session by session, so that logs of any size fit in memory,
// and returns what went into each session. Throws std::runtime_error when
// the file cannot be written.
std::vector<SessionTruth> writeFlightLog(const std::string& path, const SyntheticFlightOptions& options);

}  // namespace veltrana::synth
