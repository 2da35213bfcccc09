/*
 * Splits the configured rows into the shown and hidden lists of the settings page, supplies the
 * page's texts and passes a finished drag on to ServoRowConfig. The lists are copies, so they must
 * be made again after the configuration changes.
 */
#include "model/radio-setup/ServoSettingsSections.hpp"

namespace veltrana::app {

ServoSettingsSections ServoSettingsSections::make(const std::vector<ServoRowEntry>& rows)
{
    const std::vector<ServoRowDef> catalogue = ServoRowDef::allRows();
    ServoSettingsSections sections;
    // Both lists keep the configured order, so a position in `enabled` is also the position among
    // the shown rows that moveRows counts by.
    for (const ServoRowEntry& entry : rows) {
        QString label = entry.id;
        for (const ServoRowDef& def : catalogue) {
            if (def.id == entry.id) label = def.label;
        }
        (entry.enabled ? sections.enabled : sections.disabled).push_back({entry.id, label, entry.enabled});
    }
    return sections;
}

QString ServoSettingsSections::enabledTitle() const { return QStringLiteral("Enabled (%1)").arg(enabled.size()); }
QString ServoSettingsSections::disabledTitle() const { return QStringLiteral("Disabled (%1)").arg(disabled.size()); }
QString ServoSettingsSections::title() { return QStringLiteral("Channel Display Rows"); }

QString ServoSettingsSections::hint()
{
    return QStringLiteral("Drag enabled rows to reorder. Check to enable; uncheck to disable.");
}

void ServoSettingsSections::drop(ServoRowConfig& config, const std::set<int>& source, int destination)
{
    // Dropping the block onto itself is a drag abandoned, not a request to
    // send the rows to the end.
    if (source.count(destination) != 0) return;
    // A destination equal to the number of enabled rows is valid and puts the block after the last
    // one.
    config.moveRows(source, destination);
}

}  // namespace veltrana::app
