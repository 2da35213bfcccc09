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
    const JsonFileContent content = readJsonFile(tcfFileURL_->toStdString());
    if (content.state != JsonFileState::object) return;
    auto section = content.root.find("graphConfig");
    if (section == content.root.end() || !section->is_object()) return;
    loadGraphAxisOverrides(*section);
}

void TelemetrySettings::loadGraphAxisOverrides(const OrderedJson& graphConfigSection)
{
    if (auto overrides = readGraphAxisOverrides(graphConfigSection)) setGraphAxisOverrides(*overrides);
}

}  // namespace veltrana::app
