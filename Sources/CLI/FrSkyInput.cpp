#include "CLI/FrSkyInput.hpp"

#include <exception>
#include <filesystem>

#include "Core/Configuration/FrSkyError.hpp"
#include "Core/Configuration/FrSkyMappingConfig.hpp"
#include "Core/Support/DomainError.hpp"
#include "Parsers/FrSky/FrSkyParser.hpp"

namespace fs = std::filesystem;

namespace veltrana::cli {

std::string frSkyMappingDirectory(const std::string& csvPath) {
    std::error_code ec;
    fs::path csvFolder = fs::absolute(csvPath, ec).parent_path();
    fs::path workingFolder = fs::current_path(ec);
    if (ec) return csvFolder.string();
    bool same = fs::equivalent(workingFolder, csvFolder, ec);
    if (ec) same = workingFolder.lexically_normal() == csvFolder.lexically_normal();
    if (!same && fs::exists(workingFolder / FrSkyMappingConfig::kFileName, ec)) return workingFolder.string();
    return csvFolder.string();
}

bool processFrSkyFile(const std::shared_ptr<OutputLogger>& output, const std::string& path) {
    try {
        FrSkyMappingConfig::Located mapping = FrSkyMappingConfig::loadDefault(frSkyMappingDirectory(path));
        output->log("Using FrSky mapping file: " + mapping.path, LogCategory::info);
        mapping.config.validate();

        FrSkyParser parser(output, std::move(mapping.config));
        for (const FrSkySession& session : parser.parse(path)) {
            output->log("Session " + std::to_string(session.sessionNumber) + ": " + session.modelName +
                            " (FrSky, CSV Import), " + std::to_string(session.records.size()) +
                            " rows, starts at " + session.baseTimestamp.description(),
                        LogCategory::console);
        }
        return true;
    } catch (const std::exception& e) {
        output->log("Failed to read " + path + ": " + e.what(), LogCategory::error);
        return false;
    }
}

}  // namespace veltrana::cli
