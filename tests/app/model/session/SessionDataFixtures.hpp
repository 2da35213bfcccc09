/*
 * Holds a whole telemetry log in memory, so tests can feed chosen records to the indexing and
 * summary code without a file. A test calls addSession, passes the number it returns to add, and
 * then hands the parser over through the protocol interface. The parser owns its sessions and
 * records and gives out bare pointers to them, so it must outlive whatever is built from it.
 * Decoding just returns the payload stored beside the record. The free functions build GPS
 * payloads and find rows in a finished summary.
 */
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "model/session/SessionDataSummary.hpp"

namespace veltrana::apptest {

// A reader over records built in the test, each with the payload it decodes to.
class SessionDataFakeRecord final : public TelemetryRecordProtocol {
public:
    SessionDataFakeRecord(std::uint8_t sensorID, std::uint32_t sessionTicks, std::int64_t offset,
                          std::optional<SensorPayload> payload, std::uint32_t sessionStartTicks)
        : sensorID_(sensorID), sessionTicks_(sessionTicks), offset_(offset), payload_(std::move(payload)),
          startTicks_(sessionStartTicks) {}
    SensorType sensorType() const override { return recordSensorType(sensorID_); }
    // Session 2 starts at tick 2000 in the fake parser, so its record at session tick 5 reports
    // 2005 here.
    std::uint32_t timestamp() const override { return startTicks_ + sessionTicks_; }
    std::uint32_t sessionTimestamp() const override { return sessionTicks_; }
    std::int64_t fileOffset() const override { return offset_; }
    std::uint8_t sensorID() const override { return sensorID_; }
    const std::optional<SensorPayload>& payload() const { return payload_; }

private:
    std::uint8_t sensorID_;
    std::uint32_t sessionTicks_;
    std::int64_t offset_;
    std::optional<SensorPayload> payload_;
    std::uint32_t startTicks_;
};

class SessionDataFakeSession final : public TelemetrySessionProtocol {
public:
    explicit SessionDataFakeSession(int number, std::string modelName = "Fixture")
        : number_(number), modelName_(std::move(modelName))
    {
    }
    int sessionNumber() const override { return number_; }
    std::string modelName() const override { return modelName_; }
    std::string modelType() const override { return "Fixed Wing"; }
    std::string bindInfo() const override { return "DSMX"; }
    std::int64_t headerOffset() const override { return 0; }
    std::optional<std::int64_t> dataStartOffset() const override { return std::nullopt; }

private:
    int number_;
    std::string modelName_;
};

class SessionDataFakeParser final : public TelemetryParserProtocol {
public:
    // Sessions are numbered from 1 in the order added.
    int addSession() {
        const int number = static_cast<int>(sessions_.size()) + 1;
        sessions_.push_back(std::make_unique<SessionDataFakeSession>(number));
        records_[number];
        return number;
    }
    // Adds a record to a session; a payload of none does not decode.
    void add(int session, std::uint8_t sensorID, std::uint32_t sessionTicks, std::optional<SensorPayload> payload) {
        // The session number is not checked: one that addSession never returned gets a record
        // list, but no entry in sessions().
        auto& list = records_[session];
        list.push_back(std::make_unique<SessionDataFakeRecord>(sensorID, sessionTicks, nextOffset_, std::move(payload),
                                                               1000u * static_cast<std::uint32_t>(session)));
        // The offset runs on across sessions, giving 0, 20, 40 and so on, so no two records of a
        // parser share one.
        nextOffset_ += 20;
    }

    std::vector<const TelemetrySessionProtocol*> sessions() const override {
        std::vector<const TelemetrySessionProtocol*> out;
        for (const auto& s : sessions_) out.push_back(s.get());
        return out;
    }
    std::optional<std::string> fileDate() const override { return std::nullopt; }
    SessionRecords getSessionRecords(int number) const override {
        std::vector<RecordView> out;
        // A lookup by find leaves the map unchanged, as a const method must, and an unknown number
        // yields an empty list.
        if (auto found = records_.find(number); found != records_.end()) {
            for (const auto& r : found->second) out.push_back(r.get());
        }
        return out;
    }
    std::optional<SensorPayload> parseSensorData(RecordView record) const override {
        // Counted before the cast, so records that do not decode count as well; the home position
        // test relies on this total.
        ++decodes;
        if (const auto* fake = dynamic_cast<const SessionDataFakeRecord*>(record.object())) return fake->payload();
        return std::nullopt;
    }

    // Mutable because parseSensorData is const, atomic so that decodes from several threads add
    // up.
    mutable std::atomic<int> decodes{0};

private:
    // Each object sits behind its own unique_ptr, so pointers given out earlier stay valid when a
    // vector grows.
    std::vector<std::unique_ptr<SessionDataFakeSession>> sessions_;
    std::map<int, std::vector<std::unique_ptr<SessionDataFakeRecord>>> records_;
    std::int64_t nextOffset_ = 0;
};

// A sensor's summary by its configuration name; nullptr when the session has none.
inline const app::SensorSummary* summaryFor(const app::SessionDataSummary& summary, const char* configName) {
    // The result points into the summary's own list, so the summary must be kept in a variable
    // while it is used.
    for (const app::SensorSummary& sensor : summary.sensors) {
        if (sensor.configName == QLatin1String(configName)) return &sensor;
    }
    return nullptr;
}

// A row of a sensor's summary by its internal name; nullptr when it has none.
inline const app::ParameterSummary* rowFor(const app::SensorSummary& sensor, const char* internalName) {
    for (const app::ParameterSummary& row : sensor.parameters) {
        if (row.internalName == QLatin1String(internalName)) return &row;
    }
    return nullptr;
}

// The defaults pass the usable GPS rules, as an HDOP of 1.0 is under the limit of 5.0; a caller
// changes only what its case is about.
inline GPSLocationData sessionDataFix(double lat, double lon, double hdop = 1.0, double altitudeLow = 100.0,
                                      double course = 90.0) {
    GPSLocationData fix;
    fix.latitude = lat;
    fix.longitude = lon;
    fix.HDOP = hdop;
    fix.altitudeLow = altitudeLow;
    fix.course = course;
    return fix;
}

inline GPSStatusData sessionDataStatus(std::uint8_t sats, std::uint8_t altitudeHigh = 0, double knots = 10.0) {
    GPSStatusData status;
    status.numSats = sats;
    status.altitudeHigh = altitudeHigh;
    status.speed = knots;
    return status;
}

inline std::shared_ptr<OutputLogger> makeQuietSessionDataLogger() {
    auto logger = std::make_shared<OutputLogger>();
    logger->suppressStdout = true;
    return logger;
}

}  // namespace veltrana::apptest
