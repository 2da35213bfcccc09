// The TLMX reader on arbitrary XML, then its adapter: records rebuilt into
// payloads, sessions, state. The reader's scanner of plain sensor elements
// must make of every input what the XML parser alone makes of it: a
// difference in the outcome, the sessions or their records aborts.

#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "FuzzSupport.hpp"
#include "Parsers/TLMX/TLMXAdapter.hpp"
#include "Parsers/TLMX/TLMXParser.hpp"

using namespace veltrana;

namespace {

struct Outcome {
    std::optional<std::string> error;
    std::vector<TLMXSession> sessions;
};

Outcome read(const std::string& path, bool scan) {
    Outcome outcome;
    try {
        TLMXParser parser(fuzz::silentLogger(), nullptr);
        parser.scanPlainRecords(scan);
        parser.parse(path);
        outcome.sessions = parser.takeSessions();
    } catch (const std::exception& e) {
        outcome.error = e.what();
    }
    return outcome;
}

bool sameRecords(const TLMXRecords& a, const TLMXRecords& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a.sensorType(i) != b.sensorType(i) || a.ticks(i) != b.ticks(i) || a.payload(i) != b.payload(i)) {
            return false;
        }
    }
    return true;
}

bool sameOutcome(const Outcome& a, const Outcome& b) {
    if (a.error != b.error || a.sessions.size() != b.sessions.size()) return false;
    for (std::size_t s = 0; s < a.sessions.size(); ++s) {
        const TLMXSession& x = a.sessions[s];
        const TLMXSession& y = b.sessions[s];
        if (x.id != y.id || x.number != y.number || x.modelName != y.modelName || x.modelType != y.modelType ||
            x.bindInfo != y.bindInfo || !sameRecords(x.compactRecords, y.compactRecords)) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = fuzz::writeScratch(data, size, ".tlmx");
    Outcome scanned = read(path, true);
    if (!sameOutcome(scanned, read(path, false))) std::abort();
    if (scanned.error) return 0;
    auto adapter = std::make_shared<TLMXAdapter>(std::move(scanned.sessions));
    fuzz::walkLog(*adapter);
    return 0;
}
