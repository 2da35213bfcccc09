/*
 * Turns the cells of one data line into a moment and a set of numbers, and writes a decoded record
 * as one line of log text. A Plan worked out from the column positions lists which cell feeds
 * which field. decodeRow then reads time and position first, which also clears the mask of present
 * fields, and after that the listed number cells. Common shapes take a short path, and anything
 * else falls back to a general reader that also words the errors. A bad time or a malformed
 * combined position throws, while an unreadable number just leaves its field absent. Rows that
 * share a LocalClock save time zone lookups, because it remembers the last minute it resolved.
 */
#include "Parsers/FrSky/FrSkyRowDecoder.hpp"

#include <locale.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Core/Configuration/FrSkyError.hpp"
#include "Core/Support/Format.hpp"
#include "Core/Support/PlainDecimal.hpp"

namespace veltrana {
namespace {

// Numbers in a log are written with a point whatever the machine's language;
// one C locale object serves every conversion (strtod_l takes it explicitly,
// so nothing thread-wide is switched).
locale_t numberLocale() {
    // Made on first use, once even when several threads arrive together, and kept until the
    // process ends.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// A small left-to-right reader for the fixed date and time shapes.
class Scanner {
public:
    // Keeps a view, so the text has to outlive the scanner.
    explicit Scanner(std::string_view text) : text_(text) {}

    // Takes up to maxDigits digits and fails if fewer than minDigits were there or one more digit
    // follows: with limits 1 and 2, "7" and "07" read but "007" does not. On failure `value` is
    // untouched, yet the position has moved, so a scanner that failed cannot try another shape
    // from the same place.
    bool number(int minDigits, int maxDigits, int& value) {
        int count = 0;
        int v = 0;
        while (pos_ < text_.size() && count < maxDigits && isDigit(text_[pos_])) {
            v = v * 10 + (text_[pos_] - '0');
            ++pos_;
            ++count;
        }
        if (count < minDigits || (pos_ < text_.size() && isDigit(text_[pos_]))) return false;
        value = v;
        return true;
    }

    // Digits after a decimal point, as a fraction of one.
    bool fraction(double& value) {
        // Sums digit by digit: "25" gives 2 * 0.1 + 5 * 0.01. There is no limit on the digits, and
        // no digit at all is a failure. readCommonTimestamp repeats this arithmetic, so a change
        // here has to be made there too.
        std::size_t start = pos_;
        double scale = 0.1;
        double v = 0.0;
        while (pos_ < text_.size() && isDigit(text_[pos_])) {
            v += (text_[pos_] - '0') * scale;
            scale /= 10.0;
            ++pos_;
        }
        value = v;
        return pos_ > start;
    }

    // Moves on only when the character matches.
    bool literal(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    bool atEnd() const { return pos_ == text_.size(); }

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    std::string_view text_;
    std::size_t pos_ = 0;
};

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, since it indexes the table; callers test its range first.
int daysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

// Strips tabs and the Unicode spaces as well, by the same rule as the other cells.
std::string_view stripSpaces(std::string_view s) { return FrSkyRowDecoder::trimWhitespace(s); }

// Reads the date cell and the time cell by the shape the time cell shows.
// Returns false when the text does not have that shape or names no real
// date and time.
bool readTimestamp(std::string_view date, std::string_view time, int colons, bool withFraction, int& year,
                   int& month, int& day, int& hour, int& minute, double& seconds) {
    // White space around a cell is accepted, but inside it makes the shape fail.
    Scanner d(stripSpaces(date));
    if (!d.number(4, 4, year) || !d.literal('-') || !d.number(1, 2, month) || !d.literal('-') ||
        !d.number(1, 2, day) || !d.atEnd())
        return false;

    Scanner t(stripSpaces(time));
    // With one colon the cell holds minutes and seconds and the hour stays 0: "05:30.5" is 5
    // minutes and 30.5 seconds past midnight of the date.
    hour = 0;
    if (colons == 2 && (!t.number(1, 2, hour) || !t.literal(':'))) return false;
    int wholeSeconds = 0;
    if (!t.number(1, 2, minute) || !t.literal(':') || !t.number(1, 2, wholeSeconds)) return false;
    double fraction = 0.0;
    // Once a point was seen anywhere in the cell, it must stand right after the seconds and have a
    // digit behind it.
    if (withFraction && (!t.literal('.') || !t.fraction(fraction))) return false;
    if (!t.atEnd()) return false;

    // The order matters: the month is known to be in range before daysInMonth uses it as an index.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return false;
    // A leap second written as 60 is refused, like any other value past 59.
    if (hour > 23 || minute > 59 || wholeSeconds > 59) return false;
    seconds = wholeSeconds + fraction;
    return true;
}

// The shape nearly every row has, "yyyy-MM-dd" and "HH:mm:ss.SSS" without
// white space, read straight and checked as readTimestamp checks it (the
// fraction summed digit by digit the same way, so that it is the same
// number). False for anything else, which readTimestamp then reads, and
// words the failure of.
bool readCommonTimestamp(std::string_view date, std::string_view time, int& year, int& month, int& day,
                         int& hour, int& minute, double& seconds) {
    // Characters below '0' wrap to large unsigned values, so one comparison tests both ends of the
    // range.
    auto digit = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
    auto two = [](const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); };
    // These sizes make the fixed offsets below readable and leave room for at least one digit
    // after the point at offset 8.
    if (date.size() != 10 || time.size() < 10) return false;
    const char* d = date.data();
    const char* t = time.data();
    if (!(digit(d[0]) && digit(d[1]) && digit(d[2]) && digit(d[3]) && d[4] == '-' && digit(d[5]) && digit(d[6]) &&
          d[7] == '-' && digit(d[8]) && digit(d[9])))
        return false;
    if (!(digit(t[0]) && digit(t[1]) && t[2] == ':' && digit(t[3]) && digit(t[4]) && t[5] == ':' && digit(t[6]) &&
          digit(t[7]) && t[8] == '.'))
        return false;
    // The scales of the fraction's digits as Scanner::fraction makes them,
    // one division after another, made once: a division per digit was a
    // good part of reading a row's time.
    static constexpr std::array<double, 12> kScales = [] {
        // Built by repeated division because literals such as 0.001 could differ in the last bit,
        // and the two readers would then disagree on the same text.
        std::array<double, 12> scales{};
        double scale = 0.1;
        for (double& s : scales) {
            s = scale;
            scale /= 10.0;
        }
        return scales;
    }();
    // At most 12 digits after the point fit the table, so a cell longer than 21 characters goes to
    // readTimestamp, which has no such limit.
    if (time.size() > 9 + kScales.size()) return false;
    double fraction = 0.0;
    // For "12:34:56.789" the first digit of the fraction is at offset 9, and the sum is 7 * 0.1 +
    // 8 * 0.01 + 9 * 0.001.
    for (std::size_t k = 9; k < time.size(); ++k) {
        if (!digit(t[k])) return false;
        fraction += (t[k] - '0') * kScales[k - 9];
    }
    // The results are written before the ranges are checked, so after a false return they may hold
    // values of no real date. parseTimestamp starts its second attempt with fresh variables.
    year = two(d) * 100 + two(d + 2);
    month = two(d + 5);
    day = two(d + 8);
    hour = two(t);
    minute = two(t + 3);
    const int wholeSeconds = two(t + 6);
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return false;
    if (hour > 23 || minute > 59 || wholeSeconds > 59) return false;
    seconds = wholeSeconds + fraction;
    return true;
}

// A position cell's two numbers parted by one plain space and no other
// white space (how the radios write it): the pieces the general split
// would find. False for any other text.
bool splitAtOneSpace(std::string_view text, std::string_view (&pieces)[2]) {
    // A space at the start, a space at the end or none at all leaves fewer than two pieces to hand
    // out here.
    const std::size_t space = text.find(' ');
    if (space == 0 || space == std::string_view::npos || space + 1 >= text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes from 0xC2 up may also belong to characters that are no white space. Refusing them
        // costs only time, as the general split then decides.
        const auto c = static_cast<unsigned char>(text[i]);
        // Every other byte a white space can start with.
        if ((c == ' ' && i != space) || c == '\t' || c >= 0xC2) return false;
    }
    pieces[0] = text.substr(0, space);
    pieces[1] = text.substr(space + 1);
    return true;
}

// The value as printf's "%.<precision>f" writes it in the C locale; the
// conversion is locale-free and much cheaper, which matters on a line
// written for every row.
void appendFixed(std::string& out, double value, int precision) {
    // The longest finite double has 309 digits before the point; with a sign, the point and the at
    // most 6 decimals asked for in this file, that fits the buffer.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    if (result.ec == std::errc()) {
        out.append(buffer, result.ptr);
    } else {
        cformatAppend(out, "%.*f", precision, value);
    }
}

// `first` is shared by the parts of one line, so that the separator stands between parts and not
// before the first one, whichever fields are absent.
void appendPart(std::string& out, bool& first, std::string_view key, int precision, double value,
                std::string_view unit) {
    if (!first) out += ", ";
    first = false;
    out += key;
    appendFixed(out, value, precision);
    out += unit;
}

}  // namespace

// Packs the minute into one number, with 13 and 32 as steps because months and days count from 1.
// For 2024-05-17 13:45 it goes 2024 * 13 + 5 = 26317, * 32 + 17 = 842161, * 24 + 13 = 20211877, *
// 60 + 45 = 1212712665. The seconds stay out of the key, so the rows of one minute share it.
std::optional<Instant> FrSkyRowDecoder::LocalClock::instant(int year, int month, int day, int hour, int minute,
                                                            double seconds) {
    // Month, day, hour and minute are in range here, so the key gives them back.
    long long key = ((((static_cast<long long>(year) * 13 + month) * 32 + day) * 24 + hour) * 60) + minute;
    // While deferring, no time zone work is done: the Instant returned holds just the seconds
    // within the minute, and is no real moment until the start that minuteStart gives for the
    // noted key is added.
    if (deferring_) {
        notedKey_ = key;
        return Instant(seconds);
    }
    std::optional<double> start = minuteStart(key);
    if (!start) return std::nullopt;
    return Instant(*start + seconds);
}

// Undoes the packing of instant() in reverse order and asks the C library for the start of that
// minute in the local time zone. A key equal to the last one is answered from memory, so a run of
// rows in one minute costs a single mktime call. The clock changes state here, so threads must not
// share one without locking.
std::optional<double> FrSkyRowDecoder::LocalClock::minuteStart(long long key) {
    if (key != lastKey_) {
        long long rest = key;
        std::tm tm{};
        tm.tm_min = static_cast<int>(rest % 60);
        rest /= 60;
        tm.tm_hour = static_cast<int>(rest % 24);
        rest /= 24;
        tm.tm_mday = static_cast<int>(rest % 32);
        rest /= 32;
        // std::tm counts months from 0 and years from 1900.
        tm.tm_mon = static_cast<int>(rest % 13) - 1;
        tm.tm_year = static_cast<int>(rest / 13) - 1900;
        tm.tm_sec = 0;
        // A negative value lets the library work out whether daylight saving time applies at that
        // date.
        tm.tm_isdst = -1;
        std::time_t t = std::mktime(&tm);
        // -1 is an error here: a minute's start never falls on 23:59:59.
        if (t == static_cast<std::time_t>(-1)) return std::nullopt;
        // Stored only after success, so a minute that failed does not take the place of the last
        // good one.
        lastKey_ = key;
        lastMinuteStart_ = static_cast<double>(t);
    }
    return lastMinuteStart_;
}

// Tries the common shape first, then the general one, and throws FrSkyError::invalidTimestamp when
// neither gives a moment. Without a clock a temporary one is used, which means a mktime call for
// the row.
Instant FrSkyRowDecoder::parseTimestamp(std::string_view date, std::string_view time, LocalClock* clock) {
    {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0;
        double seconds = 0.0;
        if (readCommonTimestamp(date, time, year, month, day, hour, minute, seconds)) {
            LocalClock once;
            const std::optional<Instant> result =
                (clock ? clock : &once)->instant(year, month, day, hour, minute, seconds);
            // When the clock has no answer for a well-formed time, control goes on to the general
            // reading, whose end words the error.
            if (result) return *result;
        }
    }
    // The count of colons and the presence of a point, taken from the time cell alone, choose
    // which of four shapes is expected.
    int colons = 0;
    bool withFraction = false;
    for (char c : time) {
        if (c == ':') ++colons;
        if (c == '.') withFraction = true;
    }
    // A lambda, so that the text is put together only when an error is thrown.
    auto text = [&] {
        std::string s;
        s.reserve(date.size() + 1 + time.size());
        s.append(date);
        s += ' ';
        s.append(time);
        return s;
    };
    // An empty time cell has no colon and ends here, before the date is looked at.
    if (colons != 1 && colons != 2) {
        throw FrSkyError::invalidTimestamp("Could not parse '" + text() +
                                           "' \u2014 expected HH:MM:SS.mmm or MM:SS.mmm");
    }

    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double seconds = 0.0;
    std::optional<Instant> result;
    if (readTimestamp(date, time, colons, withFraction, year, month, day, hour, minute, seconds)) {
        if (clock) {
            result = clock->instant(year, month, day, hour, minute, seconds);
        } else {
            LocalClock once;
            result = once.instant(year, month, day, hour, minute, seconds);
        }
    }
    if (!result) {
        // The pattern follows from the time cell, so it is named even when the date is what did
        // not read.
        const char* pattern = colons == 2 ? (withFraction ? "yyyy-MM-dd HH:mm:ss.SSS" : "yyyy-MM-dd HH:mm:ss")
                                          : (withFraction ? "yyyy-MM-dd mm:ss.SSS" : "yyyy-MM-dd mm:ss");
        throw FrSkyError::invalidTimestamp("Could not parse '" + text() + "' with detected format " + pattern);
    }
    return *result;
}

// Goes from the cheapest conversion to the most general one. The whole text has to be a number:
// "12.5V" gives nothing rather than 12.5, and so does an empty text.
std::optional<double> FrSkyRowDecoder::parseNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    double plain = 0.0;
    if (readShortPlainDecimal(text, plain)) return plain;
    // Other decimal numbers (long ones, exponents) take the fast locale-free
    // conversion, which reads exactly the same value; the C library's
    // conversion decides everything else (a sign "+", hexadecimal, overflow).
    double fast = 0.0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), fast);
    if (ec == std::errc() && end == text.data() + text.size()) return fast;

    // strtod_l needs a terminating zero, which a view into a line does not have. Texts of up to 63
    // characters are copied to the stack, longer ones to the heap.
    char stackBuffer[64];
    std::string heapBuffer;
    const char* start;
    if (text.size() < sizeof stackBuffer) {
        std::memcpy(stackBuffer, text.data(), text.size());
        stackBuffer[text.size()] = '\0';
        start = stackBuffer;
    } else {
        heapBuffer.assign(text);
        start = heapBuffer.c_str();
    }
    char* stop = nullptr;
    double value = strtod_l(start, &stop, numberLocale());
    // Stopping early means that something other than a number follows. An overflow such as "1e999"
    // does not stop early and comes back as infinity.
    if (stop != start + text.size()) return std::nullopt;
    return value;
}

