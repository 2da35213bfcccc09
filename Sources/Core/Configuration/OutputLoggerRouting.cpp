// The parts of the logger that depend on an attached configuration.
#include "Core/Configuration/OutputLogger.hpp"

namespace veltrana {

bool OutputLogger::filterAllows(std::string_view) const { return true; }

std::vector<OutputDestination> OutputLogger::destinationsFor(std::string_view) const {
    return {OutputDestination::console};
}

bool OutputLogger::isLogFileConfigured() const { return logFilePath_.has_value(); }

void OutputLogger::enableLogFile() { logFileEnabled_ = true; }

void OutputLogger::writeFileHeader(const std::string& fileName, const std::string& modelName) {
    std::string text = "File: " + fileName + "  Model: " + modelName + "\n";
    for (OutputDestination destination : destinationsFor("SUMMARY")) {
        if (destination == OutputDestination::console) {
            if (!suppressStdout) printLine(text);
        } else {
            writeToFile(text);
        }
    }
}

}  // namespace veltrana
