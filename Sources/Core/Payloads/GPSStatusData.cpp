#include "Core/Payloads/GPSStatusData.hpp"

#include "Core/Payloads/BCD.hpp"
#include "Core/Payloads/PayloadBytes.hpp"
#include "Core/Support/DecimalText.hpp"

namespace veltrana {

std::optional<GPSStatusData> GPSStatusData::from(std::span<const std::uint8_t> b) {
    if (!payload::isComplete(b)) return std::nullopt;
    GPSStatusData d;

    // Proper BCD digits are read as numbers; the texts are the rule for
    // anything else and give the same values for digits.
    if (std::optional<std::uint32_t> n = bcd::digits({b[1], b[0]})) {
        d.speed = static_cast<double>(*n) / 10.0;
    } else {
        std::string speed = bcd::text({b[1], b[0]});
        speed.insert(speed.size() - 1, 1, '.');  // never shorter than four characters
        d.speed = bcd::parseNumber(speed);
    }

    std::string time;
    time.reserve(12);
    for (std::uint8_t byte : {b[5], b[4], b[3], b[2]}) bcd::appendText(time, byte);
    if (time.size() >= 6) {
        d.timeUTC.reserve(time.size() + 3);
        d.timeUTC.append(time, 0, 2).append(1, ':').append(time, 2, 2).append(1, ':').append(time, 4, 2);
        if (time.size() > 6) d.timeUTC.append(1, '.').append(time, 6);
    } else {
        d.timeUTC = "00:00:00";
    }

    auto byteValue = [](std::uint8_t byte) {
        if (std::optional<std::uint32_t> n = bcd::digits({byte})) return static_cast<std::uint8_t>(*n);
        return bcd::parseUInt8(bcd::text({byte}));
    };
    d.numSats = byteValue(b[6]);
    d.altitudeHigh = byteValue(b[7]);
    return d;
}

void GPSStatusData::appendDescription(std::string& out) const {
    out += "Speed: ";
    appendFixedAsPrinted(out, speed, 1);
    out += " knots (";
    appendFixedAsPrinted(out, speed * 1.15078, 2);
    out += " mph), Satellites: ";
    appendUnsigned(out, numSats);
    out += ", UTC: ";
    out += timeUTC;
    out += ", AltHigh: ";
    appendUnsigned(out, altitudeHigh);
    if (distance) {
        out += ", Distance: ";
        appendFixedAsPrinted(out, *distance, 1);
        out += " m";
    }
}

}  // namespace veltrana
