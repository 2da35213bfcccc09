#include "model/telemetry/TelemetrySettings.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

#include <QFile>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "model/session/SessionModels.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/support/JsonReads.hpp"
#include "model/telemetry/SettingsSectionDecoding.hpp"

namespace veltrana::app {

namespace {

// A section that only says "take it from the level above" counts as absent
// (the resolver passes such levels over already; this keeps the loaders
// right for any section handed to them).
std::optional<OrderedJson> usableSection(const ResolvedSection& resolved)
{
    if (!resolved.json) return std::nullopt;
    auto inherit = resolved.json->find("_inherit");
    if (inherit != resolved.json->end() && inherit->is_boolean() && inherit->get<bool>()) return std::nullopt;
    return resolved.json;
}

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

QString resolvedFromLine(const char* loader, ConfigLevel level)
{
    return QStringLiteral("[Hierarchy] %1: resolved from %2").arg(QLatin1String(loader), configLevelName(level));
}

}  // namespace

TelemetrySettings::TelemetrySettings(TelemetryViewModel& model)
    : model_(model), consoleLogger_(model.consoleLogger()), configManager_(model.configManager())
{
}

void TelemetrySettings::setConfigurationFileWriter(ConfigurationFileWriter writer)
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

void TelemetrySettings::finishPerLogFileWrites()
{
    perLogFileWrites_->finishWrites();
}

void TelemetrySettings::loadHierarchicalGraphConfig()
{
    const std::optional<OrderedJson> userNames = usableSection(hierarchicalConfig_.resolveSection(ConfigSection::userNames));
    setResolvedUserNames(textUserNames(userNames));

    const ResolvedSection graph = hierarchicalConfig_.resolveSection(ConfigSection::graphConfig);
    const std::optional<OrderedJson> section = usableSection(graph);
    if (!section) {
        consoleLogger_->log(QStringLiteral("[Hierarchy] loadGraphConfig: no resolved data"), LogCategory::debug);
        setResolvedGraphSets({});
        setResolvedDefaultGraphSetId(std::nullopt);
        return;
    }
    consoleLogger_->log(resolvedFromLine("loadGraphConfig", graph.level), LogCategory::debug);
    setGraphConfigSourceLevel(graph.level);

    std::optional<UnifiedConfig::GraphConfig> decoded;
    try {
        decoded = GraphConfigDecodingWrapper::decode(OrderedJson{{"graphConfig", *section}}).graphConfig;
    } catch (const std::exception&) {
        // A section that does not decode gives no sets; its overrides are still read below.
    }
    if (decoded) {
        setResolvedGraphSets(decoded->graphSets);
        setResolvedDefaultGraphSetId(decoded->defaultSetId ? std::optional<QString>(QString::fromStdString(*decoded->defaultSetId))
                                                           : std::nullopt);
    } else {
        setResolvedGraphSets({});
        setResolvedDefaultGraphSetId(std::nullopt);
    }
    loadGraphAxisOverrides(*section);
}

void TelemetrySettings::loadHierarchicalMapSettings()
{
    const ResolvedSection map = hierarchicalConfig_.resolveSection(ConfigSection::mapSettings);
    const std::optional<OrderedJson> section = usableSection(map);
    if (!section) {
        consoleLogger_->log(QStringLiteral("[Hierarchy] loadMapSettings: no resolved data"), LogCategory::debug);
        mapSettingsAsLoaded_ = buildMapSettingsJSON();
        mapLevelAsLoaded_ = mapSettingsSourceLevel_;
        return;
    }
    consoleLogger_->log(resolvedFromLine("loadMapSettings", map.level), LogCategory::debug);
    setMapSettingsSourceLevel(map.level);

    if (auto text = json_reads::stringMember(*section, "pointDensity")) {
        if (auto density = mapPointDensityFromText(*text)) setMapPointDensity(*density);
    }
    if (auto text = json_reads::stringMember(*section, "altitudePalette")) {
        if (auto palette = altitudeColorPaletteFromText(*text)) setMapAltitudePalette(*palette);
    }
    if (auto hue = json_reads::numberMember(*section, "customLowHue")) setMapAltitudeCustomLowHue(*hue);
    if (auto hue = json_reads::numberMember(*section, "customHighHue")) setMapAltitudeCustomHighHue(*hue);
    mapSettingsAsLoaded_ = buildMapSettingsJSON();
    mapLevelAsLoaded_ = mapSettingsSourceLevel_;
}

void TelemetrySettings::loadHierarchicalOutputSettings()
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

void TelemetrySettings::routeLogLinesByResolvedSettings()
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

void TelemetrySettings::updateConsoleFilter()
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

void TelemetrySettings::clearResolvedSettings()
{
    setResolvedOutputSettings(std::nullopt);
    setResolvedFlightDetection(std::nullopt);
    setResolvedModelParameters(std::nullopt);
    otherModelsParameters_.clear();
    otherModelsFlightDetection_.clear();
}

void TelemetrySettings::loadHierarchicalFlightDetection()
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

void TelemetrySettings::resolveOtherModelsParameters()
{
    otherModelsParameters_.clear();
    otherModelsFlightDetection_.clear();
    const std::optional<QString> followed = hierarchicalConfig_.modelName();
    const std::string followedName = followed ? followed->toStdString() : std::string();
    for (const std::string& name : sessionModelNames(model_.log().sessions())) {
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

std::optional<ResolvedFlightDetection> TelemetrySettings::sessionFlightDetection(int sessionNumber) const
{
    return ofSessionModel(model_.log().sessions(), sessionNumber, otherModelsFlightDetection_, resolvedFlightDetection_);
}

QString TelemetrySettings::shownSessionModel() const
{
    const TelemetrySessionProtocol* shown = nullptr;
    for (const TelemetrySessionProtocol* session : model_.log().sessions()) {
        if (!session) continue;
        if (!shown) shown = session;
        if (session->sessionNumber() == model_.gridSelectedSession()) {
            shown = session;
            break;
        }
    }
    return shown ? QString::fromStdString(shown->modelName()) : QString();
}

void TelemetrySettings::followSessionModel()
{
    // Before the read has chosen the model level, it chooses it by the
    // session in view itself; a log of one model never moves it.
    const std::optional<QString> followed = hierarchicalConfig_.modelName();
    if (!model_.log().isParsed() || !followed || model_.log().isReadRunning() || !sessionsFlySeveralModels(model_.log().sessions())) return;
    const QString shown = shownSessionModel();
    if (shown.isEmpty() || shown == *followed) return;
    consoleLogger_->log(QStringLiteral("[Hierarchy] Current Model follows session %1: ").arg(model_.gridSelectedSession()) +
                            shown,
                        LogCategory::debug);
    hierarchicalConfig_.setModelName(shown);
    emit modelLevelChanged();
    followModelLevel();
    // Every section may be kept at the model level: each is resolved again,
    // in the order a read resolves them.
    loadHierarchicalOutputSettings();
    loadHierarchicalGridConfig();
    loadHierarchicalGraphConfig();
    loadHierarchicalMapSettings();
    loadHierarchicalFlightDetection();
    setTcfVersion(tcfVersion_ + 1);
}

std::optional<ResolvedModelParameters> TelemetrySettings::sessionModelParameters(int sessionNumber) const
{
    return ofSessionModel(model_.log().sessions(), sessionNumber, otherModelsParameters_, resolvedModelParameters_);
}

std::optional<int> TelemetrySettings::sessionMotorPoles(int sessionNumber) const
{
    const std::optional<ResolvedModelParameters> parameters = sessionModelParameters(sessionNumber);
    return parameters ? std::optional<int>(parameters->motorPoles) : std::nullopt;
}

std::map<int, TelemetrySettings::SessionRatingInputs> TelemetrySettings::sessionRatingInputs(
    const std::vector<const TelemetrySessionProtocol*>& sessions) const
{
    // Asked once: asked per session, it went over every session's model
    // name each time (tens of milliseconds on a log of 1,500 sessions).
    const bool severalModels = sessionsFlySeveralModels(model_.log().sessions());
    std::map<int, SessionRatingInputs> ratings;
    for (const TelemetrySessionProtocol* session : sessions) {
        if (session) ratings.emplace(session->sessionNumber(), sessionRatingInputs(*session, severalModels));
    }
    return ratings;
}

TelemetrySettings::SessionRatingInputs TelemetrySettings::sessionRatingInputs(const TelemetrySessionProtocol& session,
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

}  // namespace veltrana::app
