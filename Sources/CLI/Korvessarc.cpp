#include "CLI/Korvessarc.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>

#include "CLI/DumpRecords.hpp"
#include "CLI/Exports.hpp"
#include "CLI/FrSkyInput.hpp"
#include "CLI/TemplateGeneration.hpp"
#include "Core/Support/DomainError.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"

namespace fs = std::filesystem;

namespace veltrana::cli {

LogFormat logFormatForPath(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".tlmx") return LogFormat::tlmx;
    if (ext == ".csv") return LogFormat::frsky;
    return LogFormat::tlm;
}

Korvessarc::Korvessarc() : output_(std::make_shared<OutputLogger>()) {}

int Korvessarc::run(const std::vector<std::string>& arguments) {
    std::vector<std::string> remaining = arguments;
    dumpRecords_ = takeDumpRecordsOption(remaining);
    input_.parseArguments(remaining);
    if (input_.showHelp) {
        input_.displayHelp();
        return input_.argumentError ? kUsage : kSuccess;
    }
    const bool inputNamed = input_.inputFilePath.has_value();
    if (!input_.validate()) return inputNamed || input_.generateProgramTemplate ? kFailure : kUsage;
    if (input_.generateProgramTemplate) {
        return generateProgramTemplate(input_.getDefaultProgramConfigPath(), *output_) ? kSuccess : kFailure;
    }

    if (!input_.inputFiles.empty() && !configuration_.loadProgramConfiguration()) return kFailure;
    bool ok = true;
    for (const std::string& file : input_.inputFiles) ok = processFile(file) && ok;
    std::fflush(stdout);
    return ok ? kSuccess : kFailure;
}

bool Korvessarc::processFile(const std::string& path) {
    std::optional<LogSetup> setup = configuration_.setUpLog(path);
    if (!setup) return false;
    output_ = setup->logger;

    switch (logFormatForPath(path)) {
        case LogFormat::frsky: return processFrSkyFile(output_, path);
        case LogFormat::tlmx:
            output_->log("TLMX files are not supported by this build: " + path, LogCategory::error);
            return false;
        case LogFormat::tlm: break;
    }

    auto parsed = std::make_shared<TLMParser>(output_, setup->manager);
    const TLMParser& parser = *parsed;
    try {
        parsed->parseFile(path);
    } catch (const DomainError& e) {
        output_->log("Failed to read " + path + ": " + e.domain() + " error " + std::to_string(e.code()) + ": " +
                         e.message(),
                     LogCategory::error);
        return false;
    } catch (const std::exception& e) {
        output_->log("Failed to read " + path + ": " + e.what(), LogCategory::error);
        return false;
    }
    const bool templateWritten =
        !input_.generateTLMTemplate || generateTLMTemplate(path, *input_.getDefaultTLMConfigPath(path),
                                                           static_cast<std::int64_t>(parser.sessions().size()), *output_);

    for (const Session& session : parser.sessions()) {
        output_->log("Session " + std::to_string(session.sessionNumber()) + ": " + session.modelName() + " (" +
                         session.modelType() + ", " + session.bindInfo() + "), " +
                         std::to_string(parser.getRecords(session.sessionNumber()).size()) +
                         " records, data starts at offset " + std::to_string(session.startOffset()),
                     LogCategory::console);
    }
    if (dumpRecords_) dumpRecords(*std::make_shared<TLMParserWrapper>(parsed), *output_);
    const ExportSelection exports = ExportSelection::from(input_);
    const bool exported = !exports.any() || exportSessions(std::make_shared<TLMParserWrapper>(parsed), path, exports,
                                                           setup->manager, *output_);
    return templateWritten && exported;
}

}  // namespace veltrana::cli
