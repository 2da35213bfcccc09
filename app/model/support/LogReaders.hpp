#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Configuration/FrSkyMappingConfig.hpp"
#include "Core/Configuration/OutputLogger.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Parsers/FrSky/FrSkySession.hpp"
#include "Parsers/LogFormat.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "model/support/ReadDamage.hpp"

namespace veltrana {
class ConfigurationManager;
class FrSkyParser;
}

namespace veltrana::app {

// What the application reads a log with; the defaults suit a reader that
// passes over the records once.
struct LogReaderOptions {
    // The readers' own lines.
    std::shared_ptr<OutputLogger> output;
    std::shared_ptr<ConfigurationManager> configuration;
    // TLM: whether decoded payloads are kept, which pays off only when the
    // pages come back to the same session's records.
    TLMParserWrapper::PayloadCaching payloads = TLMParserWrapper::PayloadCaching::none;
    // FrSky: the column mapping; without one, the mapping found from the
    // log's folder.
    std::optional<FrSkyMappingConfig> frSkyMapping;
};

// The FrSky reader's damage after its parse.
ReadDamage readDamageOf(const FrSkyParser& parser);

// The reader for the log at `path` (a local path) in `format`, read whole;
// `damage`, when given, receives what the reader left out. Throws as the
// readers do. The one place the application builds a reader that reads a
// file in one go.
std::shared_ptr<TelemetryParserProtocol> readLog(LogFormat format, const std::string& path,
                                                 const LogReaderOptions& options, ReadDamage* damage = nullptr);

// The FrSky reader over rows already read, for a caller that looks at the
// rows before the reader takes them over.
std::shared_ptr<TelemetryParserProtocol> frSkyReaderOf(std::vector<FrSkySession> sessions);

}  // namespace veltrana::app
