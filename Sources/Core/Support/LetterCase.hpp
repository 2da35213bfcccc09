#pragma once

#include <string_view>

namespace veltrana {

// Whole-text comparison ignoring letter case (simple case folding of the
// Latin, Greek and Cyrillic letters; other characters compare as they are),
// whatever the process locale. The one rule for every name a user or a file
// may spell in either case: a log's column titles and units, a document's
// encoding name, the names of fields.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace veltrana
