#pragma once

#include <QString>

class QWidget;

namespace veltrana::app {

// A page that a later part of the application provides: its name, centred,
// in a label named "placeholderTitle".
QWidget* makePlaceholderPage(const QString& name);

}  // namespace veltrana::app
