#pragma once

#include <QSettings>

#include <functional>

namespace veltrana::app {

// Changes to the application's QSettings store, made by one worker of their
// own in the order asked for. The store is written back, and flushed to the
// disk, each time a QSettings goes: on a busy disk that held the window for
// tens of milliseconds to seconds. `change` gets the store the default
// QSettings names at the time of the call.
void changeSettingsLater(std::function<void(QSettings&)> change);
// Waits until every change asked for so far is in the store: before reading
// what such a change may have written.
void finishSettingsChanges();

}  // namespace veltrana::app
