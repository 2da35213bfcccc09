/*
 * Makes the text of per-log configuration files and replaces files on disk behind a History copy.
 * generateTCF starts from the first usable defaults document and falls back to text put together
 * by hand; writeTCF passes the result to replaceWithBackup. That function takes the file's lock,
 * copies the old content and only then writes, and a copy that fails throws and so stops the
 * write.
 */
#include "Core/Configuration/ConfigurationFiles.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Core/Configuration/PerLogFileProcessLock.hpp"
#include "Core/Configuration/SessionControl.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/FileReading.hpp"
#include "Core/Support/ResourceLocator.hpp"

namespace fs = std::filesystem;

namespace veltrana {

namespace {

// The line is flushed at once because main gives standard output a full buffer when it is not a
// terminal, and the line would otherwise wait there. The length is passed along since a
// string_view need not end in a null byte.
void printLine(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// A FileSystemError becomes an empty result, which lets the search go on to the next folder.
std::optional<std::string> readFile(const fs::path& path) {
    try {
        return readFileBytes(path.string(), kConfigurationFileSizeLimit);
    } catch (const FileSystemError&) {
        return std::nullopt;
    }
}

bool everySession(std::int64_t) { return true; }

}  // namespace

std::optional<OrderedJson> ConfigurationFiles::loadDefaultsDocument() {
    // Each location is tried in turn: a damaged copy in one folder must not
    // hide a good one further down the search order.
    for (const std::string& folder : ResourceLocator::searchFolders()) {
        if (folder.empty()) continue;
        std::optional<std::string> bytes = readFile(fs::path(folder) / "DefaultConfig.json");
        if (!bytes) continue;
        try {
            OrderedJson document = parseJsonDocument(*bytes);
            // JSON that parses but is not an object, such as an array, is passed over like a
            // damaged copy, since generateTCF sets a key in the result.
            if (document.is_object()) return document;
        } catch (const DecodingError&) {
        }
    }
    return std::nullopt;
}

std::string ConfigurationFiles::builtInTCFText(std::int64_t sessionCount) {
    return builtInTCFText(sessionCount, everySession);
}

std::string ConfigurationFiles::builtInTCFText(std::int64_t sessionCount,
                                               const std::function<bool(std::int64_t)>& hasEntry) {
    std::string text = "{\n  \"version\": \"1.0\",\n  \"sessionControl\": {\n";
    bool first = true;
    for (std::int64_t n = 1; n <= sessionCount; ++n) {
        if (!hasEntry(n)) continue;
        // The comma goes ahead of an entry and not after it, so skipped sessions leave no stray
        // one. With 3 sessions and no entry for 2, the text holds "1", a comma and "3".
        if (!first) text += ",\n";
        first = false;
        text += "    \"" + std::to_string(n) +
                "\": { \"sessionEnable\": true, \"outputEnable\": true, \"startTime\": null, \"endTime\": null, "
                "\"flightDetection\": \"undefined\", \"gpxOutputEnable\": false }";
    }
    // Ends the last entry's line, or stands alone when no session has one.
    text += "\n";
    text += "  }\n}";
    return text;
}

std::string ConfigurationFiles::generateTCF(std::int64_t sessionCount) { return generateTCF(sessionCount, everySession); }

std::string ConfigurationFiles::generateTCF(std::int64_t sessionCount,
                                            const std::function<bool(std::int64_t)>& hasEntry) {
    if (std::optional<OrderedJson> document = loadDefaultsDocument()) {
        // From 1 session up the defaults' own sessionControl is replaced whole, by an empty object
        // if hasEntry names no session. Below 1 it stays as the document has it.
        if (sessionCount >= 1) {
            OrderedJson sessions = OrderedJson::object();
            for (std::int64_t n = 1; n <= sessionCount; ++n) {
                if (hasEntry(n)) sessions[std::to_string(n)] = config::SessionControl::newEntry();
            }
            (*document)["sessionControl"] = std::move(sessions);
        }
        try {
            // Strict: text that is not UTF-8 falls back to the built-in template.
            return toSortedJson(*document).dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
        } catch (const nlohmann::json::exception&) {
        }
    }
    return builtInTCFText(sessionCount, hasEntry);
}

// Prints the outcome and, on failure, throws the same error on, so that replaceWithBackup stops
// before its write while backupExistingFile can turn it into false. An empty result from
// copyToHistory prints nothing.
void ConfigurationFiles::backupOrThrow(const std::string& path) {
    try {
        if (std::optional<std::string> copy = AtomicFileWriter::copyToHistory(path)) {
            printLine("Backed up existing file to: " + *copy);
        }
    } catch (const FileWriteError& error) {
        if (error.stage() == FileWriteStage::historyFolder) {
            printLine(std::string("[WARNING] Failed to create History directory: ") + error.what());
        } else {
            printLine(std::string("[WARNING] Failed to backup existing file: ") + error.what());
        }
        throw;
    }
}

bool ConfigurationFiles::backupExistingFile(const std::string& path) {
    try {
        backupOrThrow(path);
        return true;
    } catch (const FileWriteError&) {
        return false;
    }
}

void ConfigurationFiles::replaceWithBackup(const std::string& path, std::string_view bytes) {
    // Held until the function returns, so the copy and the write happen under one lock and another
    // holder of it cannot change the file between the two.
    PerLogFileProcessLock lock(path);
    backupOrThrow(path);
    AtomicFileWriter::write(path, bytes, AtomicFileWriter::Links::writeThrough);
}

void ConfigurationFiles::writeTCF(std::int64_t sessionCount, const std::string& path) {
    if (sessionCount < 1) {
        printLine("[WARNING] Skipping TCF creation for file with 0 sessions: " + path);
        return;
    }
    replaceWithBackup(path, generateTCF(sessionCount));
}

}  // namespace veltrana
