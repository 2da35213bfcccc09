/*
 * Builds synthetic telemetry logs of model flights, repeatable from a seed, together with the
 * truth a test can check them against. generateSessions picks one flying field, then runs a fresh
 * Simulator for each session; every 0.1 s frame first moves the model on, and payload builders
 * then read that state and pass it to the big-endian or BCD encoders. Separate random streams,
 * derived from the one seed, serve the field, the clock and each session, so the number and order
 * of draws within a stream are part of the result. generateFlightLog keeps the sessions in memory,
 * while writeFlightLog encodes and writes them one at a time.
 */
#include "synth/SyntheticFlight.hpp"

#include "synth/SyntheticOlderRadio.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace veltrana::synth {

// ---- Randomness (splitmix64).

std::uint64_t SynthRandom::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The top 53 bits fill a double's mantissa exactly, giving values from 0 up to, but not including,
// 1.
double SynthRandom::uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

double SynthRandom::uniform(double low, double high) { return low + (high - low) * uniform(); }

// Standard normal value. Each call uses two draws and drops the sine half of the pair, so no spare
// value is kept between calls.
double SynthRandom::gaussian() {
    // Box-Muller on two uniforms; the first is kept away from 0 for the log.
    double u1 = (static_cast<double>(next() >> 11) + 1.0) * 0x1.0p-53;
    // Drawn in its own statement, so which draw feeds the logarithm and which the cosine does not
    // depend on evaluation order.
    double u2 = uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * 3.14159265358979323846 * u2);
}

// ---- Encoders.

namespace {

// High byte first. The caller must leave room for the byte at `at` + 1.
void put16(Payload& p, std::size_t at, std::uint16_t v) {
    p[at] = static_cast<std::uint8_t>(v >> 8);
    p[at + 1] = static_cast<std::uint8_t>(v);
}

void putS16(Payload& p, std::size_t at, std::int16_t v) { put16(p, at, static_cast<std::uint16_t>(v)); }

long long rounded(double v) { return std::llround(v); }

}  // namespace

// Two decimal digits in one byte: 47 becomes 0x47. Values above 99 lose their hundreds, so 123
// becomes 0x23.
std::uint8_t bcdByte(unsigned value) {
    value %= 100;
    return static_cast<std::uint8_t>(((value / 10) << 4) | (value % 10));
}

// Readings that are absent go out as all ones, 0xFFFF or 0xFF. The clamp helpers further down stop
// one below those values, so a real reading cannot pass for a missing one.
Payload encodeESC(const ESCData& esc) {
    Payload p{};
    put16(p, 0, esc.RPM);
    put16(p, 2, esc.voltage);
    put16(p, 4, esc.temperatureFET);
    put16(p, 6, esc.current);
    put16(p, 8, esc.temperatureBEC.value_or(0xFFFF));
    p[10] = esc.currentBEC.value_or(0xFF);
    p[11] = esc.voltageBEC.value_or(0xFF);
    p[12] = esc.throttle;
    p[13] = esc.powerOut;
    return p;
}

Payload encodeVariometer(const VariometerData& v) {
    Payload p{};
    putS16(p, 0, v.altitude);
    putS16(p, 2, v.deltaAltitude_0250ms);
    putS16(p, 4, v.deltaAltitude_0500ms);
    putS16(p, 6, v.deltaAltitude_1000ms);
    putS16(p, 8, v.deltaAltitude_1500ms);
    putS16(p, 10, v.deltaAltitude_2000ms);
    putS16(p, 12, v.deltaAltitude_3000ms);
    return p;
}

// Receivers 2 to 4 may be absent and then read 0xFFFF; receiver 1 and the combined count are
// written as they are.
Payload encodeRXTelemetry(const RXTelemetryData& rx) {
    Payload p{};
    put16(p, 0, rx.rx1_frameloss);
    put16(p, 2, rx.rx2_frameloss.value_or(0xFFFF));
    put16(p, 4, rx.rx3_frameloss.value_or(0xFFFF));
    put16(p, 6, rx.rx4_frameloss.value_or(0xFFFF));
    put16(p, 8, rx.rxCombined_frameloss);
    put16(p, 10, rx.holds);
    put16(p, 12, rx.rxVoltage);
    return p;
}

Payload encodeStandardTelemetry(const StandardTelemetryData& t) {
    Payload p{};
    put16(p, 0, t.uptime);
    put16(p, 2, t.voltage);
    putS16(p, 4, t.temperature);
    // The cast keeps the two's complement bits: -60 is stored as 0xC4.
    p[6] = static_cast<std::uint8_t>(t.dBm_A);
    p[7] = static_cast<std::uint8_t>(t.RSSI);
    // Only the spare words present are written; the bytes of the others stay 0.
    if (t.spare.size() > 0) put16(p, 8, t.spare[0]);
    if (t.spare.size() > 1) put16(p, 10, t.spare[1]);
    return p;
}

