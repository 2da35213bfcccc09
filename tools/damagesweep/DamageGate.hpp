#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "DamageCases.hpp"
#include "DamageSweep.hpp"

namespace veltrana::sweep {

// The gate's own plan, fixed so that its counts change only when the
// reader's readings do (or the plan is changed on purpose, and the counts
// file with it).
SweepPlan gatePlan();

// One class of the gate: the cases of one shape family over one set of
// logs, and how many of them were over.
struct ClassCount {
    std::string set;     // "shared", "synthetic-newer", ...
    std::string family;  // the family's name, a word: "put-in", "sector-wiped", ...
    std::size_t cases = 0;
    std::size_t over = 0;
};

// "put in" as a word of the counts file: "put-in".
std::string familyWord(Family family);

// The classes of swept logs, by set and then in the families' order.
std::vector<ClassCount> countClasses(const std::vector<SweptLog>& logs);

// The counts file's text, and the counts read back from it (throws
// std::runtime_error naming the line it cannot read).
std::string countsText(const std::vector<ClassCount>& counts);
std::vector<ClassCount> parseCounts(const std::string& text);

struct GateOutcome {
    bool passed = true;
    // Some class fell below the file's count: the file may be lowered.
    bool lowerable = false;
    // One line for each class that grew, fell, is new or is gone, and for
    // each set of the file passed over.
    std::vector<std::string> lines;
    // The classes that failed the gate (set, family), for their cases.
    std::vector<std::pair<std::string, std::string>> failed;
};

// Holds the counts measured against those recorded: a class whose over
// count grew fails, as does one the file does not have or a class of a set
// swept that the run no longer has; a class that fell passes and says the
// file can be lowered. Classes of sets not in `setsSwept` (the shared logs
// where ../shared is absent) are passed over, and the outcome says so.
GateOutcome compareCounts(const std::vector<ClassCount>& recorded, const std::vector<ClassCount>& measured,
                          const std::vector<std::string>& setsSwept);

// The counts to write on --update: the measured ones, and the file's own
// for sets that were not swept.
std::vector<ClassCount> updatedCounts(const std::vector<ClassCount>& recorded, const std::vector<ClassCount>& measured,
                                      const std::vector<std::string>& setsSwept);

struct GateOptions {
    std::string countsFile;
    bool update = false;
    unsigned jobs = 4;
    // The shared real logs' folder; when it is absent the gate runs on the
    // synthetic logs alone.
    std::string sharedFolder;
    // The program that writes the synthetic logs.
    std::string synthlog;
    // Over cases listed for each class that failed.
    std::size_t casesShown = 5;
};

// Writes the synthetic logs into a temporary folder, sweeps them and the
// shared logs by the gate's plan, and holds the counts against the file
// (or rewrites it on update). Prints what it found to `out`; returns the
// exit status: 0 passed or rewritten, 1 failed, 2 when it could not run.
int runGate(const GateOptions& options, std::FILE* out);

}  // namespace veltrana::sweep
