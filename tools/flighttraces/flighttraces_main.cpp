// flighttraces: every session of the logs given, its flight verdict beside
// what its raw traces show (GPS speed, altitude above ground, ESC current).
//   flighttraces [--tolerance S] [--disagreeing] [--flights] LOG...
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FlightTraces.hpp"

// Each log is read and printed as soon as its name is reached, so an option affects only the logs
// named after it.
int main(int argc, char** argv) {
    double tolerance = 5.0;
    bool onlyDisagreeing = false;
    bool flights = false;
    int sessions = 0;
    int disagreeing = 0;
    std::puts(veltrana::traces::comparisonHeader().c_str());
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--tolerance" && i + 1 < argc) {
            tolerance = std::atof(argv[++i]);
            continue;
        }
        if (argument == "--flights") {
            flights = true;
            continue;
        }
        if (argument == "--disagreeing") {
            onlyDisagreeing = true;
            continue;
        }
        const auto rows = veltrana::traces::compareLog(argument);
        // compareLog gives no rows for a log it cannot open as well as for one without sessions,
        // so the message covers both.
        if (rows.empty()) std::printf("%s: no sessions read\n", argument.c_str());
        for (const auto& row : rows) {
            ++sessions;
            // Counted before the filter below, so the closing totals include the sessions that
            // --disagreeing hides.
            const bool differs = row.disagrees(tolerance);
            if (differs) ++disagreeing;
            // The "<<" marks a disagreeing row, which makes it easy to find when all rows are
            // listed.
            if (differs || !onlyDisagreeing)
                std::printf("%s%s\n", veltrana::traces::comparisonLine(row).c_str(), differs ? "  <<" : "");
            if (flights && (differs || !onlyDisagreeing)) std::fputs(veltrana::traces::flightLines(row).c_str(), stdout);
        }
    }
    // The tolerance shown is the last one set, as a single value is kept for the whole run.
    std::printf("%d sessions, %d disagree by more than %.1f s\n", sessions, disagreeing, tolerance);
    return 0;
}
