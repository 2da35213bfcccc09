#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>

#include "Core/Support/Instant.hpp"
#include "Parsers/FrSky/FrSkyLinkScales.hpp"

namespace veltrana {

// One decoded data line of a FrSky CSV log: its moment and every quantity
// the mapped columns hold, exactly as the file states them (no unit
// conversion, no range check). A field is absent when its column is missing
// or its cell is not a number.
struct FrSkyRecord {
    // Provided (not defaulted) so that a record made in place in a long list
    // is not zero-filled first: every member initialises itself.
    FrSkyRecord() noexcept {}

    Instant absoluteTimestamp;
    std::optional<double> latitude;        // decimal degrees
    std::optional<double> longitude;       // decimal degrees
    std::optional<double> gpsAltitude;     // m
    std::optional<double> gpsCourse;       // degrees
    std::optional<double> gpsSpeed;        // km/h
    std::optional<double> baroAltitude;    // m
    std::optional<double> verticalSpeed;   // m/s
    std::optional<double> rssiPrimary;     // dBm
    std::optional<double> rssiSecondary;   // dBm
    std::optional<double> vfrPrimary;      // %
    std::optional<double> vfrSecondary;    // %
    std::optional<double> rxVoltage;       // V
    std::optional<double> txVoltage;       // V
    std::optional<double> current;         // A
    std::optional<double> batteryVoltage;  // V
    std::optional<double> fuelPercent;     // %
    std::optional<double> rfPower;         // mW
    std::optional<double> accelX;          // g
    std::optional<double> accelY;          // g
    std::optional<double> accelZ;          // g
    std::optional<double> temp1;           // °C
    std::optional<double> temp2;           // °C
    std::array<std::optional<double>, 8> lipoCell;  // V; entry 0 is cell 1
    std::optional<double> distance;        // m
    std::optional<double> satellites;      // count
    std::optional<double> linkSNR;         // dB
    std::optional<double> rfMode;          // the link's RF mode number
    std::optional<double> downlinkRSSI;    // dBm
    std::optional<double> downlinkSNR;     // dB
    std::optional<double> antenna;         // the receiver's active antenna
};

// The quantities of a row by number: FrSkyRecord's optional fields in
// order, the eight LiPo cells last (cell n is lipoCell1 + n - 1).
enum FrSkyField : std::uint8_t {
    kFrSkyLatitude, kFrSkyLongitude, kFrSkyGpsAltitude, kFrSkyGpsCourse, kFrSkyGpsSpeed, kFrSkyBaroAltitude,
    kFrSkyVerticalSpeed, kFrSkyRssiPrimary, kFrSkyRssiSecondary, kFrSkyVfrPrimary, kFrSkyVfrSecondary,
    kFrSkyRxVoltage, kFrSkyTxVoltage, kFrSkyCurrent, kFrSkyBatteryVoltage, kFrSkyFuelPercent, kFrSkyRfPower,
    kFrSkyAccelX, kFrSkyAccelY, kFrSkyAccelZ, kFrSkyTemp1, kFrSkyTemp2, kFrSkyDistance, kFrSkySatellites,
    kFrSkyLinkSNR, kFrSkyRfMode, kFrSkyDownlinkRSSI, kFrSkyDownlinkSNR, kFrSkyAntenna,
    kFrSkyLipoCell1,
};
inline constexpr std::size_t kFrSkyFieldCount = kFrSkyLipoCell1 + 8;

// The field of a record that quantity `k` is.
inline std::optional<double>& fieldOf(FrSkyRecord& record, std::size_t k) {
    using Field = std::optional<double> FrSkyRecord::*;
    static constexpr Field kFields[] = {
        &FrSkyRecord::latitude,      &FrSkyRecord::longitude,     &FrSkyRecord::gpsAltitude,
        &FrSkyRecord::gpsCourse,     &FrSkyRecord::gpsSpeed,      &FrSkyRecord::baroAltitude,
        &FrSkyRecord::verticalSpeed, &FrSkyRecord::rssiPrimary,   &FrSkyRecord::rssiSecondary,
        &FrSkyRecord::vfrPrimary,    &FrSkyRecord::vfrSecondary,  &FrSkyRecord::rxVoltage,
        &FrSkyRecord::txVoltage,     &FrSkyRecord::current,       &FrSkyRecord::batteryVoltage,
        &FrSkyRecord::fuelPercent,   &FrSkyRecord::rfPower,       &FrSkyRecord::accelX,
        &FrSkyRecord::accelY,        &FrSkyRecord::accelZ,        &FrSkyRecord::temp1,
        &FrSkyRecord::temp2,         &FrSkyRecord::distance,      &FrSkyRecord::satellites,
        &FrSkyRecord::linkSNR,       &FrSkyRecord::rfMode,        &FrSkyRecord::downlinkRSSI,
        &FrSkyRecord::downlinkSNR,   &FrSkyRecord::antenna,
    };
    static_assert(std::size(kFields) == kFrSkyLipoCell1);
    return k < kFrSkyLipoCell1 ? record.*kFields[k] : record.lipoCell[k - kFrSkyLipoCell1];
}
inline const std::optional<double>& fieldOf(const FrSkyRecord& record, std::size_t k) {
    return fieldOf(const_cast<FrSkyRecord&>(record), k);
}

// Which cell of a data line feeds which quantity: 0-based positions in the
// header row, found once per file.
struct ColumnIndices {
    std::size_t dateIndex = 0;
    std::size_t timeIndex = 0;
    std::optional<std::size_t> gpsAltitudeIndex;
    std::optional<std::size_t> latitudeIndex;
    std::optional<std::size_t> longitudeIndex;
    std::optional<std::size_t> gpsCombinedLatLonIndex;
    std::optional<std::size_t> gpsCombinedLonLatIndex;
    std::optional<std::size_t> gpsCourseIndex;
    std::optional<std::size_t> gpsSpeedIndex;
    std::optional<std::size_t> barometerAltitudeIndex;
    std::optional<std::size_t> verticalSpeedIndex;
    std::optional<std::size_t> rssiPrimaryIndex;
    std::optional<std::size_t> rssiSecondaryIndex;
    std::optional<std::size_t> vfrPrimaryIndex;
    std::optional<std::size_t> vfrSecondaryIndex;
    std::optional<std::size_t> rxVoltageIndex;
    std::optional<std::size_t> txVoltageIndex;
    std::optional<std::size_t> currentIndex;
    std::optional<std::size_t> batteryVoltageIndex;
    std::optional<std::size_t> fuelPercentIndex;
    std::optional<std::size_t> rfPowerIndex;
    std::optional<std::size_t> accelXIndex;
    std::optional<std::size_t> accelYIndex;
    std::optional<std::size_t> accelZIndex;
    std::optional<std::size_t> temp1Index;
    std::optional<std::size_t> temp2Index;
    std::array<std::optional<std::size_t>, 8> lipoCellIndex;
    std::optional<std::size_t> distanceIndex;
    std::optional<std::size_t> satellitesIndex;
    std::optional<std::size_t> linkSNRIndex;
    std::optional<std::size_t> rfModeIndex;
    std::optional<std::size_t> downlinkRSSIIndex;
    std::optional<std::size_t> downlinkSNRIndex;
    std::optional<std::size_t> antennaIndex;
    // How the signal columns' values read, by their titles.
    frsky::LinkScales linkScales;
};

}  // namespace veltrana
