#pragma once

namespace veltrana::app {

// A settings page that has work to do when the user leaves it (another
// settings entry, another section, the back action) implements this; the
// settings host calls it before the page is deleted. Quitting the
// application is no leave.
class SettingsPageLeaveHook {
public:
    virtual ~SettingsPageLeaveHook() = default;
    virtual void settingsPageWillLeave() = 0;
};

}  // namespace veltrana::app
