#pragma once

#include <string>
#include <string_view>

namespace veltrana {

// The text with A-Z turned into a-z and every other byte kept as it is: the
// keys and words of our files compare without case whatever the process
// locale, and UTF-8 names pass through untouched.
std::string asciiLowered(std::string_view text);

}  // namespace veltrana
