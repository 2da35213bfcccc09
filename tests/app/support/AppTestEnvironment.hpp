#pragma once

#include <QString>

namespace veltrana::apptest {

// The folders of the test that runs now. Every test starts with a new, empty
// HOME (and XDG folders and QSettings store below it), so no test sees
// another's settings, library or configuration levels, and none touches the
// user's own.
QString testHome();
QString testDocuments();
QString testSettingsFolder();

}  // namespace veltrana::apptest
