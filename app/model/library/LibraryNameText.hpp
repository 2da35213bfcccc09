#pragma once

#include <QString>

namespace veltrana::app::library_names {

// The text after the last full stop of a file name (empty without one, or
// for a name whose only full stop leads it).
QString extensionOf(const QString& fileName);
// The file name without that extension and its full stop.
QString withoutExtension(const QString& fileName);
// Trimmed of blanks and tabs at both ends; line breaks stay.
QString trimmedExceptLineBreaks(const QString& text);

}  // namespace veltrana::app::library_names
