#include "Core/Payloads/GPSStatusData.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Core/Payloads/BCD.hpp"
#include "Core/Payloads/PayloadBytes.hpp"
#include "Core/Support/DecimalText.hpp"

namespace veltrana {
namespace {

// "hh:mm:ss.cc", as nearly every status's clock reads.
constexpr std::size_t kClockSize = 11;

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

// "HH:MM:SS.cc" from a status's clock bytes, all of them digits, at `p`:
// the first eight characters as one word, each byte's high digit where its
// pair starts, its low digit after it, the colons between.
void writeClockDigits(char* p, std::span<const std::uint8_t> b) {
    const std::uint64_t pairs = std::uint64_t{b[5]} | std::uint64_t{b[4]} << 24 | std::uint64_t{b[3]} << 48;
    constexpr std::uint64_t kDigit = 0x000F00000F00000Full;
    const std::uint64_t text = ((pairs >> 4) & kDigit) | ((pairs & kDigit) << 8) | 0x30303A30303A3030ull;
    std::memcpy(p, &text, sizeof text);
    p[8] = '.';
    p[9] = static_cast<char>('0' + (b[2] >> 4));
    p[10] = static_cast<char>('0' + (b[2] & 0x0F));
}

// Each field on its own, through its text where it holds a nibble of 10
// to 15: kept apart from readFrom, whose usual case then takes no room for
// texts.
[[gnu::noinline]] void readStatusFieldsOneByOne(std::span<const std::uint8_t> b, GPSStatusData& d) {
    // Proper BCD digits are read as numbers; the texts are the rule for
    // anything else and give the same values for digits.
    if (std::optional<std::uint32_t> n = bcd::digits({b[1], b[0]})) {
        d.speed = static_cast<double>(*n) / 10.0;
    } else {
        std::string text = bcd::text({b[1], b[0]});
        text.insert(text.size() - 1, 1, '.');  // never shorter than four characters
        d.speed = bcd::parseNumber(text);
    }

    const std::uint8_t clock[] = {b[5], b[4], b[3], b[2]};
    if (bcd::digits({clock[0], clock[1], clock[2], clock[3]})) {
        // Digits only, the usual case: "HH:MM:SS.cc" straight from the nibbles.
        d.timeUTC.resize(kClockSize);
        writeClockDigits(d.timeUTC.data(), b);
    } else {
        d.timeUTC = clockText(clock);
    }

    auto byteValue = [](std::uint8_t byte) {
        if (std::optional<std::uint32_t> n = bcd::digits({byte})) return static_cast<std::uint8_t>(*n);
        return bcd::parseUInt8(bcd::text({byte}));
    };
    d.numSats = byteValue(b[6]);
    d.altitudeHigh = byteValue(b[7]);
}

}  // namespace

std::optional<GPSStatusData> GPSStatusData::from(std::span<const std::uint8_t> b) {
    if (!payload::isComplete(b)) return std::nullopt;
    GPSStatusData d;
    d.readFrom(b);
    return d;
}

void GPSStatusData::readFrom(std::span<const std::uint8_t> b) {
    // Speed, clock, satellites and altitude are proper digits in nearly
    // every record: checked at once, each then read straight from its
    // nibbles, the clock written over the text of the last one, of the same
    // size. Anything else is read field by field, which gives the same for
    // digits.
    if (!bcd::allDigits(bcd::lowFirst64(b.data())) || timeUTC.size() != kClockSize) {
        return readStatusFieldsOneByOne(b, *this);
    }
    speed = static_cast<double>(bcd::packedValue(bcd::lowFirst16(b.data()))) / 10.0;
    writeClockDigits(timeUTC.data(), b);
    numSats = static_cast<std::uint8_t>(bcd::packedValue(b[6]));
    altitudeHigh = static_cast<std::uint8_t>(bcd::packedValue(b[7]));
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

namespace {

// The parts of a clock "hh:mm:ss" with hundredths after a point.
struct ClockParts {
    unsigned hours = 0;
    unsigned minutes = 0;
    unsigned seconds = 0;
    unsigned hundredths = 0;
};

// Eight characters as one word, the first in the lowest byte.
static_assert(std::endian::native == std::endian::little, "a clock's characters are read from the lowest byte");
inline std::uint64_t clockWord(const char* text) {
    std::uint64_t word;
    std::memcpy(&word, text, sizeof word);
    return word;
}

// The same of a bound written as a clock's eight characters.
constexpr std::uint64_t boundWord(const char (&text)[9]) {
    std::uint64_t word = 0;
    for (int i = 7; i >= 0; --i) word = word << 8 | static_cast<unsigned char>(text[i]);
    return word;
}

// Whether a clock reads as one a day has, "hh:mm:ss" or "hh:mm:ss.cc": asked
// of every status a pass decodes. The characters of "hh:mm:ss" are checked
// against their bounds at once: setting a byte's top bit and taking a bound
// below 0x80 away borrows from no other byte, and leaves the top bit set
// just where the byte is in bounds. The hundredths are read a character at
// a time, as a status's clock is written (writeClockDigits): a read across
// several of the stores that wrote them waits until all are done.
[[gnu::always_inline]] inline bool clockReads(const std::string& timeUTC) {
    const std::size_t size = timeUTC.size();
    if (size != 8 && size != kClockSize) return false;
    const char* text = timeUTC.data();
    const std::uint64_t first = clockWord(text);
    constexpr std::uint64_t kTops = 0x8080808080808080;
    constexpr std::uint64_t kLowest = boundWord("00:00:00");
    constexpr std::uint64_t kHighest = boundWord("29:59:59") | kTops;
    const std::uint64_t inBounds = ((first | kTops) - kLowest) & (kHighest - first);
    if ((first & kTops) != 0 || (inBounds & kTops) != kTops) return false;
    if (size == kClockSize) {
        const auto digit = [](char c) { return c >= '0' && c <= '9'; };
        if (text[8] != '.' || !digit(text[9]) || !digit(text[10])) return false;
    }
    return (text[0] - '0') * 10 + (text[1] - '0') <= 23;
}

// The clock's parts, when it reads (clockReads). Asked of every status by
// each reading of a session's fixes, clock and statistics: the eight
// characters of "hh:mm:ss" are read as one word.
[[gnu::always_inline]] inline std::optional<ClockParts> clockParts(const std::string& timeUTC) {
    if (!clockReads(timeUTC)) return std::nullopt;
    // Each byte becomes ten times its digit plus the next one's: the pairs'
    // values stand in the bytes of their first digits.
    const std::uint64_t digits = clockWord(timeUTC.data()) & 0x0F0F0F0F0F0F0F0F;
    const std::uint64_t pairs = digits * 10 + (digits >> 8);
    ClockParts parts;
    parts.hours = static_cast<unsigned>(pairs & 0xFF);
    parts.minutes = static_cast<unsigned>(pairs >> 24 & 0xFF);
    parts.seconds = static_cast<unsigned>(pairs >> 48 & 0xFF);
    if (timeUTC.size() == kClockSize) parts.hundredths = (timeUTC[9] - unsigned{'0'}) * 10 + (timeUTC[10] - unsigned{'0'});
    return parts;
}

}  // namespace

bool GPSStatusData::isReading() const { return timeUTC.empty() || clockReads(timeUTC); }

std::optional<double> GPSStatusData::secondOfDay() const {
    const std::optional<ClockParts> parts = clockParts(timeUTC);
    if (!parts) return std::nullopt;
    return parts->hours * 3600.0 + parts->minutes * 60.0 + parts->seconds + parts->hundredths / 100.0;
}

void GPSStatusData::writeDescription(TextTail& tail) const {
    // At most three numbers, two counts and 66 characters of labels; the
    // clock when it is not the usual one goes through the tail.
    TailStretch<5 * kStretchNumberRoom + kClockSize + 80> out(tail);
    out.text("Speed: ");
    if (std::isfinite(speed)) {
        out.fixed<1>(speed);
        out.text(" knots (");
        out.fixed<2>(speed * 1.15078);
        out.text(" mph)");
    } else {
        out.text("n/a");
    }
    out.text(", Satellites: ");
    out.unsignedInteger(numSats);
    out.text(", UTC: ");
    if (timeUTC.size() == kClockSize) {
        // Nearly always "hh:mm:ss.cc": copied without a call, in the pieces
        // it was written in (writeClockDigits), each read whole from one store.
        out.copy<8>(timeUTC.data());
        out.character(timeUTC[8]);
        out.character(timeUTC[9]);
        out.character(timeUTC[10]);
    } else {
        out.text(timeUTC);
    }
    out.text(", AltHigh: ");
    out.unsignedInteger(altitudeHigh);
    if (distance) {
        out.text(", Distance: ");
        out.fixed<1>(*distance);
        out.text(" m");
    }
}

}  // namespace veltrana
