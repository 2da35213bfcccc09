/*
 * Converts between colour text and components in both directions. Reading trims the text, scans it
 * into one integer, and lets the trimmed length choose how that integer is split into channels.
 * Writing turns each component into a byte and prints the three as upper-case hex, without alpha.
 */
#include "model/support/HexColor.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace veltrana::app {
namespace {

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// The scanner's reading: an optional 0x prefix, then the longest run of
// hex digits; saturates on overflow.
std::uint64_t scanHex(const QString& text)
{
    qsizetype i = 0;
    if (text.size() >= 3 && text[0] == QLatin1Char('0') && (text[1] == QLatin1Char('x') || text[1] == QLatin1Char('X')) &&
        hexDigitValue(text[2]) >= 0) {
        i = 2;
    }
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = hexDigitValue(text[i]);
        if (digit < 0) break;
        // Another shift would push set bits off the top. Only text longer than sixteen digits gets
        // here, and rgbaFromHex turns that length down anyway.
        if (value > (UINT64_MAX >> 4)) return UINT64_MAX;
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return value;
}

int componentByte(double component)
{
    // NaN would pass through std::clamp unchanged, and lround has no defined result for it. The
    // first clamp keeps infinities and huge values within what a long holds; 0.5 becomes 127.5,
    // then 128, printed as 80.
    if (std::isnan(component)) return 0;
    const long rounded = std::lround(std::clamp(component * 255.0, -1.0, 256.0));
    return static_cast<int>(std::clamp(rounded, 0L, 255L));
}

}  // namespace

std::optional<RgbaComponents> rgbaFromHex(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && !text[begin].isLetterOrNumber()) ++begin;
    while (end > begin && !text[end - 1].isLetterOrNumber()) --end;
    const QString trimmed = text.mid(begin, end - begin);
    const std::uint64_t v = scanHex(trimmed);
    switch (trimmed.size()) {
    case 3:
        // Multiplying a digit by 17 repeats it: "F80" gives 255, 136 (0x88) and 0.
        return RgbaComponents{static_cast<int>(((v >> 8) & 15) * 17), static_cast<int>(((v >> 4) & 15) * 17),
                              static_cast<int>((v & 15) * 17), 255};
    case 6:
        return RgbaComponents{static_cast<int>((v >> 16) & 255), static_cast<int>((v >> 8) & 255),
                              static_cast<int>(v & 255), 255};
    case 8:
        return RgbaComponents{static_cast<int>((v >> 16) & 255), static_cast<int>((v >> 8) & 255),
                              static_cast<int>(v & 255), static_cast<int>((v >> 24) & 255)};
    default: return std::nullopt;
    }
}

QString hexFromComponents(double red, double green, double blue)
{
    return QString::asprintf("#%02X%02X%02X", componentByte(red), componentByte(green), componentByte(blue));
}

}  // namespace veltrana::app
