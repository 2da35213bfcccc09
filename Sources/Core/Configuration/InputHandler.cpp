/*
 * Turns the command line into flags, paths and a list of logs, and formats times for the per-log
 * configuration. parseArguments records what was asked for, and validate then resolves the input
 * path against the file system and fills the list, so it has to run second. The two share the
 * object's public fields, which a repeated parse adds to instead of resetting. The time formatting
 * at the end stands apart and uses none of that state.
 */
#include "Core/Configuration/InputHandler.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>

#include "Core/Configuration/SessionControl.hpp"
#include "Core/Support/Format.hpp"
#include "Core/Support/LetterCase.hpp"

namespace fs = std::filesystem;

namespace veltrana {
namespace {

void say(const std::string& line) { std::cout << line << '\n'; }

}  // namespace

// The text is built on the first call and lives until the program ends, so the returned reference
// stays valid. It has no final newline because say() adds one.
const std::string& InputHandler::usageText() {
    static const std::string text =
    "Korvessa RC - RC Telemetry File Analyzer\n"
    "\n"
    "Usage:\n"
    "    korvessarc <input.tlm> [options]\n"
    "    korvessarc <directory> [options]\n"
    "    korvessarc --gen-prog-config\n"
    "    korvessarc --gen-tlm-config <input.tlm>\n"
    "\n"
    "Arguments:\n"
    "    <input.tlm>              Path to .tlm telemetry file to parse\n"
    "    <directory>              Directory containing .tlm files (processes all)\n"
    "                             Use \".\" for current directory\n"
    "\n"
    "Options:\n"
    "    -h, --help               Show this help message\n"
    "    --gen-prog-config        Generate KorvessaRC.json program configuration template\n"
    "    --gen-tlm-config         Generate <filename>.json TLM configuration template\n"
    "    --prog-config <path>     Specify custom program configuration file\n"
    "    --tlm-config <path>      Specify custom TLM configuration file\n"
    "    --detect-flight          Analyze sessions to detect if actual flight occurred\n"
    "    --export-tlmx, -t        Export telemetry data to TLMX (XML) format\n"
    "    --export-gpx, -g         Export GPS track to GPX format\n"
    "    --export-kml, -k         Export GPS track to KML format (Google Earth)\n"
    "    --export-csv, -c         Export telemetry data to CSV format (csvSummary in PCF, else default columns)\n"
    "\n"
    "Configuration Files:\n"
    "    KorvessaRC.json           Program configuration (output settings, sensor filters)\n"
    "                             Default location: current directory\n"
    "    \n"
    "    <filename>.json          TLM-specific configuration (time ranges, session enable)\n"
    "                             Default location: same directory as input .tlm file\n"
    "\n"
    "Examples:\n"
    "    # Parse a single file\n"
    "    korvessarc flight.tlm\n"
    "    \n"
    "    # Parse and export to TLMX\n"
    "    korvessarc flight.tlm --export-tlmx\n"
    "    korvessarc flight.tlm -t\n"
    "    \n"
    "    # Parse all .tlm files in a directory\n"
    "    korvessarc ~/FlightLogs/\n"
    "    korvessarc .\n"
    "    \n"
    "    # Generate program configuration template\n"
    "    korvessarc --gen-prog-config\n"
    "    \n"
    "    # Parse file and generate TLM config template\n"
    "    korvessarc flight.tlm --gen-tlm-config\n"
    "    \n"
    "    # Use custom configuration files\n"
    "    korvessarc flight.tlm --prog-config ~/configs/KorvessaRC.json --tlm-config flight-custom.json\n"
    "    \n"
    "    # Combine multiple options\n"
    "    korvessarc flight.tlm --detect-flight --export-tlmx\n"
    "\n"
    "Multiple Files:\n"
    "    When a directory is specified, all .tlm files are processed independently.\n"
    "    Each file is processed as if the program were run separately for that file.\n"
    "\n"
    "For more information, see the README or documentation.";
    return text;
}

// Index 0 holds the program name, so fewer than two entries leave the fields untouched. Options
// and inputs may come in any order.
void InputHandler::parseArguments(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2) return;
    std::vector<std::string> replacedInputs;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        if (arg == "-h" || arg == "--help") {
            showHelp = true;
        } else if (arg == "--gen-prog-config") {
            generateProgramTemplate = true;
        } else if (arg == "--gen-tlm-config") {
            generateTLMTemplate = true;
        } else if (arg == "--detect-flight") {
            detectFlight = true;
        } else if (arg == "--export-tlmx" || arg == "-t") {
            exportTLMX = true;
        } else if (arg == "--export-gpx" || arg == "-g") {
            exportGPX = true;
        } else if (arg == "--export-kml" || arg == "-k") {
            exportKML = true;
        } else if (arg == "--export-csv" || arg == "-c") {
            exportCSV = true;
        } else if (arg == "--prog-config" || arg == "--tlm-config") {
            // The ++i steps over the path, which would otherwise be read again as an input. When
            // the option is the last argument there is nothing to take, and the path field keeps
            // its value.
            if (i + 1 < arguments.size()) {
                (arg == "--prog-config" ? programConfigPath : tlmConfigPath) = arguments[++i];
            } else {
                say("[ERROR] " + arg + " requires a file path");
                showHelp = true;
                argumentError = true;
            }
        } else if (!arg.empty() && arg[0] == '-') {
            // Parsing goes on after an unknown option, so one run reports each of them.
            say("[WARNING] Unknown option: " + arg);
            showHelp = true;
            argumentError = true;
        } else {
            // For "a.tlm b.tlm c.tlm" the input ends as c.tlm, and a.tlm and b.tlm are collected
            // in the order given.
            if (inputFilePath) replacedInputs.push_back(*inputFilePath);
            inputFilePath = arg;
        }
    }
    // A later input replaces an earlier one; say so, since a user naming
    // several logs expects all of them to be processed.
    if (!replacedInputs.empty()) {
        std::string names;
        for (const std::string& name : replacedInputs) names += (names.empty() ? "" : ", ") + name;
        // Dereferencing inputFilePath is valid here: an entry in replacedInputs means that a later
        // input took its place.
        say("[WARNING] Only the last input named is processed (" + *inputFilePath + "); ignored: " + names +
            ". To process several logs, name the folder that holds them.");
    }
}

