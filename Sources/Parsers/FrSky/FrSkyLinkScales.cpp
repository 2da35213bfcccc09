/*
 * Sorts a link column's title into a scale by its bracketed unit first and the ending of its name
 * second, then maps the scale to a signal unit.
 */
#include "Parsers/FrSky/FrSkyLinkScales.hpp"

#include "Core/Support/LetterCase.hpp"

namespace veltrana::frsky {
namespace {

bool endsWithLetters(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && equalsIgnoringCase(text.substr(text.size() - end.size()), end);
}

}  // namespace

LinkScale linkScaleOfTitle(std::string_view title) {
    // "1RSS(dB)": the sensor's name, then its unit in brackets.
    std::string_view name = title;
    std::string_view unit;
    // The search succeeding proves the title is not empty, so back() is valid here.
    if (const std::size_t open = title.find('('); open != std::string_view::npos && title.back() == ')') {
        name = title.substr(0, open);
        unit = title.substr(open + 1, title.size() - open - 2);
    }
    if (unit == "%") return LinkScale::percent;
    // Must come before the dB test: "1RSS(dB)" splits into "1RSS" and "dB", and its name makes it
    // a dBm level despite the unit.
    if (equalsIgnoringCase(unit, "dBm") || endsWithLetters(name, "RSS")) return LinkScale::dBmLevel;
    if (equalsIgnoringCase(unit, "dB") || (unit.empty() && equalsIgnoringCase(name, "RSSI"))) return LinkScale::dB;
    return LinkScale::bySign;
}

std::optional<SignalUnit> unitOfScale(LinkScale scale) {
    switch (scale) {
        case LinkScale::dBmLevel: return SignalUnit::dBm;
        case LinkScale::dB: return SignalUnit::dB;
        case LinkScale::percent: return SignalUnit::percent;
        case LinkScale::bySign: break;
    }
    return std::nullopt;
}

}  // namespace veltrana::frsky
