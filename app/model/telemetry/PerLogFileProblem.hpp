#pragma once

#include <string>

#include "Core/Configuration/PerLogFileEdit.hpp"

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
// application. Conversions skip it until "outputEnable" is switched on.
inline OrderedJson defaultSessionEntry()
{
    return OrderedJson{{"sessionEnable", true},
                       {"outputEnable", false},
                       {"startTime", nullptr},
                       {"endTime", nullptr},
                       {"flightDetection", "undefined"}};
}

}  // namespace veltrana::app
