// The FrSky CSV reader on arbitrary text with the bundled column mapping,
// then its adapter: records expanded into payloads, sessions, state.

#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "Core/Configuration/FrSkyMappingConfig.hpp"
#include "FuzzSupport.hpp"
#include "Parsers/FrSky/FrSkyAdapter.hpp"
#include "Parsers/FrSky/FrSkyParser.hpp"

using namespace veltrana;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Shared by every input's reader: a copy of its tables per input cost
    // more than reading a small input.
    static const std::shared_ptr<const FrSkyMappingConfig> mapping = [] {
        FrSkyMappingConfig::Located located = FrSkyMappingConfig::loadDefault(std::nullopt);
        located.config.validate();
        return std::make_shared<const FrSkyMappingConfig>(std::move(located.config));
    }();
    // The reader takes the model name from the file name's leading part.
    const std::string& path = fuzz::writeScratch(data, size, "-2025-03-20-145541.csv");
    std::vector<FrSkySession> sessions;
    try {
        FrSkyParser parser(fuzz::silentLogger(), mapping);
        parser.setMinimumSessionRecords(1);
        parser.setMinimumSessionDuration(0.0);
        sessions = parser.parse(path);
    } catch (const std::exception&) {
        return 0;
    }
    auto adapter = std::make_shared<FrSkyAdapter>(std::move(sessions));
    fuzz::walkLog(*adapter);
    return 0;
}
