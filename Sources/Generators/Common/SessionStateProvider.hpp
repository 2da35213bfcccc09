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

// The telemetry state of one session in time buckets, with every field a
// payload can set. Construction reads the whole session through the parser,
// in timestamp order, and keeps a full copy of the running state at the close
// of each bucket; afterwards it only answers lookups, from any thread.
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

    // The state at the close of every bucket, in time order: the states
    // getState gives at the bucket times. Without kept states the session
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
    // Start of the bucket holding a record timestamp (10 ms ticks), seconds.
    static double bucketTime(std::uint32_t ticks, double size);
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
        std::optional<double> homeLat;
        std::optional<double> homeLon;
        // The debug file: -2 not looked for yet, -1 unavailable; -3 never looked for.
        int debugFile = -3;
        double copyingSeconds = 0.0;
        double parsingSeconds = 0.0;
        double updatingSeconds = 0.0;
    };

    void buildStateCache();
    SessionRecords recordsInTimeOrder() const;
    // Reads the session, handing `close` the running state as each bucket closes.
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
    // Bucket times ascending and, at the same position, the state at the
    // close of that bucket (when kept).
    std::vector<double> timestamps_;
    std::vector<TelemetryState> stateSnapshots_;
};

// A double in its shortest form that reads back as the same value: "5.0",
// "0.0123", "1e-05", "1.5e+16". Used for the timing and debug lines.
std::string shortestDoubleText(double value);

}  // namespace veltrana
