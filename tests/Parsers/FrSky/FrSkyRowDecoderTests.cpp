/*
 * Pins how the text cells of one log row become a typed record, from single cells up to whole
 * rows. Date and time cells give an instant, a combined GPS cell gives a latitude and longitude
 * pair, and number cells give optional doubles; the row tests then drive these through a table of
 * column indices. Bad text has two outcomes: an unreadable number is merely an absent field, while
 * an unreadable timestamp or combined position throws and fails the row. Shortcuts for common
 * shapes are compared bit for bit with a general reading. Tests that compare instants fix the
 * process time zone first, because times are read in that zone.
 */
#include "Parsers/FrSky/FrSkyRowDecoder.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Core/Configuration/FrSkyError.hpp"
#include "Parsers/FrSky/FrSkyTestSupport.hpp"

namespace veltrana {
namespace {

using test::ScopedTimeZone;

// Seconds since 1970 of a UTC date and time, for expectations.
double utc(int y, int mo, int d, int h, int mi, double s) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so May 2024 goes in as 124 and 4.
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    // timegm reads the fields as UTC whatever the process zone is, where mktime would apply the
    // zone under test. The fraction is added afterwards because std::tm holds whole seconds only.
    return static_cast<double>(timegm(&tm)) + s;
}

// Returns the error parseTimestamp throws, so that a test can look at its case and text. If the
// text parses after all, a failure is recorded and some error is returned just so the caller can
// go on.
FrSkyError timestampError(const std::string& date, const std::string& time) {
    try {
        FrSkyRowDecoder::parseTimestamp(date, time);
    } catch (const FrSkyError& e) {
        return e;
    }
    ADD_FAILURE() << "parsed: " << date << " " << time;
    return FrSkyError::invalidCSVFormat();
}

// The views point into the given strings, so the vector must outlive the result and stay unchanged
// while the views are in use.
std::vector<std::string_view> views(const std::vector<std::string>& cells) {
    return std::vector<std::string_view>(cells.begin(), cells.end());
}

// ---------------------------------------------------------------------------

TEST(FrSkyTimestamp, ShapesOfTheTimeCell) {
    ScopedTimeZone zone("UTC");
    struct Case {
        const char* date;
        const char* time;
        double expected;
    };
    // A cell with one colon is minutes and seconds within hour 0, so "14:30" means 870 seconds
    // after midnight. Hours are read only when there are two colons.
    const std::vector<Case> cases = {
        {"2024-05-12", "14:30:05.250", utc(2024, 5, 12, 14, 30, 5.25)},
        {"2024-05-12", "14:30:05", utc(2024, 5, 12, 14, 30, 5)},
        {"2024-05-12", "30:05.250", utc(2024, 5, 12, 0, 30, 5.25)},   // minutes and seconds
        {"2024-05-12", "14:30", utc(2024, 5, 12, 0, 14, 30)},          // not 14:30
        {"2024-02-29", "23:59:59.999", utc(2024, 2, 29, 23, 59, 59.999)},
        {"2024-5-2", "7:05:09", utc(2024, 5, 2, 7, 5, 9)},             // single digits
        {"2024-05-12", "14:30:05.5", utc(2024, 5, 12, 14, 30, 5.5)},   // short fraction
    };
    for (const Case& c : cases) {
        Instant got = FrSkyRowDecoder::parseTimestamp(c.date, c.time);
        // Instants near 1.7e9 seconds lie about 2.4e-7 apart as doubles, so a tolerance of 1e-6
        // allows a few rounding steps but no lost millisecond.
        EXPECT_NEAR(got.secondsSince1970, c.expected, 1e-6) << c.date << " " << c.time;
    }
}

// The shape nearly every row has is read by a shortcut; its fraction of a
// second is the very double the general reading (taken here for the same
// time after a space) sums digit by digit, whatever the count of digits.
TEST(FrSkyTimestamp, CommonShapeReadsToTheBitAsTheGeneralReading) {
    ScopedTimeZone zone("UTC");
    // The fixed seed gives the same 5000 times on every run, so a failure can be repeated.
    std::mt19937 random(5);
    for (int i = 0; i < 5000; ++i) {
        std::string time = "14:30:05.";
        // Runs through 1 to 16 digits: i = 0 gives 1, i = 15 gives 16 and i = 16 starts again at
        // 1.
        const int digits = 1 + i % 16;
        for (int d = 0; d < digits; ++d) time += static_cast<char>('0' + random() % 10);
        const double common = FrSkyRowDecoder::parseTimestamp("2024-05-12", time).secondsSince1970;
        const double general = FrSkyRowDecoder::parseTimestamp("2024-05-12", " " + time).secondsSince1970;
        // Comparing the bytes demands the identical double, where a tolerance would hide a
        // difference in the last bit.
        ASSERT_EQ(std::memcmp(&common, &general, sizeof common), 0) << time;
    }
}

TEST(FrSkyTimestamp, IsReadAsWallClockTimeOfTheMachinesZone) {
    // Central European time without needing the zone database: UTC+1, and
    // UTC+2 in summer.
    ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    // In May the zone is two hours ahead of UTC, so 14:30:05.25 on the wall is 12:30:05.25 UTC;
    // the January time below is only one hour ahead.
    EXPECT_NEAR(FrSkyRowDecoder::parseTimestamp("2024-05-12", "14:30:05.250").secondsSince1970,
                utc(2024, 5, 12, 12, 30, 5.25), 1e-6);
    EXPECT_NEAR(FrSkyRowDecoder::parseTimestamp("2024-01-12", "14:30:05").secondsSince1970,
                utc(2024, 1, 12, 13, 30, 5), 1e-6);

    // The cached clock of the reader gives the same instants across a change
    // of offset inside one log.
    FrSkyRowDecoder::LocalClock clock;
    // Still summer time, so two hours come off and the instant falls on the evening before, at
    // 23:59:59 UTC.
    EXPECT_NEAR(FrSkyRowDecoder::parseTimestamp("2024-10-27", "01:59:59", &clock).secondsSince1970,
                utc(2024, 10, 26, 23, 59, 59), 1e-6);
    // Past the change, so only one hour comes off. The wall clock moved on by 1 h 1 s but the
    // instant by 2 h 1 s; a clock that kept its old offset would give 01:00:00 UTC.
    EXPECT_NEAR(FrSkyRowDecoder::parseTimestamp("2024-10-27", "03:00:00", &clock).secondsSince1970,
                utc(2024, 10, 27, 2, 0, 0), 1e-6);
    // A further reading on the same clock shows that it stays on the new offset.
    EXPECT_NEAR(FrSkyRowDecoder::parseTimestamp("2024-10-27", "03:00:30", &clock).secondsSince1970,
                utc(2024, 10, 27, 2, 0, 30), 1e-6);
}

TEST(FrSkyTimestamp, WrongColonCountNamesTheExpectedShapes) {
    // No colon, three colons and an empty cell, which has no colon either. One or two colons would
    // count as a known shape.
    for (const char* time : {"143005", "1:02:03:04", ""}) {
        FrSkyError e = timestampError("2024-05-12", time);
        EXPECT_EQ(e.errorCase(), FrSkyError::Case::invalidTimestamp);
        // The message quotes date, space and time as they came, so the empty time leaves a space
        // before the closing quote.
        EXPECT_EQ(std::string(e.what()), std::string("Invalid timestamp: Could not parse '2024-05-12 ") + time +
                                             "' \u2014 expected HH:MM:SS.mmm or MM:SS.mmm");
    }
}

TEST(FrSkyTimestamp, UnreadableTextNamesTheDetectedFormat) {
    struct Case {
        const char* date;
        const char* time;
        const char* pattern;
    };
    // The pattern in the message follows from the time cell alone: its colons choose between hours
    // and minutes, and a point adds the fraction. So "14:30:05." is named with .SSS although no
    // digit follows the point, and a bad date is still reported with the pattern its good time
    // gave.
    const std::vector<Case> cases = {
        {"12/05/2024", "14:30:05", "yyyy-MM-dd HH:mm:ss"},
        {"2024-05-12", "14:30:05.", "yyyy-MM-dd HH:mm:ss.SSS"},
        {"2024-05-12", "99:30", "yyyy-MM-dd mm:ss"},
        {"2024-05-12", "ab:30.5", "yyyy-MM-dd mm:ss.SSS"},
        {"2024-02-30", "10:00:00", "yyyy-MM-dd HH:mm:ss"},   // no such day
        {"2024-13-01", "10:00:00", "yyyy-MM-dd HH:mm:ss"},
        {"2024-05-12", "24:00:00", "yyyy-MM-dd HH:mm:ss"},
        {"", "10:00:00", "yyyy-MM-dd HH:mm:ss"},
    };
    for (const Case& c : cases) {
        FrSkyError e = timestampError(c.date, c.time);
        EXPECT_EQ(std::string(e.what()), std::string("Invalid timestamp: Could not parse '") + c.date + " " + c.time +
                                             "' with detected format " + c.pattern);
    }
}

TEST(FrSkyGPSCombined, TwoNumbersInEitherOrder) {
    using P = std::pair<double, double>;
    // The pair comes back as latitude, then longitude; the flag tells whether the cell has
    // latitude first. With false the same text gives latitude 6.63 and longitude 46.52.
    EXPECT_EQ(FrSkyRowDecoder::parseGPSCombined("46.52 6.63", true), P(46.52, 6.63));
    EXPECT_EQ(FrSkyRowDecoder::parseGPSCombined("46.52 6.63", false), P(6.63, 46.52));
    // A run of mixed spaces and tabs counts as one separator, and so does a no-break space further
    // down.
    EXPECT_EQ(FrSkyRowDecoder::parseGPSCombined("46.52\t \t6.63", true), P(46.52, 6.63));
    EXPECT_EQ(FrSkyRowDecoder::parseGPSCombined("54.357206 -1.264146", true), P(54.357206, -1.264146));
    EXPECT_EQ(FrSkyRowDecoder::parseGPSCombined("46.52\u00A06.63", true), P(46.52, 6.63));

    // One number, three numbers, hemisphere letters and surrounding quotes: exactly two plain
    // numbers are accepted, and the error quotes the cell as given.
    for (const char* bad : {"46.52", "46.52 6.63 7", "N46.52 E6.63", "\"46.52 6.63\""}) {
        try {
            FrSkyRowDecoder::parseGPSCombined(bad, true);
            ADD_FAILURE() << bad;
        } catch (const FrSkyError& e) {
            EXPECT_EQ(e.errorCase(), FrSkyError::Case::invalidGPSData);
            EXPECT_EQ(std::string(e.what()), std::string("Invalid GPS data: Invalid format: '") + bad + "'");
        }
    }
}

TEST(FrSkyNumberCells, WholeTrimmedTextMustBeANumber) {
    std::vector<std::string> cells = {" 12.5 ", "12,5", "", "1e3", "12.5V", "  ", "-0.25", "inf", "nan",
                                      "0x10", "\u00A012\u2003", "1.5 2"};
    std::vector<std::string_view> v = views(cells);
    auto at = [&](std::size_t i) { return FrSkyRowDecoder::doubleAt(v, i); };
    EXPECT_EQ(at(0), 12.5);
    EXPECT_FALSE(at(1));
    EXPECT_FALSE(at(2));
    EXPECT_EQ(at(3), 1000.0);
    EXPECT_FALSE(at(4));
    EXPECT_FALSE(at(5));
    EXPECT_EQ(at(6), -0.25);
    // Infinity and NaN are read as values here, not refused. The ASSERT guards the dereference
    // that follows.
    ASSERT_TRUE(at(7));
    EXPECT_TRUE(std::isinf(*at(7)));
    ASSERT_TRUE(at(8));
    EXPECT_TRUE(std::isnan(*at(8)));
    EXPECT_EQ(at(9), 16.0);
    // The no-break space in front and the em space behind are trimmed like ordinary blanks.
    EXPECT_EQ(at(10), 12.0);
    EXPECT_FALSE(at(11));
    // A column the log does not have comes in as an empty index and gives no value, just like an
    // empty cell.
    EXPECT_FALSE(FrSkyRowDecoder::doubleAt(v, std::nullopt));

    // The C library's other accepted forms read as it reads them.
    EXPECT_EQ(FrSkyRowDecoder::parseNumber("+5"), 5.0);
    EXPECT_EQ(FrSkyRowDecoder::parseNumber(".5"), 0.5);
    EXPECT_EQ(FrSkyRowDecoder::parseNumber("5."), 5.0);
    // A hexadecimal number with a binary exponent: 1 times 2 to the power 3.
    EXPECT_EQ(FrSkyRowDecoder::parseNumber("0x1p3"), 8.0);
    EXPECT_EQ(FrSkyRowDecoder::parseNumber("INFINITY"), HUGE_VAL);
    // A number too large for a double becomes infinity with its sign kept; it is not refused.
    EXPECT_EQ(FrSkyRowDecoder::parseNumber("1e999"), HUGE_VAL);
    EXPECT_EQ(FrSkyRowDecoder::parseNumber("-1e999"), -HUGE_VAL);
}

// Plain decimals of up to fifteen digits take a shortcut; every one reads as
// exactly the number the C library reads (bit for bit, the sign of zero
// included), and so do the longer ones and the forms around them.
TEST(FrSkyNumberCells, PlainDecimalsReadBitForBitAsTheCLibraryReadsThem) {
    // Gives the reference value from strtod. The check on the end pointer makes sure the text was
    // used up, since a partly read text would be no fair reference.
    auto cLibrary = [](const std::string& text) {
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        EXPECT_EQ(end, text.c_str() + text.size()) << text;
        return value;
    };
    // The operator == takes 0.0 and -0.0 for equal; comparing bytes tells them apart.
    auto sameBits = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    // Chosen on both sides of the fifteen-digit limit, such as 1.0000000000000002 with seventeen
    // digits, and with zeros that do and do not carry a sign.
    std::vector<std::string> texts = {"0",        "-0",       "-0.0",     "0.000",           "007",
                                      "8.1",      "-13",      "54.357206", "-1.264146",      "0.1",
                                      "0.3",      "2.675",    "1.0000000000000002", "999999999999999",
                                      "9999999999999999",     "123456789.123456",   "0.000000000000001",
                                      "4503599627370497.5",   "1234567890123456789012"};
    std::mt19937_64 random(20250412);
    for (int i = 0; i < 20000; ++i) {
        // The loop below runs to whole inclusive, giving 1 to 10 digits before the point, and
        // fraction adds 0 to 9 after it. The total of 1 to 19 digits falls on both sides of the
        // shortcut's limit.
        const int whole = static_cast<int>(random() % 10);
        const int fraction = static_cast<int>(random() % 10);
        std::string text = random() % 2 ? "-" : "";
        for (int d = 0; d <= whole; ++d) text += static_cast<char>('0' + random() % 10);
        if (fraction > 0) {
            text += '.';
            for (int d = 0; d < fraction; ++d) text += static_cast<char>('0' + random() % 10);
        }
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        const std::optional<double> read = FrSkyRowDecoder::parseNumber(text);
        ASSERT_TRUE(read) << text;
        EXPECT_TRUE(sameBits(*read, cLibrary(text))) << text;
    }
    // These look almost like plain decimals. strtod decides each one: it uses up "1." entirely, so
    // that must read, but stops inside "1..2", so that must be refused.
    for (const char* notPlain : {"-", ".", "-.", "1.", "1..2", "--1", "1-", "1.2.3", "1 2"}) {
        const std::optional<double> read = FrSkyRowDecoder::parseNumber(notPlain);
        char* end = nullptr;
        const double value = std::strtod(notPlain, &end);
        // Reaching the end means the whole text is a number. For "-" strtod uses nothing and
        // leaves end at the start.
        if (end == notPlain + std::strlen(notPlain)) {
            ASSERT_TRUE(read) << notPlain;
            EXPECT_TRUE(sameBits(*read, value)) << notPlain;
        } else {
            EXPECT_FALSE(read) << notPlain;
        }
    }
}

TEST(FrSkyNumberCells, PointIsTheDecimalMarkWhateverTheProcessLocale) {
    const char* chosen = nullptr;
    // Installed locales and their spelling differ between systems, so the names are tried in turn;
    // setlocale returns null for one it cannot set.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_CH.UTF-8", "nl_NL.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name)) {
            chosen = name;
            break;
        }
    }
    if (!chosen) GTEST_SKIP() << "no locale with a decimal comma is installed";
    // Both texts are read while the comma locale is in force and compared only after "C" is set
    // back, because the locale belongs to the whole process and would reach later tests.
    std::optional<double> point = FrSkyRowDecoder::parseNumber("12.5");
    // A reading that followed the locale would accept this text and stop at the point in the one
    // above.
    std::optional<double> comma = FrSkyRowDecoder::parseNumber("12,5");
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(point, 12.5);
    EXPECT_FALSE(comma);
}

