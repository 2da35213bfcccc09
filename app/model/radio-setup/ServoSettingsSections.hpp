#pragma once

#include "model/radio-setup/ServoRowConfig.hpp"

#include <QString>

#include <set>
#include <vector>

namespace veltrana::app {

struct ServoSettingsRowState {
    QString id;
    QString label;  // the catalogue label, or the id itself for an unknown id
    bool isEnabled = false;

    bool operator==(const ServoSettingsRowState&) const = default;
};

// The Channels settings page's two lists, in row order. Rows are identified
// by their position in a section: a stored list may hold an id twice.
struct ServoSettingsSections {
    std::vector<ServoSettingsRowState> enabled;
    std::vector<ServoSettingsRowState> disabled;

    static ServoSettingsSections make(const std::vector<ServoRowEntry>& rows);
    // "Enabled (<n>)" and "Disabled (<n>)"; a section without rows is left out.
    QString enabledTitle() const;
    QString disabledTitle() const;
    static QString title();  // "Channel Display Rows"
    static QString hint();

    // A drag of the enabled rows at `source` dropped before `destination`.
    // A drop onto one of the dragged rows changes nothing.
    static void drop(ServoRowConfig& config, const std::set<int>& source, int destination);

    bool operator==(const ServoSettingsSections&) const = default;
};

}  // namespace veltrana::app