// Returns whether the run can go on, and prints the reason when it cannot. A program template
// needs no input, so that case returns before any path is looked at and leaves inputFiles and
// isDirectory as they were.
bool InputHandler::validate() {
    if (generateProgramTemplate) return true;
    if (!inputFilePath) {
        say("[ERROR] No input file or directory specified");
        displayHelp();
        return false;
    }
    // Works on a copy, so a path that does not exist leaves inputFilePath as the user typed it.
    std::string path = *inputFilePath;
    if (path == ".") {
        path = fs::current_path().string();
    } else if (!path.empty() && path[0] == '~') {
        // getenv returns null when HOME is not set, and a std::string must not be built from null.
        // With HOME as /home/u, "~/logs" becomes "/home/u/logs".
        const char* home = std::getenv("HOME");
        path = std::string(home ? home : "") + path.substr(1);
    }

    // With an error_code these calls do not throw for file system errors; a path that cannot be
    // examined is reported as not found.
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        say("[ERROR] Path not found: " + path);
        return false;
    }
    if (fs::is_directory(path, ec)) {
        isDirectory = true;
        inputFilePath = path;
        std::vector<std::string> found;
        fs::directory_iterator it(path, ec);
        // A failed open yields the end iterator, so without this test an unreadable folder would
        // look like an empty one.
        if (ec) {
            say("[ERROR] Failed to read directory: " + ec.message());
            return false;
        }
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) {
                say("[ERROR] Failed to read directory: " + ec.message());
                return false;
            }
            std::string name = it->path().filename().string();
            // The folded name serves only the suffix test; the stored path keeps the spelling
            // found on disk. Subfolders are not entered.
            if (foldCase(name).ends_with(".tlm")) found.push_back(path + "/" + name);
        }
        // Directory iteration has no guaranteed order; sorting makes the processing order
        // repeatable.
        std::sort(found.begin(), found.end());
        // Stored before the empty test, so a folder without logs also clears a list left by an
        // earlier call.
        inputFiles = found;
        if (found.empty()) {
            say("[ERROR] No .tlm files found in directory: " + path);
            return false;
        }
        say("Found " + std::to_string(found.size()) + " .tlm file(s) in directory");
        for (const std::string& file : found) say("  - " + fs::path(file).filename().string());
        return true;
    }
    // A single file is taken whatever its extension. It becomes a list of one, so callers can loop
    // over inputFiles in both cases.
    isDirectory = false;
    inputFilePath = path;
    inputFiles = {path};
    return true;
}

void InputHandler::displayHelp() const { say(usageText()); }

// Depends on the working directory at the time of the call, not on the folder of the input.
std::string InputHandler::getDefaultProgramConfigPath() const {
    return (fs::current_path() / "KorvessaRC.json").string();
}

// An explicit path wins over the stored input; with neither there is no default. Only the last
// extension is replaced: "logs/a.b.tlm" gives "logs/a.b.json".
std::optional<std::string> InputHandler::getDefaultTLMConfigPath(const std::optional<std::string>& forPath) const {
    const std::optional<std::string>& input = forPath ? forPath : inputFilePath;
    if (!input) return std::nullopt;
    fs::path p(*input);
    return (p.parent_path() / (p.stem().string() + ".json")).string();
}

std::optional<std::string> InputHandler::getDefaultTLMConfigPath() const { return getDefaultTLMConfigPath(std::nullopt); }

std::string DataValidator::formatTimeForTCF(double seconds) const {
    // Finite, non-negative seconds within the per-log file's 32-bit count of
    // hundredths are expected; anything else is clamped so that the text
    // stays well-formed. The count is the file's own conversion, and the
    // clock is cut from it, so no hundredth is lost and none reads 100.
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    // When the conversion yields no value the largest count is used: 4294967295 hundredths print
    // as 11930:27:52.95.
    const std::uint32_t total = config::sessionHundredths(seconds).value_or(std::numeric_limits<std::uint32_t>::max());
    const std::uint32_t s = total / 100;
    const std::uint32_t h = total % 100;
    // Hours appear only from 3600 seconds on, and the leading field is not padded: a count of
    // 12550 gives "2:05.50" and 366150 gives "1:01:01.50".
    if (s < 3600) return cformat("%u:%02u.%02u", s / 60, s % 60, h);
    return cformat("%u:%02u:%02u.%02u", s / 3600, (s / 60) % 60, s % 60, h);
}

}  // namespace veltrana