// ---------------------------------------------------------------------------
// Whole rows

class FrSkyRowTest : public ::testing::Test {
protected:
    // Puts date and time in the first two columns for every test; a test adds the other columns it
    // needs to indices before it decodes.
    FrSkyRowTest() : zone_("UTC") {
        indices.dateIndex = 0;
        indices.timeIndex = 1;
    }
    // Decodes one row through the current indices. The views are used only during this call, while
    // the caller's cells are alive.
    FrSkyRecord decode(const std::vector<std::string>& cells) {
        std::vector<std::string_view> v = views(cells);
        return FrSkyRowDecoder::parseRecord(v, indices);
    }
    // Returns the error text of a row that must fail. A row that decodes gives "(decoded)", so the
    // comparison in the test fails with a readable message.
    std::string failure(const std::vector<std::string>& cells) {
        try {
            decode(cells);
        } catch (const FrSkyError& e) {
            return e.what();
        }
        return "(decoded)";
    }

    ColumnIndices indices;

private:
    // As a member it holds the zone at UTC for the whole test, not just for the constructor.
    ScopedTimeZone zone_;
};

TEST_F(FrSkyRowTest, PositionRulesInOrder) {
    // All four position columns exist in every row here, so only the contents of the cells decide
    // which rule applies.
    indices.gpsCombinedLatLonIndex = 2;
    indices.gpsCombinedLonLatIndex = 3;
    indices.latitudeIndex = 4;
    indices.longitudeIndex = 5;
    struct Case {
        std::vector<std::string> cells;
        std::optional<double> lat, lon;
    };
    // A blank combined cell passes the choice on to the next rule. In the last row the unreadable
    // latitude is dropped alone and longitude 4 stays.
    const std::vector<Case> cases = {
        {{"2024-05-12", "10:00:00", "46.52 6.63", "1 2", "3", "4"}, 46.52, 6.63},   // lat-first wins
        {{"2024-05-12", "10:00:00", "  ", "46.52 6.63", "3", "4"}, 6.63, 46.52},    // then lon-first
        {{"2024-05-12", "10:00:00", "", "", "3", "4"}, 3.0, 4.0},                   // then separate cells
        {{"2024-05-12", "10:00:00", "", " ", "x", "4"}, std::nullopt, 4.0},
    };
    for (const Case& c : cases) {
        FrSkyRecord r = decode(c.cells);
        EXPECT_EQ(r.latitude, c.lat) << c.cells[2] << "|" << c.cells[3];
        EXPECT_EQ(r.longitude, c.lon) << c.cells[2] << "|" << c.cells[3];
    }
    // An unreadable combined cell fails the row even though separate cells exist.
    EXPECT_EQ(failure({"2024-05-12", "10:00:00", " N46.52 E6.63 ", "", "3", "4"}),
              "Invalid GPS data: Invalid format: 'N46.52 E6.63'");
    // The timestamp is decoded first.
    EXPECT_EQ(failure({"2024-05-12", "10-00-00", "N46.52 E6.63", "", "3", "4"}),
              "Invalid timestamp: Could not parse '2024-05-12 10-00-00' \u2014 expected HH:MM:SS.mmm or MM:SS.mmm");
}

