#pragma once

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Core/Configuration/JsonDecoding.hpp"
#include "Core/Configuration/PerLogFileProcessLock.hpp"

namespace veltrana {

// What an edit found at the path before it changed anything.
enum class JsonFileState {
    missing,     // no file at the path
    unreadable,  // the file exists but could not be read
    notJson,     // read, but not a JSON document
    notObject,   // a JSON document whose root is not an object
    object,      // a JSON object: `root` holds it
};

struct JsonFileContent {
    JsonFileState state = JsonFileState::missing;
    // The document when state is object; an empty object otherwise, which
    // an edit may fill to write a fresh file.
    OrderedJson root = OrderedJson::object();
    // Why the file could not be used (the platform's or the parser's text);
    // empty for missing and object.
    std::string problem;
};

struct JsonFileEditResult {
    enum class Outcome { written, declined, failed };
    Outcome outcome = Outcome::declined;
    std::string error;  // when failed: what went wrong
    bool written() const { return outcome == Outcome::written; }
    bool failed() const { return outcome == Outcome::failed; }
};

// What is at the path now, read without changing anything (and without a
// lock: a reader sees the file before or after another edit's atomic rename).
JsonFileContent readJsonFile(const std::string& path);

// Everything that keeps other editors of one per-log file out while an edit
// runs, from before its read until after its write. Every edit of a per-log
// file takes it here: this process's lock, then the advisory lock that holds
// off other processes (korvessarc runs beside the application).
class PerLogFileEditLock {
public:
    explicit PerLogFileEditLock(const std::string& path);
    PerLogFileEditLock(const PerLogFileEditLock&) = delete;
    PerLogFileEditLock& operator=(const PerLogFileEditLock&) = delete;

private:
    PerLogFileProcessLock lock_;
};

// How the old file is kept when an edit replaces it.
enum class JsonFileBackup {
    none,         // replaced atomically, nothing kept
    historyCopy,  // first copied into History beside it; no copy, no write
};

// The edit: sees what was found, changes `root`, and answers whether to
// write it. An exception it throws fails the edit with its text, and
// nothing is written.
using JsonFileEditFunction = std::function<bool(JsonFileContent& content)>;

// One read-modify-write cycle of a JSON file without any lock: reads the
// file, hands it to `edit`, and writes `root` back atomically (pretty-printed,
// sorted keys) when the edit asks to. Failures come back in the result; on
// failure the file is as it was.
JsonFileEditResult editJsonFile(const std::string& path, const JsonFileEditFunction& edit,
                                JsonFileBackup backup = JsonFileBackup::none);

// The same cycle for a per-log configuration file, under PerLogFileEditLock
// for the whole read, change and write. Every writer of a per-log file goes
// through here, so no edit is lost to another one running at the same time.
JsonFileEditResult editPerLogFile(const std::string& path, const JsonFileEditFunction& edit,
                                  JsonFileBackup backup = JsonFileBackup::none);

// An edit that words the file's new text itself (nothing: leave the file
// as it is), and the writer that puts text in place of the file (throwing
// with the reason when it cannot).
using JsonFileTextEdit = std::function<std::optional<std::string>(JsonFileContent& content)>;
using JsonFileWriter = std::function<void(const std::string& path, const std::string& text)>;

// The per-log file's cycle, under its lock, for an edit that words the text
// and a writer of the caller's; failures come back in the result.
JsonFileEditResult editPerLogFile(const std::string& path, const JsonFileTextEdit& edit, const JsonFileWriter& write);

}  // namespace veltrana
