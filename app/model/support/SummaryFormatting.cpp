#include "model/support/SummaryFormatting.hpp"

#include <QStringList>

#include <cmath>

#include "Core/Support/Format.hpp"
#include "model/support/NameCase.hpp"

namespace veltrana::app {

QString formatSystemName(const QString& name)
{
    // Stored column and graph choices name the two signal bytes as the
    // mapping always has, after a frame-loss reading they never held (a
    // FrSky log's second RSSI would read "Vfr Primary"); only their titles
    // follow what they carry.
    const auto title = [](std::string_view text) {
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    };
    if (name == u"rssi_primary") return title(StandardTelemetryData::kSignalATitle);
    if (name == u"vfr_primary") return title(StandardTelemetryData::kSignalBTitle);
    QStringList words;
    for (const QString& piece : name.split(QLatin1Char('_'), Qt::SkipEmptyParts)) {
        const QString folded = foldedName(piece);
        if (folded == u"gps" || folded == u"esc" || folded == u"rx" || folded == u"tx") {
            words << piece.toUpper();
        } else {
            words << piece.left(1).toUpper() + piece.mid(1).toLower();
        }
    }
    return words.join(QLatin1Char(' '));
}

QString formatSummaryValue(double value)
{
    if (value == std::round(value) && std::fabs(value) < 1'000'000.0) {
        return QString::fromStdString(cformat("%.0f", value));
    }
    std::string text = cformat("%.3f", value);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return QString::fromStdString(text);
}

}  // namespace veltrana::app