namespace {

// Whole degrees and ten-thousandths of minutes of a coordinate's magnitude.
void degreesAndMinutes(double magnitude, unsigned& degrees, unsigned& minutes4) {
    degrees = static_cast<unsigned>(std::floor(magnitude));
    // 47.5125 degrees gives 47 and 0.5125 * 600000 = 307500, which is 30.7500 minutes.
    long long m = rounded((magnitude - degrees) * 60.0 * 10000.0);
    // Rounding can reach a full 60 minutes: 12.9999999 gives 600000 here and must carry to 13
    // degrees and 0 minutes.
    if (m >= 600000) {
        ++degrees;
        m -= 600000;
    }
    minutes4 = static_cast<unsigned>(m);
}

// `high` is the index of the degrees byte and must be at least 3, as the smaller units go
// downwards from it. For 47 degrees 30.7500 minutes at 5, bytes 5 to 2 are 0x47, 0x30, 0x75, 0x00.
void putCoordinate(Payload& p, std::size_t high, unsigned degrees, unsigned minutes4) {
    p[high] = bcdByte(degrees);
    p[high - 1] = bcdByte(minutes4 / 10000);
    p[high - 2] = bcdByte((minutes4 / 100) % 100);
    p[high - 3] = bcdByte(minutes4 % 100);
}

// Altitude in tenths of a metre, never negative, at most 99 thousand metres.
long long altitudeTenths(double altitude) { return std::clamp<long long>(rounded(altitude * 10.0), 0, 999999); }

}  // namespace

Payload encodeGPSLocation(const GPSFix& fix) {
    Payload p{};
    // Only the part below 1000 m fits here; encodeGPSStatus carries the thousands. 1234.5 m is
    // 12345 tenths: 2345 goes into this payload as 0x23 and 0x45, and the status gets 1.
    long long tenths = altitudeTenths(fix.altitude) % 10000;
    p[1] = bcdByte(static_cast<unsigned>(tenths / 100));
    p[0] = bcdByte(static_cast<unsigned>(tenths % 100));

    // The caller's low three bits are cleared; the hemisphere and longitude flags are set below
    // from the coordinates themselves.
    std::uint8_t flags = static_cast<std::uint8_t>(fix.extraFlags & ~0x07);
    unsigned degrees = 0;
    unsigned minutes4 = 0;
    degreesAndMinutes(std::fabs(fix.latitude), degrees, minutes4);
    putCoordinate(p, 5, degrees, minutes4);
    if (fix.latitude >= 0) flags |= GPSLocationData::kNorth;

    degreesAndMinutes(std::fabs(fix.longitude), degrees, minutes4);
    // One BCD byte holds at most 99 degrees, so 123 degrees is stored as 23 plus the flag. The
    // test comes after the minute carry, so a longitude rounded up to 100 is caught too.
    if (degrees >= 100) {
        degrees -= 100;
        flags |= GPSLocationData::kLongitudeAbove99;
    }
    putCoordinate(p, 9, degrees, minutes4);
    if (fix.longitude >= 0) flags |= GPSLocationData::kEast;

    // The modulo follows the rounding, so 359.96 degrees becomes 3600 tenths and then 0. C++ keeps
    // the sign of the remainder, hence the correction for negative courses: -10 becomes 350.
    long long course = rounded(fix.course * 10.0) % 3600;
    if (course < 0) course += 3600;
    p[11] = bcdByte(static_cast<unsigned>(course / 100));
    p[10] = bcdByte(static_cast<unsigned>(course % 100));

    // One byte holds two digits, units and tenths: 1.8 is stored as 0x18, and anything above 9.9
    // is held at 9.9.
    long long hdop = std::clamp<long long>(rounded(fix.hdop * 10.0), 0, 99);
    p[12] = static_cast<std::uint8_t>(((hdop / 10) << 4) | (hdop % 10));
    p[13] = flags;
    return p;
}

Payload encodeGPSNoFix() { return Payload{}; }

Payload encodeGPSStatus(const GPSStatus& status) {
    Payload p{};
    long long speed = std::clamp<long long>(rounded(status.speedKnots * 10.0), 0, 9999);
    p[1] = bcdByte(static_cast<unsigned>(speed / 100));
    p[0] = bcdByte(static_cast<unsigned>(speed % 100));
    // Wraps at midnight, so a session may run past it. 12:34:56.78 is 4529678 hundredths and fills
    // bytes 5 to 2 with 0x12, 0x34, 0x56, 0x78.
    std::uint32_t t = status.utcHundredths % (24u * 3600u * 100u);
    p[5] = bcdByte(t / 360000u);
    p[4] = bcdByte((t / 6000u) % 60u);
    p[3] = bcdByte((t / 100u) % 60u);
    p[2] = bcdByte(t % 100u);
    p[6] = bcdByte(status.satellites);
    // Uses the same rounding and clamping as the location payload, so the two parts join up when
    // both are given the same altitude.
    p[7] = bcdByte(static_cast<unsigned>(altitudeTenths(status.altitude) / 10000));
    return p;
}

// ---- Flight simulation.

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMetresPerDegree = 111320.0;
constexpr double kKnotsPerMetreSecond = 1.9438445;
constexpr double kStep = 0.1;  // seconds per frame; every sensor reports on frame boundaries
// Goes with kStep: ten ticks in 0.1 s make a tick a hundredth of a second. Change both together.
constexpr std::uint32_t kTicksPerFrame = 10;
constexpr int kMotorPolePairs = 7;  // a 14-pole outrunner

// Gives each purpose its own stream from one seed: salt 1 for the site, 2 for the clock, 100 and
// up for the sessions. An extra draw in one stream then leaves the others as they were.
std::uint64_t mixSeed(std::uint64_t seed, std::uint64_t salt) {
    SynthRandom r(seed ^ (salt * 0xD1B54A32D192ED03ull));
    r.next();
    return r.next();
}

