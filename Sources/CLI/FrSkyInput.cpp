/*
 * Opens a FrSky CSV log: picks the folder in which the mapping is looked for first, loads and
 * validates the mapping, parses the rows with it and wraps the resulting sessions in an adapter.
 */
#include "CLI/FrSkyInput.hpp"

#include <filesystem>

#include "Core/Configuration/FrSkyError.hpp"
#include "Core/Configuration/FrSkyMappingConfig.hpp"
#include "Core/Support/DomainError.hpp"
#include "Parsers/FrSky/FrSkyAdapter.hpp"
#include "Parsers/FrSky/FrSkyParser.hpp"

namespace fs = std::filesystem;

namespace veltrana::cli {

std::string frSkyMappingDirectory(const std::string& csvPath) {
    std::error_code ec;
    // Made absolute first, since a bare name has no parent: log.csv opened from /data gives /data.
    fs::path csvFolder = fs::absolute(csvPath, ec).parent_path();
    fs::path workingFolder = fs::current_path(ec);
    if (ec) return csvFolder.string();
    bool same = fs::equivalent(workingFolder, csvFolder, ec);
    // When the disk cannot answer, the spellings are compared: /data/x/../logs counts as
    // /data/logs.
    if (ec) same = workingFolder.lexically_normal() == csvFolder.lexically_normal();
    if (!same && fs::exists(workingFolder / FrSkyMappingConfig::kFileName, ec)) return workingFolder.string();
    return csvFolder.string();
}

namespace {

std::shared_ptr<FrSkyAdapter> openAdapter(const std::string& path, const std::shared_ptr<OutputLogger>& output) {
    FrSkyMappingConfig::Located mapping = FrSkyMappingConfig::loadDefault(frSkyMappingDirectory(path));
    // Logged before validation, so the file is named even when its contents are rejected.
    output->log("Using FrSky mapping file: " + mapping.path, LogCategory::info);
    mapping.config.validate();

    // Must follow validate(): the configuration is moved into the parser here.
    FrSkyParser parser(output, std::move(mapping.config));
    parser.parse(path);
    // The rows move on to the adapter: a long log's rows are never copied.
    return std::make_shared<FrSkyAdapter>(parser.takeSessions(), ParserMetadataHelper(), *output);
}

}  // namespace

std::shared_ptr<TelemetryParserProtocol> openFrSkyLog(const std::string& path,
                                                      const std::shared_ptr<OutputLogger>& output,
                                                      const std::shared_ptr<ConfigurationManager>& /*manager*/) {
    return openAdapter(path, output);
}

}  // namespace veltrana::cli
