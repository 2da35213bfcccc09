#include "model/home/ModelRenameText.hpp"

#include "model/library/LibraryNameText.hpp"

namespace veltrana::app {

// The library trims a new model name the same way; one rule keeps the sheet
// from offering a name the library would reject as empty.
QString modelNameFromRenameText(const QString& text) { return library_names::trimmedExceptLineBreaks(text); }

bool isRenameTextUsable(const QString& text) { return !modelNameFromRenameText(text).isEmpty(); }

}  // namespace veltrana::app
