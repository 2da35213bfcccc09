#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "DamageCases.hpp"
#include "DamageCost.hpp"

namespace veltrana::sweep {

// Reads the log at `path` the way the command line reads it for
// --dump-records (its bytes left in the file, records read as views through
// the telemetry interfaces), reduced to what the cost rule compares. A log
// the reader refuses reads as no sessions, with the reader's complaint.
ReadLog readLog(const std::string& path);
// The same into `read`, its room kept.
void readLogInto(const std::string& path, ReadLog& read);

struct SweepOptions {
    SweepPlan plan;
    unsigned jobs = 4;
    // Over cases listed, at most two of each log, place and shape family
    // before any third.
    std::size_t shown = 80;
    // A line on standard error now and then while the cases run.
    bool progress = true;
};

// What one case's reading cost, and why it was over (a bit each of the
// reasons the summary counts, see DamageSweep.cpp).
struct Verdict {
    bool over = false;
    std::uint8_t by = 0;
    std::string text;  // only for an over case
};

// A log named for a sweep, and the set of logs it is tallied with.
struct LogToSweep {
    std::string path;
    std::string set;
};

// A log swept: its bytes, its undamaged reading, and each case with its
// verdict.
struct SweptLog {
    std::string path;
    std::string name;
    std::string set;
    std::vector<std::uint8_t> bytes;
    ReadLog undamaged;
    std::vector<DamageCase> cases;
    std::vector<Verdict> verdicts;
};

// Makes each log's cases by the plan and judges them on `options.jobs`
// threads; each case's verdict is its own, so the verdicts are the same on
// any number of threads. A log that cannot be read is named on `out` and
// left out.
std::vector<SweptLog> sweepLogs(const std::vector<LogToSweep>& logs, const SweepOptions& options, std::FILE* out);

// "POST_24.TLM @180 main header s2+10 put in FF x3: lost 12 (s2) | reader: ..."
std::string caseLine(const SweptLog& log, const DamageCase& c, const Verdict& verdict);

// The summary of a sweep, for the caller's exit status.
struct SweepTotals {
    std::size_t logs = 0;
    std::size_t cases = 0;
    std::size_t over = 0;
    double seconds = 0;
};

// Damages copies of each log (files, or the .TLM logs of folders) case by
// case, reads each as the command line does, holds it against the undamaged
// reading by the cost rule (judgeDamage) and prints the tallies by shape
// family, place and log, then the over cases, one line each, to `out`.
SweepTotals runSweep(const std::vector<std::string>& logPaths, const SweepOptions& options, std::FILE* out);

// The logs a list of files and folders names: a folder's .TLM files (any
// case) in name order.
std::vector<std::string> logsNamed(const std::vector<std::string>& paths);

}  // namespace veltrana::sweep
