// damagesweep: damages copies of TLM logs the ways cards and transfers
// damage them, reads each copy as the command line reads it, and lists the
// cases whose reading costs more than the damage may (see usage below).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "DamageGate.hpp"
#include "DamageSweep.hpp"

namespace {

// The cost rule is stated here as well as beside judgeDamage: whoever runs
// the tool reads its help, not its source.
const char* const kUsage = R"(damagesweep [options] [LOG|FOLDER]...

Damages copies of each TLM log (default: every .TLM log of the shared real
logs folder) case by case in files in memory, reads each copy as
`korvessarc --dump-records` reads it, and holds the reading against that of
the undamaged log.

Places: every byte of each session's run of headers (main header,
supplemental blocks, end of headers) and of its first two records (40
bytes), for a sample of sessions; random places; aligned 512-byte sectors
and 4 KiB blocks over those sessions' headers and first records, and a
random few of each; the file's first 4 KiB.
Shapes: 1-8 bytes put in, taken out, written over (0x00, 0xFF, random), and
each bit of a byte flipped (64 in all), a seeded draw of them at each byte
(every one with --shapes-per-place 0); sectors and blocks are zeroed or
erased (0xFF).

Cost rule: a case is over when its reading
  - loses or changes (session time) a record of the undamaged
    reading other than those the damaged bytes overlap: bytes put in cost
    the record they cut into, or the record on each side of them when they
    fall between two;
  - invents a record the undamaged reading does not have, other than one
    overlapping the bytes put in or the place bytes were taken out;
  - changes the sessions: one lost, merged into its neighbour, split or
    invented, or its clock (radio generation) read otherwise, or its model
    name where the damage missed bytes 10-35 of its main header.
Offsets of the undamaged log are mapped to the damaged one through the
shift that bytes put in or taken out make.

Options:
  --jobs N              threads (default 4)
  --sessions-per-log N  sessions whose headers and first records are
                        damaged: the first N/2, then a seeded sample of the
                        rest (default 2; 0: all)
  --shapes-per-place N  shapes drawn at each byte (default 4; 0: all 64)
  --random N            random places per log, one random shape each
                        (default 200)
  --blocks N            random aligned 4 KiB blocks per log (default 16)
  --sectors N           random aligned 512-byte sectors per log (default 16)
  --seed N              seed of every random choice (default 1)
  --quick               the first session of each log, 2 shapes a byte
                        among those of 1, 3 and 8 bytes and three bits, 60
                        random places, 4 random sectors and 4 random
                        blocks; options after it change its figures
  --gate-plan           the plan of --gate (the first two sessions of each
                        log and two drawn, 3 shapes a byte, 200 random
                        places, 16 random sectors, 8 random blocks): lists
                        the cases a failed gate counted, for one log
  --show N              over cases listed, one line each (default 80)
  --quiet               no progress lines on standard error
  -h, --help            this text

Gate (CI):
  --gate FILE           sweeps, by the gate's plan, synthetic logs that
                        synthlog writes with fixed seeds into a temporary
                        folder and the shared logs (synthetic alone where
                        ../shared is absent), counts the over cases per set
                        of logs and shape family, and fails when a count is
                        above FILE's, or a class is new; a count below the
                        file's passes and says so. The counts are the same
                        on any number of threads.
  --update              with --gate: rewrites FILE with the counts found
                        (a set not swept keeps the file's)
  --shared FOLDER       the shared logs (default ../shared/realdata/tlm
                        beside the repository)
  --synthlog PATH       the synthlog program (default: beside this one)

Exit status: 0 when no case is over (the gate passed), 1 when some are (it
failed), 2 on a usage error or when the gate cannot run.
)";

// Reads the argument after `i` as a decimal number. Only on success are `into` written and `i`
// moved onto the value, so a failed call leaves the caller's index and default as they were.
bool numberAfter(int& i, int argc, char** argv, std::size_t& into) {
    if (i + 1 >= argc) return false;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(argv[i + 1], &end, 10);
    // strtoull stops at the first character it cannot use. `end` still at the start means no
    // digits at all, and anything but the terminator at `end` means trailing text: "12x" stops at
    // the x and is refused instead of being read as 12.
    if (end == argv[i + 1] || *end != '\0') return false;
    into = static_cast<std::size_t>(value);
    // `i` is left on the value, not past it, because the loop in main adds the last step itself.
    ++i;
    return true;
}

// Whether the option at `i` was one of the numeric ones, read into `options`;
// `bad` when its value is missing or not a number.
bool numericOption(int& i, int argc, char** argv, veltrana::sweep::SweepOptions& options, bool& bad) {
    // Copied before numberAfter moves `i`, since the comparisons after that call still need the
    // option's name and not its value.
    const std::string option = argv[i];
    std::size_t value = 0;
    // This list and the assignments below must name the same options. One listed here without an
    // assignment would swallow its value and change nothing; one assigned but not listed would
    // never be reached.
    if (option != "--jobs" && option != "--sessions-per-log" && option != "--shapes-per-place" &&
        option != "--random" && option != "--blocks" && option != "--sectors" && option != "--seed" &&
        option != "--show") {
        return false;
    }
    if (!numberAfter(i, argc, argv, value)) {
        // The option was recognised, so the answer is still true; main then reports the missing
        // value rather than going on to call the option unknown.
        bad = true;
        return true;
    }
    // At most one of these comparisons holds, so one value lands in one field. Jobs and the number
    // of cases shown belong to the options themselves, the rest to the plan.
    if (option == "--jobs") options.jobs = static_cast<unsigned>(value);
    if (option == "--sessions-per-log") options.plan.sessionsPerLog = value;
    if (option == "--shapes-per-place") options.plan.shapesPerPlace = value;
    if (option == "--random") options.plan.randomPlaces = value;
    if (option == "--blocks") options.plan.randomBlocks = value;
    if (option == "--sectors") options.plan.randomSectors = value;
    if (option == "--seed") options.plan.seed = value;
    if (option == "--show") options.shown = value;
    return true;
}

