#pragma once

#include <QString>

#include <array>
#include <optional>

namespace veltrana::app {

// The four configuration levels, most specific first (also the order in
// which a section is looked for).
enum class ConfigLevel { tcf, mcf, ucf, defaultConfig };

inline constexpr std::array<ConfigLevel, 4> allConfigLevels{ConfigLevel::tcf, ConfigLevel::mcf, ConfigLevel::ucf,
                                                            ConfigLevel::defaultConfig};

// "Current File", "Current Model", "User Preferences", "Defaults": stored and shown.
QString configLevelName(ConfigLevel level);
// Only an exact match of a name gives a level.
std::optional<ConfigLevel> configLevelFromName(const QString& name);
// The level a section resolved from `level` is written at: the bundled
// defaults are never written, so changes made over them go to the user's
// preferences, where every later log finds them.
ConfigLevel writableLevel(ConfigLevel level);

// The settings groups a level can hold; the name is the section's key in
// every level file.
enum class ConfigSection {
    gridDisplay,
    userNames,
    graphConfig,
    mapSettings,
    outputSettings,
    flightDetection,
    modelParameters,
};

inline constexpr std::array<ConfigSection, 7> allConfigSections{
    ConfigSection::gridDisplay,     ConfigSection::userNames,       ConfigSection::graphConfig,
    ConfigSection::mapSettings,     ConfigSection::outputSettings,  ConfigSection::flightDetection,
    ConfigSection::modelParameters,
};

QString configSectionKey(ConfigSection section);
std::optional<ConfigSection> configSectionFromKey(const QString& key);

}  // namespace veltrana::app
