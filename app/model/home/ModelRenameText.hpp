#pragma once

#include <QString>

namespace veltrana::app {

// The model name the rename sheet's text asks for: blanks and tabs trimmed
// at both ends. Line breaks stay, so that the library refuses such a name
// instead of the sheet quietly changing it.
QString modelNameFromRenameText(const QString& text);

// Rename is offered only while the text leaves a name.
bool isRenameTextUsable(const QString& text);

}  // namespace veltrana::app
