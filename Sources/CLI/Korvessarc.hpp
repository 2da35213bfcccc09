#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CLI/CliConfiguration.hpp"
#include "CLI/FlightDetection.hpp"
#include "CLI/LogOpening.hpp"
#include "Core/Configuration/InputHandler.hpp"
#include "Core/Configuration/OutputLogger.hpp"

namespace veltrana::cli {

// Exit statuses of the engine program.
enum ExitStatus : int { kSuccess = 0, kFailure = 1, kUsage = 2 };

// The engine program: parses the arguments, validates them and runs every
// input file in turn. Each option's work lives in its own unit; this class
// only dispatches.
class Korvessarc {
public:
    Korvessarc();
    int run(const std::vector<std::string>& arguments);

    OutputLogger& logger() { return *output_; }

private:
    int dispatch(const std::vector<std::string>& arguments);
    // `status`, or a failure when standard output could not be written.
    static int standardOutputChecked(int status);
    bool processFile(const std::string& path);
    PerLogFileFate settleFoundPerLogFile(const std::string& path) const;

    // Replaced for every log by one set up with that log's configuration.
    std::shared_ptr<OutputLogger> output_;
    InputHandler input_;
    bool dumpRecords_ = false;  // --dump-records (see DumpRecords.hpp)
    CliConfiguration configuration_{input_};
};

}  // namespace veltrana::cli
