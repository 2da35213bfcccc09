#pragma once

#include <QString>

#include <array>
#include <optional>

namespace veltrana::app {

// The choices the telemetry view model publishes for pickers. The raw text
// of each case is what a picker shows and what is stored; reading a stored
// text accepts exactly these texts (case-sensitive) and nothing else.

// The kind of log the open panel offers.
enum class InputSource { spektrum, frSky, veltrana };
inline constexpr std::array<InputSource, 3> allInputSources{InputSource::spektrum, InputSource::frSky,
                                                            InputSource::veltrana};
QString inputSourceText(InputSource source);
std::optional<InputSource> inputSourceFromText(const QString& text);
// The source that reads files of this extension (lower case, no dot):
// "tlm", "csv" or "tlmx"; nothing for any other.
std::optional<InputSource> inputSourceForExtension(const QString& extension);

// What a conversion writes.
enum class OutputFormat { none, gpx, kml, tlmx };
inline constexpr std::array<OutputFormat, 4> allOutputFormats{OutputFormat::none, OutputFormat::gpx,
                                                              OutputFormat::kml, OutputFormat::tlmx};
QString outputFormatText(OutputFormat format);
std::optional<OutputFormat> outputFormatFromText(const QString& text);
// The raw text lower-cased ("gpx", "kml", "tlmx"; "none" is never written).
QString outputFormatFileExtension(OutputFormat format);

// How densely the map draws a GPS track.
enum class MapPointDensity { all, s1, s2, s5, s10 };
inline constexpr std::array<MapPointDensity, 5> allMapPointDensities{
    MapPointDensity::all, MapPointDensity::s1, MapPointDensity::s2, MapPointDensity::s5, MapPointDensity::s10};
QString mapPointDensityText(MapPointDensity density);
std::optional<MapPointDensity> mapPointDensityFromText(const QString& text);

// The colours of a track by altitude; `custom` takes the two hues the model
// publishes beside it.
enum class AltitudeColorPalette { blueToRed, greenToRed, cyanToOrange, blueToGreen, grayscale, custom };
inline constexpr std::array<AltitudeColorPalette, 6> allAltitudeColorPalettes{
    AltitudeColorPalette::blueToRed,   AltitudeColorPalette::greenToRed, AltitudeColorPalette::cyanToOrange,
    AltitudeColorPalette::blueToGreen, AltitudeColorPalette::grayscale,  AltitudeColorPalette::custom};
QString altitudeColorPaletteText(AltitudeColorPalette palette);
std::optional<AltitudeColorPalette> altitudeColorPaletteFromText(const QString& text);

}  // namespace veltrana::app
