#include "Parsers/FrSky/FrSkyAdapter.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <functional>
#include <cstdio>
#include <ctime>
#include <limits>
#include <typeinfo>
#include <utility>

#include "Core/Payloads/GPSCourse.hpp"
#include "Core/Support/Format.hpp"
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

// Appends a whole number in decimal, as std::to_string writes it.
void appendInteger(std::string& out, long long value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// The registry's encoding of a 16-bit field as the adapter would store it:
// a result outside 0…65535 (or not a number) has no 16-bit form and is
// shown as it came, so it always reads as a mismatch.
std::optional<std::uint16_t> encodedWord(double result) {
    if (result >= 0.0 && result <= 65535.0) return static_cast<std::uint16_t>(std::trunc(result));
    return std::nullopt;
}

void appendEncoded(std::string& out, double result) {
    if (std::optional<std::uint16_t> word = encodedWord(result)) {
        appendInteger(out, *word);
    } else {
        appendShortestDecimalText(out, result);
    }
}

// The debug lines of a session's expansion, in order. A plain engine logger
// gets them in blocks of many lines, written exactly as line by line would
// write them (a long log has three lines a row); a logger of another kind
// gets each line through log() or logUnprefixed(), as it expects.
class DebugLines {
public:
    explicit DebugLines(OutputLogger& log) : log_(log), inBlocks_(typeid(log) == typeid(OutputLogger)) {}
    ~DebugLines() { flush(); }
    DebugLines(const DebugLines&) = delete;
    DebugLines& operator=(const DebugLines&) = delete;

    // The text of a new line, to append to; `prefixed`: the category's
    // prefix goes before it, as log() puts it.
    std::string& begin(bool prefixed) {
        prefixed_ = prefixed;
        if (!inBlocks_) {
            line_.clear();
            return line_;
        }
        if (prefixed) block_ += linePrefix(LogCategory::debug);
        return block_;
    }
    void end() {
        if (!inBlocks_) {
            if (prefixed_) {
                log_.log(line_, LogCategory::debug);
            } else {
                log_.logUnprefixed(line_, LogCategory::debug);
            }
            return;
        }
        block_ += '\n';
        ends_.push_back(block_.size());
        if (block_.size() >= kBlockBytes) flush();
    }
    void line(std::string_view text, bool prefixed) {
        begin(prefixed).append(text);
        end();
    }
    // Writes the lines held; before anything else may write.
    void flush() {
        if (ends_.empty()) return;
        log_.logPrefixedLines(block_, ends_, LogCategory::debug);
        block_.clear();
        ends_.clear();
    }

private:
    static constexpr std::size_t kBlockBytes = std::size_t{1} << 18;
    OutputLogger& log_;
    const bool inBlocks_;
    bool prefixed_ = false;
    std::string line_;
    std::string block_;
    std::vector<std::size_t> ends_;
};

// The registry's answers the cross-checks need, asked once for a run of
// rows instead of once a row.
class CrossChecks {
public:
    explicit CrossChecks(const ParserMetadataHelper& metadata) : metadata_(metadata) {
        const auto& registry = metadata.registry();
        loaded_ = registry && registry->isLoaded();
        rxKnown_ = loaded_ && registry->hasParameter("RX_TELEM.A");
        if (rxKnown_) rx_ = metadata.getEncodingInfo("RX_TELEM", "A");
        escVoltage_ = metadata.getEncodingInfo("ESC", "voltage");
    }

    void rxSignal(int dBm, std::uint16_t stored, DebugLines& log) {
        if (!rxKnown_) {
            std::string& line = log.begin(false);
            line += "⚠️ FrSkyAdapter: No metadata found for RX_TELEM.A (registry loaded: ";
            line += boolText(loaded_);
            line += ')';
            log.end();
            return;
        }
        // Without an encoding the helper is asked, and says why (its own
        // lines come after the ones before).
        if (!rx_) log.flush();
        std::optional<double> result = rx_ ? rx_->encoding.encode(static_cast<double>(dBm))
                                           : metadata_.encodeValue(static_cast<double>(dBm), "RX_TELEM", "A");
        if (!result) {
            log.line("⚠️ FrSkyAdapter: Metadata encoding failed for RX_TELEM.A (returned nil)", false);
            return;
        }
        std::string& line = log.begin(false);
        if (encodedWord(*result) == stored) {
            line += "✅ FrSkyAdapter: Metadata encoding verified for RX_TELEM.A=";
            appendInteger(line, stored);
            line += " (dBm=";
            appendInteger(line, dBm);
            line += ')';
        } else {
            line += "⚠️ FrSkyAdapter: Metadata encoding mismatch for RX_TELEM.A: legacy=";
            appendInteger(line, stored);
            line += ", metadata=";
            appendEncoded(line, *result);
            line += ", dBm=";
            appendInteger(line, dBm);
        }
        log.end();
    }

    void escVoltage(double volts, std::uint16_t stored, DebugLines& log) {
        if (!escVoltage_) log.flush();
        std::optional<double> result =
            escVoltage_ ? escVoltage_->encoding.encode(volts) : metadata_.encodeValue(volts, "ESC", "voltage");
        if (!result) return;  // the helper has said why
        if (encodedWord(*result) != stored) {
            std::string& line = log.begin(false);
            line += "⚠️ FrSkyAdapter: Metadata encoding mismatch for ESC.voltage: legacy=";
            appendInteger(line, stored);
            line += ", metadata=";
            appendEncoded(line, *result);
            log.end();
        }
    }

    static void fuel(std::int64_t rowIndex, double percent, std::uint32_t timestamp, DebugLines& log) {
        std::string& line = log.begin(true);
        line += "Row ";
        appendInteger(line, rowIndex);
        line += ": fuelPercent=";
        appendShortestDecimalText(line, percent);
        line += " ts=";
        appendInteger(line, timestamp);
        log.end();
    }

    // "FrSkyAdapter: Creating RX_TELEM record - …" for each of the eight
    // combinations, made once.
    static const std::string& creatingRxLine(bool rxVoltage, bool rssiSecondary, bool vfrSecondary) {
        static const std::array<std::string, 8> lines = [] {
            std::array<std::string, 8> made;
            for (unsigned n = 0; n < 8; ++n) {
                made[n] = std::string("FrSkyAdapter: Creating RX_TELEM record - hasRxVoltage=") +
                          boolText(n & 4) + ", hasRssiSecondary=" + boolText(n & 2) +
                          ", hasVfrSecondary=" + boolText(n & 1);
            }
            return made;
        }();
        return lines[(rxVoltage ? 4u : 0u) | (rssiSecondary ? 2u : 0u) | (vfrSecondary ? 1u : 0u)];
    }

private:
    const ParserMetadataHelper& metadata_;
    bool loaded_ = false;
    bool rxKnown_ = false;
    std::optional<EncodingInfo> rx_;
    std::optional<EncodingInfo> escVoltage_;
};

// A row's quantities as payloads read them: `row(k)` is quantity k (a
// FrSkyField), absent when the row lacks it. A row is either a decoded
// record or a row of a session's compact rows.
struct RecordFields {
    const FrSkyRecord& record;
    const std::optional<double>& operator()(std::size_t k) const { return fieldOf(record, k); }
    Instant instant() const { return record.absoluteTimestamp; }
};
struct RowFields {
    const FrSkyRows& rows;
    std::size_t i;
    std::optional<double> operator()(std::size_t k) const { return rows.value(i, k); }
    Instant instant() const { return rows.instant(i); }
};

template <class Row>
GPSLocationData gpsLocation(const Row& row) {
    GPSLocationData d;
    d.latitude = *row(kFrSkyLatitude);
    d.longitude = *row(kFrSkyLongitude);
    const std::optional<double> altitude = row(kFrSkyGpsAltitude);
    d.altitudeLow = isValid(altitude) ? *altitude : 0.0;
    d.altitudeHigh = 0;
    const std::optional<double> course = row(kFrSkyGpsCourse);
    // Radios write headings like -296.56.
    d.course = isValid(course) ? normalisedCourse(*course) : 0.0;
    d.HDOP = 0.0;
    d.flags = 0;
    return d;
}

template <class Row>
GPSStatusData gpsStatus(const Row& row) {
    GPSStatusData d;
    // Without a speed column the status still carries the satellites, and
    // no speed: NaN, which every reader takes as no reading (never 0 kt).
    const std::optional<double> speed = row(kFrSkyGpsSpeed);
    d.speed = isValid(speed) ? *speed / 1.852 : std::numeric_limits<double>::quiet_NaN();  // km/h to knots
    // The row's own date and time stand for the receiver's clock, which
    // these radios do not log: a track is then filed when it was flown.
    d.setClock(row.instant());
    // The payload holds the count in one byte; a radio never reports more.
    const std::optional<double> satellites = row(kFrSkySatellites);
    d.numSats = isValid(satellites) ? static_cast<std::uint8_t>(std::clamp(*satellites, 0.0, 255.0)) : 0;
    d.altitudeHigh = 0;
    const std::optional<double> distance = row(kFrSkyDistance);
    if (isValid(distance)) d.distance = *distance;
    return d;
}

template <class Row>
VariometerData variometer(const Row& row) {
    VariometerData d;
    const std::optional<double> altitude = row(kFrSkyBaroAltitude);
    const std::optional<double> climb = row(kFrSkyVerticalSpeed);
    d.altitude = isValid(altitude) ? limited<std::int16_t>(*altitude * 10.0, -32768.0, 32767.0) : 0;
    d.deltaAltitude_1000ms = isValid(climb) ? limited<std::int16_t>(*climb * 10.0, -32768.0, 32767.0) : 0;
    return d;
}

template <class Row>
StandardTelemetryData standardTelemetry(const Row& row) {
    StandardTelemetryData d;
    d.uptime = StandardTelemetryData::kNoUptime;
    d.voltage = StandardTelemetryData::kNoVoltage;
    d.temperature = StandardTelemetryData::kNoTemperature;
    // The record holds one temperature: the first sensor's, else the second's.
    for (std::size_t sensor : {kFrSkyTemp1, kFrSkyTemp2}) {
        const std::optional<double> celsius = row(sensor);
        if (!isValid(celsius)) continue;
        d.temperature = limited<std::int16_t>(*celsius * 10.0, -32768.0, 32766.0);
        break;
    }
    const std::optional<double> primary = row(kFrSkyRssiPrimary);
    const std::optional<double> secondary = row(kFrSkyRssiSecondary);
    d.dBm_A = isValid(primary) ? limited<std::int8_t>(*primary, 0.0, 100.0) : 0;
    d.RSSI = isValid(secondary) ? limited<std::int8_t>(*secondary, 0.0, 100.0) : 0;
    d.spare = WordList{0, 0};
    d.rssi_rx1_dbm.reset();
    d.rssi_rx2_dbm.reset();
    if (d.dBm_A != 0) d.rssi_rx1_percent = d.dBm_A;
    if (d.RSSI != 0) d.rssi_rx2_percent = d.RSSI;
    return d;
}

// The secondary signal in dBm, as the RX telemetry record keeps it.
int rssiSecondaryDBm(double rssiSecondary) { return limited<int>(rssiSecondary, -128.0, 127.0); }

template <class Row>
RXTelemetryData rxTelemetry(const Row& row) {
    RXTelemetryData d;
    // The secondary signal in dBm, kept in the frame-loss word with 128
    // added so that it fits unsigned.
    const std::optional<double> secondary = row(kFrSkyRssiSecondary);
    d.rx1_frameloss = isValid(secondary) ? static_cast<std::uint16_t>(rssiSecondaryDBm(*secondary) + 128)
                                         : RXTelemetryData::kNoReceiver;
    const std::optional<double> frameLoss = row(kFrSkyVfrSecondary);
    if (isValid(frameLoss)) d.rx2_frameloss = limited<std::uint16_t>(*frameLoss, 0.0, 100.0);
    // FrSky logs count no lost frames or holds: no reading, never a zero.
    d.rxCombined_frameloss = RXTelemetryData::kNoReceiver;
    d.holds = RXTelemetryData::kNoReceiver;
    const std::optional<double> volts = row(kFrSkyRxVoltage);
    d.rxVoltage = isValid(volts) ? limited<std::uint16_t>(*volts * 100.0, 0.0, 65535.0) : 0xFFFF;
    return d;
}

template <class Row>
ESCData esc(const Row& row) {
    ESCData d;
    d.RPM = 0xFFFF;
    const std::optional<double> volts = row(kFrSkyBatteryVoltage);
    d.voltage = isValid(volts) ? limited<std::uint16_t>(*volts * 100.0, 0.0, 65535.0) : 0xFFFF;
    d.temperatureFET = 0xFFFF;
    const std::optional<double> current = row(kFrSkyCurrent);
    d.current = isValid(current) ? limited<std::uint16_t>(*current * 100.0, 0.0, 65535.0) : 0xFFFF;
    d.throttle = 0xFF;
    d.powerOut = 0xFF;
    const std::optional<double> fuel = row(kFrSkyFuelPercent);
    if (isValid(fuel)) d.fuelPercent = limited<std::uint8_t>(*fuel, 0.0, 100.0);
    return d;
}

template <class Row>
AccelerometerData accelerometer(const Row& row) {
    AccelerometerData d;
    d.gForceX = d.maxGForceX = gRaw(row(kFrSkyAccelX));
    d.gForceY = d.maxGForceY = gRaw(row(kFrSkyAccelY));
    d.gForceZ = d.maxGForceZ = d.minGForceZ = gRaw(row(kFrSkyAccelZ));
    return d;
}

// The cells a LiPo sensor measures, each in hundredths of a volt, with the
// pack they make up. The sensor knows no current or charge drawn.
template <class Row>
SmartBatteryData smartBattery(const Row& row) {
    SmartBatteryData d;
    d.current = SmartBatteryData::kNoCurrent;
    d.capacity = SmartBatteryData::kNoCapacity;
    d.remainingCapacity = SmartBatteryData::kNoRemaining;
    unsigned pack = 0;
    for (std::size_t n = 0; n < SmartBatteryData::kMaxCells; ++n) {
        const std::optional<double> volts = row(kFrSkyLipoCell1 + n);
        if (!isValid(volts)) continue;
        const auto cell = limited<std::uint16_t>(*volts * 100.0, 0.0, 65535.0);
        d.cell(n) = cell;
        pack += cell;
        ++d.cellCount;
    }
    d.voltage = static_cast<std::uint16_t>(std::min(pack, 65535u));
    return d;
}

// The payload of one kind made from a row; the kind is one the row gives.
template <class Row>
SensorPayload payloadOf(const Row& row, SensorType type) {
    switch (type) {
        case SensorType::gpsLocation: return gpsLocation(row);
        case SensorType::gpsStatus: return gpsStatus(row);
        case SensorType::variometer: return variometer(row);
        case SensorType::standardTelemetry: return standardTelemetry(row);
        case SensorType::rxTelemetry: return rxTelemetry(row);
        case SensorType::esc: return esc(row);
        case SensorType::smartBattery: return smartBattery(row);
        default: return accelerometer(row);
    }
}

// The kinds a row gives, in expansion order: bit n stands for kExpansionOrder[n].
constexpr SensorType kExpansionOrder[] = {
    SensorType::gpsLocation, SensorType::gpsStatus, SensorType::variometer, SensorType::standardTelemetry,
    SensorType::rxTelemetry, SensorType::esc,       SensorType::accelerometer, SensorType::smartBattery,
};
constexpr std::uint8_t kindBit(std::size_t n) { return static_cast<std::uint8_t>(1u << n); }

// A kind appears only when the row holds a finite value of one of the
// quantities it carries.
template <class Row>
std::uint8_t kindsOf(const Row& row) {
    auto valid = [&](std::size_t k) { return isValid(row(k)); };
    std::uint8_t kinds = 0;
    const bool hasPosition = valid(kFrSkyLatitude) && valid(kFrSkyLongitude);
    if (hasPosition) kinds |= kindBit(0);
    if (valid(kFrSkyGpsSpeed) || (hasPosition && valid(kFrSkySatellites))) kinds |= kindBit(1);
    if (valid(kFrSkyBaroAltitude) || valid(kFrSkyVerticalSpeed)) kinds |= kindBit(2);
    if (valid(kFrSkyRssiPrimary) || valid(kFrSkyRssiSecondary) || valid(kFrSkyTemp1) || valid(kFrSkyTemp2)) {
        kinds |= kindBit(3);
    }
    if (valid(kFrSkyRxVoltage) || valid(kFrSkyRssiSecondary) || valid(kFrSkyVfrSecondary)) kinds |= kindBit(4);
    if (valid(kFrSkyCurrent) || valid(kFrSkyBatteryVoltage) || valid(kFrSkyFuelPercent)) kinds |= kindBit(5);
    if (valid(kFrSkyAccelX) || valid(kFrSkyAccelY) || valid(kFrSkyAccelZ)) kinds |= kindBit(6);
    for (std::size_t n = 0; n < SmartBatteryData::kMaxCells; ++n) {
        if (valid(kFrSkyLipoCell1 + n)) kinds |= kindBit(7);
    }
    return kinds;
}

// The debug lines of a row's expansion: how its RX telemetry record is
// made, with the registry's cross-check of the signal, and its fuel and the
// cross-check of the ESC voltage. The cross-checks never change a value.
template <class Row>
void logExpansion(const Row& row, std::uint8_t kinds, std::int64_t rowIndex, std::uint32_t timestamp,
                  CrossChecks& checks, DebugLines& debugLog) {
    if (kinds & kindBit(4)) {
        const bool hasRssiSecondary = isValid(row(kFrSkyRssiSecondary));
        debugLog.line(CrossChecks::creatingRxLine(isValid(row(kFrSkyRxVoltage)), hasRssiSecondary,
                                                  isValid(row(kFrSkyVfrSecondary))),
                      true);
        if (hasRssiSecondary) {
            checks.rxSignal(rssiSecondaryDBm(*row(kFrSkyRssiSecondary)), rxTelemetry(row).rx1_frameloss, debugLog);
        }
    }
    if (kinds & kindBit(5)) {
        const std::optional<double> fuel = row(kFrSkyFuelPercent);
        if (isValid(fuel)) checks.fuel(rowIndex, *fuel, timestamp, debugLog);
        const std::optional<double> volts = row(kFrSkyBatteryVoltage);
        if (isValid(volts)) checks.escVoltage(*volts, esc(row).voltage, debugLog);
    }
}

bool bySourceAddress(const FrSkySessionWrapper* a, const FrSkySessionWrapper* b) {
    return std::less<const RecordSource*>()(a, b);
}

// The tick value without a word about rows out of range.
std::uint32_t ticksOf(double secondsSinceBase) {
    constexpr double kTickLimit = 4294967296.0;  // 2^32
    const double ticks = secondsSinceBase * 100.0;
    if (!(ticks > 0.0)) return 0;  // before the start (or no usable time at all)
    if (ticks >= kTickLimit) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(ticks);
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
    return payloadOf(RowFields{*rows_, position_}, sensorType_);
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
    const RecordFields fields{row};
    const std::uint8_t kinds = kindsOf(fields);
    if (debugLog) {
        CrossChecks checks(metadata);
        DebugLines lines(*debugLog);
        logExpansion(fields, kinds, rowIndex, timestamp, checks, lines);
    }
    for (std::size_t n = 0; n < std::size(kExpansionOrder); ++n) {
        if (kinds & kindBit(n)) out.emplace_back(kExpansionOrder[n], timestamp, rowIndex, rows, position);
    }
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
      modelName_(std::move(session.modelName)),
      baseTimestamp_(session.baseTimestamp),
      rows_(std::move(session.records)) {
    // Asked once: the per-row lines and the registry cross-check cost
    // nothing when debug lines are off.
    OutputLogger* debugLog = output.wants(LogCategory::debug) ? &output : nullptr;
    const std::size_t rowCount = rows_.size();
    std::optional<CrossChecks> checks;
    std::optional<DebugLines> lines;
    if (debugLog) {
        debugLog->log("Expanding " + std::to_string(rowCount) + " CSV rows into per-sensor records...",
                      LogCategory::debug);
        checks.emplace(metadata);
        lines.emplace(*debugLog);
    }
    for (std::size_t i = 0; i < rowCount; ++i) {
        const RowFields fields{rows_, i};
        const auto index = static_cast<std::int64_t>(i);
        // The word about a row out of tick range comes now, once (after
        // the lines of the rows before).
        const double since = rows_.instant(i) - baseTimestamp_;
        if (lines && ticksOf(since) == std::numeric_limits<std::uint32_t>::max()) lines->flush();
        const std::uint32_t ticks = tickValue(since, index);
        const std::uint8_t kinds = kindsOf(fields);
        if (lines) logExpansion(fields, kinds, index, ticks, *checks, *lines);
        if (kinds == 0) continue;
        if (runs_.empty() || runs_.back().kinds != kinds ||
            runs_.back().firstRow + (recordCount_ - runs_.back().firstRecord) / runs_.back().kindCount != i) {
            Run run{recordCount_, i, 0, kinds, 0, {}};
            for (std::size_t n = 0; n < std::size(kExpansionOrder); ++n) {
                if (kinds & kindBit(n)) run.order[run.kindCount++] = kExpansionOrder[n];
            }
            // ⌈2^64 / count⌉ (unused for a count of one).
            if (run.kindCount > 1) run.reciprocal = ~std::uint64_t{0} / run.kindCount + 1;
            runs_.push_back(run);
        }
        recordCount_ += runs_.back().kindCount;
    }
    if (lines) lines->flush();
    if (debugLog) debugLog->log("Expanded to " + std::to_string(recordCount_) + " sensor records", LogCategory::debug);
}

std::vector<FrSkySessionWrapper::Run>::const_iterator FrSkySessionWrapper::runOf(std::uint64_t handle) const {
    // The last run starting at or before the handle.
    if (runs_.size() <= 1) return runs_.begin();
    return std::prev(std::upper_bound(runs_.begin(), runs_.end(), handle,
                                      [](std::uint64_t h, const Run& r) { return h < r.firstRecord; }));
}

FrSkySessionWrapper::Place FrSkySessionWrapper::locate(std::uint64_t handle) const {
    const auto run = runOf(handle);
    const std::uint64_t within = handle - run->firstRecord;
    // A division by the run's kind count is a multiplication by its
    // reciprocal, exact for a 32-bit dividend; every record asked for pays
    // it, several times over a report.
    std::uint64_t rowsBefore = 0;
    if (run->kindCount == 1) {
        rowsBefore = within;
    } else if (within <= 0xFFFFFFFFu) {
        rowsBefore = static_cast<std::uint64_t>((static_cast<unsigned __int128>(run->reciprocal) * within) >> 64);
    } else {
        rowsBefore = within / run->kindCount;
    }
    const auto row = run->firstRow + static_cast<std::size_t>(rowsBefore);
    return {row, run->order[static_cast<std::size_t>(within - rowsBefore * run->kindCount)]};
}

std::uint32_t FrSkySessionWrapper::rowTicks(std::size_t row) const {
    return ticksOf(rows_.instant(row) - baseTimestamp_);
}

std::uint32_t FrSkySessionWrapper::timestamp(std::uint64_t handle) const {
    return rowTicks(locate(handle).row);
}

template <class Visit>
bool FrSkySessionWrapper::walk(std::uint64_t first, std::size_t count, Visit&& visit) const {
    if (count == 0) return true;
    if (first >= recordCount_ || count > recordCount_ - first) return false;
    auto run = runOf(first);
    const Place start = locate(first);
    std::size_t row = start.row;
    std::size_t kind = static_cast<std::size_t>(first - run->firstRecord) - (row - run->firstRow) * run->kindCount;
    for (std::size_t i = 0; i < count; ++i) {
        if (std::next(run) != runs_.end() && first + i == std::next(run)->firstRecord) {
            ++run;
            row = run->firstRow;
            kind = 0;
        }
        visit(i, Place{row, run->order[kind]});
        if (++kind == run->kindCount) {
            kind = 0;
            ++row;
        }
    }
    return true;
}

void FrSkySessionWrapper::sensorTypes(std::uint64_t first, std::uint64_t stride, std::size_t count,
                                      SensorType* out) const {
    if (stride == 1 && walk(first, count, [&](std::size_t i, const Place& place) { out[i] = place.type; })) return;
    RecordSource::sensorTypes(first, stride, count, out);
}

void FrSkySessionWrapper::timestamps(std::uint64_t first, std::uint64_t stride, std::size_t count,
                                     std::uint32_t* out) const {
    // The records of a row share its time: worked out once per row.
    std::size_t lastRow = std::numeric_limits<std::size_t>::max();
    std::uint32_t ticks = 0;
    const bool walked = stride == 1 && walk(first, count, [&](std::size_t i, const Place& place) {
        if (place.row != lastRow) {
            lastRow = place.row;
            ticks = rowTicks(place.row);
        }
        out[i] = ticks;
    });
    if (!walked) RecordSource::timestamps(first, stride, count, out);
}

std::optional<SensorPayload> FrSkySessionWrapper::sensorData(std::uint64_t handle) const {
    if (handle >= recordCount_) return std::nullopt;
    const Place place = locate(handle);
    return payloadOf(RowFields{rows_, place.row}, place.type);
}

std::uint32_t FrSkySessionWrapper::tickValue(double secondsSinceBase, std::int64_t rowIndex) {
    const std::uint32_t ticks = ticksOf(secondsSinceBase);
    if (ticks == std::numeric_limits<std::uint32_t>::max() && secondsSinceBase * 100.0 >= 4294967296.0) {
        printLine("⚠️ FrSkyAdapter: Row " + std::to_string(rowIndex) + " lies " +
                  cformat("%.2f", secondsSinceBase) +
                  " s after the session start, beyond the 32-bit tick range; its timestamp is clamped to " +
                  std::to_string(ticks));
    }
    return ticks;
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
        // The wrapper takes the session's rows over.
        sessionWrappers_.push_back(std::make_unique<FrSkySessionWrapper>(std::move(session), metadata, output));
        sources_.push_back(sessionWrappers_.back().get());
    }
    std::sort(sources_.begin(), sources_.end(), bySourceAddress);

    const std::uint64_t firstCount = sessionWrappers_.empty() ? 0 : sessionWrappers_.front()->records().size();
    output.log("FrSkyAdapter initialized with " + std::to_string(sessionWrappers_.size()) + " sessions, " +
                   std::to_string(firstCount) + " expanded records",
               LogCategory::debug);
}

std::vector<const TelemetrySessionProtocol*> FrSkyAdapter::sessions() const {
    std::vector<const TelemetrySessionProtocol*> result;
    result.reserve(sessionWrappers_.size());
    for (const auto& wrapper : sessionWrappers_) result.push_back(wrapper.get());
    return result;
}

std::vector<std::reference_wrapper<const FrSkySessionWrapper>> FrSkyAdapter::sessionWrappers() const {
    std::vector<std::reference_wrapper<const FrSkySessionWrapper>> result;
    result.reserve(sessionWrappers_.size());
    for (const auto& wrapper : sessionWrappers_) result.emplace_back(*wrapper);
    return result;
}

SessionRecords FrSkyAdapter::getSessionRecords(int sessionNumber) const {
    if (sessionNumber < 1 || static_cast<std::size_t>(sessionNumber) > sessionWrappers_.size()) return {};
    return sessionWrappers_[static_cast<std::size_t>(sessionNumber) - 1]->records();
}

std::optional<SensorPayload> FrSkyAdapter::parseSensorData(RecordView record) const {
    // One of this log's sessions: found among the few by address.
    const RecordSource* source = record.source();
    auto found = std::lower_bound(sources_.begin(), sources_.end(), source,
                                  [](const FrSkySessionWrapper* s, const RecordSource* p) {
                                      return std::less<const RecordSource*>()(s, p);
                                  });
    if (found != sources_.end() && static_cast<const RecordSource*>(*found) == source) {
        return (*found)->sensorData(record.handle());
    }
    // A record object made by expanding a row on its own.
    if (const auto* frsky = dynamic_cast<const FrSkyRecordWrapper*>(record.object())) return frsky->sensorData();
    return std::nullopt;
}

}  // namespace veltrana
