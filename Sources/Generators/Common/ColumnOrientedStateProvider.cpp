#include "Generators/Common/ColumnOrientedStateProvider.hpp"
#include "Core/Payloads/RawReadings.hpp"

#include <array>
#include <cmath>

#include "Generators/Common/BarometricAltitudes.hpp"
#include "Generators/Common/GPSComputations.hpp"
#include "Generators/Common/GPSFixReading.hpp"
#include "Generators/Common/SessionStateProvider.hpp"

namespace veltrana {
namespace {

using RealField = std::optional<double> TelemetryState::*;
using IntegerField = std::optional<std::int64_t> TelemetryState::*;

// Each column's value lives, while building, in the running state's field of
// the same quantity; closing a bucket appends those fields to the columns.
constexpr std::array<RealField, 21> kRealColumns{
    &TelemetryState::altitude,        &TelemetryState::altitudeBarometric,
    &TelemetryState::groundSpeed,     &TelemetryState::escCurrent,
    &TelemetryState::escVoltage,      &TelemetryState::batteryVoltage,
    &TelemetryState::gpsDistance,     &TelemetryState::gpsHeadingToModel,
    &TelemetryState::course,          &TelemetryState::verticalSpeed,
    &TelemetryState::escTempFET,      &TelemetryState::escThrottle,
    &TelemetryState::accelX,          &TelemetryState::accelY,
    &TelemetryState::accelZ,          &TelemetryState::gyroX,
    &TelemetryState::gyroY,           &TelemetryState::gyroZ,
    &TelemetryState::rxVoltage,       &TelemetryState::flightPackTemp,
    &TelemetryState::flightPackVoltage,
};

constexpr std::array<IntegerField, 12> kIntegerColumns{
    &TelemetryState::escRPM,       &TelemetryState::rxQualityA,       &TelemetryState::rxFades,
    &TelemetryState::rx1Frameloss, &TelemetryState::rx2Frameloss,     &TelemetryState::rx3Frameloss,
    &TelemetryState::rx4Frameloss, &TelemetryState::gpsNumSatellites, &TelemetryState::rxHolds,
    &TelemetryState::rxQualityB,   &TelemetryState::rxSignalA,        &TelemetryState::rxRSSI,
};

static_assert(kRealColumns.size() + kIntegerColumns.size() == ColumnOrientedStateProvider::kColumnCount);

// The running values and what later payloads consult.
struct ColumnWalk {
    TelemetryState values;
    std::optional<GPSStatusData> lastStatus;
    std::optional<double> homeLat;
    std::optional<double> homeLon;
    std::optional<std::uint32_t> polePairs;
    const SessionGPSFixes* gpsFixes = nullptr;
    const BarometricAltitudes* barometric = nullptr;

