/*
 * Pins the texts of four telemetry enumerations and checks that they can be read back. One shared
 * template walks a list of cases beside the expected texts, converting in both directions, and
 * then tries texts that must not parse. The tests differ in the tables they pass; the output
 * format test also checks file extensions.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "model/telemetry/TelemetryEnums.hpp"

using namespace veltrana::app;

namespace {

// Every case's raw text in declaration order, each text read back to its case,
// and near-misses (case, spacing, other arrows) refused.
template <class Enum, std::size_t N>
void expectEnumerationTexts(const std::array<Enum, N>& cases, QString (*textOf)(Enum),
                            std::optional<Enum> (*fromText)(const QString&), const QStringList& expected,
                            const QStringList& refused)
{
    // Has to stop the helper, not just report: the loop indexes `expected` with the positions of
    // `cases`, so a shorter list would be read past its end.
    ASSERT_EQ(cases.size(), static_cast<std::size_t>(expected.size()));
    for (std::size_t i = 0; i < N; ++i) {
        EXPECT_EQ(textOf(cases[i]), expected[static_cast<int>(i)]);
        EXPECT_EQ(fromText(expected[static_cast<int>(i)]), cases[i]) << expected[static_cast<int>(i)].toStdString();
    }
    for (const QString& text : refused) EXPECT_FALSE(fromText(text)) << text.toStdString();
}

}  // namespace

TEST(TelemetryEnums, InputSourceTexts)
{
    expectEnumerationTexts(allInputSources, inputSourceText, inputSourceFromText,
                           {"Spektrum (.tlm)", "FrSky (.csv)", "Veltrana (.tlmx)"},
                           {"frsky (.csv)", "FrSky", "", "Spektrum (.tlm) "});
}

TEST(TelemetryEnums, OutputFormatTextsAndExtensions)
{
    expectEnumerationTexts(allOutputFormats, outputFormatText, outputFormatFromText, {"None", "GPX", "KML", "TLMX"},
                           {"gpx", "none", "CSV", ""});
    // Extensions are lower case and without a dot, unlike the upper-case texts above.
    EXPECT_EQ(outputFormatFileExtension(OutputFormat::gpx), "gpx");
    EXPECT_EQ(outputFormatFileExtension(OutputFormat::kml), "kml");
    EXPECT_EQ(outputFormatFileExtension(OutputFormat::tlmx), "tlmx");
}

TEST(TelemetryEnums, MapPointDensityTexts)
{
    // "Every 3s" is well formed but not a case: the number in the text is not interpreted.
    expectEnumerationTexts(allMapPointDensities, mapPointDensityText, mapPointDensityFromText,
                           {"All", "Every 1s", "Every 2s", "Every 5s", "Every 10s"},
                           {"Every 3s", "every 1s", "all", "Every 1 s"});
}

TEST(TelemetryEnums, AltitudeColorPaletteTextsUseTheArrowCharacter)
{
    // "Blue → red" has the right arrow and fails on letter case alone, while "Blue -> Red" fails
    // on the arrow.
    expectEnumerationTexts(allAltitudeColorPalettes, altitudeColorPaletteText, altitudeColorPaletteFromText,
                           {QString::fromUtf8("Blue \u2192 Red"), QString::fromUtf8("Green \u2192 Red"),
                            QString::fromUtf8("Cyan \u2192 Orange"), QString::fromUtf8("Blue \u2192 Green"),
                            "Grayscale", "Custom"},
                           {"Blue -> Red", "Blue → red", "grayscale", "Greyscale"});
}
