/*
 * Checks the conversions behind several settings pages: number texts, model parameters, flight
 * detection fields, the altitude colour ramp and the FrSky column table. The functions are called
 * directly with plain values, and most tests run a table of inputs against expected results. The
 * form tests also go both ways, from record to texts and back, because showing a page must not
 * alter what is stored. The default QLocale is the one piece of shared state; the tests that
 * change it put it back before they end.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/settings/FlightDetectionForm.hpp"
#include "model/settings/FrSkySettingsTable.hpp"
#include "model/settings/MapSettingsRamp.hpp"
#include "model/settings/ModelParametersForm.hpp"
#include "model/settings/SettingsNumberText.hpp"
#include "model/telemetry/ResolvedFlightSettings.hpp"

using namespace veltrana::app;

namespace {

TEST(SettingsNumberText, IntegerReaderTakesOnlySignAndDigits)
{
    struct Case {
        const char* text;
        std::optional<std::int64_t> expected;
    };
    // The whole text must be a number, so a stray character or space at either end refuses it.
    // Leading zeros stay decimal, which makes 007 read as 7. Both 64-bit limits are read exactly,
    // while one above the maximum gives nothing instead of a clamped or wrapped value.
    const Case cases[] = {
        {"6", 6},
        {"+6", 6},
        {"-12", -12},
        {"007", 7},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {" 6", std::nullopt},
        {"6 ", std::nullopt},
        {"6.0", std::nullopt},
        {"+-6", std::nullopt},
        {"6a", std::nullopt},
        {"\u0666", std::nullopt},  // an Arabic-Indic digit is no decimal digit here
    };
    for (const Case& c : cases) EXPECT_EQ(readIntegerText(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(SettingsNumberText, RealReaderTakesCNotationOnly)
{
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    // One side of the dot may be empty, as in .5 and 5., but not both. An exponent needs digits.
    // Inf, nan and hexadecimal floats are refused although C's own strtod takes them, and 1e999
    // gives nothing rather than infinity because it exceeds a double.
    const Case cases[] = {
        {"55", 55.0},  {"0.8", 0.8},         {"-1.5", -1.5},        {"+2.5", 2.5},        {"1e3", 1000.0},
        {".5", 0.5},   {"5.", 5.0},          {"", std::nullopt},    {" 1", std::nullopt}, {"1 ", std::nullopt},
        {"1,5", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"0x1p3", std::nullopt},
        {"1e999", std::nullopt}, {"+-1", std::nullopt}, {"1e", std::nullopt}, {".", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(readRealText(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(SettingsNumberText, ShortestTextRoundTripsAndMarksWholeNumbers)
{
    // A whole number keeps ".0", which marks it as a real value in the text.
    EXPECT_EQ(shortestRealText(55), QStringLiteral("55.0"));
    EXPECT_EQ(shortestRealText(0.8), QStringLiteral("0.8"));
    EXPECT_EQ(shortestRealText(-12), QStringLiteral("-12.0"));
    // This sum is not the double nearest to 0.3, so all 17 digits are needed to read the same
    // value back.
    EXPECT_EQ(shortestRealText(0.1 + 0.2), QStringLiteral("0.30000000000000004"));
    // Only the exponent mark and the value read back are checked, which leaves the exact spelling
    // of the exponent open.
    const QString huge = shortestRealText(1e300);
    EXPECT_TRUE(huge.contains(QLatin1Char('e'))) << huge.toStdString();
    EXPECT_EQ(readRealText(huge), 1e300);
}

TEST(ModelParametersForm, TextsOfNothingResolvedAndBackAgain)
{
    // With no record the texts are the defaults: the ESC current is filled in with 50, while an
    // optional figure such as the cell count stays blank.
    const ModelParametersTexts empty = modelParametersTexts(std::nullopt);
    EXPECT_EQ(empty.escMaxCurrentText, QStringLiteral("50"));
    EXPECT_TRUE(empty.cellCountText.isEmpty());
    EXPECT_EQ(empty, defaultModelParametersTexts());

    const ResolvedModelParameters saved = modelParametersFromTexts(empty, std::nullopt);
    EXPECT_EQ(saved, ResolvedModelParameters{});  // 50 A, 14 poles, nothing else
}

TEST(ModelParametersForm, ESCCurrentIsShownUnroundedSoShowingAndLeavingKeepsIt)
{
    ResolvedModelParameters resolved;
    // Rounded to 53, the text would be read back as 53.0 and the final comparison would fail. The
    // fraction therefore has to survive in the text.
    resolved.escMaxCurrent = 52.6;
    resolved.motorPoles = 12;
    resolved.propDiameter = 12.0;
    resolved.flyingStyle = QStringLiteral("Typical");
    const ModelParametersTexts texts = modelParametersTexts(resolved);
    EXPECT_EQ(texts.escMaxCurrentText, QStringLiteral("52.6"));
    EXPECT_EQ(texts.propDiameterText, QStringLiteral("12.0"));
    EXPECT_EQ(modelParametersFromTexts(texts, resolved), resolved);
}

TEST(ModelParametersForm, TextsThatDoNotCountAreLeftOutAndTheCurrentFallsBack)
{
    ResolvedModelParameters resolved;
    resolved.escMaxCurrent = 80;
    resolved.batteryCellCount = 6;
    ModelParametersTexts texts = modelParametersTexts(resolved);
    texts.cellCountText = QStringLiteral("6.0");
    texts.capacityText = QStringLiteral("99999999999");  // beyond the record's range
    texts.escMaxCurrentText.clear();
    texts.motorSize = QStringLiteral(" 3542 ");
    // The second argument is the record the texts came from, and it matters only where a fallback
    // is wanted. The unusable cell count becomes absent instead of returning to the earlier 6, but
    // the blank ESC current takes the earlier 80, or 50 when there is no earlier record.
    const ResolvedModelParameters saved = modelParametersFromTexts(texts, resolved);
    EXPECT_FALSE(saved.batteryCellCount);
    EXPECT_FALSE(saved.batteryCapacityMAh);
    EXPECT_EQ(saved.escMaxCurrent, 80.0);
    EXPECT_EQ(saved.motorSize, QStringLiteral(" 3542 "));  // plain texts as typed
    EXPECT_EQ(modelParametersFromTexts(texts, std::nullopt).escMaxCurrent, 50.0);
}

// The Model page's figures as one settings level holds them, read by the
// engine's decoder of the section while keeping faults: where the per-log
// file would drop the whole section, the level loses only what it got wrong.
TEST(ModelParametersForm, ALevelsFaultyFigureTakesOnlyItsDefault)
{
    struct Case {
        const char* section;
        std::optional<ResolvedModelParameters> expected;
    };
    // The expected records start from the defaults and set only what should be read, so an extra
    // figure slipping through breaks the comparison.
    ResolvedModelParameters complete;
    complete.escMaxCurrent = 60.0;
    complete.motorPoles = 12;
    complete.batteryCellCount = 6;
    complete.motorSize = QStringLiteral("3548");
    complete.flyingStyle = QStringLiteral("mild");
    ResolvedModelParameters noCurrent;  // 50 A, the poles as written
    noCurrent.motorPoles = 12;
    ResolvedModelParameters sixty;  // 14 poles
    sixty.escMaxCurrent = 60.0;
    ResolvedModelParameters sixtyWithSize = sixty;
    sixtyWithSize.motorSize = QStringLiteral("3548");
    // A fault costs just its own figure: a cell count of 6.5 is dropped while the 60 A and the
    // motor size beside it stay, and a current written as the text "60" falls back to 50 while the
    // 12 poles stay. Faults inside "models" and unknown keys do not touch the result.
    const std::vector<Case> cases{
        {R"({"defaultModel": {"ESCMaxCurrent": 60, "motorPoles": 12, "batteryCellCount": 6, "motorSize": "3548",
             "flyingStyle": "mild"}, "models": {"Edge": {"ESCMaxCurrent": 80}}})",
         complete},
        {R"({"defaultModel": {"motorPoles": 12}, "models": {}})", noCurrent},
        {R"({"defaultModel": {"ESCMaxCurrent": 60}})", sixty},
        {R"({"defaultModel": {"ESCMaxCurrent": 60, "batteryCellCount": 6.5, "motorSize": "3548"}, "models": {}})",
         sixtyWithSize},
        {R"({"defaultModel": {"ESCMaxCurrent": "60", "motorPoles": 12}, "models": {}})", noCurrent},
        {R"({"defaultModel": {"ESCMaxCurrent": 60}, "models": {"A": null, "B": {"ESCMaxCurrent": "40"}}})", sixty},
        {R"({"defaultModel": {"ESCMaxCurrent": 60, "wingspan": 1.2}, "models": {}, "_inherit": false})", sixty},
        // Beyond the page's integers: read as absent (the engine keeps it).
        {R"({"defaultModel": {"ESCMaxCurrent": 60, "motorKV": 3000000000}, "models": {}})", sixty},
        // No default model object: no model at all, not one of defaults.
        {R"({"defaultModel": 3, "models": {}})", std::nullopt},
        {R"({"defaultModel": null, "models": {}})", std::nullopt},
        {R"({"models": {"Edge": {"ESCMaxCurrent": 80}}})", std::nullopt},
        {R"([1])", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        EXPECT_EQ(readResolvedModelParameters(veltrana::OrderedJson::parse(c.section)), c.expected);
    }
}

TEST(ModelParametersForm, EstimateLineOfEachStyle)
{
    struct Case {
        const char* maximum;
        const char* style;
        const char* expected;
    };
    // The factors for peak and average are 0.75 and 0.25 for mild, 0.95 and 0.35 for typical, 1.1
    // and 0.5 for aggressive; 50 A flown mild gives 37.5 and 12.5. Styles match by exact case, so
    // "Typical" gets the aggressive figures. A maximum that is no number counts as 50, and an
    // empty style gives an empty line.
    const Case cases[] = {
        {"50", "mild", "Estimated peak: 37.5 A, avg: 12.5 A"},
        {"50", "typical", "Estimated peak: 47.5 A, avg: 17.5 A"},
        {"50", "aggressive", "Estimated peak: 55.0 A, avg: 25.0 A"},
        {"50", "Typical", "Estimated peak: 55.0 A, avg: 25.0 A"},
        {"abc", "typical", "Estimated peak: 47.5 A, avg: 17.5 A"},
        {"50", "", ""},
    };
    // A default-constructed QLocale copies the current default, which is process-wide and must be
    // restored for later tests. German writes a decimal comma, so the dots expected above show
    // that the line ignores the default locale.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (const Case& c : cases) {
        EXPECT_EQ(flyingStyleEstimateLine(QString::fromUtf8(c.maximum), QString::fromUtf8(c.style)),
                  QString::fromUtf8(c.expected));
    }
    QLocale::setDefault(before);
}

TEST(FlightDetectionForm, ThresholdHintTruncatesAndNeverFails)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(thresholdAmpsHint(0.2, 50), QStringLiteral("(20%) = 10.0A"));
    EXPECT_EQ(thresholdAmpsHint(0.5, 50), QStringLiteral("(50%) = 25.0A"));
    // 0.29 times 100 is slightly below 29 in binary floating point, so truncation shows 28. The
    // amps come from the unrounded fraction: 0.29 times 50 is 14.5.
    EXPECT_EQ(thresholdAmpsHint(0.29, 50), QStringLiteral("(28%) = 14.5A"));
    // A percentage too large for an integer, or NaN, is drawn as a dash. Only the first four
    // characters are compared, which leaves the amps part open.
    EXPECT_EQ(thresholdAmpsHint(1e12, 50).left(4), QStringLiteral("(\u2014%)"));
    EXPECT_EQ(thresholdAmpsHint(std::numeric_limits<double>::quiet_NaN(), 50).left(4), QStringLiteral("(\u2014%)"));
    QLocale::setDefault(before);
}

TEST(FlightDetectionForm, FieldTextInTheLocaleAndStepsInsideTheRange)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    const FlightValueRow& threshold = flightValueRow(FlightValueField::escThreshold);
    // Display is limited to two decimals, so 0.125 appears as 0,13, whereas reading keeps every
    // digit typed. Text shown and read back can therefore differ from the stored value.
    EXPECT_EQ(flightFieldText(0.125, threshold, german), QStringLiteral("0,13"));
    EXPECT_EQ(readFlightFieldText(QStringLiteral("0,125"), threshold, german), 0.125);
    EXPECT_FALSE(readFlightFieldText(QStringLiteral("zwei"), threshold, german));
    const FlightValueRow& samples = flightValueRow(FlightValueField::escRollingSamples);
    // The sample count is an integer field, so a fraction is refused and not rounded.
    EXPECT_FALSE(readFlightFieldText(QStringLiteral("3,5"), samples, german));
    const FlightValueRow& padding = flightValueRow(FlightValueField::autoTimePadding);
    EXPECT_EQ(flightFieldText(15, padding, QLocale::c()), QStringLiteral("15"));
    EXPECT_EQ(flightFieldText(2.5, padding, QLocale::c()), QStringLiteral("2.5"));

    const FlightValueRow& current = flightValueRow(FlightValueField::escMaxCurrent);
    // The step is 5 and the range runs from 10 to 200: 50 becomes 55, 198 would become 203 and
    // stops at 200, and 10 stays when stepped down.
    EXPECT_EQ(steppedFlightValue(50, current, 1), 55);
    EXPECT_EQ(steppedFlightValue(198, current, 1), 200);
    EXPECT_EQ(steppedFlightValue(500, current, 1), 200);  // a typed value beyond the range steps back into it
    EXPECT_EQ(steppedFlightValue(10, current, -1), 10);
}

TEST(MapSettingsRamp, HuesRunStraightBetweenTheEnds)
{
    // A fixed palette ignores the two custom hues passed after it, so 0 and 0 still give a ramp
    // from 240 to 0. Index 10 is the middle, where a straight run gives 120. Hues are stored as
    // fractions of a turn, hence the factor 360.
    auto stops = altitudeRampStops(AltitudeColorPalette::blueToRed, 0, 0);
    EXPECT_DOUBLE_EQ(stops.front().hue * 360, 240);
    EXPECT_DOUBLE_EQ(stops[10].hue * 360, 120);
    EXPECT_DOUBLE_EQ(stops.back().hue * 360, 0);
    EXPECT_DOUBLE_EQ(stops.back().position, 1);

    stops = altitudeRampStops(AltitudeColorPalette::custom, 350, 10);
    EXPECT_DOUBLE_EQ(stops[10].hue * 360, 180);  // the long way, not across red

    // Grayscale varies brightness only, from 0.3 to 1.0; the hues 200 and 100 have no effect
    // because the saturation is 0.
    stops = altitudeRampStops(AltitudeColorPalette::grayscale, 200, 100);
    EXPECT_DOUBLE_EQ(stops.front().value, 0.3);
    EXPECT_DOUBLE_EQ(stops.back().value, 1.0);
    EXPECT_DOUBLE_EQ(stops[5].saturation, 0);

    EXPECT_EQ(effectiveAltitudeHues(AltitudeColorPalette::cyanToOrange, 1, 2), (AltitudeHueEnds{180, 30}));
    EXPECT_EQ(effectiveAltitudeHues(AltitudeColorPalette::custom, 1, 2), (AltitudeHueEnds{1, 2}));
    // Qt reports a hue of -1 for colours without one, such as grey, and that is stored as 0.
    EXPECT_EQ(storedHueForPickedColour(-1), 0.0);
    EXPECT_DOUBLE_EQ(storedHueForPickedColour(0.5), 180.0);
    // As a float, 30/360 times 360 comes to about 30.0000009, yet the comparison here is exact.
    EXPECT_EQ(storedHueForPickedColour(30.0f / 360.0f), 30.0);  // a float's noise is dropped
}

// Builds a table row. A null key leaves the column unmatched, and such a row can never be marked
// as parsed.
FrSkyCSVMappingRow frSkyFormRow(const char* column, const char* key, bool parsed)
{
    FrSkyCSVMappingRow row;
    row.frSkyColumn = QString::fromUtf8(column);
    if (key) row.mappingKey = QString::fromUtf8(key);
    row.parsedSuccessfully = parsed && key;
    return row;
}

TEST(FrSkySettingsTable, GroupHeadersStandWhereTheStatusChangesAfterTheDateAndTimeRows)
{
    const std::vector<FrSkyCSVMappingRow> rows = {
        frSkyFormRow("Date", nullptr, false),       frSkyFormRow("TIME", nullptr, false),
        frSkyFormRow("A2", nullptr, false),         frSkyFormRow("B", nullptr, false),
        frSkyFormRow("RSSI", "RSSI", true),         frSkyFormRow("VFAS", "Voltage", false),
        frSkyFormRow("Date/Time", nullptr, false),
    };
    const std::vector<FrSkyTableLine> lines = frSkyTableLines(rows);
    // Each line holds a header flag, a title and a row index; a header carries the index of the
    // row it precedes. Groups are runs of equal status, not collections, so "Unmatched" appears
    // twice. Date and TIME lead the table without a header, but Date/Time at index 6 comes after
    // other rows and is treated as an ordinary unmatched column.
    const std::vector<FrSkyTableLine> expected = {
        {false, {}, 0}, {false, {}, 1}, {true, "Unmatched", 2}, {false, {}, 2},   {false, {}, 3},
        {true, "Processed", 4},        {false, {}, 4},         {true, "Unprocessed", 5}, {false, {}, 5},
        {true, "Unmatched", 6},        {false, {}, 6},
    };
    EXPECT_EQ(lines, expected);
    // A column counts as mapped once it has a key, parsed or not, so RSSI and VFAS make 2. The
    // date and time rows are included in the 7.
    EXPECT_EQ(frSkyMappedCountText(rows), QStringLiteral("2 of 7 columns mapped"));

    // A first row that is no date/time row has no header either.
    EXPECT_EQ(frSkyTableLines({frSkyFormRow("RSSI", "RSSI", true)}).size(), 1u);
}

}  // namespace
