#pragma once

#include <string>

#include "Core/Configuration/PerLogFileEdit.hpp"
#include "Core/Configuration/SessionControl.hpp"

namespace veltrana::app {

// Why an edit could not use what it found at the per-log file's path, for
// the console's failure lines.
inline std::string perLogFileProblem(const JsonFileContent& content)
{
    switch (content.state) {
    case JsonFileState::missing: return "The file does not exist.";
    case JsonFileState::notObject: return "The file does not hold a JSON object.";
    case JsonFileState::unreadable:
    case JsonFileState::notJson:
    case JsonFileState::object: break;
    }
    return content.problem;
}

// The entry a session gets when one of its values is first set by the
// application: the template's, so a session the file did not know yet is
// converted like the others.
inline OrderedJson defaultSessionEntry() { return config::SessionControl::newEntry(); }

}  // namespace veltrana::app