// The index is not checked against the row, so the row must have a cell for every mapped column.
std::optional<double> FrSkyRowDecoder::doubleAt(std::span<const std::string_view> values,
                                                std::optional<std::size_t> index) {
    if (!index) return std::nullopt;
    return parseNumber(trimWhitespace(values[*index]));
}

namespace {

// The two numbers of a position cell, read by `read` (a number's text to
// its value, false for none); throws FrSkyError::invalidGPSData unless
// there are exactly two and both read.
template <class Read>
void readGPSCombined(std::string_view text, Read&& read) {
    std::string_view pieces[2];
    int count = 0;
    std::size_t i = 0;
    // On success the index is set to the end, which skips the general split below.
    if (splitAtOneSpace(text, pieces)) {
        count = 2;
        i = text.size();
    }
    while (i < text.size()) {
        if (std::size_t ws = FrSkyRowDecoder::whitespaceLengthAt(text, i)) {
            i += ws;
            continue;
        }
        std::size_t start = i;
        while (i < text.size() && FrSkyRowDecoder::whitespaceLengthAt(text, i) == 0) ++i;
        // Further pieces are counted but not stored, so "47.1 8.5 430" ends with a count of 3 and
        // is refused without writing past the array.
        if (count < 2) pieces[count] = text.substr(start, i - start);
        ++count;
    }
    if (count != 2 || !read(0, pieces[0]) || !read(1, pieces[1])) {
        throw FrSkyError::invalidGPSData("Invalid format: '" + std::string(text) + "'");
    }
}

}  // namespace

