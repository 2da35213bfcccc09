/*
 * Turns the speed-controller records of a session into spans where the motor is read and spans
 * where it is at rest. motorReadings decodes the records; watchMotor then judges current, throttle
 * and RPM separately through statesOf and merges the three in one pass over the readings. The
 * merge relies on each quantity holding one state per reading, at the same index. Both steps keep
 * record order, which the rolling mean and the span ends depend on.
 */
#include "Analyzers/MotorRest.hpp"

#include <variant>

#include "Analyzers/FlightSampleExtraction.hpp"
#include "Analyzers/FlightVerdict.hpp"
#include "Core/Payloads/RawReadings.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Core/Support/SlidingWindow.hpp"

namespace veltrana {

std::vector<MotorReading> motorReadings(const SessionRecords& records, const TelemetryParserProtocol& parser) {
    std::vector<MotorReading> readings;
    for (RecordView record : records) {
        if (!record || record->sensorType() != SensorType::esc) continue;
        const std::optional<SensorPayload> payload = parser.parseSensorData(record);
        const auto* esc = payload ? std::get_if<ESCData>(&*payload) : nullptr;
        if (!esc) continue;
        MotorReading reading;
        reading.time = static_cast<double>(record->timestamp()) / 100.0;
        reading.current = esc->currentAmperes();
        if (isMeasured(esc->RPM)) reading.rpm = esc->RPM * 10.0;
        // The raw throttle counts half percents: 9 gives 4.5, below kMotorRestThrottlePercent,
        // while 10 gives 5.0 and is no longer at rest.
        if (isMeasured(esc->throttle)) reading.throttlePercent = esc->throttle / 2.0;
        if (reading.current || reading.rpm || reading.throttlePercent) readings.push_back(reading);
    }
    return readings;
}

namespace {

// Each reading's state of one quantity: absent without a reading of it,
// else whether it is at rest.
struct QuantityStates {
    std::vector<std::optional<bool>> rest;
    bool evidence = false;  // it leaves its rest level somewhere
};

// Calls `value` exactly once per reading, in order, because the current's callback pushes into a
// rolling window. An absent reading still takes a slot, which keeps the indexes aligned.
template <class Value, class AtRest>
QuantityStates statesOf(const std::vector<MotorReading>& readings, Value value, AtRest atRest) {
    QuantityStates states;
    states.rest.reserve(readings.size());
    for (const MotorReading& reading : readings) {
        const std::optional<double> v = value(reading);
        if (!v) {
            states.rest.emplace_back();
            continue;
        }
        const bool rest = atRest(*v);
        states.rest.emplace_back(rest);
        if (!rest) states.evidence = true;
    }
    return states;
}

}  // namespace

MotorWatch watchMotor(const std::vector<MotorReading>& readings, double restCurrent, int window) {
    SlidingWindow rolling(window > 0 ? window : 10);
    std::vector<QuantityStates> quantities;
    quantities.push_back(statesOf(
        readings,
        [&](const MotorReading& r) -> std::optional<double> {
            if (!r.current) return std::nullopt;
            rolling.push(*r.current);
            return rolling.mean();
        },
        [&](double mean) { return mean < restCurrent; }));
    quantities.push_back(statesOf(
        readings, [](const MotorReading& r) { return r.throttlePercent; },
        [](double percent) { return percent < kMotorRestThrottlePercent; }));
    quantities.push_back(statesOf(
        readings, [](const MotorReading& r) { return r.rpm; }, [](double rpm) { return rpm < kMotorRestRPM; }));
    // Must run before `last` is sized. A dropped quantity adds no reading times below either, so
    // it cannot make a span count as read.
    std::erase_if(quantities, [](const QuantityStates& q) { return !q.evidence; });

    MotorWatch watch;
    if (quantities.empty()) return watch;
    std::vector<double> times;
    // Records need not hold every quantity, so each one's latest state carries forward until its
    // next reading. One not read yet counts as at rest and leaves the decision to the others.
    std::vector<std::optional<bool>> last(quantities.size());
    bool open = false;
    double since = 0.0;
    double previous = 0.0;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        bool read = false;
        for (std::size_t q = 0; q < quantities.size(); ++q) {
            if (!quantities[q].rest[i]) continue;
            last[q] = quantities[q].rest[i];
            read = true;
        }
        if (!read) continue;
        const double t = readings[i].time;
        // A hole ends a rest at the last reading before it: what the motor
        // did meanwhile is not known.
        if (open && t - previous > kLongestReadingGapSeconds) {
            // At rest from 10 s, last read at 14 s, next at 20 s: the 6 s hole closes the span as
            // {10, 4}, and a new one opens at 20 s if the motor still rests.
            watch.resting.push_back({since, previous - since});
            open = false;
        }
        times.push_back(t);
        previous = t;
        bool rest = true;
        for (const std::optional<bool>& state : last) rest = rest && state.value_or(true);
        if (rest && !open) {
            open = true;
            since = t;
        } else if (!rest && open) {
            // Without a hole, the rest lasts up to the reading that shows the motor running.
            watch.resting.push_back({since, t - since});
            open = false;
        }
    }
    if (open) watch.resting.push_back({since, previous - since});
    watch.read = readingSpans(times);
    return watch;
}

}  // namespace veltrana
