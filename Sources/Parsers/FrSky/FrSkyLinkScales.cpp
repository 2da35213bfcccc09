#include "Parsers/FrSky/FrSkyLinkScales.hpp"

#include <algorithm>
#include <cctype>

namespace veltrana::frsky {
namespace {

bool sameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool endsWithLetters(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && sameLetters(text.substr(text.size() - end.size()), end);
}

}  // namespace

LinkScale linkScaleOfTitle(std::string_view title) {
    // "1RSS(dB)": the sensor's name, then its unit in brackets.
    std::string_view name = title;
    std::string_view unit;
    if (const std::size_t open = title.find('('); open != std::string_view::npos && title.back() == ')') {
        name = title.substr(0, open);
        unit = title.substr(open + 1, title.size() - open - 2);
    }
    if (unit == "%") return LinkScale::percent;
    if (sameLetters(unit, "dBm") || endsWithLetters(name, "RSS")) return LinkScale::dBmLevel;
    if (sameLetters(unit, "dB") || (unit.empty() && sameLetters(name, "RSSI"))) return LinkScale::dB;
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
