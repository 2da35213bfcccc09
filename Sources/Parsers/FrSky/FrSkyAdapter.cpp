#include "Parsers/FrSky/FrSkyAdapter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <utility>

#include "Core/Support/Format.hpp"
#include "Generators/Common/ColumnOrientedStateProvider.hpp"
#include "Generators/Common/SessionStateProvider.hpp"
#include "Parsers/FrSky/FrSkyParser.hpp"

namespace veltrana {
namespace {

void printLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

// For the forms given no logger: standard output, as a logger without a
// configuration writes it. One per thread, as a logger is used by one.
OutputLogger& consoleLogger() {
    thread_local OutputLogger logger;
    return logger;
}

const char* boolText(bool value) { return value ? "true" : "false"; }

// A quantity takes part only when the row has it as a finite number.
bool isValid(const std::optional<double>& value) { return value && std::isfinite(*value); }

// Limits a finite value to [low, high], then truncates it toward zero into
// the field's integer type. Limiting first keeps every conversion defined.
template <typename T>
T limited(double value, double low, double high) {
    return static_cast<T>(std::trunc(std::clamp(value, low, high)));
}

// An accelerometer axis in hundredths of a g. A present value that is not a
// number reads as the top of the range, as an overflowing sensor would.
std::int16_t gRaw(const std::optional<double>& g) {
    if (!g) return 0;
    if (std::isnan(*g)) return 32767;
    return limited<std::int16_t>(*g * 100.0, -32768.0, 32767.0);
}

// The registry's encoding of a 16-bit field as the adapter would store it:
// a result outside 0…65535 (or not a number) has no 16-bit form and is
// shown as it came, so it always reads as a mismatch.
struct EncodedWord {
    std::optional<std::uint16_t> word;
    std::string text;
};

EncodedWord encodedWord(double result) {
    if (result >= 0.0 && result <= 65535.0) {
        auto word = static_cast<std::uint16_t>(std::trunc(result));
        return {word, std::to_string(word)};
    }
    return {std::nullopt, shortestDecimalText(result)};
}

void crossCheckRxSignal(const ParserMetadataHelper& metadata, int dBm, std::uint16_t stored, OutputLogger& log) {
    auto printLine = [&log](const std::string& line) { log.logUnprefixed(line, LogCategory::debug); };
    const auto& registry = metadata.registry();
    const bool loaded = registry && registry->isLoaded();
    if (!loaded || !registry->hasParameter("RX_TELEM.A")) {
        printLine(std::string("⚠️ FrSkyAdapter: No metadata found for RX_TELEM.A (registry loaded: ") +
                  boolText(loaded) + ")");
        return;
    }
    std::optional<double> result = metadata.encodeValue(static_cast<double>(dBm), "RX_TELEM", "A");
    if (!result) {
        printLine("⚠️ FrSkyAdapter: Metadata encoding failed for RX_TELEM.A (returned nil)");
        return;
    }
    EncodedWord encoded = encodedWord(*result);
    if (encoded.word == stored) {
        printLine("✅ FrSkyAdapter: Metadata encoding verified for RX_TELEM.A=" + std::to_string(stored) +
                  " (dBm=" + std::to_string(dBm) + ")");
    } else {
        printLine("⚠️ FrSkyAdapter: Metadata encoding mismatch for RX_TELEM.A: legacy=" + std::to_string(stored) +
                  ", metadata=" + encoded.text + ", dBm=" + std::to_string(dBm));
    }
}

void crossCheckEscVoltage(const ParserMetadataHelper& metadata, double volts, std::uint16_t stored,
                          OutputLogger& log) {
    auto printLine = [&log](const std::string& line) { log.logUnprefixed(line, LogCategory::debug); };
    std::optional<double> result = metadata.encodeValue(volts, "ESC", "voltage");
    if (!result) return;  // the helper has said why
    EncodedWord encoded = encodedWord(*result);
    if (encoded.word != stored) {
        printLine("⚠️ FrSkyAdapter: Metadata encoding mismatch for ESC.voltage: legacy=" + std::to_string(stored) +
                  ", metadata=" + encoded.text);
    }
}

GPSLocationData gpsLocation(const FrSkyRecord& row) {
    GPSLocationData d;
    d.latitude = *row.latitude;
    d.longitude = *row.longitude;
    d.altitudeLow = isValid(row.gpsAltitude) ? *row.gpsAltitude : 0.0;
    d.altitudeHigh = 0;
    d.course = isValid(row.gpsCourse) ? *row.gpsCourse : 0.0;
    d.HDOP = 0.0;
    d.flags = 0;
    return d;
}

GPSStatusData gpsStatus(const FrSkyRecord& row) {
    GPSStatusData d;
    // Without a speed column the status still carries the satellites.
    d.speed = isValid(row.gpsSpeed) ? *row.gpsSpeed / 1.852 : 0.0;  // km/h to knots
    d.timeUTC.clear();
    // The payload holds the count in one byte; a radio never reports more.
    d.numSats = isValid(row.satellites) ? static_cast<std::uint8_t>(std::clamp(*row.satellites, 0.0, 255.0)) : 0;
    d.altitudeHigh = 0;
    if (isValid(row.distance)) d.distance = *row.distance;
    return d;
}

VariometerData variometer(const FrSkyRecord& row) {
    VariometerData d;
    d.altitude = isValid(row.baroAltitude) ? limited<std::int16_t>(*row.baroAltitude * 10.0, -32768.0, 32767.0) : 0;
    d.deltaAltitude_1000ms =
        isValid(row.verticalSpeed) ? limited<std::int16_t>(*row.verticalSpeed * 10.0, -32768.0, 32767.0) : 0;
    return d;
}

StandardTelemetryData standardTelemetry(const FrSkyRecord& row) {
    StandardTelemetryData d;
    d.uptime = StandardTelemetryData::kNoUptime;
    d.voltage = StandardTelemetryData::kNoVoltage;
    d.temperature = StandardTelemetryData::kNoTemperature;
    d.dBm_A = isValid(row.rssiPrimary) ? limited<std::int8_t>(*row.rssiPrimary, 0.0, 100.0) : 0;
    d.RSSI = isValid(row.rssiSecondary) ? limited<std::int8_t>(*row.rssiSecondary, 0.0, 100.0) : 0;
    d.spare = WordList{0, 0};
    d.rssi_rx1_dbm.reset();
    d.rssi_rx2_dbm.reset();
    if (d.dBm_A != 0) d.rssi_rx1_percent = d.dBm_A;
    if (d.RSSI != 0) d.rssi_rx2_percent = d.RSSI;
    return d;
}

// The secondary signal in dBm, as the RX telemetry record keeps it.
int rssiSecondaryDBm(const FrSkyRecord& row) { return limited<int>(*row.rssiSecondary, -128.0, 127.0); }

RXTelemetryData rxTelemetry(const FrSkyRecord& row) {
    RXTelemetryData d;
    // The secondary signal in dBm, kept in the frame-loss word with 128
    // added so that it fits unsigned.
    d.rx1_frameloss = isValid(row.rssiSecondary) ? static_cast<std::uint16_t>(rssiSecondaryDBm(row) + 128)
                                                 : RXTelemetryData::kNoReceiver;
    if (isValid(row.vfrSecondary)) d.rx2_frameloss = limited<std::uint16_t>(*row.vfrSecondary, 0.0, 100.0);
    d.rxCombined_frameloss = 0;
    d.holds = 0;
    d.rxVoltage = isValid(row.rxVoltage) ? limited<std::uint16_t>(*row.rxVoltage * 100.0, 0.0, 65535.0) : 0xFFFF;
    return d;
}

ESCData esc(const FrSkyRecord& row) {
    ESCData d;
    d.RPM = 0xFFFF;
    d.voltage = isValid(row.batteryVoltage) ? limited<std::uint16_t>(*row.batteryVoltage * 100.0, 0.0, 65535.0)
                                            : 0xFFFF;
    d.temperatureFET = 0xFFFF;
    d.current = isValid(row.current) ? limited<std::uint16_t>(*row.current * 100.0, 0.0, 65535.0) : 0xFFFF;
    d.throttle = 0xFF;
    d.powerOut = 0xFF;
    if (isValid(row.fuelPercent)) d.fuelPercent = limited<std::uint8_t>(*row.fuelPercent, 0.0, 100.0);
    return d;
}

AccelerometerData accelerometer(const FrSkyRecord& row) {
    AccelerometerData d;
    d.gForceX = d.maxGForceX = gRaw(row.accelX);
    d.gForceY = d.maxGForceY = gRaw(row.accelY);
    d.gForceZ = d.maxGForceZ = d.minGForceZ = gRaw(row.accelZ);
    return d;
}

// The payload of one kind made from a row; the kind is one the row gives.
SensorPayload payloadOf(const FrSkyRecord& row, SensorType type) {
    switch (type) {
        case SensorType::gpsLocation: return gpsLocation(row);
        case SensorType::gpsStatus: return gpsStatus(row);
        case SensorType::variometer: return variometer(row);
        case SensorType::standardTelemetry: return standardTelemetry(row);
        case SensorType::rxTelemetry: return rxTelemetry(row);
        case SensorType::esc: return esc(row);
        default: return accelerometer(row);
    }
}

}  // namespace

// --- FrSkyRecordWrapper

FrSkyRecordWrapper::FrSkyRecordWrapper(SensorType type, std::uint32_t timestamp, std::int64_t fileOffset,
                                       std::shared_ptr<const FrSkyRows> rows, std::size_t position)
    : rows_(std::move(rows)),
      position_(static_cast<std::uint32_t>(position)),
      timestamp_(timestamp),
      fileOffset_(static_cast<std::uint32_t>(fileOffset)),
      sensorType_(type) {}

std::optional<SensorPayload> FrSkyRecordWrapper::sensorData() const {
    return payloadOf(rows_->row(position_), sensorType_);
}

std::vector<FrSkyRecordWrapper> FrSkyRecordWrapper::expand(const FrSkyRecord& row, std::int64_t rowIndex,
                                                           std::uint32_t timestamp) {
    return expand(row, rowIndex, timestamp, ParserMetadataHelper());
}

std::vector<FrSkyRecordWrapper> FrSkyRecordWrapper::expand(const FrSkyRecord& row, std::int64_t rowIndex,
                                                           std::uint32_t timestamp,
                                                           const ParserMetadataHelper& metadata) {
    std::vector<FrSkyRecordWrapper> out;
    auto rows = std::make_shared<FrSkyRows>();
    rows->push_back(row);
    appendExpanded(row, rowIndex, timestamp, rows, 0, metadata, out, &consoleLogger());
    return out;
}

void FrSkyRecordWrapper::appendExpanded(const FrSkyRecord& row, std::int64_t rowIndex, std::uint32_t timestamp,
                                        const std::shared_ptr<const FrSkyRows>& rows, std::size_t position,
                                        const ParserMetadataHelper& metadata, std::vector<FrSkyRecordWrapper>& out,
                                        OutputLogger* debugLog) {
    auto append = [&](SensorType type) { out.emplace_back(type, timestamp, rowIndex, rows, position); };

    const bool hasPosition = isValid(row.latitude) && isValid(row.longitude);
    if (hasPosition) append(SensorType::gpsLocation);
    if (isValid(row.gpsSpeed) || (hasPosition && isValid(row.satellites))) append(SensorType::gpsStatus);
    if (isValid(row.baroAltitude) || isValid(row.verticalSpeed)) append(SensorType::variometer);
    if (isValid(row.rssiPrimary) || isValid(row.rssiSecondary)) append(SensorType::standardTelemetry);

    const bool hasRxVoltage = isValid(row.rxVoltage);
    const bool hasRssiSecondary = isValid(row.rssiSecondary);
    const bool hasVfrSecondary = isValid(row.vfrSecondary);
    if (hasRxVoltage || hasRssiSecondary || hasVfrSecondary) {
        if (debugLog) {
            debugLog->log(std::string("FrSkyAdapter: Creating RX_TELEM record - hasRxVoltage=") +
                              boolText(hasRxVoltage) + ", hasRssiSecondary=" + boolText(hasRssiSecondary) +
                              ", hasVfrSecondary=" + boolText(hasVfrSecondary),
                          LogCategory::debug);
            if (hasRssiSecondary) {
                crossCheckRxSignal(metadata, rssiSecondaryDBm(row), rxTelemetry(row).rx1_frameloss, *debugLog);
            }
        }
        append(SensorType::rxTelemetry);
    }

    const bool hasCurrent = isValid(row.current);
    const bool hasBatteryVoltage = isValid(row.batteryVoltage);
    const bool hasFuel = isValid(row.fuelPercent);
    if (hasCurrent || hasBatteryVoltage || hasFuel) {
        if (debugLog) {
            if (hasFuel) {
                debugLog->log("Row " + std::to_string(rowIndex) + ": fuelPercent=" +
                                  shortestDecimalText(*row.fuelPercent) + " ts=" + std::to_string(timestamp),
                              LogCategory::debug);
            }
            if (hasBatteryVoltage) crossCheckEscVoltage(metadata, *row.batteryVoltage, esc(row).voltage, *debugLog);
        }
        append(SensorType::esc);
    }

    if (isValid(row.accelX) || isValid(row.accelY) || isValid(row.accelZ)) append(SensorType::accelerometer);
}

// --- FrSkySessionWrapper

FrSkySessionWrapper::FrSkySessionWrapper(const FrSkySession& session)
    : FrSkySessionWrapper(session, ParserMetadataHelper()) {}

FrSkySessionWrapper::FrSkySessionWrapper(const FrSkySession& session, const ParserMetadataHelper& metadata)
    : FrSkySessionWrapper(session, metadata, consoleLogger()) {}

FrSkySessionWrapper::FrSkySessionWrapper(const FrSkySession& session, const ParserMetadataHelper& metadata,
                                         OutputLogger& output)
    : FrSkySessionWrapper(FrSkySession(session), metadata, output) {}

FrSkySessionWrapper::FrSkySessionWrapper(FrSkySession&& session, const ParserMetadataHelper& metadata,
                                         OutputLogger& output)
    : sessionNumber_(session.sessionNumber),
      modelName_(session.modelName),
      baseTimestamp_(session.baseTimestamp),
      rowCount_(session.records.size()),
      rows_(std::make_shared<const FrSkyRows>(std::move(session.records))) {
    // Asked once: the per-row lines and the registry cross-check cost
    // nothing when debug lines are off.
    OutputLogger* debugLog = output.wants(LogCategory::debug) ? &output : nullptr;
    if (debugLog) {
        debugLog->log("Expanding " + std::to_string(rowCount_) + " CSV rows into per-sensor records...",
                      LogCategory::debug);
    }
    // Counted first so the list is reserved exactly: grown by doubling and
    // then trimmed, it would briefly take several times its size.
    std::size_t total = 0;
    std::vector<FrSkyRecordWrapper> scratch;
    for (std::size_t rowIndex = 0; rowIndex < rowCount_; ++rowIndex) {
        scratch.clear();
        FrSkyRecordWrapper::appendExpanded(rows_->row(rowIndex), 0, 0, rows_, rowIndex, metadata, scratch, nullptr);
        total += scratch.size();
    }
    records_.reserve(total);
    for (std::size_t rowIndex = 0; rowIndex < rowCount_; ++rowIndex) {
        const FrSkyRecord row = rows_->row(rowIndex);
        const auto index = static_cast<std::int64_t>(rowIndex);
        std::uint32_t ticks = tickValue(row.absoluteTimestamp - baseTimestamp_, index);
        FrSkyRecordWrapper::appendExpanded(row, index, ticks, rows_, rowIndex, metadata, records_, debugLog);
    }
    if (debugLog) debugLog->log("Expanded to " + std::to_string(records_.size()) + " sensor records", LogCategory::debug);
}

std::uint32_t FrSkySessionWrapper::tickValue(double secondsSinceBase, std::int64_t rowIndex) {
    constexpr double kTickLimit = 4294967296.0;  // 2^32
    const double ticks = secondsSinceBase * 100.0;
    if (!(ticks > 0.0)) return 0;  // before the start (or no usable time at all)
    if (ticks >= kTickLimit) {
        constexpr std::uint32_t kLargest = std::numeric_limits<std::uint32_t>::max();
        printLine("⚠️ FrSkyAdapter: Row " + std::to_string(rowIndex) + " lies " +
                  cformat("%.2f", secondsSinceBase) +
                  " s after the session start, beyond the 32-bit tick range; its timestamp is clamped to " +
                  std::to_string(kLargest));
        return kLargest;
    }
    return static_cast<std::uint32_t>(ticks);
}

// --- FrSkyAdapter

FrSkyAdapter::FrSkyAdapter(std::vector<FrSkySession> frskySessions)
    : FrSkyAdapter(std::move(frskySessions), ParserMetadataHelper()) {}

FrSkyAdapter::FrSkyAdapter(std::vector<FrSkySession> frskySessions, const ParserMetadataHelper& metadata)
    : FrSkyAdapter(std::move(frskySessions), metadata, consoleLogger()) {}

FrSkyAdapter::FrSkyAdapter(std::vector<FrSkySession> frskySessions, const ParserMetadataHelper& metadata,
                           OutputLogger& output) {
    std::vector<FrSkySession> consumed = std::move(frskySessions);
    if (!consumed.empty() && !consumed.front().records.empty()) {
        const double seconds = std::floor(consumed.front().records.instant(0).secondsSince1970);
        const auto whole = static_cast<std::time_t>(seconds);
        std::tm tm{};
        if (localtime_r(&whole, &tm)) {
            fileDate_ = cformat("%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
        }
    }

    sessionWrappers_.reserve(consumed.size());
    for (FrSkySession& session : consumed) {
        // The wrapper takes the session's rows over; its records refer to them.
        sessionWrappers_.emplace_back(std::move(session), metadata, output);
    }

    const std::size_t firstCount = sessionWrappers_.empty() ? 0 : sessionWrappers_.front().records().size();
    output.log("FrSkyAdapter initialized with " + std::to_string(sessionWrappers_.size()) + " sessions, " +
                   std::to_string(firstCount) + " expanded records",
               LogCategory::debug);
}

std::vector<const TelemetrySessionProtocol*> FrSkyAdapter::sessions() const {
    std::vector<const TelemetrySessionProtocol*> result;
    result.reserve(sessionWrappers_.size());
    for (const FrSkySessionWrapper& wrapper : sessionWrappers_) result.push_back(&wrapper);
    return result;
}

SessionRecords FrSkyAdapter::getSessionRecords(int sessionNumber) const {
    if (sessionNumber < 1 || static_cast<std::size_t>(sessionNumber) > sessionWrappers_.size()) return {};
    return SessionRecords::of(std::span<const FrSkyRecordWrapper>(
        sessionWrappers_[static_cast<std::size_t>(sessionNumber) - 1].records()));
}

std::optional<SensorPayload> FrSkyAdapter::parseSensorData(RecordView record) const {
    if (const auto* frsky = dynamic_cast<const FrSkyRecordWrapper*>(record.object())) return frsky->sensorData();
    return std::nullopt;
}

std::unique_ptr<TelemetryStateProvider> FrSkyAdapter::getStateProvider(
    int sessionNumber, double timeBucketSize, const std::optional<ModelParameters>& modelParameters) {
    return std::make_unique<SessionStateProvider>(shared_from_this(), sessionNumber, timeBucketSize,
                                                  modelParameters);
}

std::unique_ptr<TelemetryStateProvider> FrSkyAdapter::getColumnOrientedStateProvider(
    int sessionNumber, double timeBucketSize, const std::optional<ModelParameters>& modelParameters) {
    return std::make_unique<ColumnOrientedStateProvider>(shared_from_this(), sessionNumber, timeBucketSize,
                                                         modelParameters);
}

}  // namespace veltrana
