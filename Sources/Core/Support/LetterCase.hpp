#pragma once

#include <string>
#include <string_view>

namespace veltrana {

// Whole-text comparison ignoring letter case (simple case folding of the
// Latin, Greek and Cyrillic letters; other characters compare as they are),
// whatever the process locale. The one rule for every name a user or a file
// may spell in either case: a log's column titles and units, a document's
// encoding name, the names of fields, the extension that picks a format.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// The text with every letter folded by the same rule: the key under which a
// name is looked up, so that equalsIgnoringCase(a, b) holds exactly when
// foldCase(a) == foldCase(b). A byte that is not UTF-8 is kept as it is.
std::string foldCase(std::string_view text);

}  // namespace veltrana
