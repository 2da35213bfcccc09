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

void TelemetrySettingsLevels::loadHierarchicalFlightDetection()
{
    // First, so that the level recorded for the section stays the one of
    // the model the settings pages edit.
    resolveOtherModelsParameters();
    const ResolvedSection flight = hierarchicalConfig_.resolveSection(ConfigSection::flightDetection);
    const ResolvedSection model = hierarchicalConfig_.resolveSection(ConfigSection::modelParameters);
    const std::optional<OrderedJson> flightSection = usableSection(flight);
    const std::optional<OrderedJson> modelSection = usableSection(model);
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
        const std::optional<OrderedJson> section =
            usableSection(hierarchicalConfig_.resolveSection(ConfigSection::modelParameters));
        otherModelsParameters_[name] = section ? readResolvedModelParameters(*section) : std::nullopt;
        const std::optional<OrderedJson> detection =
            usableSection(hierarchicalConfig_.resolveSection(ConfigSection::flightDetection));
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
    // Asked once: asked per session, it went over every session's model
    // name each time (tens of milliseconds on a log of 1,500 sessions).
    const bool severalModels = sessionsFlySeveralModels(log_.sessions());
    std::map<int, SessionRatingInputs> ratings;
    for (const TelemetrySessionProtocol* session : sessions) {
        if (session) ratings.emplace(session->sessionNumber(), sessionRatingInputs(*session, severalModels));
    }
    return ratings;
}

TelemetrySettingsLevels::SessionRatingInputs TelemetrySettingsLevels::sessionRatingInputs(const TelemetrySessionProtocol& session,
                                                                            bool severalModels) const
{
    SessionRatingInputs inputs;
    // By the session's own model: looked up by number, each session went
    // over the session list again.
    const std::optional<ResolvedModelParameters> parameters =
        ofModel(session.modelName(), otherModelsParameters_, resolvedModelParameters_);
    if (parameters) {
        inputs.escMaxCurrent = parameters->escMaxCurrent;
        if (parameters->flyingStyle) inputs.flyingStyle = parameters->flyingStyle->toStdString();
    }
    if (!severalModels) return inputs;
    // The detector reads its thresholds and the pack's capacity from a
    // configuration; one per-log file cannot hold a set per model. The
    // section needs its per-model table, or the engine drops it, pack and all.
    OrderedJson document{{"version", "1.0"},
                         {"modelParameters",
                          {{"defaultModel", defaultModelJSON(parameters)}, {"models", OrderedJson::object()}}}};
    if (const std::optional<ResolvedFlightDetection> detection =
            ofModel(session.modelName(), otherModelsFlightDetection_, resolvedFlightDetection_)) {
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