double radians(double degrees) { return degrees * kPi / 180.0; }
double degrees(double radians) { return radians * 180.0 / kPi; }

double wrap360(double d) {
    // fmod keeps the sign of its first argument, so -30 comes out as -30 and needs the full turn
    // added to become 330.
    d = std::fmod(d, 360.0);
    return d < 0 ? d + 360.0 : d;
}

// Signed difference a - b in (-180, 180].
double angleDifference(double a, double b) {
    // The short way round: 10 against 350 gives 20, and 350 against 10 gives 340, hence -20.
    double d = wrap360(a - b);
    return d > 180.0 ? d - 360.0 : d;
}

// The upper limit is 0xFFFE because 0xFFFF marks a missing reading.
std::uint16_t clampU16(double v) { return static_cast<std::uint16_t>(std::clamp<long long>(rounded(v), 0, 0xFFFE)); }
std::int16_t clampS16(double v) {
    return static_cast<std::int16_t>(std::clamp<long long>(rounded(v), -32767, 32766));
}
// `high` must fit a byte; its default leaves 0xFF free as the mark of a missing reading.
std::uint8_t clampU8(double v, long long high = 0xFE) {
    return static_cast<std::uint8_t>(std::clamp<long long>(rounded(v), 0, high));
}

// The flying field, shared by every session of a log.
struct Site {
    double latitude = 0.0;
    double longitude = 0.0;
    double elevation = 0.0;
    double runwayHeading = 0.0;
    double ambient = 20.0;  // °C
    int cells = 4;
    // When false, escPayload leaves the BEC voltage unset and encodeESC writes it as missing.
    bool escReportsBecVoltage = false;
};

Site chooseSite(const SyntheticFlightOptions& options) {
    SynthRandom r(mixSeed(options.seed, 1));
    Site s;
    // Staying away from the poles keeps the cosine in locationPayload well above 0, and the
    // longitude range keeps flights clear of the date line.
    s.latitude = r.uniform(-45.0, 60.0);
    s.longitude = r.uniform(-150.0, 150.0);
    // value_or evaluates its argument even when an elevation is given, so the draw is always used
    // up and the fields below come out the same for a seed either way.
    s.elevation = options.fieldElevation.value_or(r.uniform(80.0, 1150.0));
    s.runwayHeading = r.uniform(0.0, 360.0);
    s.ambient = r.uniform(8.0, 30.0);
    s.cells = 3 + static_cast<int>(r.next() % 4);
    s.escReportsBecVoltage = (r.next() & 1) != 0;
    return s;
}

// The order must match the `lengths` array in Timeline::start, which uses these values as a count
// of phases to add up.
enum class Phase { preflight, takeoffRoll, climb, cruise, descent, rollout, postflight };

// Phase lengths in seconds, laid end to end from the start of the session. A length of 0 means the
// phase does not occur.
struct Timeline {
    double preflight = 0, roll = 0, climb = 0, cruise = 0, descent = 0, rollout = 0, postflight = 0;
    double cruiseHeight = 0;  // metres above the field

    Phase at(double t) const {
        // `edge` moves to the end of each phase in turn. A phase of length 0 does not move it and
        // so is never returned; a time beyond the last edge counts as postflight.
        double edge = preflight;
        if (t < edge) return Phase::preflight;
        if (t < (edge += roll)) return Phase::takeoffRoll;
        if (t < (edge += climb)) return Phase::climb;
        if (t < (edge += cruise)) return Phase::cruise;
        if (t < (edge += descent)) return Phase::descent;
        if (t < (edge += rollout)) return Phase::rollout;
        return Phase::postflight;
    }
    double start(Phase p) const {
        double t = 0;
        const double lengths[] = {preflight, roll, climb, cruise, descent, rollout, postflight};
        for (int i = 0; i < static_cast<int>(p); ++i) t += lengths[i];
        return t;
    }
};

constexpr double kClimbRate = 3.0;    // m/s
constexpr double kDescentRate = 2.0;  // m/s

Timeline planFlight(double duration, SynthRandom& r) {
    Timeline t;
    t.preflight = std::clamp(0.08 * duration, 5.0, 60.0);
    t.postflight = std::clamp(0.05 * duration, 5.0, 45.0);
    t.roll = 6.0;
    t.rollout = 10.0;
    // For 8 minutes, 480 s, this is 480 - 38.4 - 24 - 6 - 10 = 401.6 s in the air.
    double airborne = duration - t.preflight - t.postflight - t.roll - t.rollout;
    if (airborne < 20.0) {
        // Too short to fly: the whole session stays on the ground.
        t.preflight = duration;
        // run() takes a roll of 0 to mean no flight and then leaves the take-off, descent and
        // touchdown times unset.
        t.roll = t.rollout = t.postflight = 0;
        return t;
    }
    double wanted = r.uniform(80.0, 130.0);
    // The cap lets climb and descent use at most 60 % of the airborne time, so the cruise length
    // below cannot turn negative. A 60 s session has 34 s in the air: the cap is 24.48 m, with
    // 8.16 s of climb, 12.24 s of descent and 13.6 s of cruise.
    t.cruiseHeight = std::min(wanted, 0.6 * airborne / (1.0 / kClimbRate + 1.0 / kDescentRate));
    t.climb = t.cruiseHeight / kClimbRate;
    t.descent = t.cruiseHeight / kDescentRate;
    t.cruise = airborne - t.climb - t.descent;
    return t;
}

