#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Generators/Common/ColumnOrientedStateProvider.hpp"
#include "Generators/Common/SessionStateProvider.hpp"
#include "Parsers/TLM/TLMRecord.hpp"

namespace veltrana::test {

// A record of no particular reader: kind and time only.
class StateFixtureRecord final : public TelemetryRecordProtocol {
public:
    StateFixtureRecord(SensorType type, std::uint32_t ticks, std::int64_t offset)
        : type_(type), ticks_(ticks), offset_(offset) {}
    SensorType sensorType() const override { return type_; }
    std::uint32_t timestamp() const override { return ticks_; }
    std::uint32_t sessionTimestamp() const override { return ticks_; }
    std::int64_t fileOffset() const override { return offset_; }
    std::uint8_t sensorID() const override { return rawValue(type_); }

private:
    SensorType type_;
    std::uint32_t ticks_;
    std::int64_t offset_;
};

// A one-session log (session 1) whose records decode to the payloads given,
// so that the providers' rules can be fed payloads a .TLM file cannot hold
// (a GPS status with a distance, say). Counts the decode requests.
class StateFixtureParser final : public TelemetryParserProtocol {
public:
    static std::shared_ptr<StateFixtureParser> make() { return std::make_shared<StateFixtureParser>(); }

    // A record of the payload's kind at the tick.
    StateFixtureParser& add(std::uint32_t ticks, SensorPayload payload) {
        const SensorType type = asSensorData(payload).sensorType();
        return addRecord(std::make_unique<StateFixtureRecord>(type, ticks, nextOffset()), std::move(payload));
    }
    // A record of the kind that decodes to nothing.
    StateFixtureParser& addUndecodable(std::uint32_t ticks, SensorType type) {
        return addRecord(std::make_unique<StateFixtureRecord>(type, ticks, nextOffset()), std::nullopt);
    }
    // A radio-input record as the TLM reader cuts it, with its record number.
    StateFixtureParser& addRadioInput(std::uint32_t ticks, std::uint8_t recordNumber, WordList channels) {
        auto record = std::make_unique<TLMRecord>(ticks, rawValue(SensorType::radioInput), recordNumber,
                                                  std::array<std::uint8_t, TLMRecord::kPayloadSize>{}, nextOffset());
        RadioInputData data;
        data.channels = channels;
        return addRecord(std::move(record), SensorPayload{data});
    }

    std::vector<const TelemetrySessionProtocol*> sessions() const override { return {}; }
    std::optional<std::string> fileDate() const override { return std::nullopt; }
    SessionRecords getSessionRecords(int sessionNumber) const override {
        std::vector<RecordView> result;
        if (sessionNumber != 1) return result;
        for (const auto& record : records_) result.push_back(record.get());
        return result;
    }
    std::optional<SensorPayload> parseSensorData(RecordView record) const override {
        ++decodeRequests;
        auto it = payloads_.find(record);
        return it == payloads_.end() ? std::nullopt : it->second;
    }

    mutable std::size_t decodeRequests = 0;

private:
    std::int64_t nextOffset() const { return static_cast<std::int64_t>(records_.size()) * 20; }
    StateFixtureParser& addRecord(std::unique_ptr<TelemetryRecordProtocol> record,
                                  std::optional<SensorPayload> payload) {
        payloads_.emplace(record.get(), std::move(payload));
        records_.push_back(std::move(record));
        return *this;
    }

    std::vector<std::unique_ptr<TelemetryRecordProtocol>> records_;
    std::unordered_map<RecordView, std::optional<SensorPayload>> payloads_;
};

}  // namespace veltrana::test
