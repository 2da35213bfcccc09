/*
 * Runs a fixed sweep of damaged logs and holds the number of over cases against the numbers kept
 * in a counts file. Logs are written into a temporary folder by the synthlog program, joined by
 * the shared ones where their folder exists, swept in one call, and tallied by set of logs and
 * shape family. The tally is then either compared with the file, where growth, a new class or a
 * vanished class fails the gate, or written back to it. Set and family travel as plain words, so
 * the same pair of strings finds a class in the file, in the tally and among the swept cases. The
 * list of sets swept decides which recorded classes are judged and which are left alone.
 */
#include "DamageGate.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

// POSIX leaves it to the program to declare this; runQuietly passes it on so that the child gets
// this process's environment.
extern char** environ;

namespace veltrana::sweep {

namespace {

// The synthetic logs of every set, each written by synthlog with a seed of
// its own: sessions of each profile one after another, so that later
// sessions' headers are damaged as well as the first's, and one long flight.
struct SyntheticLogShape {
    // Goes into the log's file name after the set's name, as in synthetic-older-flight.TLM.
    const char* name;
    std::vector<std::string> arguments;
};
// Every shape is written once for each set below, two shapes for two sets making four logs. Other
// seeds or session lists make other logs, so the counts file has to be rewritten along with a
// change here.
const std::vector<SyntheticLogShape> kSyntheticLogs = {
    {"sessions", {"--seed", "11", "--sessions", "flight:2,ground:1,nocurrent:1.5,flight:1"}},
    {"flight", {"--seed", "12", "--sessions", "flight:4"}},
};

// One set of synthetic logs per radio generation, the arguments synthlog
// takes for it: the shared logs hold too few of the older radios' to show
// how damage reads on their clock and record kinds.
struct SyntheticSet {
    // Also the first column of the counts file, which is read back word by word: it must hold no
    // space.
    const char* name;
    std::vector<std::string> arguments;
};
const std::vector<SyntheticSet> kSyntheticSets = {
    {"synthetic-newer", {}},
    {"synthetic-older", {"--generation", "older"}},
};

// Must differ from the synthetic sets' names, or countClasses would add the shared logs' cases to
// theirs.
constexpr const char* kSharedSet = "shared";

// A folder of its own under the system's temporary folder, gone with the
// gate however the gate ends but a crash.
class GateFolder {
public:
    GateFolder() {
        // mkdtemp writes the chosen name over the six X's in place, so the pattern has to be a
        // string of our own that can be written to.
        std::string pattern = (std::filesystem::temp_directory_path() / "damagegate-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
        path_ = pattern;
    }
    ~GateFolder() {
        std::error_code ignored;
        // The overload taking an error code reports a failed removal there instead of throwing,
        // which in a destructor would end the program.
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the folder while the other object still used it.
    GateFolder(const GateFolder&) = delete;
    GateFolder& operator=(const GateFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Runs a program to its end, its standard output thrown away; whether it
// ended well.
bool runQuietly(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    // The pointers lead into the strings of `command`, which must stay unchanged until the spawn.
    // posix_spawn wants char* for historical reasons, hence the cast.
    for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is redirected, so what the child writes to standard error still shows.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Takes argv[0] as a path and does not search PATH, so a bare program name means a file in the
    // current folder. Failure comes back as the return value, not in errno.
    const int started = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return false;
    int status = 0;
    // A signal can interrupt the wait before the child has ended; giving up then would leave the
    // child running and unreaped.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    // A child killed by a signal has no exit status, so WIFEXITED is asked first and such an end
    // counts as failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

// A log the gate sweeps, and how a developer makes it again.
struct GateLog {
    LogToSweep log;
    std::string remake;  // the synthlog command, empty for a shared log
};

// Builds two commands for each log: one that runs now and writes into the temporary folder, and
// one to print, with the bare file name, that writes into the current folder. For the older set's
// flight the printed one ends in "synthetic-older-flight.TLM --seed 12 --sessions flight:4
// --generation older".
std::vector<GateLog> syntheticLogs(const std::string& synthlog, const std::filesystem::path& folder) {
    std::vector<GateLog> logs;
    for (const SyntheticSet& set : kSyntheticSets) {
        for (const SyntheticLogShape& shape : kSyntheticLogs) {
            const std::string name = std::string(set.name) + "-" + shape.name + ".TLM";
            std::vector<std::string> arguments = shape.arguments;
            arguments.insert(arguments.end(), set.arguments.begin(), set.arguments.end());
            std::vector<std::string> command{synthlog, (folder / name).string()};
            command.insert(command.end(), arguments.begin(), arguments.end());
            if (!runQuietly(command)) throw std::runtime_error("cannot write a synthetic log: " + joined(command));
            logs.push_back({{command[1], set.name}, joined({synthlog, name}) + " " + joined(arguments)});
        }
    }
    return logs;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Null when the class is not there. The pointer leads into `counts` and is good only while that
// vector stays unchanged; if a class is listed twice, the first row is taken.
const ClassCount* findClass(const std::vector<ClassCount>& counts, const std::string& set, const std::string& family) {
    for (const ClassCount& count : counts) {
        if (count.set == set && count.family == family) return &count;
    }
    return nullptr;
}

std::string className(const ClassCount& count) { return count.set + " " + count.family; }

void printCounts(std::FILE* out, const std::vector<ClassCount>& measured, const std::vector<ClassCount>& recorded) {
    std::fprintf(out, "\n  %-18s %-16s %8s %7s %7s\n", "set", "family", "cases", "over", "file");
    for (const ClassCount& count : measured) {
        const ClassCount* was = findClass(recorded, count.set, count.family);
        // The last column is the over count on file, "-" for a class the file does not have.
        // Recorded classes that were not measured get no row here; compareCounts reports them.
        const std::string file = was ? std::to_string(was->over) : "-";
        std::fprintf(out, "  %-18s %-16s %8zu %7zu %7s\n", count.set.c_str(), count.family.c_str(), count.cases,
                     count.over, file.c_str());
    }
}

// Of each log of a set, the over cases of one family.
std::vector<std::vector<std::size_t>> overCasesOf(const std::vector<SweptLog>& swept, const std::string& set,
                                                  const std::string& family) {
    // One entry for every swept log, left empty for logs of other sets, so that an index here is
    // the same index into `swept`.
    std::vector<std::vector<std::size_t>> perLog(swept.size());
    for (std::size_t l = 0; l < swept.size(); ++l) {
        if (swept[l].set != set) continue;
        for (std::size_t c = 0; c < swept[l].cases.size(); ++c) {
            if (swept[l].verdicts[c].over && familyWord(swept[l].cases[c].family) == family) perLog[l].push_back(c);
        }
    }
    return perLog;
}

// Each class that failed: its over cases per log, to hold against a sweep of
// the same log by an earlier build, and its first few cases, a log's first
// before any log's second; then how to sweep one log alone by the gate's
// plan and make the synthetic logs again.
void printFailedCases(std::FILE* out, const GateOutcome& outcome, const std::vector<SweptLog>& swept,
                      const std::vector<GateLog>& logs, const std::string& program, std::size_t shown) {
    // A class can fail without any over case, being new with none over or no longer swept; then
    // only its heading is printed.
    for (const auto& [set, family] : outcome.failed) {
        const std::vector<std::vector<std::size_t>> perLog = overCasesOf(swept, set, family);
        std::fprintf(out, "\n%s %s, over cases by log:", set.c_str(), family.c_str());
        for (std::size_t l = 0; l < swept.size(); ++l) {
            if (!perLog[l].empty()) std::fprintf(out, " %s %zu", swept[l].name.c_str(), perLog[l].size());
        }
        std::fprintf(out, "\n");
        std::size_t listed = 0;
        // Round k lists the k-th over case of each log that has one, and a round that lists
        // nothing ends the loop. With 5 to show and logs of 3, 1 and 4 over cases, the first round
        // lists one of each and the second one more of the first and third log.
        for (std::size_t k = 0, more = 1; more && listed < shown; ++k) {
            more = 0;
            for (std::size_t l = 0; l < swept.size() && listed < shown; ++l) {
                if (k >= perLog[l].size()) continue;
                const std::size_t c = perLog[l][k];
                std::fprintf(out, "  %s\n", caseLine(swept[l], swept[l].cases[c], swept[l].verdicts[c]).c_str());
                ++listed;
                more = 1;
            }
        }
    }
    std::fprintf(out, "\nTo list every over case of one log: %s --gate-plan --show 1000 LOG\n", program.c_str());
    std::fprintf(out, "The synthetic logs are made again, in the current folder, by:\n");
    for (const GateLog& log : logs) {
        if (!log.remake.empty()) std::fprintf(out, "  %s\n", log.remake.c_str());
    }
}

void writeCounts(const std::string& file, const std::vector<ClassCount>& counts) {
    // Opening empties the old file at once, so the recorded counts must have been read before this
    // is called.
    std::ofstream to(file, std::ios::binary | std::ios::trunc);
    to << countsText(counts);
    // A failed open or write leaves the stream in a failed state, so this one check after the
    // flush covers them all.
    if (!to.flush()) throw std::runtime_error("cannot write " + file);
}

// The file's counts; none when there is no file yet, so that every class
// reads as new.
std::vector<ClassCount> readCounts(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::stringstream text;
    text << in.rdbuf();
    return parseCounts(text.str());
}

// The gate's logs: the synthetic ones, then the shared ones where they are.
std::vector<GateLog> gateLogs(const GateOptions& options, const std::filesystem::path& folder, std::FILE* out,
                              std::vector<std::string>& setsSwept) {
    std::vector<GateLog> logs = syntheticLogs(options.synthlog, folder);
    for (const SyntheticSet& set : kSyntheticSets) setsSwept.push_back(set.name);
    if (std::filesystem::is_directory(options.sharedFolder)) {
        // Once the folder exists its set counts as swept, even if it yields no logs: recorded
        // shared classes then fail as no longer swept, whereas without the folder they are only
        // passed over.
        for (const std::string& path : logsNamed({options.sharedFolder})) logs.push_back({{path, kSharedSet}, ""});
        setsSwept.push_back(kSharedSet);
    } else {
        std::fprintf(out, "%s is absent: the gate runs on the synthetic logs alone\n", options.sharedFolder.c_str());
    }
    return logs;
}

}  // namespace

// About 48,000 cases, a minute and a half of CPU time on two cores: the
// first two sessions of each log and two more drawn, three of the 64 shapes
// at each byte of their headers and first records, every length of bytes
// and every bit among them.
SweepPlan gatePlan() {
    // The counts on file hold for this plan. A change to any of these numbers can change which
    // cases are made, so the file is to be rewritten with it.
    return {.sessionsPerLog = 4,
            .shapesPerPlace = 3,
            .randomPlaces = 200,
            .randomBlocks = 8,
            .randomSectors = 16,
            .seed = 1,
            .quick = false};
}

std::string familyWord(Family family) {
    std::string word = familyName(family);
    // Hyphens make the family a single word, which parseCounts needs to read it back as one field.
    std::replace(word.begin(), word.end(), ' ', '-');
    return word;
}

std::vector<ClassCount> countClasses(const std::vector<SweptLog>& logs) {
    // Keyed by the enum and not its word, so the rows come out by set name and then in the order
    // Family declares. A class with cases but none over still gets a row, with 0, so that its
    // first over case later reads as growth; a family without cases gets none.
    std::map<std::pair<std::string, Family>, ClassCount> classes;
    for (const SweptLog& log : logs) {
        for (std::size_t c = 0; c < log.cases.size(); ++c) {
            ClassCount& count = classes[{log.set, log.cases[c].family}];
            count.set = log.set;
            count.family = familyWord(log.cases[c].family);
            ++count.cases;
            count.over += log.verdicts[c].over;
        }
    }
    std::vector<ClassCount> counts;
    for (const auto& [key, count] : classes) counts.push_back(count);
    return counts;
}

std::string countsText(const std::vector<ClassCount>& counts) {
    // Every heading line starts with '#', the column titles too, so that parseCounts skips them.
    std::string text =
        "# The damage gate's over cases by set of logs and shape family: CI fails\n"
        "# when a count grows. Rewritten, once a change lowers them, by\n"
        "#   build/damagesweep --gate tests/damage-sweep-counts.txt --update\n";
    char line[160];
    std::snprintf(line, sizeof line, "%-18s %-16s %9s %8s\n", "# set", "family", "cases", "over");
    text += line;
    for (const ClassCount& count : counts) {
        // The widths pad but do not cut, and the blanks between fields keep longer names apart. A
        // row of usual names takes 55 characters; one that outgrew the buffer would lose its end
        // and its line break.
        std::snprintf(line, sizeof line, "%-18s %-16s %9zu %8zu\n", count.set.c_str(), count.family.c_str(),
                      count.cases, count.over);
        text += line;
    }
    return text;
}

std::vector<ClassCount> parseCounts(const std::string& text) {
    std::vector<ClassCount> counts;
    std::istringstream lines(text);
    std::string line;
    // Counts skipped lines as well, so that the number in an error is the line's place in the
    // file.
    for (int number = 1; std::getline(lines, line); ++number) {
        // Carriage return is among the blanks, so an empty line of a file with Windows line ends
        // is still skipped as empty.
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        std::istringstream fields(line);
        ClassCount count;
        std::string rest;
        // Exactly four fields pass: a missing or unreadable one fails the first test, and a fifth
        // is caught by reading `rest`.
        if (!(fields >> count.set >> count.family >> count.cases >> count.over) || (fields >> rest)) {
            throw std::runtime_error("line " + std::to_string(number) + " is not 'set family cases over': " + line);
        }
        counts.push_back(count);
    }
    return counts;
}

// Goes through the classes twice: the measured ones against the file for growth, drops and new
// classes, then the recorded ones against the measured for those that have vanished. Only the
// lines made through `fail` turn the outcome; the others merely inform.
GateOutcome compareCounts(const std::vector<ClassCount>& recorded, const std::vector<ClassCount>& measured,
                          const std::vector<std::string>& setsSwept) {
    GateOutcome outcome;
    const auto fail = [&outcome](const ClassCount& count, const std::string& line) {
        outcome.passed = false;
        outcome.failed.emplace_back(count.set, count.family);
        outcome.lines.push_back(line);
    };
    for (const ClassCount& now : measured) {
        const std::string name = className(now), over = std::to_string(now.over);
        const ClassCount* was = findClass(recorded, now.set, now.family);
        // Fails even with none over, since without a row on file there is nothing to hold later
        // counts against.
        if (!was) {
            fail(now, name + ": a class the file does not have, " + over + " over of " + std::to_string(now.cases));
            continue;
        }
        const std::string file = std::to_string(was->over);
        // With 12 on file, 15 fails as grown by 3, while 9 passes and marks the file as one that
        // can be lowered. The counts are unsigned, so the difference is taken only where it is
        // positive.
        if (now.over > was->over) {
            fail(now, name + ": " + over + " over, the file has " + file + " (grew by " +
                          std::to_string(now.over - was->over) + ")");
        } else if (now.over < was->over) {
            outcome.lowerable = true;
            outcome.lines.push_back(name + ": " + over + " over, the file has " + file + ": the file can be lowered");
        }
        // Asked apart from the over count and not a failure by itself: a changed number of cases
        // tells the reader that the two over counts may not be of the same cases.
        if (now.cases != was->cases) {
            outcome.lines.push_back(name + ": " + std::to_string(now.cases) + " cases, the file has " +
                                    std::to_string(was->cases) + " (the undamaged readings or the plan changed)");
        }
    }
    std::map<std::string, std::size_t> passedOver;
    for (const ClassCount& was : recorded) {
        // A set left out of this run, such as the shared one without its folder, says nothing
        // about its classes, so they are gathered into one line for the set.
        if (!contains(setsSwept, was.set)) {
            ++passedOver[was.set];
        } else if (!findClass(measured, was.set, was.family)) {
            // Fails because a class that dropped out of the sweep would otherwise look the same as
            // one with nothing over.
            fail(was, className(was) + ": in the file but no longer swept (rewrite the file if that is meant)");
        }
    }
    for (const auto& [set, classes] : passedOver) {
        outcome.lines.push_back(set + ": not swept, its " + std::to_string(classes) + " classes in the file passed over");
    }
    return outcome;
}

std::vector<ClassCount> updatedCounts(const std::vector<ClassCount>& recorded, const std::vector<ClassCount>& measured,
                                      const std::vector<std::string>& setsSwept) {
    // Swept sets are replaced whole, so a recorded class of theirs that was not measured drops out
    // here. Rows of sets not swept are carried over, so an update without the shared folder keeps
    // the shared counts.
    std::vector<ClassCount> counts = measured;
    for (const ClassCount& was : recorded) {
        if (!contains(setsSwept, was.set)) counts.push_back(was);
    }
    // Stable, so that the families keep their order within each set while carried-over sets move
    // to their place by name.
    std::stable_sort(counts.begin(), counts.end(),
                     [](const ClassCount& a, const ClassCount& b) { return a.set < b.set; });
    return counts;
}

// Returns 0 when the gate passed or the file was updated, 1 when a class failed, and 2 when the
// gate could not be run to its end.
int runGate(const GateOptions& options, std::FILE* out) {
    const auto started = std::chrono::steady_clock::now();
    try {
        // Lives until the try block is left, so the synthetic logs are there for the whole sweep
        // and are gone afterwards, on an exception too.
        const GateFolder folder;
        std::vector<std::string> setsSwept;
        const std::vector<GateLog> logs = gateLogs(options, folder.path(), out, setsSwept);
        SweepOptions sweep;
        sweep.plan = gatePlan();
        sweep.jobs = options.jobs;
        sweep.progress = false;
        std::vector<LogToSweep> toSweep;
        for (const GateLog& log : logs) toSweep.push_back(log.log);
        const std::vector<SweptLog> swept = sweepLogs(toSweep, sweep, out);
        // Counts from only some of the logs would read as drops or vanished classes, and an update
        // would write them down, so nothing is judged.
        if (swept.size() != toSweep.size()) return 2;
        // Read here, ahead of the update, because writeCounts empties the file.
        const std::vector<ClassCount> measured = countClasses(swept), recorded = readCounts(options.countsFile);
        std::size_t cases = 0, over = 0;
        for (const ClassCount& count : measured) cases += count.cases, over += count.over;
        std::fprintf(out, "Damage gate: %zu logs, %zu cases, %zu over; %.1f s on %u threads\n", swept.size(), cases,
                     over, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
                     std::max(1u, options.jobs));
        printCounts(out, measured, recorded);
        // An update writes down what was measured, grown counts included, and does not compare.
        if (options.update) {
            writeCounts(options.countsFile, updatedCounts(recorded, measured, setsSwept));
            std::fprintf(out, "\nWrote %s\n", options.countsFile.c_str());
            return 0;
        }
        const GateOutcome outcome = compareCounts(recorded, measured, setsSwept);
        if (!outcome.lines.empty()) std::fprintf(out, "\n");
        for (const std::string& line : outcome.lines) std::fprintf(out, "%s\n", line.c_str());
        // The full path of the running program on Linux, so that the printed commands find it from
        // any folder. Where the link cannot be read this throws, and the gate ends with 2.
        const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
        if (!outcome.passed) {
            printFailedCases(out, outcome, swept, logs, program, options.casesShown);
        } else if (outcome.lowerable) {
            std::fprintf(out, "Lower the file with: %s --gate %s --update\n", program.c_str(), options.countsFile.c_str());
        }
        std::fprintf(out, "\nDamage gate %s\n", outcome.passed ? "passed" : "FAILED");
        return outcome.passed ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(out, "damagesweep: %s\n", e.what());
        return 2;
    }
}

}  // namespace veltrana::sweep