// Everything the sensors measure, advanced one frame at a time.
class Simulator {
public:
    Simulator(const FlightSpec& wanted, const Site& site, std::uint64_t seed, std::uint32_t startTicks,
              std::uint32_t utcAtStart)
        : wanted_(wanted), site_(site), r_(seed), startTicks_(startTicks), utcAtStart_(utcAtStart) {
        // At least 3 seconds, so even a length of 0 or less yields 30 frames.
        duration_ = std::max(wanted.minutes, 0.05) * 60.0;
        if (wanted.profile == SessionProfile::flight) {
            plan_ = planFlight(duration_, r_);
        } else {
            plan_.preflight = duration_;
        }
        // A pack large enough for the flight, so long benchmark flights stay plausible.
        capacity_ = std::max(3300.0, 25.0 * duration_ / 3.6 / 0.8);
        heading_ = site.runwayHeading;
        // Both temperatures start at the air's and then lag behind the load in advance().
        fetTemperature_ = becTemperature_ = site.ambient;
        fixDelay_ = r_.uniform(4.0, 8.0);
        orbitRadius_ = r_.uniform(150.0, 250.0);
        receiverUptime_ = r_.uniform(20.0, 200.0);
        for (double& h : heights_) h = 0.0;
    }

    // A session of an older radio, the how-manyth of its log.
    void writeAsOlderRadio(std::size_t index) { olderIndex_ = index; }

    // Meant for one call per Simulator, since the state is not reset. writeAsOlderRadio must come
    // before it, as the choice of record format is made here. Fills `truth` from the same state
    // the records come from.
    SynthSession run(SessionTruth& truth) {
        SynthSession session;
        session.modelName = wanted_.modelName;
        session.modelTypeCode = 3;
        session.bindByte = 0xB2;
        for (std::uint8_t sensor : {0x20, 0x40, 0x16, 0x7E, 0x7F}) {
            SynthSupplemental s;
            s.byte4 = sensor;
            s.sensorID = sensor;
            session.supplemental.push_back(s);
        }
        const std::size_t frames = static_cast<std::size_t>(duration_ / kStep);
        if (olderIndex_) {
            // Which sensors it carries, drawn only for an older radio's log.
            olderKinds_ = beginOlderRadioSession(session, *olderIndex_);
            olderRPM_ = r_.uniform() < 0.5;
            olderTemperature_ = r_.uniform() < 0.7;
            olderTicks_ = startTicks_;
        } else {
            // Ten frames bring 10 ESC, 10 variometer, 10 GPS, 1 receiver and 1 standard record, 32
            // in all; 33 leaves some slack, and the 1 is for the start record.
            session.records.reserve(frames * 33 / 10 + 1);
            session.records.push_back(sessionStartRecord(startTicks_));
        }

        truth.profile = wanted_.profile;
        truth.escCurrentMissing = wanted_.escCurrentMissing;
        truth.startTimestamp = startTicks_;
        truth.homeLatitude = site_.latitude;
        truth.homeLongitude = site_.longitude;
        truth.fieldElevation = site_.elevation;
        if (plan_.roll > 0.0) {
            truth.takeoffRunStart = plan_.start(Phase::takeoffRoll);
            truth.descentStart = plan_.start(Phase::descent);
            truth.touchdown = plan_.start(Phase::rollout);
        }

        // olderIndex_ does not change during a run, so just one of these two loops does any work.
        for (std::size_t f = 0; f < frames && olderIndex_; ++f) advanceOlder(session, f);
        for (std::size_t f = 0; f < frames && !olderIndex_; ++f) {
            // Computed from the frame number rather than summed, so rounding errors do not build
            // up.
            const double t = static_cast<double>(f) * kStep;
            advance(t);
            const std::uint32_t base = startTicks_ + static_cast<std::uint32_t>(f) * kTicksPerFrame;
            // The offsets 1, 3, 5, 7 and 9 keep timestamps rising within a ten-tick frame. The
            // payload builders also draw random numbers, so reordering these calls changes the
            // data for a given seed.
            emit(session, base + 1, 0x20, escPayload());
            emit(session, base + 3, 0x40, varioPayload());
            // Location and status alternate, five of each a second, and the location comes first
            // because the status reuses its altitude.
            if (f % 2 == 0) {
                emit(session, base + 5, 0x16, locationPayload(t));
            } else {
                emit(session, base + 5, 0x17, statusPayload(t, base + 5));
            }
            // Once a second each, half a second apart.
            if (f % 10 == 3) emit(session, base + 7, 0x7F, rxPayload());
            if (f % 10 == 8) emit(session, base + 9, 0x7E, standardPayload(t));
        }

        // Counted from the finished list, so the start record is included.
        for (const SynthRecord& record : session.records) ++truth.recordCounts[record.sensorID];
        truth.recordCount = session.records.size();
        truth.maxHeightAboveField = maxHeight_;
        truth.capacityUsed = used_;
        endTicks_ = olderIndex_ ? olderTicks_ : startTicks_ + static_cast<std::uint32_t>(frames) * kTicksPerFrame;
        return session;
    }

