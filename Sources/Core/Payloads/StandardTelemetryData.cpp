/*
 * Fills a receiver status record from a payload in one of two layouts and writes it as a line of
 * text. Both readers overwrite a record that may hold an earlier payload, and each sets the layout
 * flag that later decides which description is written and whether the signal bytes count as
 * readings. Signal bytes pass through setSignals, which keeps them as read and copies each into
 * the field of its unit; the unit queries then look for the field that is filled.
 */
#include "Core/Payloads/StandardTelemetryData.hpp"

#include <bit>
#include <cmath>

#include "Core/Payloads/PayloadBytes.hpp"
#include "Core/Payloads/RawReadings.hpp"
#include "Core/Support/DecimalText.hpp"

namespace veltrana {

std::string_view signalUnitText(SignalUnit unit) {
    switch (unit) {
        case SignalUnit::dBm: return "dBm";
        case SignalUnit::dB: return "dB";
        case SignalUnit::percent: return "%";
    }
    // Reached just for a value outside the three enumerators, which gives an empty text.
    return {};
}

// seen_ holds one bit per unit, at the position of its enumerator. A single set bit is found by
// seen_ & (seen_ - 1) being 0, and its position is the unit: percent alone is binary 100, with 2
// trailing zeros. With several units seen the sign decides, so dB is never the answer then.
std::optional<SignalUnit> SignalUnitsSeen::unitOf(double value) const {
    if (seen_ == 0) return std::nullopt;
    if ((seen_ & (seen_ - 1)) == 0) return static_cast<SignalUnit>(std::countr_zero(seen_));
    return value < 0 ? SignalUnit::dBm : SignalUnit::percent;
}

namespace {

// The unit a status byte's sign tells: a level in dBm below 0, a
// percentage above.
SignalUnit unitBySign(std::int8_t value) { return value < 0 ? SignalUnit::dBm : SignalUnit::percent; }

// The three unit fields of one signal, held by pointer so that splitSignal can serve both signals.
// The fields must outlive the call.
struct UnitFields {
    std::optional<std::int8_t>* dbm;
    std::optional<std::int8_t>* db;
    std::optional<std::int8_t>* percent;
};

// All three fields are cleared before the value is looked at, as the record may still hold the
// last payload's signal in another unit. At most one is filled afterwards: -70 without a given
// unit goes to dBm, 85 to percent, and 0 to none.
void splitSignal(std::int8_t value, std::optional<SignalUnit> unit, const UnitFields& fields) {
    fields.dbm->reset();
    fields.db->reset();
    fields.percent->reset();
    if (value == 0 || !isMeasured(value)) return;
    switch (unit.value_or(unitBySign(value))) {
        case SignalUnit::dBm: *fields.dbm = value; break;
        case SignalUnit::dB: *fields.db = value; break;
        case SignalUnit::percent: *fields.percent = value; break;
    }
}

// splitSignal fills at most one of the three, so the order of these tests matters just for fields
// set by other means.
std::optional<SignalUnit> unitHolding(const std::optional<std::int8_t>& dbm, const std::optional<std::int8_t>& db,
                                      const std::optional<std::int8_t>& percent) {
    if (dbm) return SignalUnit::dBm;
    if (db) return SignalUnit::dB;
    if (percent) return SignalUnit::percent;
    return std::nullopt;
}

}  // namespace

void StandardTelemetryData::setSignals(std::int8_t rx1, std::int8_t rx2) {
    setSignals(rx1, rx2, std::nullopt, std::nullopt);
}

void StandardTelemetryData::setSignals(std::int8_t rx1, std::int8_t rx2, std::optional<SignalUnit> unit1,
                                       std::optional<SignalUnit> unit2) {
    dBm_A = rx1;
    RSSI = rx2;
    splitSignal(rx1, unit1, {&rssi_rx1_dbm, &rssi_rx1_db, &rssi_rx1_percent});
    splitSignal(rx2, unit2, {&rssi_rx2_dbm, &rssi_rx2_db, &rssi_rx2_percent});
}

std::optional<SignalUnit> StandardTelemetryData::signalAUnit() const {
    // The unit fields may be set directly, so the byte itself must count as a reading before they
    // are asked.
    if (!carriesSignalA()) return std::nullopt;
    return unitHolding(rssi_rx1_dbm, rssi_rx1_db, rssi_rx1_percent);
}

std::optional<SignalUnit> StandardTelemetryData::signalBUnit() const {
    if (!carriesSignalB()) return std::nullopt;
    return unitHolding(rssi_rx2_dbm, rssi_rx2_db, rssi_rx2_percent);
}

// Matches the stored field names, not the titles shown to a user (kSignalATitle, kSignalBTitle).
std::optional<SignalUnit> StandardTelemetryData::signalUnitOf(std::string_view field) const {
    if (field == "dBm_A") return signalAUnit();
    if (field == "RSSI") return signalBUnit();
    return std::nullopt;
}

std::optional<StandardTelemetryData> StandardTelemetryData::from(std::span<const std::uint8_t> b) {
    if (!payload::isComplete(b)) return std::nullopt;
    StandardTelemetryData d;
    d.readFrom(b);
    return d;
}

void StandardTelemetryData::readFrom(std::span<const std::uint8_t> b) {
    // A record decoded in place may have held an older radio's status: a leftover rpm would make
    // equal payloads compare unequal, and a leftover layout flag would hide the signals and choose
    // the other description.
    rpm.reset();
    olderRadioLayout = false;
    uptime = payload::u16(b, 0);
    voltage = payload::u16(b, 2);
    temperature = payload::s16(b, 4);
    setSignals(payload::s8(b, 6), payload::s8(b, 7));
    spare = WordList{payload::u16(b, 8), payload::u16(b, 10)};
}

void StandardTelemetryData::readFromOlderRadio(std::span<const std::uint8_t> b) {
    constexpr std::uint16_t kNoRPM = 0xFFFF;
    olderRadioLayout = true;
    // This layout has the RPM in bytes 0-1, where the newer one has the uptime, so the uptime is
    // marked as not sent.
    uptime = kNoUptime;
    const std::uint16_t revolutions = payload::u16(b, 0);
    rpm = revolutions == kNoRPM ? std::nullopt : std::optional<std::uint16_t>(revolutions);
    voltage = payload::u16(b, 2);
    // For example, 70 gives 38 * 50 / 9 = 211.1, kept as 211 (21.1 °C); the description turns that
    // into 69.98 and rounds it to 70.
    const std::int16_t fahrenheit = payload::s16(b, 4);
    // Whole degrees Fahrenheit fit tenths of a degree Celsius without loss:
    // the description gives the degree that was sent back.
    temperature = !isMeasured(fahrenheit)
                      ? kNoTemperature
                      : static_cast<std::int16_t>(std::lround((fahrenheit - 32) * 50.0 / 9.0));
    // Zero is no reading, so this also empties the unit fields a previous payload may have filled.
    setSignals(0, 0);
    spare = WordList{payload::u16(b, 8), payload::u16(b, 10)};
}

void StandardTelemetryData::writeDescription(TextTail& tail) const {
    if (olderRadioLayout) return writeOlderRadioDescription(tail);
    // Fourteen numbers and at most 260 characters of labels, the link's
    // among them: room is opened once for the whole line.
    TailStretch<14 * kStretchNumberRoom + 260> out(tail);
    if (uptime == kNoUptime) {
        out.text("Uptime: N/A");
    } else {
        out.text("Uptime: ");
        out.scaledInteger<1>(uptime);
        out.character('s');
    }
    if (!isMeasured(voltage)) {
        out.text(", Voltage: N/A");
    } else {
        out.text(", Voltage: ");
        out.scaledInteger<2>(voltage);
        out.character('V');
    }
    if (!isMeasured(temperature)) {
        out.text(", Temperature: N/A");
    } else {
        // The Celsius text comes from the stored integer itself; this value serves the Fahrenheit
        // one. A stored 215 is written as 21.5°C (70.7°F).
        const double t = temperature / 10.0;
        out.text(", Temperature: ");
        out.scaledInteger<1>(temperature);
        out.text("°C (");
        out.fixed<1>(t * 9.0 / 5.0 + 32.0);
        out.text("°F)");
    }
    auto signal = [&out](const auto& label, std::optional<std::int8_t> value) {
        out.text(label);
        if (value) {
            out.integer(*value);
        } else {
            out.text("n/a");
        }
    };
    // signalA() and signalB() are empty for a byte of 0 as well as for the marker, so both show as
    // "n/a" rather than as a level of 0.
    signal(", dBm_A: ", signalA());
    signal(", RSSI: ", signalB());
    writeLinkDescription(out);
}

// Only what the log carried is named: a TLM status names none of it.
template <typename Out>
void StandardTelemetryData::writeLinkDescription(Out& out) const {
    auto part = [&out](const auto& label, auto value, const auto& unit) {
        // Tests presence, not value: a link quality of 0 is still written as 0%.
        if (!value) return;
        out.text(label);
        out.integer(static_cast<std::int64_t>(*value));
        out.text(unit);
    };
    part(", Link Quality: ", linkQuality, "%");
    part(", SNR: ", linkSNR, "dB");
    part(", RF Mode: ", rfMode, "");
    part(", TX Power: ", rfPower, "mW");
    part(", Telemetry RSSI: ", downlinkRSSI, "dBm");
    part(", Telemetry Quality: ", downlinkQuality, "%");
    part(", Telemetry SNR: ", downlinkSNR, "dB");
    part(", Antenna: ", antenna, "");
}

void StandardTelemetryData::writeOlderRadioDescription(TextTail& tail) const {
    tail.text("RPM: ");
    if (rpm) {
        tail.unsignedInteger(*rpm);
    } else {
        tail.text("n/a");
    }
    tail.text(", Voltage: ");
    if (!isMeasured(voltage)) {
        tail.text("n/a");
    } else {
        tail.fixed<2>(voltage / 100.0);
        tail.character('V');
    }
    tail.text(", Temperature: ");
    if (!isMeasured(temperature)) {
        tail.text("n/a");
    } else {
        const double celsius = temperature / 10.0;
        // Fahrenheit comes first here, as the unit that was sent. Rounding undoes the loss from
        // storing tenths of a degree Celsius, which is at most 0.05 °C or 0.09 °F, and so gives
        // back the whole degree.
        tail.integer(std::lround(celsius * 9.0 / 5.0 + 32.0));
        tail.text("°F (");
        tail.fixed<1>(celsius);
        tail.text("°C)");
    }
}

}  // namespace veltrana
