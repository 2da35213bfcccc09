// Writes a synthetic .TLM log of realistic flights. See usage() below.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "synth/SyntheticFlight.hpp"

namespace {

using veltrana::synth::FlightSpec;
using veltrana::synth::SessionProfile;
using veltrana::synth::SyntheticFlightOptions;

// Takes the stream so that requested help goes to stdout and help after a mistake goes to stderr.
void usage(std::FILE* to) {
    std::fputs(
        "usage: synthlog <out.tlm> [options]\n"
        "  --seed N            random seed (default 1); the same seed writes the same file\n"
        "  --minutes M         length of each session without its own length (default 8)\n"
        "  --sessions LIST     comma-separated sessions, each flight, ground or nocurrent\n"
        "                      (a flight whose ESC reports no current), optionally with\n"
        "                      :MINUTES, e.g. flight:8,ground:2 (default flight)\n"
        "  --target-size SIZE  add flights until the file is about SIZE bytes (suffix K, M or G)\n"
        "  --elevation M       field elevation in metres (default: from the seed)\n"
        "  --model NAME        model name in every session header (default Synth Trainer)\n"
        "  --generation G      the radio that writes it: newer (default; 100 ticks a second,\n"
        "                      ESC, variometer, GPS, link and status records) or older\n"
        "                      (about 273 ticks a second, status and link records in turn\n"
        "                      under 0x7E/0x7F or 0xFE/0xFF; model names up to 10 characters)\n"
        "  --example           the bundled example log (takes no other option)\n",
        to);
}

// Accepts the text only if strtod consumes it to the end, so "8x" fails. Empty text needs its own
// test, because strtod would stop at the terminator there too. `out` is overwritten even on
// failure, so callers have to check the result first.
bool parseNumber(const std::string& text, double& out) {
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // look like a failure.
    errno = 0;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && errno == 0 && end && *end == '\0';
}

// Reads a byte count with an optional binary suffix; fractions work, so "1.5M" gives 1.5 * 1048576
// = 1572864. The text is taken by value because the suffix is cut off before parsing. `out` is
// left alone on failure.
bool parseSize(std::string text, unsigned long long& out) {
    unsigned long long scale = 1;
    if (!text.empty()) {
        switch (text.back()) {
            case 'K': case 'k': scale = 1ull << 10; break;
            case 'M': case 'm': scale = 1ull << 20; break;
            case 'G': case 'g': scale = 1ull << 30; break;
            default: break;
        }
        if (scale != 1) text.pop_back();
    }
    double value = 0;
    // A lone "K" is empty by now and fails here. Negative values must be refused before the
    // conversion to an unsigned type.
    if (!parseNumber(text, value) || value < 0) return false;
    out = static_cast<unsigned long long>(value * static_cast<double>(scale));
    return true;
}

// Splits the list at commas and each item at its first colon. Empty items are skipped, so
// "flight:8,,ground" gives two sessions, but a list with no session at all is refused. On a bad
// item `out` may already hold the ones before it.
bool parseSessions(const std::string& list, double defaultMinutes, std::vector<FlightSpec>& out) {
    out.clear();
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Going one past the size ends the loop after the last item; a start equal to the size is
        // still allowed and yields an empty item after a trailing comma.
        start = comma == std::string::npos ? list.size() + 1 : comma + 1;
        if (item.empty()) continue;
        FlightSpec wanted;
        wanted.minutes = defaultMinutes;
        std::size_t colon = item.find(':');
        std::string kind = item.substr(0, colon);
        // parseNumber writes straight over the default length. "flight:" with nothing after the
        // colon is an error and does not fall back to the default.
        if (colon != std::string::npos && (!parseNumber(item.substr(colon + 1), wanted.minutes) || wanted.minutes <= 0)) {
            return false;
        }
        if (kind == "flight") {
            wanted.profile = SessionProfile::flight;
        } else if (kind == "ground") {
            wanted.profile = SessionProfile::ground;
        } else if (kind == "nocurrent") {
            // An ordinary flight in all but the flag on the next line.
            wanted.profile = SessionProfile::flight;
            wanted.escCurrentMissing = true;
        } else {
            return false;
        }
        out.push_back(wanted);
    }
    return !out.empty();
}

}  // namespace