// The result is latitude then longitude whichever order the text has: "8.5 47.1" with latFirst
// false returns {47.1, 8.5}.
std::pair<double, double> FrSkyRowDecoder::parseGPSCombined(std::string_view text, bool latFirst) {
    double numbers[2] = {0.0, 0.0};
    readGPSCombined(text, [&](int n, std::string_view piece) {
        const std::optional<double> number = parseNumber(piece);
        if (number) numbers[n] = *number;
        return number.has_value();
    });
    return latFirst ? std::pair{numbers[0], numbers[1]} : std::pair{numbers[1], numbers[0]};
}

// A short plain decimal is kept as a code made from its parts; any other number gets kWideCode and
// its full value in `wide`. The two belong together and must be stored as a pair. When the text is
// no number, both stay as they were.
bool FrSkyRowDecoder::parseNumberCode(std::string_view text, frsky::ValueCode& code, double& wide) {
    PlainDecimalParts parts;
    if (scanShortPlainDecimal(text, parts)) {
        code = frsky::codeOfParts(parts, wide);
        return true;
    }
    const std::optional<double> number = parseNumber(text);
    if (!number) return false;
    code = frsky::kWideCode;
    wide = *number;
    return true;
}

// Works out once what would otherwise be asked for every row: which columns exist. `numbers` pairs
// a field with its cell for the mapped columns, and `fields` has a bit for each field those
// columns can fill. Latitude and longitude are not in `numbers`, because decodeTimeAndPosition
// reads them. A new quantity needs a line here, or its cell is never decoded.
FrSkyRowDecoder::Plan::Plan(const ColumnIndices& columns) : indices(columns) {
    auto add = [&](FrSkyField field, const std::optional<std::size_t>& cell) {
        if (cell) numbers.emplace_back(static_cast<std::uint8_t>(field), *cell);
    };
    for (std::size_t cell = 0; cell < columns.lipoCellIndex.size(); ++cell) {
        add(static_cast<FrSkyField>(kFrSkyLipoCell1 + cell), columns.lipoCellIndex[cell]);
    }
    add(kFrSkyGpsAltitude, columns.gpsAltitudeIndex);
    add(kFrSkyGpsCourse, columns.gpsCourseIndex);
    add(kFrSkyGpsSpeed, columns.gpsSpeedIndex);
    add(kFrSkyBaroAltitude, columns.barometerAltitudeIndex);
    add(kFrSkyVerticalSpeed, columns.verticalSpeedIndex);
    add(kFrSkyRssiPrimary, columns.rssiPrimaryIndex);
    add(kFrSkyRssiSecondary, columns.rssiSecondaryIndex);
    add(kFrSkyVfrPrimary, columns.vfrPrimaryIndex);
    add(kFrSkyVfrSecondary, columns.vfrSecondaryIndex);
    add(kFrSkyRxVoltage, columns.rxVoltageIndex);
    add(kFrSkyTxVoltage, columns.txVoltageIndex);
    add(kFrSkyCurrent, columns.currentIndex);
    add(kFrSkyBatteryVoltage, columns.batteryVoltageIndex);
    add(kFrSkyFuelPercent, columns.fuelPercentIndex);
    add(kFrSkyRfPower, columns.rfPowerIndex);
    add(kFrSkyAccelX, columns.accelXIndex);
    add(kFrSkyAccelY, columns.accelYIndex);
    add(kFrSkyAccelZ, columns.accelZIndex);
    add(kFrSkyTemp1, columns.temp1Index);
    add(kFrSkyTemp2, columns.temp2Index);
    add(kFrSkyDistance, columns.distanceIndex);
    add(kFrSkySatellites, columns.satellitesIndex);
    add(kFrSkyLinkSNR, columns.linkSNRIndex);
    add(kFrSkyRfMode, columns.rfModeIndex);
    add(kFrSkyDownlinkRSSI, columns.downlinkRSSIIndex);
    add(kFrSkyDownlinkSNR, columns.downlinkSNRIndex);
    add(kFrSkyAntenna, columns.antennaIndex);
    // The mask needs 64 bits, since the last LiPo cell is field 36; shifting a plain int that far
    // would be undefined.
    for (const auto& [field, cell] : numbers) fields |= std::uint64_t{1} << field;
    // Either combined column can supply both coordinates, while a separate column adds just its
    // own bit.
    if (columns.gpsCombinedLatLonIndex || columns.gpsCombinedLonLatIndex || columns.latitudeIndex) {
        fields |= std::uint64_t{1} << kFrSkyLatitude;
    }
    if (columns.gpsCombinedLatLonIndex || columns.gpsCombinedLonLatIndex || columns.longitudeIndex) {
        fields |= std::uint64_t{1} << kFrSkyLongitude;
    }
}

