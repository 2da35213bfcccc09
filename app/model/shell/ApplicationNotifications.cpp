/*
 * Creates the shared notifier on first use and never deletes it, so references stay valid until
 * exit.
 */
#include "model/shell/ApplicationNotifications.hpp"

namespace veltrana::app {

ApplicationNotifications& ApplicationNotifications::defaultCenter()
{
    static ApplicationNotifications* center = new ApplicationNotifications;
    return *center;
}

}  // namespace veltrana::app
