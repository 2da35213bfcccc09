/*
 * Stateless helpers for the page states: one settles which id stays selected in a list, the other
 * joins a number with its singular or plural noun.
 */
#include "model/radio-setup/RadioSetupTexts.hpp"

namespace veltrana::app::radio_setup {

std::optional<QString> keepOrFirstSelection(const std::optional<QString>& current, const QStringList& ids)
{
    if (current && ids.contains(*current)) return current;
    if (ids.isEmpty()) return std::nullopt;
    return ids.front();
}

QString countText(long long n, const QString& singular, const QString& plural)
{
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? singular : plural);
}

}  // namespace veltrana::app::radio_setup
