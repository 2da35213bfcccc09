/*
 * Parses typed numbers strictly and formats numbers as text, without regard to the user's locale.
 * Both readers screen the characters first, then let from_chars convert, and demand that it used
 * the whole input. shortestRealText writes a form that readRealText accepts for any finite value.
 */
#include "model/settings/SettingsNumberText.hpp"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace veltrana::app {

std::optional<std::int64_t> readIntegerText(const QString& text)
{
    const std::string bytes = text.toStdString();
    std::size_t start = 0;
    bool negative = false;
    if (!bytes.empty() && (bytes[0] == '+' || bytes[0] == '-')) {
        negative = bytes[0] == '-';
        start = 1;
    }
    // A lone sign has no digits to read.
    if (start == bytes.size()) return std::nullopt;
    for (std::size_t i = start; i < bytes.size(); ++i) {
        if (bytes[i] < '0' || bytes[i] > '9') return std::nullopt;
    }
    // Read the magnitude with its sign put back, so that the lowest value
    // (whose magnitude does not fit) is still taken.
    std::string digits;
    digits.reserve(bytes.size());
    if (negative) digits.push_back('-');
    digits.append(bytes, start, std::string::npos);
    std::int64_t value = 0;
    // A number too large for 64 bits, such as 9223372036854775808, shows up as an error here.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::optional<double> readRealText(const QString& text)
{
    const std::string bytes = text.toStdString();
    if (bytes.empty()) return std::nullopt;
    std::size_t start = 0;
    if (bytes[0] == '+' || bytes[0] == '-') start = 1;
    // Only digits, one point and an exponent: this refuses blanks, "inf",
    // "nan" and hexadecimal before from_chars sees them.
    bool digit = false;
    for (std::size_t i = start; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c != '.' && c != 'e' && c != 'E' && c != '+' && c != '-') {
            return std::nullopt;
        }
    }
    // Text such as "." or "e" passes the character test without holding a number.
    if (!digit) return std::nullopt;
    // from_chars takes no leading "+".
    const char* first = bytes.data() + (bytes[0] == '+' ? 1 : 0);
    // Once the plus is skipped, "+-5" would otherwise read as -5.
    if (bytes[0] == '+' && bytes.size() > 1 && bytes[1] == '-') return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(first, bytes.data() + bytes.size(), value, std::chars_format::general);
    // from_chars stops at the first character it cannot use, so "1.2.3" ends after "1.2" and "1e"
    // after "1"; the end check refuses both.
    if (error != std::errc() || end != bytes.data() + bytes.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

QString shortestRealText(double value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) return {};
    QString text = QString::fromLatin1(buffer, end - buffer);
    bool plain = std::isfinite(value);
    for (QChar c : text) {
        if (!(c.isDigit() || c == QLatin1Char('-'))) plain = false;
    }
    // 55 is written as "55" and becomes "55.0"; a point or an exponent, as in 1e+30, leaves the
    // text unchanged.
    if (plain) text += QStringLiteral(".0");
    return text;
}

QString oneDecimalText(double value)
{
    return QString::number(value, 'f', 1);
}

}  // namespace veltrana::app
