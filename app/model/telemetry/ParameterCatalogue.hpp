#pragma once

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace veltrana::app {

// One parameter of the universal mapping as the settings pages offer it.
struct ParameterInfo {
    QString friendlyName;  // the entry's member name in "mappings"
    QString category;
    QString internalName;
    QString description;

    bool operator==(const ParameterInfo&) const = default;
};

// Parameters by category, each list sorted by friendly name.
using ParameterCatalogue = std::map<QString, std::vector<ParameterInfo>>;

// The three questions the settings pages ask of the universal mapping. The
// file is parsed once (the engine caches it); getFriendlyName still prints
// its trace lines to standard output on every call.
std::optional<QString> friendlyNameForInternalName(const QString& internalName);
std::optional<QString> descriptionForFriendlyName(const QString& friendlyName);
ParameterCatalogue parametersByCategory();

}  // namespace veltrana::app
