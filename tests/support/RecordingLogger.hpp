/*
 * Collects what the logger base class passes to its two print hooks into one list, in order of
 * arrival, so that a test can look for exact lines afterwards.
 */
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "Core/Configuration/OutputLogger.hpp"

namespace veltrana::test {

// An engine logger whose standard-output (and standard-error) lines are kept
// for inspection.
class RecordingLogger : public OutputLogger {
public:
    std::vector<std::string> lines;

    // Compares whole lines: a line that merely contains the text does not match.
    bool has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    std::size_t count(const std::string& line) const {
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
    }

protected:
    void printLine(std::string_view line) override { lines.emplace_back(line); }
    void printErrorLine(std::string_view line) override { lines.emplace_back(line); }
};

}  // namespace veltrana::test
