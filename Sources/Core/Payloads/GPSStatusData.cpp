#include "Core/Payloads/GPSStatusData.hpp"

#include "Core/Payloads/BCD.hpp"
#include "Core/Payloads/PayloadBytes.hpp"
#include "Core/Support/DecimalText.hpp"

namespace veltrana {

std::optional<GPSStatusData> GPSStatusData::from(std::span<const std::uint8_t> b) {
    if (!payload::isComplete(b)) return std::nullopt;
    GPSStatusData d;

    std::string speed = bcd::text({b[1], b[0]});
    if (speed.size() >= 2) {
        speed.insert(speed.size() - 1, 1, '.');
        d.speed = bcd::parseNumber(speed);
    }

    std::string time = bcd::text({b[5], b[4], b[3], b[2]});
    if (time.size() >= 6) {
        d.timeUTC.reserve(time.size() + 3);
        d.timeUTC.append(time, 0, 2).append(1, ':').append(time, 2, 2).append(1, ':').append(time, 4, 2);
        if (time.size() > 6) d.timeUTC.append(1, '.').append(time, 6);
    } else {
        d.timeUTC = "00:00:00";
    }

    d.numSats = bcd::parseUInt8(bcd::text({b[6]}));
    d.altitudeHigh = bcd::parseUInt8(bcd::text({b[7]}));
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
