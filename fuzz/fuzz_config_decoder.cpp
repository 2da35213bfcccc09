// The per-log configuration decoder on arbitrary text, and the queries the
// command line makes of a configuration once it decoded.

#include <exception>
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Configuration/JsonDecoding.hpp"
#include "Core/Configuration/UnifiedConfig.hpp"
#include "FuzzSupport.hpp"

using namespace veltrana;

// Text must pass two stages, decodeText and then the manager's own load, before the queries run.
// Those stand outside both try blocks, so an exception from a query ends the run as a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Borrows the fuzzer's buffer without a copy; it has no terminating zero, so only the length
    // marks its end.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        (void)UnifiedConfig::decodeText(text);
    } catch (const std::exception&) {
        // Returning 0 rather than -1 lets libFuzzer keep rejected text that reached new error
        // paths.
        return 0;
    }
    // Made anew for each input, so settings loaded from one text don't carry over into the next.
    ConfigurationManager manager;
    try {
        manager.loadConfigurationDocument(OrderedJson::parse(text), std::nullopt);
    } catch (const std::exception&) {
        return 0;
    }
    for (std::uint8_t sensor : {0x00, 0x0A, 0x16, 0x17, 0x20, 0x7E, 0xFF}) (void)manager.isSensorEnabled(sensor);
    for (const char* type : {"info", "error", "debug", "success", "warning", "data"}) {
        (void)manager.isMessageTypeEnabled(type);
        (void)manager.getDestinations(type);
    }
    (void)manager.getLogFile();
    (void)manager.getOutputFormat();
    (void)manager.getGraphSets();
    if (auto id = manager.getDefaultGraphSetId()) (void)manager.getGraphSet(*id);
    (void)manager.getColumnNames();
    (void)manager.getUserNames();
    (void)manager.getUniversalMappingWithMetadata();
    // Fixed numbers, not read from the configuration: one that names only session 2 is still asked
    // about 0, 1 and 7.
    for (std::int64_t session : {0, 1, 2, 7}) {
        (void)manager.getSessionTimeRange(session);
        (void)manager.isTimestampInRange(session, 12345);
        (void)manager.isSessionEnabled(session);
        (void)manager.isSessionOutputEnabled(session);
        (void)manager.isGPXOutputEnabled(session);
        (void)manager.getFlightDetectionStatus(session);
    }
    (void)manager.getFlightDetectionParameters();
    (void)manager.getDefaultESCMaxCurrent();
    (void)manager.getBatteryCapacityMAh();
    (void)manager.getFlyingStyle();
    (void)manager.getAutoTimeRangeSettings();
    return 0;
}
