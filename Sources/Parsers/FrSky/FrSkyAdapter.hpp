#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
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
    // accelerometer, smart battery (the LiPo cells); a kind appears only when the row holds a finite value of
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

// One FrSky session, serving its records from its rows: a record is a
// handle (its position in the session) that finds its row and kind, and its
// time and payload are made from the row each time they are asked for, so a
// session holds its compact rows and, beyond them, only where the set of
// kinds its rows give changes.
class FrSkySessionWrapper final : public TelemetrySessionProtocol, public RecordSource {
public:
    explicit FrSkySessionWrapper(const FrSkySession& session);
    FrSkySessionWrapper(const FrSkySession& session, const ParserMetadataHelper& metadata);
    // Debug lines of the expansion go to `output` as its configuration says.
    FrSkySessionWrapper(const FrSkySession& session, const ParserMetadataHelper& metadata, OutputLogger& output);
    // The same, taking the session's rows over instead of copying them.
    FrSkySessionWrapper(FrSkySession&& session, const ParserMetadataHelper& metadata, OutputLogger& output);
    // Views hold the wrapper's address: it is neither copied nor moved.
    FrSkySessionWrapper(const FrSkySessionWrapper&) = delete;
    FrSkySessionWrapper& operator=(const FrSkySessionWrapper&) = delete;

    int sessionNumber() const override { return sessionNumber_; }
    std::string modelName() const override { return modelName_; }
    std::string modelType() const override { return "FrSky"; }
    std::string bindInfo() const override { return "CSV Import"; }
    std::int64_t headerOffset() const override { return 0; }
    std::optional<std::int64_t> dataStartOffset() const override { return 0; }

    // Rows in session order; within a row, kinds in the expansion order.
    // The views live as long as the wrapper.
    SessionRecords records() const { return SessionRecords(this, 0, 1, recordCount_); }
    // The payload of one of records(), built from its row; nothing for a
    // handle past the end.
    std::optional<SensorPayload> sensorData(std::uint64_t handle) const;
    // The same payload written into `into`; false, with `into` as it was,
    // for a handle past the end.
    bool sensorDataInto(std::uint64_t handle, SensorPayload& into) const;
    // Every tick value of the session counts from this instant.
    Instant baseTimestamp() const { return baseTimestamp_; }
    std::optional<Instant> baseTime() const override { return baseTimestamp_; }
    // CSV rows the session was made of (a row may have given no record).
    std::size_t rowCount() const { return rows_.size(); }

    // A row's tick value: seconds after the session start × 100, truncated;
    // 0 for a row before the start. A row too late for 32-bit ticks (about
    // 497 days or more) gets the largest tick, with a line on standard output.
    static std::uint32_t tickValue(double secondsSinceBase, std::int64_t rowIndex);

    SensorType sensorType(std::uint64_t handle) const override { return locate(handle).type; }
    std::uint32_t timestamp(std::uint64_t handle) const override;
    std::uint32_t sessionTimestamp(std::uint64_t handle) const override { return timestamp(handle); }
    std::int64_t fileOffset(std::uint64_t handle) const override { return locate(handle).row; }
    std::uint8_t sensorID(std::uint64_t handle) const override {
        return static_cast<std::uint8_t>(locate(handle).type);
    }
    // A run of records walked row by row from one lookup.
    void sensorTypes(std::uint64_t first, std::uint64_t stride, std::size_t count, SensorType* out) const override;
    void timestamps(std::uint64_t first, std::uint64_t stride, std::size_t count, std::uint32_t* out) const override;

private:
    struct Place {
        std::size_t row;
        SensorType type;
    };
    // A run of rows that give the same kinds: from record firstRecord on,
    // each row gives kindCount records.
    struct Run {
        std::uint64_t firstRecord;
        std::size_t firstRow;
        std::uint64_t reciprocal;  // divides by kindCount (see locate())
        std::uint8_t kinds;  // bit n: the n-th kind of the expansion order
        std::uint8_t kindCount;
        std::array<SensorType, 8> order;  // the kinds a row gives, in order
    };
    Place locate(std::uint64_t handle) const;
    std::vector<Run>::const_iterator runOf(std::uint64_t handle) const;
    // The session time of a row, which all its records share.
    std::uint32_t rowTicks(std::size_t row) const;
    // Calls visit(i, place) for the records first .. first + count - 1 in
    // order; false, calling nothing, when they are not all this session's.
    template <class Visit>
    bool walk(std::uint64_t first, std::size_t count, Visit&& visit) const;

    int sessionNumber_;
    std::string modelName_;
    Instant baseTimestamp_;
    FrSkyRows rows_;
    frsky::LinkScales linkScales_;
    std::vector<Run> runs_;  // rows giving no record have none
    std::uint64_t recordCount_ = 0;
};

// A FrSky CSV log seen through the common telemetry interfaces, so that
// state providers, flight detection, writers and pages handle it exactly as
// a Spektrum log. The rows are looked over once, at construction (for the
// kinds each gives, and the debug lines); records, their times and payloads
// are made from the rows when asked for. Afterwards the adapter is read-only
// and may be read from several threads at once.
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
    // The same, written into `into` without a payload made on the way.
    bool parseSensorDataInto(RecordView record, SensorPayload& into) const override;

    // The sessions in file order.
    std::vector<std::reference_wrapper<const FrSkySessionWrapper>> sessionWrappers() const;
    const FrSkySessionWrapper& sessionWrapper(std::size_t index) const { return *sessionWrappers_[index]; }

private:
    // The session of this log a record comes from; null for any other.
    const FrSkySessionWrapper* sessionOf(RecordView record) const;

    std::vector<std::unique_ptr<FrSkySessionWrapper>> sessionWrappers_;
    std::vector<const FrSkySessionWrapper*> sources_;  // the same, by address as record sources
    std::optional<std::string> fileDate_;
};

}  // namespace veltrana
