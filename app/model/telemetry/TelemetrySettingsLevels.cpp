#include "model/telemetry/TelemetrySettingsLevels.hpp"
#include "model/telemetry/TelemetryPageState.hpp"
#include "model/telemetry/TelemetryLog.hpp"

#include <QFile>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "model/session/SessionModels.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/support/JsonReads.hpp"
#include "model/support/LocalPath.hpp"
#include "model/telemetry/SettingsSectionDecoding.hpp"

namespace veltrana::app {

namespace {

// What the model a session flies resolves to: its entry among the other
// models' when it flies one of them, else what the followed model resolves.
template <class Resolved>
std::optional<Resolved> ofModel(const std::string& modelName,
                                const std::map<std::string, std::optional<Resolved>>& otherModels,
                                const std::optional<Resolved>& followed)
{
    const auto other = otherModels.find(modelName);
    return other != otherModels.end() ? other->second : followed;
}

template <class Resolved>
std::optional<Resolved> ofSessionModel(const std::vector<const TelemetrySessionProtocol*>& sessions, int sessionNumber,
                                       const std::map<std::string, std::optional<Resolved>>& otherModels,
                                       const std::optional<Resolved>& followed)
{
    if (otherModels.empty()) return followed;
    for (const TelemetrySessionProtocol* session : sessions) {
        if (session && session->sessionNumber() == sessionNumber) return ofModel(session->modelName(), otherModels, followed);
    }
    return followed;
}

// Whether a per-log file's flight detection or model parameters section
// holds nothing but what the levels above resolve to (`above`, none when
// no level above holds it): the values compared with every default filled
// in, as each reader takes them, and for the model no per-model entries
// nor other members beside the default model.
bool holdsOnlyWhatLevelsAboveResolve(ConfigSection section, const OrderedJson& perLog,
                                     const std::optional<OrderedJson>& above)
{
    if (section == ConfigSection::flightDetection) {
        return readResolvedFlightDetection(perLog) ==
               (above ? readResolvedFlightDetection(*above) : ResolvedFlightDetection{});
    }
    for (const auto& [key, value] : perLog.items()) {
        if (key == "defaultModel") continue;
        if (key == "models" && value.is_object() && value.empty()) continue;
        return false;
    }
    const std::optional<ResolvedModelParameters> own = readResolvedModelParameters(perLog);
    const std::optional<ResolvedModelParameters> inherited = above ? readResolvedModelParameters(*above) : std::nullopt;
    return own && *own == inherited.value_or(ResolvedModelParameters{});
}

}  // namespace

TelemetrySettingsLevels::TelemetrySettingsLevels(const TelemetryPageState& pageState, const TelemetryLog& log,
                                                 const std::shared_ptr<ConsoleLogger>& consoleLogger,
                                                 const std::shared_ptr<ConfigurationManager>& configManager)
    : pageState_(pageState), log_(log), consoleLogger_(consoleLogger), configManager_(configManager)
{
}

void TelemetrySettingsLevels::setConfigurationFileWriter(ConfigurationFileWriter writer)
{
    configurationFileWriter_ = writer;
    if (!writer) {
        perLogFileWrites_->setWriter({});
        return;
    }
    perLogFileWrites_->setWriter([writer = std::move(writer)](const std::string& path, const std::string& text) {
        writer(QFile::decodeName(path.c_str()), text, true);
    });
}

void TelemetrySettingsLevels::finishPerLogFileWrites()
{
    perLogFileWrites_->finishWrites();
}

void TelemetrySettingsLevels::loadHierarchicalOutputSettings()
{
    const ResolvedSection output = hierarchicalConfig_.resolveSection(ConfigSection::outputSettings);
    const std::optional<OrderedJson> section = usableSection(output);
    if (!section) {
        consoleLogger_->log(QStringLiteral("[Hierarchy] loadOutputSettings: no resolved data"), LogCategory::debug);
        setResolvedOutputSettings(std::nullopt);
        return;
    }
    consoleLogger_->log(resolvedFromLine("loadOutputSettings", output.level), LogCategory::debug);
    setOutputSettingsSourceLevel(output.level);

    std::optional<ResolvedOutputSettings> settings = readResolvedOutputSettings(*section);
    setResolvedOutputSettings(settings);
    // Without message types the filter in force and the log file stay as they are.
    if (!settings) return;
    updateConsoleFilter();
    if (settings->isLogFileUsed() && settings->logFile) {
        // The logger places the file (beside the log, named after it, once a log is open).
        consoleLogger_->enableLogFile(*settings->logFile);
        setIsLogFileConfigured(true);
    }
}

void TelemetrySettingsLevels::routeLogLinesByResolvedSettings()
{
    // The per-log file often only says to take the output settings from a
    // level above; routing by it alone would send nothing to the log file
    // that those settings ask for.
    const std::optional<OrderedJson> section = buildOutputSettingsJSON();
    if (!section) {
        consoleLogger_->setConfigurationManager(configManager_);
        return;
    }
    auto routing = std::make_shared<ConfigurationManager>();
    try {
        routing->loadConfigurationDocument(OrderedJson{{"version", "1.0"}, {"outputSettings", *section}}, std::nullopt);
    } catch (const std::exception&) {
        consoleLogger_->setConfigurationManager(configManager_);
        return;
    }
    consoleLogger_->setConfigurationManager(std::move(routing));
}

void TelemetrySettingsLevels::updateConsoleFilter()
{
    routeLogLinesByResolvedSettings();
    if (!resolvedOutputSettings_) {
        consoleLogger_->setConsoleFilter({});
        return;
    }
    ConsoleLogger::ConsoleFilter filter = consoleFilterFor(*resolvedOutputSettings_);
    // The bundled defaults route data lines (one per record) to the console
    // for the command line; in the window only a level the user keeps asks
    // for them.
    if (outputSettingsSourceLevel_ == ConfigLevel::defaultConfig) {
        filter = [shown = std::move(filter)](LogCategory category) {
            return category != LogCategory::data && shown(category);
        };
    }
    consoleLogger_->setConsoleFilter(std::move(filter));
}

void TelemetrySettingsLevels::clearResolvedSettings()
{
    setResolvedOutputSettings(std::nullopt);
    setResolvedFlightDetection(std::nullopt);
    setResolvedModelParameters(std::nullopt);
    otherModelsParameters_.clear();
    otherModelsFlightDetection_.clear();
}

ResolvedSection TelemetrySettingsLevels::resolveAnalysisSection(ConfigSection section)
{
    ResolvedSection found = hierarchicalConfig_.resolveSection(section);
    if (found.level != ConfigLevel::tcf || !usableSection(found)) return found;
    ResolvedSection above{std::nullopt, ConfigLevel::defaultConfig};
    for (const ConfigLevel level : {ConfigLevel::mcf, ConfigLevel::ucf, ConfigLevel::defaultConfig}) {
        ResolvedSection held{hierarchicalConfig_.sectionAtLevel(section, level), level};
        if (usableSection(held)) {
            above = std::move(held);
            break;
        }
    }
    // Flight detection used to copy both sections, as resolved, into the
    // per-log file, where they then hid every later edit of the model. Such
    // a copy is told from the pilot's own setting only while it still
    // equals what the levels above resolve to; read as inheriting then, it
    // follows the model again. Nothing is written: the next save of the
    // section replaces it.
    if (!holdsOnlyWhatLevelsAboveResolve(section, *found.json, above.json)) return found;
    consoleLogger_->log(QStringLiteral("[Hierarchy]   %1 in the per-log file equals the levels above: taken from %2")
                            .arg(configSectionKey(section), configLevelName(above.level)),
                        LogCategory::debug);
    return above;
}

void TelemetrySettingsLevels::followPerLogModelParameters(bool heldByPerLogFile)
{
    if (heldByPerLogFile) {
        if (modelParametersSourceLevel_ == ConfigLevel::tcf) return;
        levelBeforePerLogModelParameters_ = modelParametersSourceLevel_;
        setModelParametersSourceLevel(ConfigLevel::tcf);
        return;
    }
    if (!levelBeforePerLogModelParameters_) return;
    if (modelParametersSourceLevel_ == ConfigLevel::tcf) setModelParametersSourceLevel(*levelBeforePerLogModelParameters_);
    levelBeforePerLogModelParameters_.reset();
    // A log without a model name still keeps them in its own file.
    followModelLevel();
}

void TelemetrySettingsLevels::loadHierarchicalFlightDetection()
{
    // First, so that the level recorded for the section stays the one of
    // the model the settings pages edit.
    resolveOtherModelsParameters();
    const ResolvedSection flight = resolveAnalysisSection(ConfigSection::flightDetection);
    const ResolvedSection model = resolveAnalysisSection(ConfigSection::modelParameters);
    const std::optional<OrderedJson> flightSection = usableSection(flight);
    const std::optional<OrderedJson> modelSection = usableSection(model);
    // The model page saves where the values it shows live.
    followPerLogModelParameters(modelSection && model.level == ConfigLevel::tcf);
    if (!flightSection && !modelSection) {
        consoleLogger_->log(QStringLiteral("[Hierarchy] loadFlightDetection: no resolved data for either section"),
                            LogCategory::debug);
        setResolvedFlightDetection(std::nullopt);
        setResolvedModelParameters(std::nullopt);
        return;
    }
    consoleLogger_->log(QStringLiteral("[Hierarchy] loadFlightDetection: FD from %1, MP from %2")
                            .arg(configLevelName(flight.level), configLevelName(model.level)),
                        LogCategory::debug);
    setFlightDetectionSourceLevel(flight.level);
    setResolvedFlightDetection(flightSection ? std::optional(readResolvedFlightDetection(*flightSection))
                                             : std::nullopt);
    setResolvedModelParameters(modelSection ? readResolvedModelParameters(*modelSection) : std::nullopt);
}

void TelemetrySettingsLevels::resolveOtherModelsParameters()
{
    otherModelsParameters_.clear();
    otherModelsFlightDetection_.clear();
    const std::optional<QString> followed = hierarchicalConfig_.modelName();
    const std::string followedName = followed ? followed->toStdString() : std::string();
    for (const std::string& name : sessionModelNames(log_.sessions())) {
        if (name == followedName) continue;
        // Only the model level differs between two models of one file; the
        // per-log, user and default levels are shared.
        hierarchicalConfig_.setModelName(QString::fromStdString(name));
        const std::optional<OrderedJson> section = usableSection(resolveAnalysisSection(ConfigSection::modelParameters));
        otherModelsParameters_[name] = section ? readResolvedModelParameters(*section) : std::nullopt;
        const std::optional<OrderedJson> detection = usableSection(resolveAnalysisSection(ConfigSection::flightDetection));
        otherModelsFlightDetection_[name] =
            detection ? std::optional(readResolvedFlightDetection(*detection)) : std::nullopt;
    }
    hierarchicalConfig_.setModelName(followed);
}

std::optional<ResolvedFlightDetection> TelemetrySettingsLevels::sessionFlightDetection(int sessionNumber) const
{
    return ofSessionModel(log_.sessions(), sessionNumber, otherModelsFlightDetection_, resolvedFlightDetection_);
}

QString TelemetrySettingsLevels::shownSessionModel() const
{
    const TelemetrySessionProtocol* shown = nullptr;
    for (const TelemetrySessionProtocol* session : log_.sessions()) {
        if (!session) continue;
        if (!shown) shown = session;
        if (session->sessionNumber() == pageState_.gridSelectedSession()) {
            shown = session;
            break;
        }
    }
    return shown ? QString::fromStdString(shown->modelName()) : QString();
}

bool TelemetrySettingsLevels::followShownSessionModel()
{
    // Before the read has chosen the model level, it chooses it by the
    // session in view itself; a log of one model never moves it.
    const std::optional<QString> followed = hierarchicalConfig_.modelName();
    if (!log_.isParsed() || !followed || log_.isReadRunning() || !sessionsFlySeveralModels(log_.sessions())) return false;
    const QString shown = shownSessionModel();
    if (shown.isEmpty() || shown == *followed) return false;
    consoleLogger_->log(QStringLiteral("[Hierarchy] Current Model follows session %1: ").arg(pageState_.gridSelectedSession()) +
                            shown,
                        LogCategory::debug);
    hierarchicalConfig_.setModelName(shown);
    emit modelLevelChanged();
    followModelLevel();
    return true;
}

std::optional<ResolvedModelParameters> TelemetrySettingsLevels::sessionModelParameters(int sessionNumber) const
{
    return ofSessionModel(log_.sessions(), sessionNumber, otherModelsParameters_, resolvedModelParameters_);
}

std::optional<int> TelemetrySettingsLevels::sessionMotorPoles(int sessionNumber) const
{
    const std::optional<ResolvedModelParameters> parameters = sessionModelParameters(sessionNumber);
    return parameters ? std::optional<int>(parameters->motorPoles) : std::nullopt;
}

std::map<int, TelemetrySettingsLevels::SessionRatingInputs> TelemetrySettingsLevels::sessionRatingInputs(
    const std::vector<const TelemetrySessionProtocol*>& sessions) const
{
    // One set of settings per model flown: built per session, a log of
    // 1,500 sessions decoded the same document 1,500 times.
    std::map<std::string, SessionRatingInputs> byModel;
    std::map<int, SessionRatingInputs> ratings;
    for (const TelemetrySessionProtocol* session : sessions) {
        if (!session) continue;
        auto model = byModel.find(session->modelName());
        if (model == byModel.end()) model = byModel.emplace(session->modelName(), modelRatingInputs(session->modelName())).first;
        ratings.emplace(session->sessionNumber(), model->second);
    }
    return ratings;
}

TelemetrySettingsLevels::SessionRatingInputs TelemetrySettingsLevels::modelRatingInputs(const std::string& modelName) const
{
    SessionRatingInputs inputs;
    const std::optional<ResolvedModelParameters> parameters =
        ofModel(modelName, otherModelsParameters_, resolvedModelParameters_);
    if (parameters) {
        inputs.escMaxCurrent = parameters->escMaxCurrent;
        if (parameters->flyingStyle) inputs.flyingStyle = parameters->flyingStyle->toStdString();
    }
    // The detector reads its thresholds and the pack's capacity from a
    // configuration. Handed the levels' values here, it never needs them
    // copied into the per-log file, where they would stop following the
    // model. The section needs its per-model table, or the engine drops it,
    // pack and all.
    OrderedJson document{{"version", "1.0"},
                         {"modelParameters",
                          {{"defaultModel", defaultModelJSON(parameters)}, {"models", OrderedJson::object()}}}};
    if (const std::optional<ResolvedFlightDetection> detection =
            ofModel(modelName, otherModelsFlightDetection_, resolvedFlightDetection_)) {
        document["flightDetection"] = flightDetectionJSON(*detection);
    }
    auto settings = std::make_shared<ConfigurationManager>();
    try {
        settings->loadConfigurationDocument(document, std::nullopt);
        inputs.detectionSettings = std::move(settings);
    } catch (const std::exception&) {
        // Written here from resolved values, it decodes; were it not to, the
        // per-log file's settings serve.
    }
    return inputs;
}

void TelemetrySettingsLevels::followModelLevel()
{
    if (!hasModelLevel() && modelParametersSourceLevel_ == ConfigLevel::mcf) {
        setModelParametersSourceLevel(ConfigLevel::tcf);
        modelParametersLeftModelLevel_ = true;
    } else if (hasModelLevel() && modelParametersLeftModelLevel_) {
        if (modelParametersSourceLevel_ == ConfigLevel::tcf) setModelParametersSourceLevel(ConfigLevel::mcf);
        modelParametersLeftModelLevel_ = false;
    }
}

std::optional<OrderedJson> TelemetrySettingsLevels::buildOutputSettingsJSON() const
{
    if (!resolvedOutputSettings_) return std::nullopt;
    OrderedJson messageTypes = OrderedJson::object();
    for (const auto& [name, config] : resolvedOutputSettings_->messageTypes) {
        messageTypes[name.toStdString()] = OrderedJson{{"enabled", config.enabled},
                                                       {"destination", config.destination.toStdString()}};
    }
    OrderedJson section{{"messageTypes", std::move(messageTypes)},
                        {"format", resolvedOutputSettings_->format.toStdString()}};
    if (resolvedOutputSettings_->logFile) section["logFile"] = resolvedOutputSettings_->logFile->toStdString();
    return section;
}

void TelemetrySettingsLevels::reloadConfigManagerFromTCF()
{
    if (!tcfFileURL_) return;
    try {
        configManager_->loadConfiguration(localPath(*tcfFileURL_));
    } catch (const std::exception&) {
        // The manager keeps the configuration it had; the next load retries.
    }
}

void TelemetrySettingsLevels::migrateTCFIfNeeded()
{
    if (!tcfFileURL_ || !log_.workingDirectory()) return;
    const std::string path = localPath(*tcfFileURL_);
    const JsonFileEditResult result = editPerLogFile(path, [&](JsonFileContent& content) {
        if (content.state != JsonFileState::object) return false;
        if (!content.root.contains("columnNames") || content.root.contains("userNames")) return false;
        const auto names = configManager_->getUserNames();
        if (!names) return false;
        OrderedJson userNames = OrderedJson::object();
        for (const auto& [systemName, displayName] : *names) userNames[systemName] = displayName;
        content.root["userNames"] = std::move(userNames);
        content.root.erase("columnNames");
        return true;
    });
    if (!result.written()) return;
    reloadConfigManagerFromTCF();
    consoleLogger_->log(QStringLiteral("Migrated TCF to new userNames format"), LogCategory::info);
}

}  // namespace veltrana::app
