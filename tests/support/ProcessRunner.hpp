#pragma once

#include <string>
#include <vector>

namespace veltrana::test {

struct ProcessResult {
    int exitStatus = -1;
    std::string output;  // standard output and standard error together
};

// Runs a program with arguments (no shell involved) in a folder and collects its output.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDirectory = "");

// The engine program of this build.
std::string korvessarcPath();

}  // namespace veltrana::test
