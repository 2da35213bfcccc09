#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Payloads/SensorPayload.hpp"
#include "Core/Protocols/ModelParameters.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Generators/Common/GPSFixReading.hpp"
#include "Core/Protocols/TelemetryState.hpp"

namespace veltrana {

class BarometricAltitudes;

// The bucket time a reading first shows at, for one bucket size: the first
// multiple of the size at or after the reading's timestamp, so a reading
// exactly at a bucket time is part of that bucket's state. Worked out in
// whole ticks when the size is a whole number of them (every size the
// system asks for), where no rounding of seconds can move a reading.
class BucketClock {
public:
    explicit BucketClock(double size);
    double sampleTime(std::uint32_t ticks) const {
        if (stepTicks_ == 0) return sampleTimeInSeconds(ticks);
        // A 32-bit division where the sum fits (every log's clock but its
        // last bucket before the counter wraps): it runs once per record.
        const std::uint64_t last = static_cast<std::uint64_t>(ticks) + stepTicks_ - 1;
        const std::uint64_t steps = last <= 0xFFFFFFFFu
                                        ? static_cast<std::uint32_t>(last) / static_cast<std::uint32_t>(stepTicks_)
                                        : last / stepTicks_;
        return static_cast<double>(steps * stepTicks_) / 100.0;
    }

private:
    double sampleTimeInSeconds(std::uint32_t ticks) const;
    double size_;
    std::uint64_t stepTicks_ = 0;  // the size in whole ticks; 0 when it is not
};

// The telemetry state of one session in time buckets, with every field a
// payload can set. Construction reads the whole session through the parser,
// in timestamp order, and keeps a full copy of the running state at each
// bucket time; afterwards it only answers lookups, from any thread.
//
// A bucket time T holds the readings as they stood at T: for each quantity
// the last reading at or before T, never one taken after it. A reading
// first shows at the first bucket time at or after it (sampleTime), and a
// bucket time is listed when some reading arrived since the one before.
//
// While building it prints "[StateProvider] " timing lines to standard
// output. Payload kinds it does not use are noted in
// "session_state_debug.txt" in the user's Documents folder when that file
// already exists; it is never created here.
//
// A bucket size that is not a positive finite number gives no buckets.
class SessionStateProvider final : public TelemetryStateProvider {
public:
    // What construction keeps: every bucket's state, or only the bucket
    // times, for a consumer that then goes through the states once
    // (forEachState) and would otherwise hold a copy of the state per bucket.
    enum class Keep { states, timestamps };

    SessionStateProvider(std::shared_ptr<const TelemetryParserProtocol> parser, int sessionNumber,
                         double timeBucketSize, std::optional<ModelParameters> modelParameters,
                         Keep keep = Keep::states);

    // The state at every bucket time, in time order: the states getState
    // gives at the bucket times. Without kept states the session
    // is read again, none of them kept; nothing is noted in the debug file.
    void forEachState(const std::function<void(double bucket, const TelemetryState& state)>& visit) const;

    // The state of the bucket at `at`, or of the latest bucket before it; the
    // empty state of the session before the first bucket (or without any).
    // Without kept states each call reads the session again.
    TelemetryState getState(double at) const override;
    // Bucket times in seconds, ascending, each once.
    std::vector<double> getStateTimestamps() const override { return timestamps_; }
    // The same times without a copy.
    const std::vector<double>& bucketTimes() const { return timestamps_; }
    int sessionNumber() const override { return sessionNumber_; }
    double timeBucketSize() const override { return timeBucketSize_; }

    // --- Rules shared with the column-oriented provider.

    // Whether buckets can be formed at all with this size.
    static bool isUsableBucketSize(double size);
    // The bucket time a record's reading first shows at (BucketClock).
    static double sampleTime(std::uint32_t ticks, double size) { return BucketClock(size).sampleTime(ticks); }
    // The session's records as the buckets need them: in timestamp order,
    // equal times in the reader's order.
    static SessionRecords recordsInTimeOrder(const TelemetryParserProtocol* parser, int sessionNumber);
    // The records given, in that order when it is a time order already.
    static SessionRecords inTimeOrder(SessionRecords records);
    // Pole pairs for the ESC speed: half the motor's poles when given, else 7.
    // None when the given count has no whole pole pair (below 2 poles).
    static std::optional<std::uint32_t> polePairs(const std::optional<ModelParameters>& modelParameters);
    // The payload's motor speed in rpm, by the pole-pair count.
    static std::optional<std::int64_t> escSpeed(std::uint16_t rpmField, std::optional<std::uint32_t> polePairs);
    // The type name of a payload ("SmartBatteryData", ...).
    static const char* payloadTypeName(const SensorPayload& payload);

private:
    struct PendingRadioInput {
        WordList record1;
    };
    // What one pass over the session carries from record to record.
    struct Walk {
        std::optional<PendingRadioInput> pendingRadioInput;
        std::optional<GPSStatusData> pendingGPSStatus;
        GPSFixCursor* gpsFixes = nullptr;
        const BarometricAltitudes* barometric = nullptr;
        std::optional<double> homeLat;
        std::optional<double> homeLon;
        // The debug file: -2 not looked for yet, -1 unavailable; -3 never looked for.
        int debugFile = -3;
        double copyingSeconds = 0.0;
        double parsingSeconds = 0.0;
        double updatingSeconds = 0.0;
    };

    void buildStateCache();
    // Reads the session, handing `close` the running state at each bucket
    // time, once every reading up to that time is in it.
    void walk(const SessionRecords& records, Walk& walk,
              const std::function<void(double, const TelemetryState&)>& close) const;
    void updateState(Walk& walk, TelemetryState& state, const SensorPayload& payload, double timestamp,
                     RecordView record) const;
    void noteUnhandledPayload(Walk& walk, const SensorPayload& payload, double timestamp) const;

    int sessionNumber_;
    double timeBucketSize_;
    std::shared_ptr<const TelemetryParserProtocol> parser_;
    std::optional<ModelParameters> modelParameters_;
    std::optional<std::uint32_t> polePairs_;
    bool keepsStates_;
    // Bucket times ascending and, at the same position, the state at that
    // time (when kept).
    std::vector<double> timestamps_;
    std::vector<TelemetryState> stateSnapshots_;
};

// A double in its shortest form that reads back as the same value: "5.0",
// "0.0123", "1e-05", "1.5e+16". Used for the timing and debug lines.
std::string shortestDoubleText(double value);

}  // namespace veltrana