// The first call has to stay first, because it resets `present`, to which the number cells then
// add their bits. Entries of `out` whose bit is not set may hold leftovers of an earlier row and
// must not be read.
void FrSkyRowDecoder::decodeRow(std::span<const std::string_view> values, const Plan& plan, LocalClock* clock,
                                Instant& instant, std::uint64_t& present, Values& out) {
    decodeTimeAndPosition(values, plan, clock, instant, present, out);
    for (const auto& [field, cell] : plan.numbers) decodeNumberCell(values[cell], field, present, out);
}

void FrSkyRowDecoder::decodeTimeAndPosition(std::span<const std::string_view> values, const Plan& plan,
                                            LocalClock* clock, Instant& instant, std::uint64_t& present,
                                            Values& out) {
    const ColumnIndices& indices = plan.indices;
    // Comes before anything else, so a row without a readable time throws before a number is
    // decoded.
    instant = parseTimestamp(values[indices.dateIndex], values[indices.timeIndex], clock);
    present = 0;
    auto combinedCell = [&](std::optional<std::size_t> index) -> std::string_view {
        return index ? trimWhitespace(values[*index]) : std::string_view();
    };
    // When both combined columns have text, the one with latitude first wins and the other is not
    // read.
    std::string_view latLon = combinedCell(indices.gpsCombinedLatLonIndex);
    std::string_view lonLat = combinedCell(indices.gpsCombinedLonLatIndex);
    // An empty combined cell falls through to the separate columns. One that has text but is
    // malformed throws, so it costs the row and not just its position.
    if (!latLon.empty() || !lonLat.empty()) {
        const bool latFirst = !latLon.empty();
        const std::string_view text = latFirst ? latLon : lonLat;
        const std::size_t firstField = latFirst ? kFrSkyLatitude : kFrSkyLongitude;
        const std::size_t secondField = latFirst ? kFrSkyLongitude : kFrSkyLatitude;
        // Two plain decimals parted by one space, as the radios write them:
        // the pieces the general reading would find.
        const char* const end = text.data() + text.size();
        PlainDecimalParts first, second;
        const char* const space = readShortPlainDecimalAt(text.data(), end, first);
        // The pointer is compared with the end before it is read, and the second number must
        // finish exactly at the end, so trailing text goes to the general reading.
        if (space && space < end && *space == ' ' && readShortPlainDecimalAt(space + 1, end, second) == end) {
            out.codes[firstField] = frsky::codeOfParts(first, out.wide[firstField]);
            out.codes[secondField] = frsky::codeOfParts(second, out.wide[secondField]);
        } else {
            readGPSCombined(text, [&](int n, std::string_view piece) {
                const std::size_t field = n == 0 ? firstField : secondField;
                return parseNumberCode(piece, out.codes[field], out.wide[field]);
            });
        }
        // Both bits are set together: this point is reached only when both numbers were read, as
        // readGPSCombined throws otherwise.
        present |= std::uint64_t{1} << kFrSkyLatitude | std::uint64_t{1} << kFrSkyLongitude;
        return;
    }
    // Separate columns are judged one by one: a missing or unreadable latitude leaves its bit
    // clear, does not throw, and does not stop the longitude from being read.
    auto setNumber = [&](std::size_t field, std::optional<std::size_t> index) {
        if (index && parseNumberCode(trimWhitespace(values[*index]), out.codes[field], out.wide[field])) {
            present |= std::uint64_t{1} << field;
        }
    };
    setNumber(kFrSkyLatitude, indices.latitudeIndex);
    setNumber(kFrSkyLongitude, indices.longitudeIndex);
}

