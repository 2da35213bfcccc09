/*
 * Picks a reader for a log by its path and walks the sessions that were read. openLog turns what a
 * reader throws into one logged line and a null pointer, so its callers test the pointer instead
 * of catching. The other functions take the common telemetry interface and use dynamic_cast to
 * find the concrete adapter where a format needs its own treatment. The two change checks ask the
 * TLM parser behind the wrapper, so they belong after the passes whose reading they judge.
 */
#include "CLI/LogOpening.hpp"

#include <new>

#include <exception>

#include "CLI/FrSkyInput.hpp"
#include "CLI/TLMXInput.hpp"
#include "Core/Support/DomainError.hpp"
#include "Parsers/FrSky/FrSkyAdapter.hpp"
#include "Parsers/TLM/TLMParser.hpp"
#include "Parsers/TLM/TLMParserWrapper.hpp"
#include "Parsers/TLMX/TLMXAdapter.hpp"

namespace veltrana::cli {

std::shared_ptr<TelemetryParserProtocol> openTLMLog(const std::string& path,
                                                    const std::shared_ptr<OutputLogger>& output,
                                                    const std::shared_ptr<ConfigurationManager>& manager) {
    auto parser = std::make_shared<TLMParser>(output, manager);
    // The command line reads a log in a few passes and is done with it: the
    // bytes are left in the file and read as the passes go, and a change to
    // the file while it is read is told by logChangedWhileRead.
    parser->setByteHolding(TLMParser::ByteHolding::onDemand);
    // The holding mode is set before this call, so the parse itself already runs under it.
    parser->parseFile(path);
    // Every pass of the command line visits records in order: no payload is kept.
    return std::make_shared<TLMParserWrapper>(parser, TLMParserWrapper::PayloadCaching::none);
}

std::shared_ptr<TelemetryParserProtocol> openLog(const std::string& path, const std::shared_ptr<OutputLogger>& output,
                                                 const std::shared_ptr<ConfigurationManager>& manager) {
    try {
        // There is no default case, so the compiler can warn when a format is added and not
        // handled here. A value that matches no case would fall through to the null return at the
        // end.
        switch (logFormatForPath(path)) {
            case LogFormat::frsky: return openFrSkyLog(path, output, manager);
            case LogFormat::tlmx: return openTLMXLog(path, output, manager);
            case LogFormat::tlm: return openTLMLog(path, output, manager);
        }
    } catch (const DomainError& e) {
        output->log("Failed to read " + path + ": " + e.domain() + " error " + std::to_string(e.code()) + ": " +
                        e.message(),
                    LogCategory::error);
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so its handler has to stand before the
        // general one; placed after it, this sentence would not be reached.
        output->log("Failed to read " + path + ": the log is too large to load into memory", LogCategory::error);
    } catch (const std::exception& e) {
        output->log("Failed to read " + path + ": " + e.what(), LogCategory::error);
    }
    return nullptr;
}

// Only a log opened by the TLM reader passes the cast; one of another format answers false.
// Casting the pointer gives null for those, where casting the reference would throw.
bool logChangedWhileRead(const TelemetryParserProtocol& log) {
    const auto* wrapper = dynamic_cast<const TLMParserWrapper*>(&log);
    return wrapper && wrapper->unwrapParser()->logChangedWhileRead();
}

bool logChangedOnRecheck(const TelemetryParserProtocol& log) {
    const auto* wrapper = dynamic_cast<const TLMParserWrapper*>(&log);
    return wrapper && wrapper->unwrapParser()->logChangedOnRecheck();
}

void printSessionLines(const TelemetryParserProtocol& log, OutputLogger& output) {
    // Returns before the sessions are walked, so no records are fetched for lines that would not
    // be shown.
    if (!output.wants(LogCategory::console)) return;
    // FrSky sessions are rows of a wall-clock log: say how many and from when.
    if (const auto* frsky = dynamic_cast<const FrSkyAdapter*>(&log)) {
        for (const FrSkySessionWrapper& session : frsky->sessionWrappers()) {
            output.log("Session " + std::to_string(session.sessionNumber()) + ": " + session.modelName() + " (" +
                           session.modelType() + ", " + session.bindInfo() + "), " +
                           std::to_string(session.rowCount()) + " rows, starts at " +
                           session.baseTimestamp().description(),
                       LogCategory::console);
        }
        // Without this return the FrSky sessions would be printed a second time by the general
        // walk below.
        return;
    }
    forEachSession(log, [&output](const TelemetrySessionProtocol& session,
                                  const SessionRecords& records) {
        // A session without a data offset is shown with offset 0.
        output.log("Session " + std::to_string(session.sessionNumber()) + ": " + session.modelName() + " (" +
                       session.modelType() + ", " + session.bindInfo() + "), " + std::to_string(records.size()) +
                       " records, data starts at offset " + std::to_string(session.dataStartOffset().value_or(0)),
                   LogCategory::console);
    });
}

void forEachSession(const TelemetryParserProtocol& log,
                    const std::function<void(const TelemetrySessionProtocol&,
                                             const SessionRecords&)>& visit) {
    if (const auto* tlmx = dynamic_cast<const TLMXAdapter*>(&log)) {
        for (const TLMXSessionWrapper& session : tlmx->sessionWrappers()) {
            // The visitor runs before the walk goes on and gets references, so one that wants the
            // records later should copy them.
            visit(session, session.records());
        }
        return;
    }
    for (const TelemetrySessionProtocol* session : log.sessions()) {
        visit(*session, log.getSessionRecords(session->sessionNumber()));
    }
}

}  // namespace veltrana::cli