    std::uint32_t endTicks() const { return endTicks_; }

private:
    // The older radio's records within the frame `f` of the simulation:
    // one every six ticks or so, status and link in turn.
    void advanceOlder(SynthSession& session, std::size_t f) {
        const double t = static_cast<double>(f) * kStep;
        advance(t);
        // Measured from the session start each time, so rounding to whole ticks does not add up
        // over the frames.
        const auto frameEnd = startTicks_ + static_cast<std::uint32_t>(std::lround((t + kStep) * kOlderTicksPerSecond));
        // olderTicks_ carries over from frame to frame, so record spacing is independent of the
        // frame length. The loop ends only because each step moves the tick forward.
        while (olderTicks_ < frameEnd) {
            if (olderStatusNext_) {
                const auto rpm = olderRPM_ ? std::optional<double>(2300.0 * throttle_) : std::nullopt;
                const auto celsius = olderTemperature_ ? std::optional<double>(fetTemperature_) : std::nullopt;
                emit(session, olderTicks_, olderKinds_.status, encodeOlderRadioStatus(rpm, voltage_, celsius));
            } else {
                // The link payload is built from the record before it. olderStatusNext_ starts
                // true, so a status record of this session is there to read.
                emit(session, olderTicks_, olderKinds_.link, olderLinkPayload(session.records.back()));
            }
            olderStatusNext_ = !olderStatusNext_;
            olderTicks_ += olderRadioStep(r_);
        }
    }

    Payload olderLinkPayload(const SynthRecord& before) {
        // Ten link records a frame of the newer radios' one: each loses less.
        const double lossChance = (0.02 + distance_ / 4000.0) / 10.0;
        const bool lost1 = r_.uniform() < lossChance;
        const bool lost2 = r_.uniform() < lossChance;
        frameLoss1_ = static_cast<std::uint16_t>(frameLoss1_ + lost1);
        frameLoss2_ = static_cast<std::uint16_t>(frameLoss2_ + lost2);
        fades_ = static_cast<std::uint16_t>(fades_ + (lost1 && lost2));
        // The second draw happens only when both receivers lost the frame, because && stops early.
        if (lost1 && lost2 && r_.uniform() < 0.05) ++holds_;
        const double volts = 5.25 - 0.1 * becCurrent_ + 0.01 * r_.gaussian();
        return encodeOlderRadioLink(olderKinds_.shape, {frameLoss1_, frameLoss2_, fades_, holds_}, before.payload, volts);
    }

    static void emit(SynthSession& session, std::uint32_t ticks, std::uint8_t sensor, const Payload& payload) {
        SynthRecord record;
        record.timestamp = ticks;
        record.sensorID = sensor;
        record.payload = payload;
        session.records.push_back(record);
    }