void FrSkyRowDecoder::decodeNumberCell(std::string_view cell, std::size_t field, std::uint64_t& present,
                                       Values& out) {
    // A plain decimal has nothing to trim: it starts with a digit or a minus
    // and ends with a digit.
    PlainDecimalParts parts;
    if (scanShortPlainDecimal(cell, parts)) {
        out.codes[field] = frsky::codeOfParts(parts, out.wide[field]);
    } else if (!parseNumberCode(trimWhitespace(cell), out.codes[field], out.wide[field])) {
        // An empty or unreadable cell leaves the bit clear and the row goes on.
        return;
    }
    present |= std::uint64_t{1} << field;
}

FrSkyRecord FrSkyRowDecoder::parseRecord(std::span<const std::string_view> values, const ColumnIndices& indices,
                                         LocalClock* clock) {
    FrSkyRecord record;
    parseRecord(values, indices, clock, record);
    return record;
}

// Builds a Plan on each call, so code that reads many rows of one file does better to keep a Plan
// and call decodeRow.
void FrSkyRowDecoder::parseRecord(std::span<const std::string_view> values, const ColumnIndices& indices,
                                  LocalClock* clock, FrSkyRecord& record) {
    Instant instant;
    std::uint64_t present = 0;
    Values decoded;
    decodeRow(values, Plan(indices), clock, instant, present, decoded);
    // The record is cleared only after decoding succeeded: if decodeRow throws, the caller's
    // record is unchanged, and if not, no field of an earlier row survives.
    record = FrSkyRecord();
    record.absoluteTimestamp = instant;
    for (std::size_t k = 0; k < kFrSkyFieldCount; ++k) {
        if ((present >> k) & 1) fieldOf(record, k) = decoded.value(k);
    }
}

