#include "model/telemetry/SessionTimeText.hpp"

#include <QStringList>

#include <cmath>
#include <limits>

#include "Core/Configuration/SessionControl.hpp"

namespace veltrana::app {
namespace {

std::optional<qlonglong> decimalPiece(const QString& piece)
{
    bool ok = false;
    const qlonglong value = piece.toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

}  // namespace

QString sessionTimeText(std::uint32_t hundredths)
{
    return QString::fromStdString(config::sessionTimeString(hundredths));
}

std::optional<std::uint32_t> parseSessionTimeText(const QString& text)
{
    const QStringList minutesAndRest = text.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (minutesAndRest.size() != 2) return std::nullopt;
    const QStringList secondsAndHundredths = minutesAndRest[1].split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (secondsAndHundredths.size() != 2) return std::nullopt;
    const auto minutes = decimalPiece(minutesAndRest[0]);
    const auto seconds = decimalPiece(secondsAndHundredths[0]);
    const auto hundredths = decimalPiece(secondsAndHundredths[1]);
    if (!minutes || !seconds || !hundredths) return std::nullopt;

    // Pieces fit 64 bits each; the total is range-checked before it could
    // overflow, so an absurd text is "no time" rather than a wrapped one.
    constexpr qlonglong limit = std::numeric_limits<std::uint32_t>::max();
    if (*minutes > limit || *minutes < -limit || *seconds > limit || *seconds < -limit || *hundredths > limit ||
        *hundredths < -limit) {
        return std::nullopt;
    }
    const qlonglong total = (*minutes * 60 + *seconds) * 100 + *hundredths;
    if (total < 0 || total > limit) return std::nullopt;
    return static_cast<std::uint32_t>(total);
}

SessionHundredths sessionHundredthsFromSeconds(double seconds)
{
    if (std::isnan(seconds)) return {};
    const double hundredths = seconds * 100.0;
    constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
    if (hundredths < 0.0) return {0u, true};
    if (hundredths > static_cast<double>(kMax)) return {kMax, true};
    // The engine's conversion, so a trim and the flight it was set from
    // name the same hundredth.
    return {config::sessionHundredths(seconds).value_or(kMax), false};
}

}  // namespace veltrana::app