    void apply(const SensorPayload& payload, RecordView record) {
        TelemetryState& v = values;
        if (const auto* status = std::get_if<GPSStatusData>(&payload)) {
            if (!status->isReading()) return;
            if (auto speed = finiteReading(status->speed * kKnotsToMetresPerSecond)) v.groundSpeed = *speed;
            v.gpsNumSatellites = static_cast<std::int64_t>(status->numSats);
            if (status->distance) v.gpsDistance = *status->distance;
            lastStatus = *status;
        } else if (const auto* location = std::get_if<GPSLocationData>(&payload)) {
            const GPSFixReading* reading = gpsFixes ? gpsFixes->readingOf(record) : nullptr;
            // A jump is no position at all, nor any of the rest of the record.
            if (reading && reading->jump) return;
            // A receiver without a fix reports an altitude of zero: no reading.
            const bool fix = reading ? reading->isFix : isGPSFix(*location);
            if (reading) {
                if (fix && reading->altitude) v.altitude = *reading->altitude;
                if (const GPSStatusData* paired = reading->status) {
                    if (auto speed = finiteReading(paired->speed * kKnotsToMetresPerSecond)) v.groundSpeed = *speed;
                    v.gpsNumSatellites = static_cast<std::int64_t>(paired->numSats);
                }
            }
            if (!fix) return;  // without a fix the receiver's course is a zero, not a heading
            if (auto course = finiteReading(location->course)) v.course = normalisedCourse(*course);
            if (!homeLat) {
                homeLat = location->latitude;
                homeLon = location->longitude;
            }
            if (!(lastStatus && lastStatus->distance)) {
                v.gpsDistance =
                    GPSComputations::haversineDistance(*homeLat, *homeLon, location->latitude, location->longitude);
            }
            v.gpsHeadingToModel = GPSComputations::bearing(*homeLat, *homeLon, location->latitude, location->longitude);
        } else if (const auto* vario = std::get_if<VariometerData>(&payload)) {
            if (auto metres = barometric->metres(*vario, record)) v.altitudeBarometric = *metres;
            if (isMeasured(vario->deltaAltitude_1000ms)) v.verticalSpeed = vario->deltaAltitude_1000ms * 0.1 / 3.0;
        } else if (const auto* esc = std::get_if<ESCData>(&payload)) {
            if (isMeasured(esc->RPM)) v.escRPM = SessionStateProvider::escSpeed(esc->RPM, polePairs);
            if (isMeasured16(esc->voltage)) v.escVoltage = esc->voltage / 100.0;
            if (const std::optional<double> amperes = esc->currentAmperes()) v.escCurrent = *amperes;
            if (isMeasured16(esc->temperatureFET)) v.escTempFET = esc->temperatureFET / 10.0;
            keepReading(v.escThrottle, esc->throttle, 0.5);
        } else if (const auto* rx = std::get_if<RXTelemetryData>(&payload)) {
            // A link record that only repeats another record's bytes holds
            // no counts: its markers are no reading, never 65,535 fades.
            if (isMeasured(rx->rx1_frameloss)) {
                v.rxQualityA = static_cast<std::int64_t>(rx->rx1_frameloss);
                v.rx1Frameloss = static_cast<std::int64_t>(rx->rx1_frameloss);
            }
            v.rx2Frameloss = widened(rx->rx2_frameloss);
            v.rx3Frameloss = widened(rx->rx3_frameloss);
            v.rx4Frameloss = widened(rx->rx4_frameloss);
            if (isMeasured(rx->rxCombined_frameloss)) v.rxFades = static_cast<std::int64_t>(rx->rxCombined_frameloss);
            if (isMeasured(rx->holds)) v.rxHolds = static_cast<std::int64_t>(rx->holds);
            v.rxQualityB = widened(rx->rx2_frameloss);
            if (isMeasured16(rx->rxVoltage)) v.rxVoltage = rx->rxVoltage / 100.0;
        } else if (const auto* accel = std::get_if<AccelerometerData>(&payload); accel && accel->isReading()) {
            keepReading(v.accelX, accel->gForceX, 0.01);
            keepReading(v.accelY, accel->gForceY, 0.01);
            keepReading(v.accelZ, accel->gForceZ, 0.01);
        } else if (const auto* gyro = std::get_if<Gyro3AxisData>(&payload)) {
            keepReading(v.gyroX, gyro->gyroX, 0.1);
            keepReading(v.gyroY, gyro->gyroY, 0.1);
            keepReading(v.gyroZ, gyro->gyroZ, 0.1);
        } else if (const auto* standard = std::get_if<StandardTelemetryData>(&payload)) {
            if (auto signal = standard->signalA()) v.rxSignalA = static_cast<std::int64_t>(*signal);
            if (auto signal = standard->signalB()) v.rxRSSI = static_cast<std::int64_t>(*signal);
            // The pack voltage the grid shows from this record, of either
            // radio generation (0x7E, 0xFE), is drawable too.
            if (isMeasured(standard->voltage)) v.flightPackVoltage = standard->voltage / 100.0;
            if (isMeasured(standard->temperature)) v.flightPackTemp = standard->temperature / 10.0;
        } else if (const auto* battery = std::get_if<SmartBatteryData>(&payload)) {
            if (isMeasured(battery->voltage)) v.batteryVoltage = battery->voltage / 100.0;
        }
    }
};

}  // namespace

ColumnOrientedStateProvider::ColumnOrientedStateProvider(std::shared_ptr<const TelemetryParserProtocol> parser,
                                                         int sessionNumber, double timeBucketSize,
                                                         std::optional<ModelParameters> modelParameters)
    : parser_(std::move(parser)),
      sessionNumber_(sessionNumber),
      timeBucketSize_(timeBucketSize),
      modelParameters_(std::move(modelParameters)),
      realColumns_(kRealColumns.size()),
      integerColumns_(kIntegerColumns.size()) {
    buildColumnCache();
}

void ColumnOrientedStateProvider::buildColumnCache() {
    if (!parser_ || !SessionStateProvider::isUsableBucketSize(timeBucketSize_)) return;
    // In time order, as the session provider reads them: a row holds the
    // readings as they stood at its time, which only an ordered walk knows.
    // A log nearly always is in order, so it is walked as given and walked
    // again time-ordered only when a record turns out earlier than the one
    // before it (a pass just to check the order costs more than it saves).
    const SessionRecords given = parser_->getSessionRecords(sessionNumber_);
    if (!buildColumns(given, true)) buildColumns(SessionStateProvider::inTimeOrder(given), false);
}

bool ColumnOrientedStateProvider::buildColumns(const SessionRecords& records, bool stopWhenUnordered) {
    timestamps_.clear();
    timestampIndex_.clear();
    for (auto& column : realColumns_) column.clear();
    for (auto& column : integerColumns_) column.clear();
    const std::size_t reserved = records.size() / 76 + 10;
    timestamps_.reserve(reserved);
    for (auto& column : realColumns_) column.reserve(reserved);
    for (auto& column : integerColumns_) column.reserve(reserved);

    const SessionGPSFixes gpsFixes = readSessionGPSFixes(*parser_, records);
    const BarometricAltitudes barometric(*parser_, records);
    ColumnWalk walk;
    walk.gpsFixes = &gpsFixes;
    walk.barometric = &barometric;
    walk.values = TelemetryState(sessionNumber_);
    walk.polePairs = SessionStateProvider::polePairs(modelParameters_);

    // No bucket is open until a record decodes (a flag rather than an
    // optional: GCC 12 misreads the optional's state across the lambda).
    bool bucketOpen = false;
    double openBucket = 0.0;
    const BucketClock clock(timeBucketSize_);
    auto closeBucket = [&](double bucket) {
        timestampIndex_[bucket] = timestamps_.size();
        timestamps_.push_back(bucket);
        for (std::size_t c = 0; c < kRealColumns.size(); ++c) realColumns_[c].push_back(walk.values.*kRealColumns[c]);
        for (std::size_t c = 0; c < kIntegerColumns.size(); ++c) {
            integerColumns_[c].push_back(walk.values.*kIntegerColumns[c]);
        }
    };

    std::uint32_t previous = 0;
    for (RecordView record : records) {
        const std::uint32_t ticks = record->timestamp();
        if (ticks < previous && stopWhenUnordered) return false;
        previous = ticks;
        const SensorType type = record->sensorType();
        if (type == SensorType::sessionStart || type == SensorType::nullSensor) continue;
        // A record shown at a later row time than the open one comes after
        // that time: the running values are what stood at it.
        const double bucket = clock.sampleTime(ticks);
        if (bucketOpen && bucket != openBucket) {
            closeBucket(openBucket);
            bucketOpen = false;
        }
        std::optional<SensorPayload> payload = parser_->parseSensorData(*record);
        if (!payload) continue;
        walk.apply(*payload, *record);
        openBucket = bucket;
        bucketOpen = true;
    }
    if (bucketOpen) closeBucket(openBucket);
    return true;
}

TelemetryState ColumnOrientedStateProvider::getState(double at) const {
    TelemetryState state(sessionNumber_);
    if (std::isnan(at)) return state;  // NaN would match the first key in an ordered map
    auto found = timestampIndex_.find(at);
    if (found == timestampIndex_.end()) return state;
    const std::size_t row = found->second;
    state.timestamp = at;
    for (std::size_t c = 0; c < kRealColumns.size(); ++c) state.*kRealColumns[c] = realColumns_[c][row];
    for (std::size_t c = 0; c < kIntegerColumns.size(); ++c) state.*kIntegerColumns[c] = integerColumns_[c][row];
    return state;
}

}  // namespace veltrana
