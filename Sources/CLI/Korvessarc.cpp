#include "CLI/Korvessarc.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>


#include "CLI/DumpRecords.hpp"
#include "CLI/Exports.hpp"
#include "CLI/FlightDetection.hpp"
#include "CLI/TemplateGeneration.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/NoSessionSentence.hpp"
#include "Renderers/TelemetryRenderer.hpp"

namespace veltrana::cli {

Korvessarc::Korvessarc() : output_(std::make_shared<OutputLogger>()) {}

int Korvessarc::run(const std::vector<std::string>& arguments) {
    const int status = dispatch(arguments);
    output_->closeFile();
    return standardOutputChecked(status);
}

int Korvessarc::standardOutputChecked(int status) {
    // Output that could not be written (a full disk, a closed stream) is a
    // failure of the run, however well the work itself went.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && !std::ferror(stdout)) return status;
    const int error = errno;
    std::string message = "[ERROR] Cannot write to standard output";
    if (!flushed && error != 0) message += std::string(": ") + std::strerror(error);
    std::fprintf(stderr, "%s\n", message.c_str());
    return status == kSuccess ? kFailure : status;
}

int Korvessarc::dispatch(const std::vector<std::string>& arguments) {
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
    return ok ? kSuccess : kFailure;
}

PerLogFileFate Korvessarc::settleFoundPerLogFile(const std::string& path) const {
    // A file named with --tlm-config is the pilot's choice and never moved.
    if (input_.tlmConfigPath) return PerLogFileFate::kept;
    const std::optional<std::string> found = configuration_.perLogConfigurationPath(path);
    if (!found) return PerLogFileFate::kept;
    // Said before the log's own logger exists: the file that would route
    // its lines may be the one set aside.
    OutputLogger console;
    return settlePerLogFile(path, *found, console, input_.detectFlight ? LogRecord::update : LogRecord::keep);
}

bool Korvessarc::processFile(const std::string& path) {
    // Another log's file under this log's name gives none of its trims,
    // enables or verdicts to this one, in any step.
    const PerLogFileFate fate = settleFoundPerLogFile(path);
    std::optional<LogSetup> setup = configuration_.setUpLog(path);
    if (!setup) return false;
    output_ = setup->logger;

    std::shared_ptr<TelemetryParserProtocol> log = openLog(path, output_, setup->manager);
    if (!log) return false;
    // Not a failure (a radio may leave a log without a flight), but never
    // to be mistaken for a read log.
    if (log->sessions().empty()) output_->log(noSessionSentence(path), LogCategory::warning);
    bool ok = fate != PerLogFileFate::refused;
    // The log whose file was set aside starts a new one, as the window does.
    if (input_.generateTLMTemplate || fate == PerLogFileFate::setAside) {
        ok = generateTLMTemplate(path, *input_.getDefaultTLMConfigPath(path),
                                 static_cast<std::int64_t>(log->sessions().size()), *output_) && ok;
    }
    if (input_.detectFlight) {
        std::optional<std::string> tcfPath = configuration_.perLogConfigurationPath(path);
        // A file found by name was settled above, and a new one records
        // the log when written: only a named file is claimed here.
        if (tcfPath && (fate == PerLogFileFate::refused ||
                        (input_.tlmConfigPath && !claimForVerdicts(path, *tcfPath, *output_)))) {
            tcfPath.reset();
            ok = false;
        }
        ok = detectFlights(*log, tcfPath, setup->manager.get(), output_, ok) && ok;
    }
    // Later steps see what the steps above wrote into the per-log file.
    if (input_.generateTLMTemplate || input_.detectFlight || fate == PerLogFileFate::setAside) {
        ok = configuration_.reloadLog(path, *setup) && ok;
    }
    const ExportSelection exports = ExportSelection::from(input_);
    // The files the exports write over are let go of while the report is made.
    AtomicFileWriter::ReleaseInBackground releaseReplaced;
    ExportTally tally;
    TelemetryRenderer report(log, output_, setup->manager);
    // The report's statistics are read while the exports are written: by
    // the GPX track's own reading of every record, or else on a thread of
    // their own.
    if ((exports.any() || input_.exportCSV) && !exports.gpx) report.gatherSummariesAhead();
    {
        // Each export is flushed as it is written; the folder it went into
        // is synced once for all of them.
        AtomicFileWriter::FolderSyncBatch folderSync;
        if (exports.any()) {
            ok = exportSessions(log, path, exports, setup->manager, *output_, systemTimeNow,
                                [&report](int session) { return report.tapFor(session); }, &tally) &&
                 ok;
        }
        if (input_.exportCSV) ok = exportSessionsCSV(log, path, *output_, setup->manager, &tally) && ok;
    }
    // A log cut or written over on disk while it was read gives no report
    // of what it no longer holds; a change during the report ends it with
    // the error below.
    const bool changedBeforeReport = logChangedWhileRead(*log);
    if (!changedBeforeReport) report.printSessionDetails();
    if (dumpRecords_ && !changedBeforeReport) dumpRecords(*log, *output_);
    ok = closeExports(*log, path, tally, *output_) && ok;
    output_->flushLogFile();
    // Lines routed to a log file that could not be written are lost.
    return ok && !output_->logFileFailed();
}

}  // namespace veltrana::cli