// Whether the option at `i` was one of the gate's (or its plan's), read
// into `gate`, `plan` or `gating`; `bad` when its value is missing.
bool gateOption(int& i, int argc, char** argv, veltrana::sweep::GateOptions& gate,
                veltrana::sweep::SweepPlan& plan, bool& gating, bool& bad) {
    // As in numericOption, true means the option was one of these, and `bad` alone tells whether
    // its value was there. The two options without a value are dealt with first, before the check
    // that another argument follows.
    const std::string option = argv[i];
    if (option == "--update") {
        gate.update = true;
        return true;
    }
    if (option == "--gate-plan") {
        // Replaces the whole plan, so plan figures given earlier on the command line are lost,
        // while those given later adjust the gate's plan: "--gate-plan --random 50" keeps the 50,
        // "--random 50 --gate-plan" does not.
        plan = veltrana::sweep::gatePlan();
        return true;
    }
    if (option != "--gate" && option != "--shared" && option != "--synthlog") return false;
    if (i + 1 >= argc) {
        bad = true;
        return true;
    }
    const std::string value = argv[++i];
    if (option == "--gate") {
        // Only --gate itself turns gating on. The shared folder may also be given without it,
        // since main falls back to that folder when no log is named.
        gating = true;
        gate.countsFile = value;
    }
    if (option == "--shared") gate.sharedFolder = value;
    if (option == "--synthlog") gate.synthlog = value;
    return true;
}

}  // namespace

// Options are applied from left to right, so a later one overrides an earlier one. After the loop
// the run is either a gate or a plain sweep, never both.
int main(int argc, char** argv) {
    veltrana::sweep::SweepOptions options;
    veltrana::sweep::GateOptions gate;
    // Both defaults are set before the arguments are read, so that --shared and --synthlog can
    // replace them.
    gate.sharedFolder = std::string(VELTRANA_SHARED_DIR) + "/realdata/tlm";
    // The link /proc/self/exe leads to the running program's own file on Linux, so synthlog is
    // looked for beside it whatever the current directory is.
    gate.synthlog = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "synthlog").string();
    bool gating = false;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        bool bad = false;
        if (argument == "-h" || argument == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // The second call runs only when the first did not know the option. Either one may move
        // `i` onto a value, which is why the message below uses the copy in `argument`.
        if (numericOption(i, argc, argv, options, bad) || gateOption(i, argc, argv, gate, options.plan, gating, bad)) {
            if (!bad) continue;
            std::fprintf(stderr, "damagesweep: %s needs a value\n", argument.c_str());
            return 2;
        }
        if (argument == "--quick") {
            // Sets single figures and leaves the seed, the jobs and the number shown alone.
            // "--quick --random 500" therefore sweeps 500 random places, while "--random 500
            // --quick" goes back to 60.
            options.plan.quick = true;
            options.plan.sessionsPerLog = 1;
            options.plan.shapesPerPlace = 2;
            options.plan.randomPlaces = 60;
            options.plan.randomBlocks = 4;
            options.plan.randomSectors = 4;
        } else if (argument == "--quiet") {
            options.progress = false;
        } else if (argument.rfind("--", 0) == 0) {
            // rfind with position 0 can match only at the very start, so this branch takes an
            // argument that begins with two dashes and that no earlier test claimed.
            std::fprintf(stderr, "damagesweep: unknown option %s (see --help)\n", argument.c_str());
            return 2;
        } else {
            paths.push_back(argument);
        }
    }
    // Refuses two mixtures: logs named together with --gate, which would otherwise be ignored, and
    // --update without a gate whose counts it could rewrite.
    if ((gating && !paths.empty()) || (gate.update && !gating)) {
        std::fprintf(stderr, "damagesweep: --gate sweeps its own logs, and --update goes with it (see --help)\n");
        return 2;
    }
    if (gating) {
        // Of the sweep's options only the thread count is handed to the gate; figures set for the
        // plan, the listing or the progress lines do not reach it.
        gate.jobs = options.jobs;
        return veltrana::sweep::runGate(gate, stdout);
    }
    // The fallback is a folder, which logsNamed expands into its logs just as it does a folder
    // named by the user.
    if (paths.empty()) paths.push_back(gate.sharedFolder);
    const auto logs = veltrana::sweep::logsNamed(paths);
    // Finding nothing is an error, not a sweep without over cases: an empty folder must not end
    // with status 0 as a good result does.
    if (logs.empty()) {
        std::fprintf(stderr, "damagesweep: no logs found\n");
        return 2;
    }
    const auto totals = veltrana::sweep::runSweep(logs, options, stdout);
    return totals.over > 0 ? 1 : 0;
}
