#pragma once

#include <string>

namespace veltrana {

// The whole content of a file in one string. Throws FileSystemError with the
// platform's description when the file cannot be opened or read.
std::string readFileBytes(const std::string& path);

}  // namespace veltrana
