#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Configuration/OutputLogger.hpp"

namespace veltrana {

// The engine's command-line interface: reads the process arguments into
// flags and paths, checks the input, lists the logs of a folder and prints
// the usage text. Everything goes to standard output.
class InputHandler {
public:
    InputHandler() = default;
    virtual ~InputHandler() = default;

    bool showHelp = false;
    bool generateProgramTemplate = false;
    bool generateTLMTemplate = false;
    bool detectFlight = false;
    bool exportTLMX = false;
    bool exportGPX = false;
    bool exportKML = false;
    bool exportCSV = false;
    std::optional<std::string> inputFilePath;
    std::vector<std::string> inputFiles;
    bool isDirectory = false;
    std::optional<std::string> programConfigPath;
    std::optional<std::string> tlmConfigPath;
    // Set with showHelp when an argument was wrong (not for -h/--help), so a
    // front end can tell a usage error from a request for help.
    bool argumentError = false;

    // The process arguments, program name first.
    virtual void parseArguments(const std::vector<std::string>& arguments);
    virtual bool validate();
    virtual void displayHelp() const;
    virtual std::string getDefaultProgramConfigPath() const;
    virtual std::optional<std::string> getDefaultTLMConfigPath(const std::optional<std::string>& forPath) const;
    virtual std::optional<std::string> getDefaultTLMConfigPath() const;

    static const std::string& usageText();
};

// Formats seconds for the per-log configuration's time fields.
class DataValidator {
public:
    explicit DataValidator(std::shared_ptr<OutputLogger> output) : output_(std::move(output)) {}
    std::string formatTimeForTCF(double seconds) const;

private:
    std::shared_ptr<OutputLogger> output_;
};

}  // namespace veltrana