std::string FrSkyRowDecoder::formatRecordData(const FrSkyRecord& r, int lineNum) {
    std::string out = "Line " + std::to_string(lineNum) + ": ";
    bool first = true;
    out.reserve(out.size() + 400);
    auto part = [&](std::string_view key, const std::optional<double>& v, int precision, std::string_view unit) {
        if (v) appendPart(out, first, key, precision, *v, unit);
    };
    part("gps_latitude=", r.latitude, 6, "");
    part("gps_longitude=", r.longitude, 6, "");
    part("gps_altitude=", r.gpsAltitude, 1, "m");
    part("gps_course=", r.gpsCourse, 1, "\u00B0");
    part("gps_speed=", r.gpsSpeed, 1, "km/h");
    part("barometer_altitude=", r.baroAltitude, 1, "m");
    part("vertical_speed=", r.verticalSpeed, 2, "m/s");
    part("rssi_primary=", r.rssiPrimary, 0, "dBm");
    part("rssi_secondary=", r.rssiSecondary, 0, "dBm");
    part("vfr_primary=", r.vfrPrimary, 0, "%");
    part("vfr_secondary=", r.vfrSecondary, 0, "%");
    part("rx_voltage=", r.rxVoltage, 2, "V");
    part("tx_voltage=", r.txVoltage, 2, "V");
    part("current=", r.current, 2, "A");
    part("battery_voltage=", r.batteryVoltage, 2, "V");
    part("fuel_percent=", r.fuelPercent, 0, "%");
    part("rf_power=", r.rfPower, 0, "mW");
    part("accel_x=", r.accelX, 2, "g");
    part("accel_y=", r.accelY, 2, "g");
    part("accel_z=", r.accelZ, 2, "g");
    part("temp_1=", r.temp1, 1, "\u00B0C");
    part("temp_2=", r.temp2, 1, "\u00B0C");
    for (std::size_t cell = 0; cell < r.lipoCell.size(); ++cell) {
        if (!r.lipoCell[cell]) continue;
        // The array has no terminating zero, so its size is passed along. Adding the index to '1'
        // gives one digit, which is enough for the eight cells.
        const char key[] = {'l', 'i', 'p', 'o', '_', 'c', 'e', 'l', 'l', '_', static_cast<char>('1' + cell), '='};
        appendPart(out, first, std::string_view(key, sizeof key), 2, *r.lipoCell[cell], "V");
    }
    part("gps_distance=", r.distance, 1, "m");
    part("gps_satellites=", r.satellites, 0, "");
    part("link_snr=", r.linkSNR, 0, "dB");
    part("rf_mode=", r.rfMode, 0, "");
    part("downlink_rssi=", r.downlinkRSSI, 0, "dBm");
    part("downlink_snr=", r.downlinkSNR, 0, "dB");
    part("rx_antenna=", r.antenna, 0, "");
    return out;
}

