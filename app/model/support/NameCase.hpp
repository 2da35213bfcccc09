#pragma once

#include <QString>

namespace veltrana::app {

// Names a user or a file may spell in either case (column titles, units,
// field and sensor names, an extension that picks a format) compare in the
// window by the engine's one rule, on their UTF-8, never by Qt's own case
// tables, so that the window and the command line agree on every name.
bool sameNameIgnoringCase(const QString& a, const QString& b);

// The key under which such a name is looked up: two names are the same
// exactly when their keys are equal.
QString foldedName(const QString& name);

}  // namespace veltrana::app
