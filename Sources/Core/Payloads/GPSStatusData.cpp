#include "Core/Payloads/GPSStatusData.hpp"

#include <cmath>
#include <cstdio>

#include "Core/Payloads/BCD.hpp"
#include "Core/Payloads/PayloadBytes.hpp"
#include "Core/Support/DecimalText.hpp"

namespace veltrana {
namespace {

// The clock from its texts: any nibble of 10 to 15 makes a longer text.
std::string clockText(const std::uint8_t (&clock)[4]) {
    std::string time;
    time.reserve(12);
    for (std::uint8_t byte : clock) bcd::appendText(time, byte);
    if (time.size() < 6) return "00:00:00";
    std::string text;
    text.reserve(time.size() + 3);
    text.append(time, 0, 2).append(1, ':').append(time, 2, 2).append(1, ':').append(time, 4, 2);
    if (time.size() > 6) text.append(1, '.').append(time, 6);
    return text;
}

}  // namespace

std::optional<GPSStatusData> GPSStatusData::from(std::span<const std::uint8_t> b) {
    if (!payload::isComplete(b)) return std::nullopt;
    GPSStatusData d;
    d.readFrom(b);
    return d;
}

void GPSStatusData::readFrom(std::span<const std::uint8_t> b) {
    // Proper BCD digits are read as numbers; the texts are the rule for
    // anything else and give the same values for digits.
    if (std::optional<std::uint32_t> n = bcd::digits({b[1], b[0]})) {
        speed = static_cast<double>(*n) / 10.0;
    } else {
        std::string text = bcd::text({b[1], b[0]});
        text.insert(text.size() - 1, 1, '.');  // never shorter than four characters
        speed = bcd::parseNumber(text);
    }

    const std::uint8_t clock[] = {b[5], b[4], b[3], b[2]};
    if (bcd::digits({clock[0], clock[1], clock[2], clock[3]})) {
        // Digits only, the usual case: "HH:MM:SS.cc" straight from the nibbles.
        char text[11];
        char* p = text;
        for (int i = 0; i < 4; ++i) {
            if (i == 3) {
                *p++ = '.';
            } else if (i > 0) {
                *p++ = ':';
            }
            *p++ = static_cast<char>('0' + (clock[i] >> 4));
            *p++ = static_cast<char>('0' + (clock[i] & 0x0F));
        }
        timeUTC.assign(text, sizeof text);
    } else {
        timeUTC = clockText(clock);
    }

    auto byteValue = [](std::uint8_t byte) {
        if (std::optional<std::uint32_t> n = bcd::digits({byte})) return static_cast<std::uint8_t>(*n);
        return bcd::parseUInt8(bcd::text({byte}));
    };
    numSats = byteValue(b[6]);
    altitudeHigh = byteValue(b[7]);
}

void GPSStatusData::setClock(Instant instant) {
    timeUTC.clear();
    utcDay.reset();
    if (!std::isfinite(instant.secondsSince1970)) return;
    // In whole hundredths, so that the text never rounds up to a 60th second.
    const auto hundredths = static_cast<std::int64_t>(std::floor(instant.secondsSince1970 * 100.0 + 1e-6));
    const std::int64_t perDay = 86'400 * 100;
    const std::int64_t day = hundredths >= 0 ? hundredths / perDay : -((-hundredths + perDay - 1) / perDay);
    const std::int64_t ofDay = hundredths - day * perDay;
    // "HH:MM:SS.cc", every part two digits (ofDay lies in one day): written
    // by hand, as a long log's every status row sets it and a formatted
    // print costs more than the rest of the payload.
    const int parts[] = {static_cast<int>(ofDay / 360'000), static_cast<int>(ofDay / 6'000 % 60),
                         static_cast<int>(ofDay / 100 % 60), static_cast<int>(ofDay % 100)};
    char text[11];
    for (int i = 0; i < 4; ++i) {
        text[3 * i] = static_cast<char>('0' + parts[i] / 10);
        text[3 * i + 1] = static_cast<char>('0' + parts[i] % 10);
        if (i < 3) text[3 * i + 2] = i < 2 ? ':' : '.';
    }
    timeUTC.assign(text, sizeof text);
    utcDay = static_cast<std::int32_t>(day);
}

bool GPSStatusData::operator==(const GPSStatusData& other) const {
    const bool sameSpeed = speed == other.speed || (std::isnan(speed) && std::isnan(other.speed));
    return sameSpeed && timeUTC == other.timeUTC && numSats == other.numSats && altitudeHigh == other.altitudeHigh &&
           distance == other.distance && utcDay == other.utcDay;
}

bool GPSStatusData::isReading() const { return timeUTC.empty() || secondOfDay().has_value(); }

std::optional<double> GPSStatusData::secondOfDay() const {
    // "hh:mm:ss" with hundredths after a point.
    const auto number = [&](std::size_t at) -> int {
        if (at + 2 > timeUTC.size()) return -1;
        const char a = timeUTC[at];
        const char b = timeUTC[at + 1];
        if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
        return (a - '0') * 10 + (b - '0');
    };
    if (timeUTC.size() != 8 && timeUTC.size() != 11) return std::nullopt;
    if (timeUTC[2] != ':' || timeUTC[5] != ':' || (timeUTC.size() == 11 && timeUTC[8] != '.')) return std::nullopt;
    const int hours = number(0);
    const int minutes = number(3);
    const int seconds = number(6);
    const int hundredths = timeUTC.size() == 11 ? number(9) : 0;
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59 || hundredths < 0) {
        return std::nullopt;
    }
    return hours * 3600.0 + minutes * 60.0 + seconds + hundredths / 100.0;
}

void GPSStatusData::writeDescription(TextTail& tail) const {
    tail.text("Speed: ");
    if (std::isfinite(speed)) {
        tail.fixed(speed, 1);
        tail.text(" knots (");
        tail.fixed(speed * 1.15078, 2);
        tail.text(" mph)");
    } else {
        tail.text("n/a");
    }
    tail.text(", Satellites: ");
    tail.unsignedInteger(numSats);
    tail.text(", UTC: ");
    tail.text(timeUTC);
    tail.text(", AltHigh: ");
    tail.unsignedInteger(altitudeHigh);
    if (distance) {
        tail.text(", Distance: ");
        tail.fixed(*distance, 1);
        tail.text(" m");
    }
}

}  // namespace veltrana