// Returns how many bytes the white space character at `at` takes, or 0 if there is none or the
// text ends there, which is what stops the loops that call it. Carriage return and line feed do
// not count as white space.
std::size_t FrSkyRowDecoder::whitespaceLengthAt(std::string_view s, std::size_t at) {
    if (at >= s.size()) return 0;
    unsigned char c = static_cast<unsigned char>(s[at]);
    if (c == ' ' || c == '\t') return 1;
    if (c < 0xC2) return 0;
    // Bytes past the end read as 0, which matches no pattern, so a sequence cut off by the end of
    // the text is not taken for a space.
    auto byte = [&](std::size_t k) { return at + k < s.size() ? static_cast<unsigned char>(s[at + k]) : 0u; };
    if (c == 0xC2) return byte(1) == 0xA0 ? 2 : 0;                       // U+00A0
    if (c == 0xE1) return byte(1) == 0x9A && byte(2) == 0x80 ? 3 : 0;   // U+1680
    if (c == 0xE2) {
        unsigned b1 = byte(1), b2 = byte(2);
        if (b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xAF)) return 3;  // U+2000-200A, U+202F
        if (b1 == 0x81 && b2 == 0x9F) return 3;                                   // U+205F
        return 0;
    }
    if (c == 0xE3) return byte(1) == 0x80 && byte(2) == 0x80 ? 3 : 0;   // U+3000
    return 0;
}

// Returns a view into the same text, empty when there is nothing but white space.
std::string_view FrSkyRowDecoder::trimWhitespace(std::string_view s) {
    std::size_t begin = 0;
    while (std::size_t n = whitespaceLengthAt(s, begin)) begin += n;
    std::size_t end = s.size();
    // From the back a character's first byte is not known, so lengths of 1, 2 and 3 bytes are
    // tried in turn. The length found must be exactly the distance to the end, and the size tests
    // keep the search from reaching before `begin`.
    while (end > begin) {
        unsigned char last = static_cast<unsigned char>(s[end - 1]);
        if (last == ' ' || last == '\t') {
            --end;
        } else if (end - begin >= 2 && whitespaceLengthAt(s, end - 2) == 2) {
            end -= 2;
        } else if (end - begin >= 3 && whitespaceLengthAt(s, end - 3) == 3) {
            end -= 3;
        } else {
            break;
        }
    }
    return s.substr(begin, end - begin);
}

}  // namespace veltrana
