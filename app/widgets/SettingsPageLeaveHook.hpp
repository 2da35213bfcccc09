#pragma once

namespace veltrana::app {

// A settings page that has work to do when the user leaves it (another
// settings entry, another section, the back action, quitting the
// application) implements this; the settings host calls it once, before the
// page is deleted.
class SettingsPageLeaveHook {
public:
    virtual ~SettingsPageLeaveHook() = default;
    virtual void settingsPageWillLeave() = 0;
};

}  // namespace veltrana::app
