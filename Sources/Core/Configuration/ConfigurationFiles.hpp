#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Configuration/JsonDecoding.hpp"

namespace veltrana {

// Creating and replacing per-log configuration files on disk: the template
// of a new file, writing it, and the History copy kept of every file before
// it is replaced. None of this needs a loaded configuration; the
// configuration manager offers the same operations as its static ones.
//
// Messages about History copies and skipped files are printed on standard
// output, one line each.
class ConfigurationFiles {
public:
    // The text of a new per-log configuration for `sessionCount` sessions:
    // the bundled DefaultConfig.json with a fresh "sessionControl" (one
    // entry per session, all enabled, no time range, flight verdict
    // "undefined"), pretty-printed with sorted keys; the built-in text when
    // no usable DefaultConfig.json is found. With a count below 1 the
    // defaults document is returned as it is.
    static std::string generateTCF(std::int64_t sessionCount);
    static std::string generateTLMConfig(std::int64_t sessionCount) { return generateTCF(sessionCount); }
    // The same with an entry only for the sessions `hasEntry` names. A
    // session without one answers every query as an untouched entry does,
    // and the application adds its entry when a value of it is first set:
    // a crafted log of many empty sessions then gets a file the size of
    // what was set, not of its sessions.
    static std::string generateTCF(std::int64_t sessionCount, const std::function<bool(std::int64_t)>& hasEntry);

    // Writes generateTCF(sessionCount) to `path`, first copying an existing
    // file into History. A count below 1 prints a warning and writes nothing.
    // Throws FileWriteError when the copy or the write fails; the file at
    // `path` is then exactly as it was.
    static void writeTCF(std::int64_t sessionCount, const std::string& path);
    static void writeTLMConfig(std::int64_t sessionCount, const std::string& path) { writeTCF(sessionCount, path); }

    // Copies the file at `path` into "History/<base name>_<n>.<extension>"
    // beside it (lowest free n from 1) and prints where it went. The live
    // file is never moved or changed. Returns false, after printing a
    // warning, when the copy could not be made; true otherwise (also when
    // there is no file to copy).
    static bool backupExistingFile(const std::string& path);

    // Replaces the file at `path` with `bytes`, keeping a History copy of
    // the old content first. Nothing is written unless the copy was made.
    // Throws FileWriteError; on failure the file is exactly as it was.
    static void replaceWithBackup(const std::string& path, std::string_view bytes);

    // The per-log template used when DefaultConfig.json is not available.
    static std::string builtInTCFText(std::int64_t sessionCount);
    static std::string builtInTCFText(std::int64_t sessionCount, const std::function<bool(std::int64_t)>& hasEntry);

    // The first DefaultConfig.json of the resource folders that reads as a
    // JSON object, in the resource locator's search order.
    static std::optional<OrderedJson> loadDefaultsDocument();

private:
    static void backupOrThrow(const std::string& path);
};

}  // namespace veltrana
