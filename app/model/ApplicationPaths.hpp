#pragma once

#include <QString>

namespace veltrana::app {

// The application-support folder "Veltrana" that holds the user and model
// configuration levels. Resolved on every call so that tests can move HOME.
QString applicationSupportDirectory();

}  // namespace veltrana::app
