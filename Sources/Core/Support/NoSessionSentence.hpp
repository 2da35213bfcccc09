#pragma once

#include <string>

namespace veltrana {

// What a reader says of a file in which it found no session: the command
// line prints it as a warning, the application shows it where the sessions
// would be.
std::string noSessionSentence(const std::string& file);

}  // namespace veltrana
