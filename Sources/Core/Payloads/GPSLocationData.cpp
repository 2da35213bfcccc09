#include "Core/Payloads/GPSLocationData.hpp"
#include "Core/Payloads/RawReadings.hpp"

#include <cmath>

#include "Core/Payloads/BCD.hpp"
#include "Core/Payloads/PayloadBytes.hpp"
#include "Core/Support/DecimalText.hpp"

namespace veltrana {
namespace {

// Degrees from a BCD coordinate text: two digits of degrees, then minutes
// with four decimals. A latitude takes everything after the degrees as whole
// minutes; a longitude at most two characters (its hundreds come as a flag).
double coordinate(const std::string& text, bool longitude) {
    bcd::Split parts = bcd::split(text, 4);
    const std::string& w = parts.whole;
    std::string degrees = w.size() >= 2 ? w.substr(0, 2) : std::string("0");
    std::string minutes;
    if (longitude) {
        if (w.size() >= 4) {
            minutes = w.substr(2, 2);
        } else if (w.size() == 3) {
            minutes = w.substr(2, 1);
        }
    } else if (w.size() >= 3) {
        minutes = w.substr(2);
    }
    minutes = (minutes.empty() ? std::string("0") : minutes) + "." + parts.decimals;
    return bcd::parseNumber(degrees) + bcd::parseNumber(minutes) / 60.0;
}

// The same from the coordinate's four BCD bytes as one word, highest
// first, all of them digits: its top byte the degrees, the next the whole
// minutes, the low two the decimals of a minute. Dividing the exact integer
// of minutes is correctly rounded, as reading "MM.mmmm" is, so both give
// the same double.
double coordinateOfDigits(std::uint32_t word) {
    const std::uint32_t bytes = bcd::packedBytes(word);
    const double degrees = static_cast<double>(bytes >> 24);
    const std::uint32_t decimals = ((bytes >> 8) & 0xFFu) * 100 + (bytes & 0xFFu);
    const double minutes = static_cast<double>(((bytes >> 16) & 0xFFu) * 10000 + decimals) / 10000.0;
    return degrees + minutes / 60.0;
}

// A BCD number with one decimal place ("ABC.D"), read either way.
double tenths(std::uint8_t high, std::uint8_t low) {
    if (std::optional<std::uint32_t> n = bcd::digits({high, low})) return static_cast<double>(*n) / 10.0;
    return bcd::decimalValue(bcd::text({high, low}), 1);
}

// The rest of a location once its position's magnitudes are read: the
// flags sign the position (the altitude is always a magnitude, flag bit 7
// does not sign it), and the precision and flags are read.
void signAndFinish(std::span<const std::uint8_t> b, GPSLocationData& d) {
    const std::uint8_t f = b[13];
    if (!(f & GPSLocationData::kNorth)) d.latitude = -d.latitude;

    double lon = d.longitude;
    if (f & GPSLocationData::kLongitudeAbove99) lon += 100.0;
    if (!(f & GPSLocationData::kEast)) lon = -lon;
    if (lon < -180.0) lon += 100.0;
    if (lon > 180.0) lon -= 100.0;
    d.longitude = lon;

    d.HDOP = (b[12] >> 4) + (b[12] & 0x0F) / 10.0;
    d.flags = f;
    d.altitudeHigh = 0;
}

// Altitude, position and course each on its own, through its text where it
// holds a nibble of 10 to 15: kept apart from readFrom, whose usual case
// then calls nothing and keeps nothing across a call.
[[gnu::noinline]] void readLocationFieldsOneByOne(std::span<const std::uint8_t> b, GPSLocationData& d) {
    d.altitudeLow = tenths(b[1], b[0]);
    const std::uint32_t latitude = bcd::lowFirst32(b.data() + 2);
    d.latitude = bcd::allDigits(latitude) ? coordinateOfDigits(latitude)
                                          : coordinate(bcd::text({b[5], b[4], b[3], b[2]}), false);
    const std::uint32_t longitude = bcd::lowFirst32(b.data() + 6);
    d.longitude = bcd::allDigits(longitude) ? coordinateOfDigits(longitude)
                                            : coordinate(bcd::text({b[9], b[8], b[7], b[6]}), true);
    d.course = tenths(b[11], b[10]);
    signAndFinish(b, d);
}

}  // namespace

std::optional<GPSLocationData> GPSLocationData::from(std::span<const std::uint8_t> b) {
    if (!payload::isComplete(b)) return std::nullopt;
    GPSLocationData d;
    d.readFrom(b);
    return d;
}

void GPSLocationData::readFrom(std::span<const std::uint8_t> b) {
    // Altitude, position and course are proper digits in nearly every
    // record: checked at once, each number then read straight from its
    // nibbles.
    const std::uint8_t* p = b.data();
    if (!bcd::allDigits(bcd::lowFirst64(p)) || !bcd::allDigits(bcd::lowFirst32(p + 8))) {
        return readLocationFieldsOneByOne(b, *this);
    }
    altitudeLow = static_cast<double>(bcd::packedValue(bcd::lowFirst16(p))) / 10.0;
    latitude = coordinateOfDigits(bcd::lowFirst32(p + 2));
    longitude = coordinateOfDigits(bcd::lowFirst32(p + 6));
    course = static_cast<double>(bcd::packedValue(bcd::lowFirst16(p + 10))) / 10.0;
    signAndFinish(b, *this);
}

bool GPSLocationData::hasValidFix() const {
    // An HDOP the log does not carry (NaN) says nothing against the fix.
    return latitude != 0.0 && std::fabs(latitude) <= 90.0 && longitude != 0.0 && std::fabs(longitude) <= 180.0 &&
           !(HDOP >= 5.0);
}

void GPSLocationData::writeDescription(TextTail& tail) const {
    const double a = altitude();
    const double ft = a * kFeetPerMetre;
    const bool valid = hasValidFix();
    // At most six numbers, and 73 characters of labels (the invalid lead's).
    TailStretch<6 * kStretchNumberRoom + 80> out(tail);
    if (valid) {
        out.text("Lat: ");
    } else {
        out.text("GPS Location: Invalid (no satellite fix) - Lat: ");
    }
    out.fixed<7>(latitude);
    out.text("°, Lon: ");
    out.fixed<7>(longitude);
    out.text("°, Alt: ");
    out.fixed<1>(a);
    out.text("m (");
    out.fixed<2>(ft);
    out.text(" ft)");
    if (!valid) return;
    // A course or HDOP the log does not carry is named as no reading.
    out.text(", Course: ");
    if (std::isfinite(course)) {
        out.fixed<1>(course);
        out.text("°");
    } else {
        out.text("n/a");
    }
    out.text(", HDOP: ");
    if (std::isfinite(HDOP)) {
        out.fixed<1>(HDOP);
    } else {
        out.text("n/a");
    }
    out.text(", Flags: 0x");
    out.hexByte(flags);
}

}  // namespace veltrana
