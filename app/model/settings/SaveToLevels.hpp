#pragma once

#include <QString>

#include "model/config/ConfigLevel.hpp"

#include <array>
#include <optional>

namespace veltrana::app {

// The levels a "Save To:" control offers, in its order. Defaults is never
// written, so it is no item.
inline constexpr std::array<ConfigLevel, 3> saveToLevels{ConfigLevel::tcf, ConfigLevel::mcf, ConfigLevel::ucf};

// The item showing the level a section from `level` is written at (User
// Preferences for Defaults).
int saveToLevelIndex(ConfigLevel level);
// Why "Current Model" cannot be chosen while the open log has no model file.
QString modelLevelUnavailableText();
// The level of an item; nothing for an index outside the items.
std::optional<ConfigLevel> saveToLevelAt(int index);

}  // namespace veltrana::app
