/*
 * Words the telemetry Home page's lines and decides how its height is split. The text functions
 * are stateless: each turns a count, a damage record, a session list or a progress value into a
 * string, empty or a dash when there is nothing to say. SessionsSplit holds the one piece of
 * state, the share the user dragged; until drag stores it, fraction works the share out from the
 * row count.
 */
#include "model/home/TelemetryHomeState.hpp"
#include "model/session/SessionModels.hpp"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Parsers/TLMX/TLMXText.hpp"

namespace veltrana::app {

QString sessionCountText(std::size_t count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" Session") : QStringLiteral(" Sessions"));
}

QString readDamageText(const ReadDamage& damage)
{
    if (!damage.any()) return {};
    const QString amount = QString::number(damage.amount);
    const bool one = damage.amount == 1;
    QString what;
    // Each case supplies a clause without a full stop; the shared sentence around it is added once
    // at the end.
    switch (damage.kind) {
    case ReadDamage::Kind::bytesSkipped:
        what = amount + (one ? QStringLiteral(" byte could not be read and was left out")
                             : QStringLiteral(" bytes could not be read and were left out"));
        break;
    case ReadDamage::Kind::rowsLeftOut:
        what = amount + (one ? QStringLiteral(" row was left out") : QStringLiteral(" rows were left out"));
        break;
    case ReadDamage::Kind::textsCut:
        what = amount + (one ? QStringLiteral(" text was cut to its first ") : QStringLiteral(" texts were cut to their first ")) +
               QString::number(tlmx::kLongestText) + QStringLiteral(" bytes");
        break;
    }
    return QStringLiteral("This log is damaged: ") + what + QLatin1Char('.');
}

QString homeModelNameText(const std::vector<const TelemetrySessionProtocol*>& sessions)
{
    // A log can hold the flights of several models (one radio, several
    // model memories): each is named, not the first session's for all.
    const std::vector<std::string> names = sessionModelNames(sessions);
    if (names.empty()) return QStringLiteral("\u2014");
    QStringList texts;
    for (const std::string& name : names) texts << QString::fromStdString(name);
    return texts.join(QStringLiteral(", "));
}

bool isFlightDetectionApplied(bool isParsed, const std::vector<const TelemetrySessionProtocol*>& sessions,
                              const ConfigurationManager& config)
{
    if (!isParsed) return false;
    // The status is compared as text, so a session with any other status does not count, and one
    // match is enough.
    return std::any_of(sessions.begin(), sessions.end(), [&](const TelemetrySessionProtocol* session) {
        return config.getFlightDetectionStatus(session->sessionNumber()) == "true";
    });
}

QString progressPercentText(double progress)
{
    if (!std::isfinite(progress)) return {};
    // Truncates instead of rounding, so 0.999 reads 99% and 100% appears only once the progress
    // reaches 1.
    const double percent = std::trunc(progress * 100.0);
    // The view model publishes 0…1; anything wilder is shown clamped rather
    // than overflowing the integer.
    constexpr double kLimit = 1e9;
    return QString::number(static_cast<long long>(std::clamp(percent, -kLimit, kLimit))) + QLatin1Char('%');
}

double SessionsSplit::fraction(std::size_t rowCount, double height, double rowHeight, double chrome) const
{
    // A dragged share wins over the row count from then on, even when sessions are added.
    if (userFraction_) return *userFraction_;
    // A height of zero, as before the first layout, would divide by zero; 1 stands in for it.
    const double available = height > 1.0 ? height : 1.0;
    // With the default sizes, 5 rows in a height of 600 give (120 + 60) / 600 = 0.3. 20 rows would
    // give 0.9 and are held at two thirds, which leaves the summary a third.
    return std::min((static_cast<double>(rowCount) * rowHeight + chrome) / available, 2.0 / 3.0);
}

void SessionsSplit::drag(double tableHeight, double height)
{
    if (!(height > 0.0) || !std::isfinite(height) || !std::isfinite(tableHeight)) return;
    // A table dragged to 30 of 600 is 0.05 and is stored as 0.15, so neither pane can be dragged
    // away completely.
    userFraction_ = std::clamp(tableHeight / height, kMinimumDragged, kMaximumDragged);
}

}  // namespace veltrana::app
