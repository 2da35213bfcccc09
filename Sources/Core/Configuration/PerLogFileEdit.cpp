/*
 * Runs read, decide and write cycles on JSON files. readJsonFile turns whatever is at the path
 * into a state with either a root object or a problem text; the edit callback then sees that
 * content and either supplies new text or declines. The public functions differ in who words the
 * text, who writes it and whether the per-log lock is held around the cycle.
 */
#include "Core/Configuration/PerLogFileEdit.hpp"

#include <exception>
#include <filesystem>

#include "Core/Configuration/ConfigurationFiles.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/FileReading.hpp"

namespace veltrana {

JsonFileContent readJsonFile(const std::string& path) {
    JsonFileContent content;
    std::error_code ec;
    // Just a certain absence counts as missing. When the check itself fails, ec is set and the
    // read below goes ahead, so its exception reports the file as unreadable and an edit does not
    // mistake it for a fresh start.
    if (!std::filesystem::exists(path, ec) && !ec) return content;
    std::string bytes;
    try {
        bytes = readFileBytes(path, kConfigurationFileSizeLimit);
    } catch (const std::exception& error) {
        content.state = JsonFileState::unreadable;
        content.problem = error.what();
        return content;
    }
    try {
        OrderedJson document = parseJsonDocument(bytes);
        if (!document.is_object()) {
            content.state = JsonFileState::notObject;
            content.problem = "the document is not a JSON object";
            return content;
        }
        content.state = JsonFileState::object;
        // Root is replaced on this path alone; in the other states it remains the empty object.
        content.root = std::move(document);
    } catch (const std::exception& error) {
        content.state = JsonFileState::notJson;
        content.problem = error.what();
    }
    return content;
}

PerLogFileEditLock::PerLogFileEditLock(const std::string& path) : lock_(path) {}

namespace {

// The one read, decide and write cycle every edit of a JSON file goes through.
JsonFileEditResult editJsonFileText(const std::string& path, const JsonFileTextEdit& edit, const JsonFileWriter& write) {
    // The outcome starts as declined, so returning early without text needs no further assignment.
    JsonFileEditResult result;
    JsonFileContent content = readJsonFile(path);
    // Covers the edit as well as the write: if the edit throws, write is never reached.
    try {
        const std::optional<std::string> text = edit(content);
        if (!text) return result;
        write(path, *text);
    } catch (const std::exception& error) {
        result.outcome = JsonFileEditResult::Outcome::failed;
        result.error = error.what();
        return result;
    }
    result.outcome = JsonFileEditResult::Outcome::written;
    return result;
}

}  // namespace

JsonFileEditResult editJsonFile(const std::string& path, const JsonFileEditFunction& edit, JsonFileBackup backup) {
    return editJsonFileText(
        path,
        [&edit](JsonFileContent& content) -> std::optional<std::string> {
            // Asked before serialising, because the edit changes content.root in place.
            if (!edit(content)) return std::nullopt;
            return AtomicFileWriter::jsonText(content.root);
        },
        [backup](const std::string& at, const std::string& text) {
            if (backup == JsonFileBackup::historyCopy) {
                ConfigurationFiles::replaceWithBackup(at, text);
            } else {
                // A configuration file that is a link stays one: its target is replaced.
                AtomicFileWriter::write(at, text, AtomicFileWriter::Links::writeThrough);
            }
        });
}

JsonFileEditResult editPerLogFile(const std::string& path, const JsonFileEditFunction& edit, JsonFileBackup backup) {
    // Destroyed after editJsonFile has returned, so the lock spans the read, the edit and the
    // write.
    PerLogFileEditLock lock(path);
    return editJsonFile(path, edit, backup);
}

JsonFileEditResult editPerLogFile(const std::string& path, const JsonFileTextEdit& edit, const JsonFileWriter& write) {
    PerLogFileEditLock lock(path);
    return editJsonFileText(path, edit, write);
}

}  // namespace veltrana
