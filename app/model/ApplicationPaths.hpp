#pragma once

#include <QString>

namespace veltrana::app {

// The application-support folder "Veltrana" that holds the user and model
// configuration levels. Resolved on every call so that tests can move HOME.
QString applicationSupportDirectory();

// The user's Documents folder, as the engine finds it (one rule for both, so
// the library and the engine's debug file never disagree); empty when the
// user has none. Resolved on every call.
QString documentsDirectory();

}  // namespace veltrana::app
