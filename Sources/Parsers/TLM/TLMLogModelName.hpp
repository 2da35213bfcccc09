#pragma once

#include <optional>
#include <string>

namespace veltrana {

// The model name a TLM log carries in its first header, read from the
// file's first block alone (a library scan asks this of every log). Nothing
// when the file cannot be read, does not start with a header or names no
// model ("Unknown").
std::optional<std::string> tlmLogModelName(const std::string& path);

}  // namespace veltrana
