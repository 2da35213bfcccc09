#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Payloads/SensorPayload.hpp"
#include "Core/Protocols/ModelParameters.hpp"
#include "Core/Protocols/SensorType.hpp"
#include "Generators/Common/TelemetryState.hpp"

namespace veltrana {

// One time-stamped record of one sensor. Timestamps are 10 ms ticks.
class TelemetryRecordProtocol {
public:
    virtual ~TelemetryRecordProtocol() = default;
    virtual SensorType sensorType() const = 0;
    virtual std::uint32_t timestamp() const = 0;
    virtual std::uint32_t sessionTimestamp() const = 0;
    virtual std::int64_t fileOffset() const = 0;
    virtual std::uint8_t sensorID() const = 0;
};

// One session (one flight log block) of a log.
class TelemetrySessionProtocol {
public:
    virtual ~TelemetrySessionProtocol() = default;
    virtual int sessionNumber() const = 0;
    virtual std::string modelName() const = 0;
    virtual std::string modelType() const = 0;
    virtual std::string bindInfo() const = 0;
    virtual std::int64_t headerOffset() const = 0;
    virtual std::optional<std::int64_t> dataStartOffset() const = 0;
};

// The telemetry state of one session sampled into time buckets.
class TelemetryStateProvider {
public:
    virtual ~TelemetryStateProvider() = default;
    virtual TelemetryState getState(double at) const = 0;
    virtual std::vector<double> getStateTimestamps() const = 0;
    virtual int sessionNumber() const = 0;
    virtual double timeBucketSize() const = 0;
};

// One opened log. Shared by reference: the state providers it creates keep it
// alive, so implementations are always held by std::shared_ptr. Records and
// sessions handed out are owned by the parser and live as long as it does.
class TelemetryParserProtocol : public std::enable_shared_from_this<TelemetryParserProtocol> {
public:
    virtual ~TelemetryParserProtocol() = default;

    virtual std::vector<const TelemetrySessionProtocol*> sessions() const = 0;
    virtual std::optional<std::string> fileDate() const = 0;
    // The numbered session's records in source order; empty for an unknown number.
    virtual std::vector<const TelemetryRecordProtocol*> getSessionRecords(int sessionNumber) const = 0;
    virtual std::optional<SensorPayload> parseSensorData(const TelemetryRecordProtocol& record) const = 0;
    virtual std::unique_ptr<TelemetryStateProvider> getStateProvider(
        int sessionNumber, double timeBucketSize,
        const std::optional<ModelParameters>& modelParameters) = 0;
    virtual std::unique_ptr<TelemetryStateProvider> getColumnOrientedStateProvider(
        int sessionNumber, double timeBucketSize,
        const std::optional<ModelParameters>& modelParameters) = 0;
};

}  // namespace veltrana