TEST_F(FrSkyRowTest, EveryFieldFromItsColumnAndTheDataLine) {
    std::vector<std::string> cells = {"2024-05-12", "10:00:00.500"};
    // Appends a cell and returns its index, so text and column cannot get out of step; the first
    // call returns 2, after date and time.
    auto column = [&](const std::string& text) {
        cells.push_back(text);
        return cells.size() - 1;
    };
    indices.gpsCombinedLatLonIndex = column("46.5 6.6");
    indices.gpsAltitudeIndex = column("412.34");
    indices.gpsCourseIndex = column("270");
    indices.gpsSpeedIndex = column("55.55");
    indices.barometerAltitudeIndex = column("120.06");
    indices.verticalSpeedIndex = column("-1.255");
    indices.rssiPrimaryIndex = column("-42");
    indices.rssiSecondaryIndex = column("-13");
    indices.vfrPrimaryIndex = column("100");
    indices.vfrSecondaryIndex = column("96");
    indices.rxVoltageIndex = column("5.6");
    indices.txVoltageIndex = column("7.9");
    indices.currentIndex = column("12.345");
    indices.batteryVoltageIndex = column("16.8");
    indices.fuelPercentIndex = column("76");
    indices.rfPowerIndex = column("250");
    indices.accelXIndex = column("0.01");
    indices.accelYIndex = column("-0.02");
    indices.accelZIndex = column("1.03");
    indices.temp1Index = column("35.25");
    indices.temp2Index = column("40");
    // Cells 1 and 3 are given and 2 is left out, which shows that a gap stays a gap and that the
    // data line counts cells from 1.
    indices.lipoCellIndex[0] = column("4.2");
    indices.lipoCellIndex[2] = column("4.19");
    indices.distanceIndex = column("1234.56");

    FrSkyRecord r = decode(cells);
    EXPECT_NEAR(r.absoluteTimestamp.secondsSince1970, utc(2024, 5, 12, 10, 0, 0.5), 1e-6);
    // The record keeps the full 12.345; rounding to 12.35 happens only in the text below.
    EXPECT_EQ(r.current, 12.345);
    EXPECT_EQ(r.lipoCell[0], 4.2);
    EXPECT_FALSE(r.lipoCell[1]);
    EXPECT_EQ(r.lipoCell[2], 4.19);
    // Rounding starts from the stored double, not its decimal text: 55.55 lies just below its
    // decimal and prints 55.5, 12.345 lies just above and prints 12.35, and 35.25 is an exact tie
    // that goes to the even 35.2.
    EXPECT_EQ(FrSkyRowDecoder::formatRecordData(r, 7),
              "Line 7: gps_latitude=46.500000, gps_longitude=6.600000, gps_altitude=412.3m, gps_course=270.0\u00B0, "
              "gps_speed=55.5km/h, barometer_altitude=120.1m, vertical_speed=-1.25m/s, rssi_primary=-42dBm, "
              "rssi_secondary=-13dBm, vfr_primary=100%, vfr_secondary=96%, rx_voltage=5.60V, tx_voltage=7.90V, "
              "current=12.35A, battery_voltage=16.80V, fuel_percent=76%, rf_power=250mW, accel_x=0.01g, "
              "accel_y=-0.02g, accel_z=1.03g, temp_1=35.2\u00B0C, temp_2=40.0\u00B0C, lipo_cell_1=4.20V, "
              "lipo_cell_3=4.19V, gps_distance=1234.6m");
}