    // Moves the state on by one frame; call it once per frame, in order, before building payloads.
    // Throttle comes first, then speed, height, heading and position, then power, each step using
    // values just computed.
    void advance(double t) {
        const Phase phase = plan_.at(t);
        const double phaseTime = t - plan_.start(phase);

        // Throttle: a short run-up halfway through the preflight, full power
        // for the take-off, then what the phase needs.
        double throttle = 0.0;
        switch (phase) {
            case Phase::preflight: {
                // With 38.4 s of preflight the run-up lasts from 19.2 s to 22.2 s.
                double runUp = plan_.preflight * 0.5;
                if (wanted_.profile == SessionProfile::flight && t > runUp && t < runUp + 3.0) throttle = 0.35;
                break;
            }
            case Phase::takeoffRoll: throttle = 1.0; break;
            case Phase::climb: throttle = 0.85; break;
            // Throttle makes up for height error: 5 m too low gives 0.55 + 0.1 = 0.65.
            case Phase::cruise: throttle = std::clamp(0.55 + 0.02 * (targetHeight(t) - height_), 0.3, 0.9); break;
            case Phase::descent: throttle = 0.15; break;
            default: break;
        }
        // Closes a quarter of the gap each frame: from 0 towards 1 it goes 0.25, then 0.4375.
        throttle_ += (throttle - throttle_) * std::min(1.0, kStep / 0.4);

        // Airspeed, height and heading.
        switch (phase) {
            case Phase::takeoffRoll: speed_ = 14.0 * std::min(1.0, phaseTime / plan_.roll); break;
            case Phase::climb: speed_ += (15.0 - speed_) * kStep / 2.0; break;
            case Phase::cruise:
                speed_ += (18.0 + 2.0 * std::sin(t / 17.0) + 0.3 * r_.gaussian() - speed_) * kStep / 2.0;
                break;
            case Phase::descent: speed_ += (16.0 - speed_) * kStep / 3.0; break;
            // The model stands still after 80 % of the roll-out, 8 of its 10 seconds.
            case Phase::rollout: speed_ = 14.0 * std::max(0.0, 1.0 - phaseTime / (plan_.rollout * 0.8)); break;
            default: speed_ = 0.0; break;
        }
        switch (phase) {
            case Phase::climb: height_ = std::min(plan_.cruiseHeight, height_ + kClimbRate * kStep); break;
            case Phase::cruise: height_ += (targetHeight(t) - height_) * kStep / 4.0; break;
            case Phase::descent: {
                double left = plan_.start(Phase::rollout) - t;
                // Spreads the remaining height evenly over the remaining time: 50 m with 25 s left
                // loses 0.2 m a frame. The lower bound on `left` avoids a division by zero and
                // brings the last frame down to 0.
                height_ = std::max(0.0, height_ - height_ / std::max(left, kStep) * kStep);
                break;
            }
            default: height_ = 0.0; break;
        }
        maxHeight_ = std::max(maxHeight_, height_);

        // Phases without a rule below hold their heading, as does the descent within 30 m of home,
        // where the bearing would swing wildly.
        double wanted = heading_;
        const double distance = std::hypot(x_, y_);
        // x_ points east and y_ north, so atan2(x_, y_) gives a compass bearing, clockwise from
        // north.
        const double bearingFromHome = wrap360(degrees(std::atan2(x_, y_)));
        if (phase == Phase::cruise) {
            // A heading of bearing plus 90 circles home clockwise. Outside the orbit the
            // correction turns it inwards, by 12 degrees at 40 m too far out; inside, it turns
            // outwards.
            double correction = std::clamp(0.3 * (distance - orbitRadius(t)), -60.0, 60.0);
            wanted = bearingFromHome + 90.0 + correction;
        } else if (phase == Phase::descent && distance > 30.0) {
            wanted = bearingFromHome + 180.0;
        } else if (phase == Phase::takeoffRoll || phase == Phase::climb) {
            wanted = site_.runwayHeading;
        }
        // Turns are limited to 1.5 degrees a frame, 15 degrees a second, and take the shorter way
        // round.
        heading_ = wrap360(heading_ + std::clamp(angleDifference(wanted, heading_), -1.5, 1.5) +
                           (speed_ > 1.0 ? 0.05 * r_.gaussian() : 0.0));
        x_ += speed_ * std::sin(radians(heading_)) * kStep;
        y_ += speed_ * std::cos(radians(heading_)) * kStep;

        // Power: current from throttle, voltage from the pack's charge and sag.
        current_ = std::max(0.0, 65.0 * std::pow(throttle_, 1.7) + (throttle_ > 0.01 ? 0.2 * r_.gaussian() : 0.0));
        // Ampere-seconds divided by 3.6 are milliampere-hours: 36 A over one frame uses 1 mAh.
        used_ += current_ * kStep / 3.6;
        double charge = std::clamp(1.0 - used_ / capacity_, 0.0, 1.0);
        // A cell runs from 4.2 V full to 3.5 V empty and sags 6 mV per ampere. Four full cells at
        // 50 A give 16.8 - 1.2 = 15.6 V before noise.
        voltage_ = site_.cells * (3.5 + 0.7 * charge) - current_ * 0.006 * site_.cells + 0.01 * r_.gaussian();
        fetTemperature_ += (site_.ambient + 0.7 * current_ - fetTemperature_) * kStep / 40.0;
        becCurrent_ = (phase == Phase::preflight || phase == Phase::postflight ? 0.4 : 1.1) + 0.05 * r_.gaussian();
        becTemperature_ += (site_.ambient + 5.0 + 4.0 * becCurrent_ - becTemperature_) * kStep / 60.0;

        // Barometric height with noise, kept for the vertical-rate windows.
        std::copy_backward(heights_.begin(), heights_.end() - 1, heights_.end());
        // Index 0 is the newest height and each index is one frame older. The shift above copies
        // from the back because source and target overlap.
        heights_[0] = height_ + 0.12 * r_.gaussian();

        // The GPS position wanders a little around the truth.
        gpsErrorX_ += (-gpsErrorX_ * 0.05 + 0.25 * r_.gaussian());
        // The 5 % pull back each frame bounds the wander: the error settles to a spread of about
        // 0.8 m on each axis.
        gpsErrorY_ += (-gpsErrorY_ * 0.05 + 0.25 * r_.gaussian());
        receiverUptime_ += kStep;
        distance_ = distance;
    }

    double targetHeight(double t) const {
        return plan_.cruiseHeight + 12.0 * std::sin(2.0 * kPi * t / 75.0) + 6.0 * std::sin(2.0 * kPi * t / 23.0 + 1.0);
    }
    double orbitRadius(double t) const { return orbitRadius_ + 60.0 * std::sin(2.0 * kPi * t / 120.0); }

    Payload escPayload() {
        ESCData esc;
        double rpm = 850.0 * voltage_ * throttle_ * 0.88;
        // The field counts electrical revolutions in tens, hence the pole pairs. At 16 V and half
        // throttle the shaft turns at 5984 rpm, stored as 4189.
        esc.RPM = clampU16(rpm * kMotorPolePairs / 10.0);
        esc.voltage = clampU16(voltage_ * 100.0);
        esc.temperatureFET = clampU16(fetTemperature_ * 10.0);
        // Written directly because clampU16 cannot produce the missing mark.
        esc.current = wanted_.escCurrentMissing ? 0xFFFF : clampU16(current_ * 100.0);
        esc.temperatureBEC = clampU16(becTemperature_ * 10.0);
        esc.currentBEC = clampU8(becCurrent_ * 10.0);
        if (site_.escReportsBecVoltage) esc.voltageBEC = clampU8(60.0 + 2.0 * r_.gaussian());
        // Half-percent steps, so full throttle is 200.
        esc.throttle = clampU8(throttle_ * 200.0, 200);
        esc.powerOut = clampU8(throttle_ * 194.0, 200);
        return encodeESC(esc);
    }

