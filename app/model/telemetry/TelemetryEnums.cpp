/*
 * Turns the picker choices into their texts and back. Each enum has one switch that holds its
 * texts, and the reverse lookup walks the enum's case array through that same switch, so the two
 * directions cannot drift apart. A new case therefore needs both a switch entry and a place in the
 * header's array, or its text is not read back. Log file extensions take a separate route, through
 * the engine's log formats.
 */
#include "model/telemetry/TelemetryEnums.hpp"

#include "Parsers/LogFormat.hpp"

namespace veltrana::app {
namespace {

// The case whose raw text is exactly `text`.
template <class Enum, std::size_t N>
std::optional<Enum> caseWithText(const std::array<Enum, N>& cases, QString (*textOf)(Enum), const QString& text)
{
    // A linear scan in array order, so the first match would win if two cases shared a text.
    for (Enum value : cases) {
        if (textOf(value) == text) return value;
    }
    return std::nullopt;
}

}  // namespace

QString inputSourceText(InputSource source)
{
    switch (source) {
    case InputSource::spektrum: return QStringLiteral("Spektrum (.tlm)");
    case InputSource::frSky: return QStringLiteral("FrSky (.csv)");
    case InputSource::veltrana: return QStringLiteral("Veltrana (.tlmx)");
    }
    // Reached only by a value outside the enumerators; with no default label, the compiler can
    // warn when a new case lacks its text.
    return {};
}

std::optional<InputSource> inputSourceFromText(const QString& text)
{
    return caseWithText(allInputSources, inputSourceText, text);
}

std::optional<InputSource> inputSourceForExtension(const QString& extension)
{
    const std::optional<LogFormat> format = logFormatForExtension(extension.toStdString());
    // An unknown extension ends here, before the optional is dereferenced below.
    if (!format) return std::nullopt;
    switch (*format) {
    case LogFormat::tlm: return InputSource::spektrum;
    case LogFormat::frsky: return InputSource::frSky;
    case LogFormat::tlmx: return InputSource::veltrana;
    }
    return std::nullopt;
}

QString outputFormatText(OutputFormat format)
{
    switch (format) {
    case OutputFormat::none: return QStringLiteral("None");
    case OutputFormat::gpx: return QStringLiteral("GPX");
    case OutputFormat::kml: return QStringLiteral("KML");
    case OutputFormat::tlmx: return QStringLiteral("TLMX");
    }
    return {};
}

std::optional<OutputFormat> outputFormatFromText(const QString& text)
{
    return caseWithText(allOutputFormats, outputFormatText, text);
}

// Built from the picker's text, so rewording "GPX" there would also change the file extension.
QString outputFormatFileExtension(OutputFormat format) { return outputFormatText(format).toLower(); }

QString mapPointDensityText(MapPointDensity density)
{
    switch (density) {
    case MapPointDensity::all: return QStringLiteral("All");
    case MapPointDensity::s1: return QStringLiteral("Every 1s");
    case MapPointDensity::s2: return QStringLiteral("Every 2s");
    case MapPointDensity::s5: return QStringLiteral("Every 5s");
    case MapPointDensity::s10: return QStringLiteral("Every 10s");
    }
    return {};
}

std::optional<MapPointDensity> mapPointDensityFromText(const QString& text)
{
    // "Every 5s" fails against all, s1 and s2, then returns s5; a bare "5s" matches nothing.
    return caseWithText(allMapPointDensities, mapPointDensityText, text);
}

QString altitudeColorPaletteText(AltitudeColorPalette palette)
{
    switch (palette) {
    // The arrow is part of the stored text, so "Blue -> Red" typed in ASCII is not recognised.
    case AltitudeColorPalette::blueToRed: return QStringLiteral("Blue \u2192 Red");
    case AltitudeColorPalette::greenToRed: return QStringLiteral("Green \u2192 Red");
    case AltitudeColorPalette::cyanToOrange: return QStringLiteral("Cyan \u2192 Orange");
    case AltitudeColorPalette::blueToGreen: return QStringLiteral("Blue \u2192 Green");
    case AltitudeColorPalette::grayscale: return QStringLiteral("Grayscale");
    case AltitudeColorPalette::custom: return QStringLiteral("Custom");
    }
    return {};
}

std::optional<AltitudeColorPalette> altitudeColorPaletteFromText(const QString& text)
{
    return caseWithText(allAltitudeColorPalettes, altitudeColorPaletteText, text);
}

}  // namespace veltrana::app