// The first argument is the output path, and the rest are read as name and value pairs. Exit codes
// are 0 for success or requested help, 2 for bad usage and 1 when generating or writing the log
// throws.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "-h" || args[0] == "--help") {
        usage(args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    const std::string out = args[0];
    SyntheticFlightOptions options;
    // Matches only when --example is the sole option. Beside others it reaches the loop below,
    // where it is rejected as unknown or as lacking a value.
    if (args.size() == 2 && args[1] == "--example") {
        try {
            veltrana::synth::writeFlightLog(out, veltrana::synth::exampleLogOptions());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "synthlog: %s\n", e.what());
            return 1;
        }
        return 0;
    }
    double minutes = 8.0;
    // Kept as text until all options are read, because --minutes may follow --sessions:
    // "--sessions flight,ground:2 --minutes 5" gives a flight of 5 minutes and a ground session of
    // 2.
    std::string sessions = "flight";
    std::string model = "Synth Trainer";
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Each option known to this loop takes a value, so a name in last place is an error
        // whatever it is.
        if (i + 1 >= args.size()) {
            std::fprintf(stderr, "synthlog: %s needs a value\n", a.c_str());
            usage(stderr);
            return 2;
        }
        // Steps over the value, so the loop's own increment lands on the next name. An option
        // given twice keeps its last value.
        const std::string& value = args[++i];
        double number = 0;
        bool ok = true;
        if (a == "--seed") {
            char* end = nullptr;
            errno = 0;
            // Parsed as an integer and not through parseNumber, since a double cannot hold every
            // whole number above 2^53 and would merge neighbouring seeds.
            options.seed = std::strtoull(value.c_str(), &end, 10);
            ok = !value.empty() && errno == 0 && *end == '\0';
        } else if (a == "--minutes") {
            ok = parseNumber(value, minutes) && minutes > 0;
        } else if (a == "--sessions") {
            sessions = value;
        } else if (a == "--target-size") {
            unsigned long long size = 0;
            ok = parseSize(value, size);
            options.targetBytes = size;
        } else if (a == "--elevation") {
            ok = parseNumber(value, number);
            // Set only when the option is given, so the default stays in place otherwise. A failed
            // parse also stores a number here, but the check after the chain exits before it is
            // used.
            options.fieldElevation = number;
        } else if (a == "--model") {
            model = value;
        } else if (a == "--generation") {
            ok = value == "newer" || value == "older";
            // Any word but "older" selects newer here; a misspelt one is caught through `ok`.
            options.generation =
                value == "older" ? veltrana::synth::RadioGeneration::older : veltrana::synth::RadioGeneration::newer;
        } else {
            std::fprintf(stderr, "synthlog: unknown option %s\n", a.c_str());
            usage(stderr);
            return 2;
        }
        if (!ok) {
            std::fprintf(stderr, "synthlog: bad value for %s: %s\n", a.c_str(), value.c_str());
            return 2;
        }
    }
    if (!parseSessions(sessions, minutes, options.sessions)) {
        std::fprintf(stderr, "synthlog: bad session list: %s\n", sessions.c_str());
        return 2;
    }
    // Has to follow parseSessions, which clears and rebuilds the list and does not set a name.
    for (FlightSpec& wanted : options.sessions) wanted.modelName = model;

    try {
        std::vector<veltrana::synth::SessionTruth> written = veltrana::synth::writeFlightLog(out, options);
        std::size_t records = 0;
        // Adds up the counts that writeFlightLog reports per session; the file is not read back.
        for (const auto& t : written) records += t.recordCount;
        std::printf("%s: %zu session(s), %zu records\n", out.c_str(), written.size(), records);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "synthlog: %s\n", e.what());
        return 1;
    }
    return 0;
}
