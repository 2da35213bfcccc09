#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Core/Payloads/InlineList.hpp"
#include "Core/Payloads/PayloadField.hpp"
#include "Core/Payloads/RawReadings.hpp"
#include "Core/Payloads/SensorData.hpp"

namespace veltrana {

// The unit a signal reading is in. A level in dBm and a strength in dB
// both read stronger the higher they are (-40 dBm over -90 dBm), as a
// percentage does: a session's weakest reading is its least.
enum class SignalUnit : std::uint8_t { dBm, dB, percent };

// "dBm", "dB", "%".
std::string_view signalUnitText(SignalUnit unit);

// The units a session's readings of one signal came in, and the unit a value
// among them is in: their one unit, or, where a status gave levels and
// percentages by the sign of its byte, the one that sign tells (a level is
// below every percentage, so a least value is a level whenever any is).
class SignalUnitsSeen {
public:
    void add(SignalUnit unit) { seen_ |= static_cast<std::uint8_t>(1u << static_cast<unsigned>(unit)); }
    void add(const SignalUnitsSeen& other) { seen_ |= other.seen_; }
    bool empty() const { return seen_ == 0; }
    std::optional<SignalUnit> unitOf(double value) const;

private:
    std::uint8_t seen_ = 0;
};

// Receiver status: uptime, voltage, temperature and the two signal bytes.
// Each signal byte is kept as read and once more in the field of its unit:
// a TLM status's byte by its sign, as a level in dBm (negative) or a
// percentage (positive); a FrSky log's by the unit its column's title
// names, which may also be a strength in dB.
struct StandardTelemetryData final : PayloadRecord {
    static constexpr SensorType kKind = SensorType::standardTelemetry;
    static constexpr std::uint16_t kNoUptime = 0xFFFF;
    static constexpr std::uint16_t kNoVoltage = 0xFFFF;
    static constexpr std::int16_t kNoTemperature = 0x7FFF;

    std::uint16_t uptime = 0;     // tenths of a second
    std::uint16_t voltage = 0;    // hundredths of a volt
    std::int16_t temperature = 0; // tenths of a degree Celsius
    std::int8_t dBm_A = 0;
    std::int8_t RSSI = 0;
    WordList spare{0, 0};
    std::optional<std::int8_t> rssi_rx1_dbm;
    std::optional<std::int8_t> rssi_rx1_percent;
    std::optional<std::int8_t> rssi_rx2_dbm;
    std::optional<std::int8_t> rssi_rx2_percent;
    std::optional<std::int8_t> rssi_rx1_db;
    std::optional<std::int8_t> rssi_rx2_db;
    // Older radios send an RPM in the place of the uptime, and their
    // temperature in whole degrees Fahrenheit (kept here in tenths of a
    // degree Celsius, like every other reading of the field).
    std::optional<std::uint16_t> rpm;
    // The link as long-range radio links report it (a TLM status carries
    // none of these): uplink quality in percent, signal-to-noise in dB, the
    // RF mode's number, the transmitter's power in mW, the downlink (the
    // telemetry the transmitter receives) in dBm, percent and dB, and the
    // receiver's active antenna.
    std::optional<std::uint8_t> linkQuality;
    std::optional<std::int8_t> linkSNR;
    std::optional<std::uint8_t> rfMode;
    std::optional<std::uint16_t> rfPower;
    std::optional<std::int8_t> downlinkRSSI;
    std::optional<std::uint8_t> downlinkQuality;
    std::optional<std::int8_t> downlinkSNR;
    std::optional<std::uint8_t> antenna;
    bool olderRadioLayout = false;

    static std::optional<StandardTelemetryData> from(std::span<const std::uint8_t> payload);
    // Sets every field from a complete payload (at least 14 bytes), as
    // from() does: lets a payload be decoded where it is kept.
    void readFrom(std::span<const std::uint8_t> payload);
    // Sets every field from a complete payload of an older radio: RPM in
    // bytes 0-1 (0xFFFF none), pack voltage in bytes 2-3 (0xFFFF none),
    // temperature in whole degrees Fahrenheit in bytes 4-5 (0x7FFF none).
    void readFromOlderRadio(std::span<const std::uint8_t> payload);
    static std::span<const PayloadField> fields();

    // Sets dBm_A and RSSI and derives the signal fields of their units from
    // their signs.
    void setSignals(std::int8_t rx1, std::int8_t rx2);
    // The same in the units given; a unit not given is told by the sign. A
    // byte that is no reading (0, 0x80) fills no field of a unit.
    void setSignals(std::int8_t rx1, std::int8_t rx2, std::optional<SignalUnit> unit1,
                    std::optional<SignalUnit> unit2);
    // Whether dBm_A (signalA) and RSSI (signalB) are readings. An older
    // radio's status has no signal bytes (its bytes 6-7 are 00 in every log
    // seen); a newer one sends 0 where its receiver reports no signal (every
    // status of every shared log that has no signal sensor): a level of
    // 0 dBm or a quality of 0 % is no reading either, as the dBm and
    // percentage fields already hold it. A byte of 0x80 is no reading
    // either (isMeasured).
    bool carriesSignalA() const { return !olderRadioLayout && dBm_A != 0 && isMeasured(dBm_A); }
    bool carriesSignalB() const { return !olderRadioLayout && RSSI != 0 && isMeasured(RSSI); }
    std::optional<std::int8_t> signalA() const { return carriesSignalA() ? std::optional(dBm_A) : std::nullopt; }
    std::optional<std::int8_t> signalB() const { return carriesSignalB() ? std::optional(RSSI) : std::nullopt; }
    // What the pages and summaries title the two signal bytes (dBm_A, RSSI):
    // one per antenna or receiver, whatever their stored names say.
    static constexpr std::string_view kSignalATitle = "Signal A";
    static constexpr std::string_view kSignalBTitle = "Signal B";
    // The unit of each signal's reading: that of the field of a unit that
    // holds it; none without a reading.
    std::optional<SignalUnit> signalAUnit() const;
    std::optional<SignalUnit> signalBUnit() const;
    // The same of a signal byte by its field's name (dBm_A, RSSI); none for
    // any other field.
    std::optional<SignalUnit> signalUnitOf(std::string_view field) const;

    SensorType sensorType() const override { return kKind; }
    void writeDescription(TextTail& tail) const override;
    void writeOlderRadioDescription(TextTail& tail) const;
    // Into the stretch the line's description is written through.
    template <typename Out>
    void writeLinkDescription(Out& out) const;
    bool operator==(const StandardTelemetryData&) const = default;
};

}  // namespace veltrana