    Payload varioPayload() const {
        // Rates in tenths of a metre per second over the windows, from the
        // height history at 0.1 s steps (0.25 s between two samples).
        auto rate = [this](double window) {
            // A window of 0.25 s is 2.5 frames back: `then` is halfway between heights_[2] and
            // heights_[3].
            double back = window / kStep;
            std::size_t i = static_cast<std::size_t>(back);
            double frac = back - static_cast<double>(i);
            double then = heights_[i] + (i + 1 < heights_.size() ? (heights_[i + 1] - heights_[i]) * frac : 0.0);
            // Climbing 1.5 m within 0.5 s is 3 m/s and is stored as 30.
            return clampS16((heights_[0] - then) / window * 10.0);
        };
        VariometerData v;
        v.altitude = clampS16(heights_[0] * 10.0);
        v.deltaAltitude_0250ms = rate(0.25);
        v.deltaAltitude_0500ms = rate(0.5);
        v.deltaAltitude_1000ms = rate(1.0);
        v.deltaAltitude_1500ms = rate(1.5);
        v.deltaAltitude_2000ms = rate(2.0);
        v.deltaAltitude_3000ms = rate(3.0);
        return encodeVariometer(v);
    }

    bool hasFix(double t) const { return t >= fixDelay_; }

    Payload locationPayload(double t) {
        if (!hasFix(t)) return encodeGPSNoFix();
        GPSFix fix;
        double north = y_ + gpsErrorY_;
        double east = x_ + gpsErrorX_;
        fix.latitude = site_.latitude + north / kMetresPerDegree;
        // A degree of longitude shrinks with the cosine of the latitude: at 60 degrees it is 55660
        // m, half a degree of latitude.
        fix.longitude = site_.longitude + east / (kMetresPerDegree * std::cos(radians(site_.latitude)));
        fix.altitude = site_.elevation + height_ + 0.8 * r_.gaussian();
        // Kept with its noise, so that both payloads round the same number. At 999.96 m the
        // location reads 0 and the status carries the 1 thousand; a fresh noisy value could be a
        // kilometre off.
        lastFixAltitude_ = fix.altitude;
        // Below 1 m/s the last reported course is held.
        fix.course = speed_ > 1.0 ? heading_ : lastCourse_;
        lastCourse_ = fix.course;
        fix.hdop = std::max(0.7, 1.8 - 0.02 * (t - fixDelay_));
        return encodeGPSLocation(fix);
    }

    Payload statusPayload(double t, std::uint32_t ticks) {
        GPSStatus status;
        // Ticks are hundredths of a second here, so they add straight onto the time of day;
        // encodeGPSStatus handles midnight.
        status.utcHundredths = utcAtStart_ + (ticks - startTicks_);
        if (hasFix(t)) {
            status.speedKnots = std::max(0.0, speed_ * kKnotsPerMetreSecond + 0.1 * r_.gaussian());
            // Six satellites at the first fix and one more every ten seconds, up to twelve after a
            // minute.
            status.satellites = static_cast<std::uint8_t>(std::min(12.0, 6.0 + (t - fixDelay_) / 10.0));
            // The status follows the location of the same solution and carries its thousands.
            status.altitude = lastFixAltitude_;
        } else {
            status.satellites = static_cast<std::uint8_t>(std::min(3.0, t));
        }
        return encodeGPSStatus(status);
    }

    Payload rxPayload() {
        // Loss grows with distance from home: 2 % close by, 7 % at 200 m.
        double lossChance = 0.02 + distance_ / 4000.0;
        bool lost1 = r_.uniform() < lossChance;
        bool lost2 = r_.uniform() < lossChance;
        if (lost1) ++frameLoss1_;
        if (lost2) ++frameLoss2_;
        // Counts the frames both receivers lost at once and is sent as the combined loss.
        if (lost1 && lost2) ++fades_;
        RXTelemetryData rx;
        rx.rx1_frameloss = frameLoss1_;
        rx.rx2_frameloss = frameLoss2_;
        rx.rxCombined_frameloss = fades_;
        rx.rxVoltage = clampU16((5.9 - 0.15 * becCurrent_ + 0.01 * r_.gaussian()) * 100.0);
        return encodeRXTelemetry(rx);
    }

    Payload standardPayload(double t) {
        StandardTelemetryData telemetry;
        telemetry.uptime = clampU16(receiverUptime_ * 10.0);
        telemetry.voltage = clampU16((5.9 - 0.15 * becCurrent_) * 100.0);
        telemetry.temperature = clampS16((site_.ambient + 3.0 + t / 600.0) * 10.0);
        // At 300 m this is about -55 dBm and the percentage below is 75. The clamps keep both
        // within a signed byte.
        double dbm = std::clamp(-35.0 - distance_ / 15.0 + 1.5 * r_.gaussian(), -100.0, -20.0);
        double percent = std::clamp(100.0 - distance_ / 12.0, 1.0, 100.0);
        telemetry.setSignals(static_cast<std::int8_t>(std::lround(dbm)), static_cast<std::int8_t>(std::lround(percent)));
        return encodeStandardTelemetry(telemetry);
    }

