/*
 * Finds each settings section by searching the level files from the most specific to the defaults,
 * and saves sections back to a chosen level. The first level holding an object without the inherit
 * marker supplies the whole section; levels are not merged. A save therefore also puts the marker
 * into the more specific files, which would otherwise hide the new data. The log's file location
 * and model name decide which files take part, so both must be set before a section is resolved or
 * saved. Parsed documents are shared through parsedFiles_, while the source and any notice of the
 * last resolution are kept per section.
 */
#include "model/config/HierarchicalConfigManager.hpp"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/ApplicationPaths.hpp"
#include "Core/Configuration/InheritedSections.hpp"
#include "Core/Configuration/JsonDecoding.hpp"
#include "Core/Configuration/PerLogFileEdit.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/FileReading.hpp"
#include "Core/Support/ResourceLocator.hpp"
#include "model/logging/BridgeOutputLogger.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/support/LocalPath.hpp"

namespace veltrana::app {
namespace {

const QString kArrow = QStringLiteral(" \u2192 ");

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

// The member names of an object, sorted, joined with ", ".
QString sortedKeys(const OrderedJson& object)
{
    // OrderedJson keeps insertion order, so the names are sorted to make log lines comparable. The
    // argument must be an object (or null, which yields no names), since key() throws for the
    // elements of an array.
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    std::sort(keys.begin(), keys.end());
    QStringList names;
    for (const std::string& key : keys) names << QString::fromStdString(key);
    return names.join(QStringLiteral(", "));
}

// This object takes the place of a section's data: resolveSection passes over it and goes on to
// the next level.
OrderedJson inheritMarker() { return OrderedJson{{"_inherit", true}}; }

// The more specific levels a save at `level` hands the section down to.
std::vector<ConfigLevel> levelsMarkedBySaveAt(ConfigLevel level)
{
    switch (level) {
    case ConfigLevel::tcf: return {};
    case ConfigLevel::mcf: return {ConfigLevel::tcf};
    // The search reaches tcf and mcf before ucf, so data left in either would win over the section
    // just saved.
    case ConfigLevel::ucf: return {ConfigLevel::tcf, ConfigLevel::mcf};
    case ConfigLevel::defaultConfig: return {ConfigLevel::tcf, ConfigLevel::mcf, ConfigLevel::ucf};
    }
    return {};
}

}  // namespace

void HierarchicalConfigManager::log(const QString& message, LogCategory category) const
{
    // Logging is optional; without a logger the messages are dropped and the work goes on.
    if (consoleLogger_) consoleLogger_->log(message, category);
}

QString HierarchicalConfigManager::appSupportDirectory() const { return applicationSupportDirectory(); }

QString HierarchicalConfigManager::modelsDirectory() const { return appSupportDirectory() + QStringLiteral("/Models"); }

QString HierarchicalConfigManager::ucfURL() const
{
    return appSupportDirectory() + QStringLiteral("/UserConfig.ucf.json");
}

std::optional<QString> HierarchicalConfigManager::mcfURL() const
{
    // The readers name a log without a readable model name "Unknown"; such
    // logs have no model of their own, and must not all share one file.
    if (!modelName_ || modelName_->isEmpty() || *modelName_ == QLatin1String("Unknown")) return std::nullopt;
    return modelsDirectory() + QLatin1Char('/') + sanitizeModelName(*modelName_) + QStringLiteral(".mcf.json");
}

std::optional<QString> HierarchicalConfigManager::defaultConfigURL() const
{
    // The locator returns the path as file name bytes, which decodeName turns into the QString
    // form used for every other level.
    if (std::optional<std::string> path = ResourceLocator::find("DefaultConfig.json")) {
        return QFile::decodeName(QByteArray::fromStdString(*path));
    }
    return std::nullopt;
}

std::optional<QString> HierarchicalConfigManager::fileURL(ConfigLevel level) const
{
    switch (level) {
    // Without an open log's file this is empty, and the callers skip the level.
    case ConfigLevel::tcf: return tcfURL_;
    case ConfigLevel::mcf: return mcfURL();
    case ConfigLevel::ucf: return ucfURL();
    case ConfigLevel::defaultConfig: return defaultConfigURL();
    }
    return std::nullopt;
}

QString HierarchicalConfigManager::sanitizeModelName(const QString& name)
{
    // Each listed character becomes one underscore, so runs inside the name keep their length. "My
    // Plane/2 " first turns into "My_Plane_2_" and, once the ends are trimmed, into "My_Plane_2".
    static const QString kReplaced = QStringLiteral("/\\:?*\"<>| ");
    QString result = name;
    for (QChar& c : result) {
        // NUL and control characters cannot be part of a file name either.
        if (kReplaced.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7f) c = QLatin1Char('_');
    }
    qsizetype first = 0;
    qsizetype last = result.size();
    while (first < last && result[first] == QLatin1Char('_')) ++first;
    while (last > first && result[last - 1] == QLatin1Char('_')) --last;
    // Underscores the name itself had at either end are trimmed along with the replaced
    // characters.
    result = result.mid(first, last - first);
    // A name made up of replaced characters, such as "///", trims to nothing; the fallback keeps
    // the file from being called just ".mcf.json".
    return result.isEmpty() ? QStringLiteral("Unknown") : result;
}

namespace {

// The user file seeded from the bundled defaults, or nothing when they
// cannot be read.
std::optional<OrderedJson> userFileFromDefaults(const QString& defaults)
{
    OrderedJson root;
    try {
        // Both reading and parsing can throw, and either failure means there is nothing to seed
        // from.
        root = parseJsonDocument(readFileBytes(localPath(defaults), kConfigurationFileSizeLimit));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // This check has to come before the erase calls, which throw on anything but an object and
    // stand outside the try block.
    if (!root.is_object()) return std::nullopt;
    // A user file holds settings, not the sessions of one log.
    root.erase("sessionControl");
    // Erasing a key that is absent does nothing, so the defaults need not contain either of these.
    root.erase("lastSelectedSession");
    // The bundled defaults show a line per record in the console, which the
    // command line wants and the window does not: a user level asks for
    // them only once the user routes them there.
    auto types = root.find("outputSettings");
    // Each step down is checked, because indexing would create missing members. Defaults without a
    // DATA object are passed on without one, and its other members are kept when it exists.
    if (types != root.end() && types->is_object()) {
        auto messageTypes = types->find("messageTypes");
        if (messageTypes != types->end() && messageTypes->is_object()) {
            auto data = messageTypes->find("DATA");
            if (data != messageTypes->end() && data->is_object()) (*data)["destination"] = "none";
        }
    }
    return root;
}

}  // namespace

std::optional<HierarchicalConfigManager::MissingLevelFile> HierarchicalConfigManager::missingUserFile() const
{
    QDir().mkpath(appSupportDirectory());  // a failure shows as a failed write
    // An existing user file is never seeded again, whatever it contains.
    if (QFileInfo::exists(ucfURL())) return std::nullopt;
    const std::optional<QString> defaults = defaultConfigURL();
    if (!defaults) return std::nullopt;
    std::optional<OrderedJson> root = userFileFromDefaults(*defaults);
    if (!root) return std::nullopt;
    // The content is only handed back here; writing it is left to the caller, as ensureUCFExists
    // does.
    return MissingLevelFile{ucfURL(), std::move(*root)};
}

std::optional<HierarchicalConfigManager::MissingLevelFile> HierarchicalConfigManager::missingModelFile(
    const QString& modelName)
{
    // Must be set before mcfURL is asked, which builds the path from it. It stays set even when no
    // file is missing, so later resolutions look in this model's file.
    modelName_ = modelName;
    QDir().mkpath(modelsDirectory());
    const std::optional<QString> target = mcfURL();
    // A log without a usable model name has no target and gets no model file.
    if (!target || QFileInfo::exists(*target)) return std::nullopt;
    OrderedJson root{{"version", "1.0"}};
    // With every section marked as inherited, a new model file changes no setting: each search
    // passes through it to the user level until something is saved for the model.
    for (ConfigSection section : allConfigSections) root[configSectionKey(section).toStdString()] = inheritMarker();
    return MissingLevelFile{*target, std::move(root)};
}

std::vector<HierarchicalConfigManager::MissingLevelFile> HierarchicalConfigManager::missingLevelFiles(
    const QString& modelName)
{
    std::vector<MissingLevelFile> missing;
    // The user file comes first in the list. Both calls also create their folders, and the second
    // one records the model name.
    if (std::optional<MissingLevelFile> user = missingUserFile()) missing.push_back(std::move(*user));
    if (std::optional<MissingLevelFile> model = missingModelFile(modelName)) missing.push_back(std::move(*model));
    return missing;
}

void HierarchicalConfigManager::ensureUCFExists()
{
    // The result can be dropped because writeJSON has already logged a failure.
    if (const std::optional<MissingLevelFile> user = missingUserFile()) writeJSON(user->content, user->location);
}

void HierarchicalConfigManager::ensureMCFExists(const QString& modelName)
{
    // Calling this for a model whose file exists still switches the manager to that model.
    if (const std::optional<MissingLevelFile> model = missingModelFile(modelName)) {
        writeJSON(model->content, model->location);
    }
}

void HierarchicalConfigManager::markPilotSectionsAsInherited(const QString& tcfURL, bool wasNewlyCreated)
{
    // The bridge only carries a failure line to the console; it writes no file.
    const std::shared_ptr<BridgeOutputLogger> failures =
        consoleLogger_ ? BridgeOutputLogger::create(consoleLogger_) : nullptr;
    // The namespace is spelled out because the plain name would find this member function instead.
    // The bridge is held by the local pointer for the length of the call, and is null without a
    // console logger.
    veltrana::markPilotSectionsAsInherited(localPath(tcfURL), wasNewlyCreated, failures.get());
}

std::optional<OrderedJson> HierarchicalConfigManager::sectionAtLevel(ConfigSection section, ConfigLevel level) const
{
    const std::optional<QString> location = fileURL(level);
    if (!location) return std::nullopt;
    // Looks at this one level and returns its object as it stands, so an inherit marker comes back
    // as data. The recorded source and notice of the section are left alone.
    return readSection(section, *location);
}

std::optional<OrderedJson> HierarchicalConfigManager::readSection(ConfigSection section, const QString& location,
                                                                   QString* ignored) const
{
    const std::shared_ptr<const OrderedJson> document = parsedFiles_->document(localPath(location));
    // A document that is null or not an object counts as a file without the section.
    if (!document || !document->is_object()) return std::nullopt;
    const OrderedJson& root = *document;
    const std::string key = configSectionKey(section).toStdString();
    auto found = root.find(key);
    if (found == root.end()) return std::nullopt;
    if (!found->is_object()) {
        // Said the way the command line says it, so one file reads the same
        // in both.
        if (ignored) {
            // The value is already known not to be an object; the check is repeated for the
            // wording of the error it throws.
            try {
                JsonNode(*found, CodingPath{key}).requireObject();
            } catch (const DecodingError& error) {
                *ignored = QStringLiteral("Section '%1' ignored: %2").arg(QString::fromStdString(key),
                                                                         QString::fromUtf8(error.what()));
            }
        }
        return std::nullopt;
    }
    // Returns a copy, so changes the caller makes do not reach the shared parsed document.
    return *found;
}

ResolvedSection HierarchicalConfigManager::resolveSection(ConfigSection section)
{
    const QString key = configSectionKey(section);
    log(QStringLiteral("[Hierarchy] Resolving ") + key + QStringLiteral("..."), LogCategory::debug);
    // A notice from an earlier resolution must not outlive the mistake: once the file is
    // corrected, the next resolution clears it.
    ignoredSections_.erase(section);
    // The array's order is the search order. With a marker in tcf, nothing in mcf and data in ucf,
    // the loop returns the ucf section and never opens the defaults.
    for (ConfigLevel level : allConfigLevels) {
        const QString prefix = QStringLiteral("[Hierarchy]   ") + configLevelName(level);
        const std::optional<QString> location = fileURL(level);
        if (!location) {
            log(prefix + QStringLiteral(": no URL"), LogCategory::debug);
            continue;
        }
        QString ignored;
        std::optional<OrderedJson> found = readSection(section, *location, &ignored);
        if (!ignored.isEmpty()) {
            log(ignored + QStringLiteral(" (in ") + *location + QStringLiteral(")"), LogCategory::warning);
            // try_emplace keeps the first notice, the one from the most specific level. If tcf and
            // ucf both hold a malformed section, both are logged but the tcf one is remembered.
            ignoredSections_.try_emplace(section, ignored);
        }
        // A malformed section also arrives here, after its warning, and the search continues as if
        // it were absent.
        if (!found) {
            log(prefix + QStringLiteral(": section absent"), LogCategory::debug);
            continue;
        }
        // The marker is tested before the section is accepted, otherwise the marker object itself
        // would be returned as settings.
        if (isMarkedInherited(*found)) {
            log(prefix + QStringLiteral(": _inherit") + kArrow + QStringLiteral("skip"), LogCategory::debug);
            continue;
        }
        log(prefix + QStringLiteral(": FOUND data (keys: ") + sortedKeys(*found) + QStringLiteral(")"),
            LogCategory::debug);
        resolvedSources_[section] = level;
        return {std::move(found), level};
    }
    // Most sections live at no level until the pilot saves one: no warning.
    log(QStringLiteral("[Hierarchy]   ") + key + QStringLiteral(": no data at any level"), LogCategory::debug);
    // The defaults are recorded as the source even though they hold nothing either; the empty
    // section in the result tells the two cases apart.
    resolvedSources_[section] = ConfigLevel::defaultConfig;
    return {std::nullopt, ConfigLevel::defaultConfig};
}

std::optional<QString> HierarchicalConfigManager::ignoredSectionNotice(ConfigSection section) const
{
    // Reports on the last resolveSection call for this section, so there is nothing to return
    // before the first one.
    const auto found = ignoredSections_.find(section);
    if (found == ignoredSections_.end()) return std::nullopt;
    return found->second;
}

bool HierarchicalConfigManager::saveSection(ConfigSection section, const OrderedJson& json, ConfigLevel level)
{
    log(QStringLiteral("[Hierarchy] SAVE ") + configSectionKey(section) + kArrow + configLevelName(level) +
            QStringLiteral(" (keys: ") + sortedKeys(json) + QStringLiteral(")"),
        LogCategory::debug);
    // The level is used as given. Passing it through writableLevel beforehand is what turns a save
    // over the defaults into one at the user level.
    const std::optional<QString> target = fileURL(level);
    if (!target) {
        // Nothing was saved, so nothing is handed down either: marking the
        // more specific levels would drop their settings for nothing.
        log(QStringLiteral("[Hierarchy]   ERROR: No URL for level ") + configLevelName(level), LogCategory::error);
        return false;
    }
    log(QStringLiteral("[Hierarchy]   Writing data to: ") + fileNameOf(*target), LogCategory::debug);
    // The user and model files may be saved to before any log made their
    // folders; a folder that cannot be made shows as the failed write.
    QDir().mkpath(QFileInfo(*target).absolutePath());
    // The data goes first and the markers after it: if this write fails, the more specific levels
    // keep their settings. The last argument selects the per-log way of editing.
    if (!writeSectionToFile(section, json, *target, level == ConfigLevel::tcf)) return false;
    // From here the section counts as coming from this level, even if a marker below cannot be
    // written and the save returns false.
    resolvedSources_[section] = level;

    bool allWritten = true;
    for (ConfigLevel specific : levelsMarkedBySaveAt(level)) {
        const std::optional<QString> location = fileURL(specific);
        // A level without a file, such as mcf for a log with no model name, cannot hide the saved
        // data and does not count as a failure.
        if (!location) continue;
        log(QStringLiteral("[Hierarchy]   Setting _inherit:true in ") + configLevelName(specific) + QStringLiteral(" (") +
                fileNameOf(*location) + QStringLiteral(")"),
            LogCategory::debug);
        // The write stands to the left of && so that it runs even after an earlier one failed. If
        // tcf fails while saving at ucf, mcf is still marked and the result is false.
        allWritten = writeSectionToFile(section, inheritMarker(), *location, specific == ConfigLevel::tcf) && allWritten;
    }
    return allWritten;
}

bool HierarchicalConfigManager::writeSectionToFile(ConfigSection section, const OrderedJson& json,
                                                   const QString& location, bool perLogFile)
{
    const std::string key = configSectionKey(section).toStdString();
    const std::string path = localPath(location);
    // Runs on the file's current content, so sections changed there since it was last read are
    // kept. Its result says whether the edited content is to be written.
    const auto edit = [&](JsonFileContent& content) {
        // A readable object is edited in place and a missing file has nothing to lose; any other
        // state is copied aside before being replaced.
        if (content.state != JsonFileState::object && content.state != JsonFileState::missing) {
            // Starting afresh loses everything the file held: keep it first.
            std::optional<std::string> copy;
            try {
                copy = AtomicFileWriter::copyToHistory(path);
            } catch (const std::exception& error) {
                log(QStringLiteral("[Hierarchy]   ERROR: ") + fileNameOf(location) +
                        QStringLiteral(" cannot be read and no copy of it could be kept, so it stays as it is: ") +
                        QString::fromStdString(error.what()),
                    LogCategory::error);
                return false;
            }
            log(QStringLiteral("[Hierarchy]   WARNING: ") + fileNameOf(location) + QStringLiteral(" cannot be read (") +
                    QString::fromStdString(content.problem) + QStringLiteral("); kept a copy as ") +
                    QString::fromStdString(copy.value_or(std::string())) + QStringLiteral(" and started it afresh"),
                LogCategory::warning);
        }
        // An existing object keeps its version and other sections; otherwise the new root starts
        // with just the version.
        if (content.state != JsonFileState::object) content.root = OrderedJson{{"version", "1.0"}};
        // Replaces the section as a whole: members absent from the new value are gone, and a
        // marker wipes out the data it covers.
        content.root[key] = json;
        return true;
    };
    // Both routes apply the same edit and differ only in how the file is handled. The edit
    // captures locals by reference, so it must not be kept beyond this call.
    const JsonFileEditResult result = perLogFile ? editPerLogFile(path, edit) : editJsonFile(path, edit);
    if (result.failed()) {
        log(QStringLiteral("[Hierarchy]   ERROR: Could not write ") + fileNameOf(location) + QStringLiteral(": ") +
                QString::fromStdString(result.error),
            LogCategory::error);
    }
    return result.written();
}

bool HierarchicalConfigManager::writeJSON(const OrderedJson& json, const QString& location)
{
    try {
        // Writes a complete document, unlike writeSectionToFile, which changes one section of an
        // existing file. The writer reports failure by throwing, which becomes a log line and
        // false here.
        AtomicFileWriter::writeJson(localPath(location), json);
    } catch (const std::exception& error) {
        reportFailedWrite(location, QString::fromStdString(error.what()));
        return false;
    }
    return true;
}

void HierarchicalConfigManager::reportFailedWrite(const QString& location, const QString& error) const
{
    log(QStringLiteral("[Hierarchy]   ERROR: Could not write ") + fileNameOf(location) + QStringLiteral(": ") + error,
        LogCategory::error);
}

void HierarchicalConfigManager::reset()
{
    // Without a file location and model name, the tcf and mcf levels have no files, so a section
    // resolved after this comes from the user file or the defaults. The logger stays in place.
    tcfURL_.reset();
    modelName_.reset();
    workingDirectoryURL_.reset();
    resolvedSources_.clear();
    ignoredSections_.clear();
    // Dropping the parsed documents keeps content read for the previous log from answering later
    // lookups.
    parsedFiles_->clear();
}

}  // namespace veltrana::app
