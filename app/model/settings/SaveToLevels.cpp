/*
 * Translates between configuration levels and item positions in saveToLevels, whose order both
 * directions share.
 */
#include "model/settings/SaveToLevels.hpp"

namespace veltrana::app {

int saveToLevelIndex(ConfigLevel level)
{
    level = writableLevel(level);
    for (std::size_t i = 0; i < saveToLevels.size(); ++i) {
        if (saveToLevels[i] == level) return static_cast<int>(i);
    }
    return -1;
}

QString modelLevelUnavailableText()
{
    return QStringLiteral("Current Model is unavailable: this log has no model name, so there is no model file "
                          "to save to.");
}

std::optional<ConfigLevel> saveToLevelAt(int index)
{
    // The sign is tested before the cast to size_t, so the -1 for "no item" gives nothing.
    if (index < 0 || index >= static_cast<int>(saveToLevels.size())) return std::nullopt;
    return saveToLevels[static_cast<std::size_t>(index)];
}

}  // namespace veltrana::app
