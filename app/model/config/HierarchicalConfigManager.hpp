#pragma once

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/Configuration/JsonDecoding.hpp"
#include "Core/Configuration/LogCategory.hpp"
#include "model/config/ConfigLevel.hpp"
#include "model/config/ParsedConfigFiles.hpp"

namespace veltrana::app {

class ConsoleLogger;

// Where a section was found, and its content ("_inherit" included when the
// level holds it); no content when no level has the section.
struct ResolvedSection {
    std::optional<OrderedJson> json;
    ConfigLevel level = ConfigLevel::defaultConfig;
};

// Resolves a settings section from the most specific of the four levels
// that really holds it (a section {"_inherit": true} passes on to the next
// level) and saves a section at one level, marking the more specific levels
// to take it from there. Sections are generic JSON objects; only "_inherit"
// means anything here. Also creates the user and model files when missing.
//
// Level files are JSON objects written pretty-printed with sorted keys and
// replaced atomically; the per-log file is edited under its lock. Lives on
// the main thread with its owner (the view model).
class HierarchicalConfigManager {
public:
    HierarchicalConfigManager() = default;

    const std::optional<QString>& tcfURL() const { return tcfURL_; }
    void setTcfURL(std::optional<QString> url) { tcfURL_ = std::move(url); }
    // The working folder the user chose; kept for the view model, which
    // refuses some folders by it. Files here need no access grant.
    const std::optional<QString>& workingDirectoryURL() const { return workingDirectoryURL_; }
    void setWorkingDirectoryURL(std::optional<QString> url) { workingDirectoryURL_ = std::move(url); }
    const std::optional<QString>& modelName() const { return modelName_; }
    void setModelName(std::optional<QString> name) { modelName_ = std::move(name); }
    const std::map<ConfigSection, ConfigLevel>& resolvedSources() const { return resolvedSources_; }
    const std::shared_ptr<ConsoleLogger>& consoleLogger() const { return consoleLogger_; }
    void setConsoleLogger(std::shared_ptr<ConsoleLogger> logger) { consoleLogger_ = std::move(logger); }

    QString appSupportDirectory() const;
    QString modelsDirectory() const;
    QString ucfURL() const;
    // Absent without a model name (or with an empty one).
    std::optional<QString> mcfURL() const;

    // Every character of / \ : ? * " < > |, space and every control character
    // (NUL included) becomes "_", then "_"
    // is trimmed from both ends; an empty result is "Unknown".
    static QString sanitizeModelName(const QString& name);

    // Seeds the user file from the bundled defaults (without their session
    // entries) when it does not exist yet; never overwrites it.
    void ensureUCFExists();
    // Remembers the model and creates its file, every section inherited,
    // when it does not exist yet; an existing model file is never changed.
    void ensureMCFExists(const QString& modelName);
    // A level file that does not exist yet and what it is created with.
    struct MissingLevelFile {
        QString location;
        OrderedJson content;
    };
    // What ensureUCFExists and ensureMCFExists would write, in that order,
    // without writing it (the model is remembered all the same), so that the
    // writes can wait for the disk away from the window's thread.
    std::vector<MissingLevelFile> missingLevelFiles(const QString& modelName);
    // Reports a failed creation of a level file as the writes above do.
    void reportFailedWrite(const QString& location, const QString& error) const;
    // A newly created per-log file takes every section from the levels above.
    void markPilotSectionsAsInherited(const QString& tcfURL, bool wasNewlyCreated);

    ResolvedSection resolveSection(ConfigSection section);
    // Writes the section at `level` and marks the more specific levels to
    // inherit it. Answers false (after logging an error) when any write
    // failed or the level has no file; only then may a caller not report
    // the save as done.
    bool saveSection(ConfigSection section, const OrderedJson& json, ConfigLevel level);

    // The section as one level's file holds it (an inherit marker included);
    // none when the level has no file or the file lacks the section.
    std::optional<OrderedJson> sectionAtLevel(ConfigSection section, ConfigLevel level) const;
    // The same for the file at `location`, read as the levels' files are
    // (its parsed document reused while its bytes stay the same).
    std::optional<OrderedJson> sectionInFile(ConfigSection section, const QString& location) const
    {
        return readSection(section, location);
    }
    // The parsed documents the reads above reuse: a worker that has just
    // read a file parses it into them, so that the window's first read of
    // a long log's file finds it parsed.
    std::shared_ptr<ParsedConfigFiles> parsedFiles() const { return parsedFiles_; }

    // Why the section was passed over at the most specific level that holds
    // it as something other than an object, as the last resolveSection of
    // that section found ("Section 'mapSettings' ignored: …"); nothing when
    // no level did. The section's settings page shows it.
    std::optional<QString> ignoredSectionNotice(ConfigSection section) const;

    // Forgets the open log and the model; the console logger stays.
    void reset();

private:
    std::optional<QString> defaultConfigURL() const;
    std::optional<QString> fileURL(ConfigLevel level) const;
    // `ignored` (when given) receives why a section present in the file is
    // not taken.
    std::optional<OrderedJson> readSection(ConfigSection section, const QString& location,
                                           QString* ignored = nullptr) const;
    bool writeSectionToFile(ConfigSection section, const OrderedJson& json, const QString& location, bool perLogFile);
    bool writeJSON(const OrderedJson& json, const QString& location);
    std::optional<MissingLevelFile> missingUserFile() const;
    std::optional<MissingLevelFile> missingModelFile(const QString& modelName);
    void log(const QString& message, LogCategory category) const;

    std::optional<QString> tcfURL_;
    std::optional<QString> workingDirectoryURL_;
    std::optional<QString> modelName_;
    std::map<ConfigSection, ConfigLevel> resolvedSources_;
    std::map<ConfigSection, QString> ignoredSections_;
    std::shared_ptr<ConsoleLogger> consoleLogger_;
    // Shared by copies of the manager: a kept document is only ever reused
    // for the very bytes it came from.
    std::shared_ptr<ParsedConfigFiles> parsedFiles_ = std::make_shared<ParsedConfigFiles>();
};

}  // namespace veltrana::app