TEST_F(FrSkyRowTest, RecordWithoutFieldsHasAnEmptyDataLine) {
    FrSkyRecord r = decode({"2024-05-12", "10:00:00"});
    // The eight cell slots exist even when the log has no cell columns; each is simply empty.
    EXPECT_EQ(r.lipoCell.size(), 8u);
    for (const auto& cell : r.lipoCell) EXPECT_FALSE(cell);
    EXPECT_EQ(FrSkyRowDecoder::formatRecordData(r, 12), "Line 12: ");
}

TEST(FrSkyWhitespace, SpacesTabsAndUnicodeSpaceSeparatorsButNotLineBreaks) {
    // Only the ends are trimmed, so the space between x and y stays.
    EXPECT_EQ(FrSkyRowDecoder::trimWhitespace(" \t x y \u00A0\u3000"), "x y");
    EXPECT_EQ(FrSkyRowDecoder::trimWhitespace("\u2009\u202Fx"), "x");
    EXPECT_EQ(FrSkyRowDecoder::trimWhitespace("   "), "");
    // In UTF-8 the degree sign shares its first byte with the no-break space, so trimming byte by
    // byte would damage it.
    EXPECT_EQ(FrSkyRowDecoder::trimWhitespace("\u00B0x\u00B0"), "\u00B0x\u00B0");
    // U+0085 is a line break, not a space separator, and therefore stays.
    EXPECT_EQ(FrSkyRowDecoder::trimWhitespace("\u0085x"), "\u0085x");
}

}  // namespace
}  // namespace veltrana
