/*
 * Translates configuration levels and sections to and from the strings that stand for them. Each
 * reverse lookup tries the forward function on every enumerator, so the two directions cannot
 * drift apart.
 */
#include "model/config/ConfigLevel.hpp"

#include <string>

#include "Core/Configuration/InheritedSections.hpp"

namespace veltrana::app {

QString configLevelName(ConfigLevel level)
{
    switch (level) {
    case ConfigLevel::tcf: return QStringLiteral("Current File");
    case ConfigLevel::mcf: return QStringLiteral("Current Model");
    case ConfigLevel::ucf: return QStringLiteral("User Preferences");
    case ConfigLevel::defaultConfig: return QStringLiteral("Defaults");
    }
    return {};
}

std::optional<ConfigLevel> configLevelFromName(const QString& name)
{
    for (ConfigLevel level : allConfigLevels) {
        if (configLevelName(level) == name) return level;
    }
    return std::nullopt;
}

ConfigLevel writableLevel(ConfigLevel level)
{
    // For example, ucf stays ucf, while defaultConfig becomes ucf.
    return level == ConfigLevel::defaultConfig ? ConfigLevel::ucf : level;
}

// The engine keeps the same seven keys for marking a new per-log file; one
// list serves both.
static_assert(levelSectionKeys.size() == allConfigSections.size());

QString configSectionKey(ConfigSection section)
{
    // The enumerator's number is the index, so levelSectionKeys must list its keys in
    // ConfigSection order; the assertion above compares just the lengths. The first enumerator,
    // gridDisplay, takes entry 0.
    const std::string_view key = levelSectionKeys[static_cast<std::size_t>(section)];
    return QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size()));
}

std::optional<ConfigSection> configSectionFromKey(const QString& key)
{
    for (ConfigSection section : allConfigSections) {
        if (configSectionKey(section) == key) return section;
    }
    return std::nullopt;
}

}  // namespace veltrana::app
