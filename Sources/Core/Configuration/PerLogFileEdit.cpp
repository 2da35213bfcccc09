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
        content.root = std::move(document);
    } catch (const std::exception& error) {
        content.state = JsonFileState::notJson;
        content.problem = error.what();
    }
    return content;
}

PerLogFileEditLock::PerLogFileEditLock(const std::string& path) : lock_(path) {}

JsonFileEditResult editJsonFile(const std::string& path, const JsonFileEditFunction& edit, JsonFileBackup backup) {
    JsonFileEditResult result;
    JsonFileContent content = readJsonFile(path);
    try {
        if (!edit(content)) return result;
        const std::string text = AtomicFileWriter::jsonText(content.root);
        if (backup == JsonFileBackup::historyCopy) {
            ConfigurationFiles::replaceWithBackup(path, text);
        } else {
            // A configuration file that is a link stays one: its target is replaced.
            AtomicFileWriter::write(path, text, AtomicFileWriter::Links::writeThrough);
        }
    } catch (const std::exception& error) {
        result.outcome = JsonFileEditResult::Outcome::failed;
        result.error = error.what();
        return result;
    }
    result.outcome = JsonFileEditResult::Outcome::written;
    return result;
}

JsonFileEditResult editPerLogFile(const std::string& path, const JsonFileEditFunction& edit, JsonFileBackup backup) {
    PerLogFileEditLock lock(path);
    return editJsonFile(path, edit, backup);
}

}  // namespace veltrana
