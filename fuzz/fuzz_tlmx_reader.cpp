// The TLMX reader on arbitrary XML, then its adapter: records rebuilt into
// payloads, sessions, state.

#include <exception>
#include <memory>

#include "FuzzSupport.hpp"
#include "Parsers/TLMX/TLMXAdapter.hpp"
#include "Parsers/TLMX/TLMXParser.hpp"

using namespace veltrana;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = fuzz::writeScratch(data, size, ".tlmx");
    std::vector<TLMXSession> sessions;
    try {
        TLMXParser parser(fuzz::silentLogger(), nullptr);
        parser.parse(path);
        sessions = parser.takeSessions();
    } catch (const std::exception&) {
        return 0;
    }
    auto adapter = std::make_shared<TLMXAdapter>(std::move(sessions));
    fuzz::walkLog(*adapter);
    return 0;
}