    FlightSpec wanted_;
    Site site_;
    SynthRandom r_;
    std::uint32_t startTicks_;
    std::uint32_t utcAtStart_;
    std::uint32_t endTicks_ = 0;
    double duration_ = 0;
    Timeline plan_;
    double capacity_ = 0;
    // Speed in m/s, height and position in metres from the field, heading in degrees.
    double throttle_ = 0, speed_ = 0, height_ = 0, heading_ = 0, x_ = 0, y_ = 0, distance_ = 0;
    double current_ = 0, voltage_ = 0, used_ = 0, fetTemperature_ = 0, becTemperature_ = 0, becCurrent_ = 0;
    double maxHeight_ = 0;
    // Holds 3.1 s of history at one height per frame. The longest variometer window, 3 s, reaches
    // index 30, so a longer window or a shorter kStep needs more room.
    std::array<double, 32> heights_{};
    double lastFixAltitude_ = 0;
    double gpsErrorX_ = 0, gpsErrorY_ = 0, lastCourse_ = 0, fixDelay_ = 0, orbitRadius_ = 0, receiverUptime_ = 0;
    // Running totals over the session, not reset between records.
    std::uint16_t frameLoss1_ = 0, frameLoss2_ = 0, fades_ = 0, holds_ = 0;
    // Empty for the newer radios; a value selects the older record format throughout run().
    std::optional<std::size_t> olderIndex_;
    OlderRadioKinds olderKinds_;
    bool olderRPM_ = false, olderTemperature_ = false, olderStatusNext_ = true;
    std::uint32_t olderTicks_ = 0;
};

// Walks the sessions of a log: the listed ones, then as many further flights
// as a target size asks for. Each session is handed to `sink` as it is made.
template <class Sink>
void generateSessions(const SyntheticFlightOptions& options, bool fillToTarget, Sink&& sink) {
    const Site site = chooseSite(options);
    SynthRandom clock(mixSeed(options.seed, 2));
    // The first session starts between 30000 and 119999 ticks, so logs do not begin at 0.
    std::uint32_t ticks = 30000u + static_cast<std::uint32_t>(clock.next() % 90000u);
    // UTC time of day at the clock's tick 0, in hundredths.
    const std::uint32_t utcAtZero = 9u * 360000u + static_cast<std::uint32_t>(clock.next() % (6u * 360000u));

    std::uint64_t written = 0;
    std::size_t index = 0;
    auto one = [&](const FlightSpec& wanted) {
        // Every session shares the same tick-to-UTC offset, so the gaps between sessions agree on
        // both clocks.
        Simulator simulator(wanted, site, mixSeed(options.seed, 100 + index), ticks, utcAtZero + ticks);
        if (options.generation == RadioGeneration::older) simulator.writeAsOlderRadio(index);
        SessionTruth truth;
        SynthSession session = simulator.run(truth);
        // Adds up the size from 36 bytes a header and 20 a record. It must be done before
        // `session` is moved into the sink.
        written += 36 * (1 + session.supplemental.size() + 1) + 20 * session.records.size();
        sink(std::move(session), std::move(truth));
        // Leaves 6000 to 29999 ticks between sessions, so their times never overlap.
        ticks = simulator.endTicks() + 6000u + static_cast<std::uint32_t>(clock.next() % 24000u);
        ++index;
    };

    for (const FlightSpec& wanted : options.sessions) one(wanted);
    if (!fillToTarget || options.targetBytes == 0) return;

    // Further sessions copy the first listed flight, or the defaults when none is listed.
    FlightSpec filler;
    for (const FlightSpec& wanted : options.sessions) {
        if (wanted.profile == SessionProfile::flight) {
            filler = wanted;
            break;
        }
    }
    filler.escCurrentMissing = false;
    // About 32 records a second of 20 bytes each.
    const double bytesPerMinute = 32.0 * 20.0 * 60.0;
    // Stops once less than about half a minute of flight, 19200 bytes, still fits. The test also
    // keeps the unsigned subtraction below from wrapping round.
    while (written + 20000 < options.targetBytes) {
        FlightSpec wanted = filler;
        double remainingMinutes = static_cast<double>(options.targetBytes - written) / bytesPerMinute;
        wanted.minutes = std::min(wanted.minutes, std::max(0.5, remainingMinutes));
        one(wanted);
    }
}

}  // namespace

SyntheticFlightOptions exampleLogOptions() {
    SyntheticFlightOptions options;
    options.seed = 20250601;
    options.fieldElevation = 940.0;
    FlightSpec flight;
    flight.minutes = 8.0;
    FlightSpec ground;
    ground.profile = SessionProfile::ground;
    ground.minutes = 2.0;
    options.sessions = {flight, ground};
    return options;
}

// Makes just the listed sessions and ignores targetBytes. Entry i of `truth` describes entry i of
// `sessions`.
SyntheticFlightLog generateFlightLog(const SyntheticFlightOptions& options) {
    SyntheticFlightLog log;
    generateSessions(options, false, [&](SynthSession&& session, SessionTruth&& truth) {
        log.sessions.push_back(std::move(session));
        log.truth.push_back(std::move(truth));
    });
    return log;
}

std::vector<SessionTruth> writeFlightLog(const std::string& path, const SyntheticFlightOptions& options) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) throw std::runtime_error("cannot write " + path);
    std::vector<SessionTruth> truths;
    generateSessions(options, true, [&](SynthSession&& session, SessionTruth&& truth) {
        // encodeTLM takes a list, so each session is wrapped in one of its own. Only one session
        // is held at a time, however large the target; the truths are all that grows.
        std::vector<SynthSession> one;
        one.push_back(std::move(session));
        std::vector<std::uint8_t> bytes = encodeTLM(one);
        if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
            throw std::runtime_error("short write to " + path);
        }
        truths.push_back(std::move(truth));
    });
    // release() comes first so the pointer does not close the file a second time. The result
    // matters because buffered bytes may only reach the disk, and fail, at the close.
    if (std::fclose(file.release()) != 0) throw std::runtime_error("cannot finish " + path);
    return truths;
}

}  // namespace veltrana::synth
