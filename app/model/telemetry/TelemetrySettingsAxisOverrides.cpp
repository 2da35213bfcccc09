#include "model/telemetry/TelemetrySettings.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

#include "Core/Configuration/PerLogFileEdit.hpp"

namespace veltrana::app {

void TelemetrySettings::loadGraphAxisOverrides()
{
    if (!tcfFileURL_) {
        setGraphAxisOverrides({});
        return;
    }
    const std::optional<OrderedJson> section =
        hierarchicalConfig_.sectionInFile(ConfigSection::graphConfig, *tcfFileURL_);
    if (!section) return;
    loadGraphAxisOverrides(*section);
}

void TelemetrySettings::loadGraphAxisOverrides(const OrderedJson& graphConfigSection)
{
    if (auto overrides = readGraphAxisOverrides(graphConfigSection)) setGraphAxisOverrides(*overrides);
}

}  // namespace veltrana::app
