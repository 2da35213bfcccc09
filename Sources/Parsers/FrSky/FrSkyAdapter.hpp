#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Metadata/ParserMetadataHelper.hpp"
#include "Core/Payloads/SensorPayload.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Core/Support/Instant.hpp"
#include "Parsers/FrSky/FrSkyRecord.hpp"
#include "Parsers/FrSky/FrSkySession.hpp"

namespace veltrana {

// One Spektrum-style record made from a FrSky CSV row: the sensor byte of its
// kind, the row's time in 10 ms ticks from the session start, the row's index
// in its session as file offset. The payload is built from the row (kept in
// the session's compact rows) each time it is asked for, so a long log holds
// its rows once and no payload per record.
class FrSkyRecordWrapper final : public TelemetryRecordProtocol {
public:
    // The record of kind `type` made from row `position` of `rows`.
    FrSkyRecordWrapper(SensorType type, std::uint32_t timestamp, std::int64_t fileOffset,
                       std::shared_ptr<const FrSkyRows> rows, std::size_t position);

    SensorType sensorType() const override { return sensorType_; }
    std::uint32_t timestamp() const override { return timestamp_; }
    std::uint32_t sessionTimestamp() const override { return timestamp_; }
    std::int64_t fileOffset() const override { return fileOffset_; }
    std::uint8_t sensorID() const override { return static_cast<std::uint8_t>(sensorType_); }
    // Always present in the records this adapter makes.
    std::optional<SensorPayload> sensorData() const;

    // The records one row gives, in the fixed kind order GPS location, GPS
    // status, variometer, standard telemetry, RX telemetry, ESC,
    // accelerometer; a kind appears only when the row holds a finite value of
    // one of the quantities it carries, so a row may give none. Values are
    // converted to the Spektrum units (multiplied, limited to the field's
    // range, then truncated toward zero); fields FrSky does not supply hold
    // the Spektrum no-reading markers.
    //
    // Writes debug diagnostics and the registry cross-check of the RX signal
    // and the ESC voltage to `debugLog` when one is given (the caller gives
    // one only while debug lines are wanted, so a log read without them pays
    // nothing); the cross-check never changes a stored value. The forms
    // without a logger write them to a logger without configuration
    // (standard output). Without a helper the engine's registry is asked.
    static std::vector<FrSkyRecordWrapper> expand(const FrSkyRecord& row, std::int64_t rowIndex,
                                                  std::uint32_t timestamp);
    static std::vector<FrSkyRecordWrapper> expand(const FrSkyRecord& row, std::int64_t rowIndex,
                                                  std::uint32_t timestamp, const ParserMetadataHelper& metadata);
    // The same for row `position` of `rows` (which is `row`), appended to `out`.
    static void appendExpanded(const FrSkyRecord& row, std::int64_t rowIndex, std::uint32_t timestamp,
                               const std::shared_ptr<const FrSkyRows>& rows, std::size_t position,
                               const ParserMetadataHelper& metadata, std::vector<FrSkyRecordWrapper>& out,
                               OutputLogger* debugLog);

private:
    std::shared_ptr<const FrSkyRows> rows_;
    std::uint32_t position_;
    std::uint32_t timestamp_;
    std::uint32_t fileOffset_;  // a row index; a log never has 2^32 rows
    SensorType sensorType_;
};

// One FrSky session with its rows expanded into records.
class FrSkySessionWrapper final : public TelemetrySessionProtocol {
public:
    explicit FrSkySessionWrapper(const FrSkySession& session);
    FrSkySessionWrapper(const FrSkySession& session, const ParserMetadataHelper& metadata);
    // Debug lines of the expansion go to `output` as its configuration says.
    FrSkySessionWrapper(const FrSkySession& session, const ParserMetadataHelper& metadata, OutputLogger& output);
    // The same, taking the session's rows over instead of copying them.
    FrSkySessionWrapper(FrSkySession&& session, const ParserMetadataHelper& metadata, OutputLogger& output);

    int sessionNumber() const override { return sessionNumber_; }
    std::string modelName() const override { return modelName_; }
    std::string modelType() const override { return "FrSky"; }
    std::string bindInfo() const override { return "CSV Import"; }
    std::int64_t headerOffset() const override { return 0; }
    std::optional<std::int64_t> dataStartOffset() const override { return 0; }

    // Rows in session order; within a row, kinds in the expansion order.
    const std::vector<FrSkyRecordWrapper>& records() const { return records_; }
    // Every tick value of the session counts from this instant.
    Instant baseTimestamp() const { return baseTimestamp_; }
    // CSV rows the session was made of (a row may have given no record).
    std::size_t rowCount() const { return rowCount_; }

    // A row's tick value: seconds after the session start × 100, truncated;
    // 0 for a row before the start. A row too late for 32-bit ticks (about
    // 497 days or more) gets the largest tick, with a line on standard output.
    static std::uint32_t tickValue(double secondsSinceBase, std::int64_t rowIndex);

private:
    int sessionNumber_;
    std::string modelName_;
    Instant baseTimestamp_;
    std::size_t rowCount_;
    std::shared_ptr<const FrSkyRows> rows_;
    std::vector<FrSkyRecordWrapper> records_;
};

// A FrSky CSV log seen through the common telemetry interfaces, so that
// state providers, flight detection, writers and pages handle it exactly as
// a Spektrum log. Rows are expanded into records once, at construction
// (payloads are built from the rows when asked for); afterwards
// the adapter is read-only and may be read from several threads at once.
//
// Hold it in a std::shared_ptr: the state providers it creates keep it alive.
class FrSkyAdapter final : public TelemetryParserProtocol {
public:
    // Consumes the sessions the FrSky reader returned. Never fails. Debug
    // progress lines and per-row diagnostics go to `output` (standard output
    // through a logger without configuration when none is given).
    explicit FrSkyAdapter(std::vector<FrSkySession> frskySessions);
    FrSkyAdapter(std::vector<FrSkySession> frskySessions, const ParserMetadataHelper& metadata);
    FrSkyAdapter(std::vector<FrSkySession> frskySessions, const ParserMetadataHelper& metadata,
                 OutputLogger& output);

    FrSkyAdapter(const FrSkyAdapter&) = delete;
    FrSkyAdapter& operator=(const FrSkyAdapter&) = delete;

    std::vector<const TelemetrySessionProtocol*> sessions() const override;
    // "yyyyMMdd" of the first row of the first session, in the local time
    // zone; none when there is no session or the first one has no row.
    std::optional<std::string> fileDate() const override { return fileDate_; }
    // The records of the n-th session (counted from 1 by position); empty
    // for any other number.
    SessionRecords getSessionRecords(int sessionNumber) const override;
    // The payload of a FrSky record, built from its row; nothing for a
    // record of another reader.
    std::optional<SensorPayload> parseSensorData(RecordView record) const override;
    std::unique_ptr<TelemetryStateProvider> getStateProvider(
        int sessionNumber, double timeBucketSize, const std::optional<ModelParameters>& modelParameters) override;
    std::unique_ptr<TelemetryStateProvider> getColumnOrientedStateProvider(
        int sessionNumber, double timeBucketSize, const std::optional<ModelParameters>& modelParameters) override;

    const std::vector<FrSkySessionWrapper>& sessionWrappers() const { return sessionWrappers_; }

private:
    std::vector<FrSkySessionWrapper> sessionWrappers_;
    std::optional<std::string> fileDate_;
};

}  // namespace veltrana
