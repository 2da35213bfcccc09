/*
 * Tests the text and numbers shown in summaries: stored field names become titles, field values
 * become plain numbers or nothing, and numbers are written without needless decimals. The first
 * two work from tables of special cases, namely abbreviations and fixed titles for names, and "no
 * reading" markers for values.
 */
#include <gtest/gtest.h>

#include "model/support/SummaryFormatting.hpp"

using namespace veltrana;
using namespace veltrana::app;

TEST(SummaryFormatting, SystemNamesBecomeDisplayNames)
{
    // Parts split at underscores, and empty parts vanish. GPS, ESC, RX and TX are set in capitals
    // whatever their case, while other words get one capital, so RSSI becomes "Rssi".
    const std::pair<QString, QString> cases[] = {
        {"gps_altitude", "GPS Altitude"},
        {"esc_current", "ESC Current"},
        {"rx_RSSI_dbm", "RX Rssi Dbm"},
        {"__vertical__speed", "Vertical Speed"},
        {"Tx_voltage", "TX Voltage"},
        {"altitude", "Altitude"},
        {"", ""},
        {"___", ""},
        // A FrSky log's second RSSI is stored as "vfr_primary": no frame-loss title.
        {"rssi_primary", "Signal A"},
        {"vfr_primary", "Signal B"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(formatSystemName(name), expected) << name.toStdString();
}

TEST(SummaryFormatting, FieldValuesAsNumbersSkipMarkersAndNonNumbers)
{
    // The stored type decides what is a marker: 65535 as unsigned 16 bits is none, yet the same
    // bits as a signed -1 are a reading. Text is not parsed, so "12" gives nothing.
    const std::pair<FieldValue, std::optional<double>> cases[] = {
        {FieldValue{2.5}, 2.5},
        {FieldValue{std::int16_t{-5}}, -5.0},
        {FieldValue{std::uint32_t{4'000'000'000u}}, 4'000'000'000.0},
        {FieldValue{std::uint32_t{0xFFFFFFFFu}}, std::nullopt},  // once 4294967295: 32 bits have markers too
        {FieldValue{std::uint32_t{0x7FFFFFFFu}}, std::nullopt},
        {FieldValue{std::uint16_t{0x7FFF}}, std::nullopt},
        {FieldValue{std::int16_t{-32768}}, std::nullopt},
        {FieldValue{std::int16_t{-1}}, -1.0},
        {FieldValue{std::uint8_t{254}}, 254.0},
        {FieldValue{std::uint8_t{255}}, std::nullopt},
        {FieldValue{std::uint16_t{65534}}, 65534.0},
        {FieldValue{std::uint16_t{65535}}, std::nullopt},
        // A signal byte: a level of -127 dBm is a reading like any other.
        {FieldValue{std::int8_t{-127}}, -127.0},
        {FieldValue{std::string("12")}, std::nullopt},
        {FieldValue{SensorType::esc}, std::nullopt},
        {FieldValue{FieldAbsent{}}, std::nullopt},
        {FieldValue{ByteList{}}, std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The index is printed to find the failing row.
        EXPECT_EQ(readingValue(cases[i].first), cases[i].second) << "case " << i;
    }
}

TEST(SummaryFormatting, SummaryValuesDropNeedlessDecimals)
{
    // Up to three decimals, rounded, then trailing zeros go: 12.3001 becomes 12.300 and then
    // "12.3", and 0.0004 ends as "0".
    const std::pair<double, QString> cases[] = {
        {42.0, "42"},
        {-3.0, "-3"},
        {2.5, "2.5"},
        {3.14159, "3.142"},
        {0.0004, "0"},
        {1'000'000.0, "1000000"},       // whole but too large: the decimal rule, then trimmed
        {1'234'567.25, "1234567.25"},
        {999'999.0, "999999"},
        {-0.5, "-0.5"},
        {12.3001, "12.3"},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(formatSummaryValue(value), expected) << value;
}
