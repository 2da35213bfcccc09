/*
 * Restores the y-axis bounds kept per graph parameter from the graphConfig section of the per-log
 * file, and empties them when no such file is set.
 */
#include "model/telemetry/TelemetrySettingsPages.hpp"
#include "model/telemetry/TelemetrySettingsLevels.hpp"

#include "Core/Configuration/PerLogFileEdit.hpp"

namespace veltrana::app {

void TelemetrySettingsPages::loadGraphAxisOverrides()
{
    if (!levels_.tcfFileURL()) {
        setGraphAxisOverrides({});
        return;
    }
    const std::optional<OrderedJson> section =
        levels_.hierarchicalConfig().sectionInFile(ConfigSection::graphConfig, *levels_.tcfFileURL());
    // A file without this section leaves the current bounds standing; only the absence of a file
    // clears them.
    if (!section) return;
    loadGraphAxisOverrides(*section);
}

void TelemetrySettingsPages::loadGraphAxisOverrides(const OrderedJson& graphConfigSection)
{
    if (auto overrides = readGraphAxisOverrides(graphConfigSection)) setGraphAxisOverrides(*overrides);
}

}  // namespace veltrana::app
