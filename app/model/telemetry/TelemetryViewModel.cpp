#include "model/telemetry/TelemetryViewModel.hpp"

#include <QSettings>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "model/logging/ConsoleLogger.hpp"

namespace veltrana::app {

TelemetryViewModel::TelemetryViewModel(QObject* parent)
    : QObject(parent),
      consoleLogger_(std::make_shared<ConsoleLogger>()),
      configManager_(std::make_shared<ConfigurationManager>())
{
    restoreUserDefaults();
    subscribeToChanges();
}

TelemetryViewModel::~TelemetryViewModel()
{
    // Edits still queued behind a write to the disk, and the session chosen
    // last, land before the window goes: quitting right after a change must
    // not lose it.
    levels_.finishPerLogFileWrites();
    log_.flushPendingSessionSave();
}

void TelemetryViewModel::restoreUserDefaults()
{
    QSettings settings;
    // Anything but the two other raw texts, a missing key included, is the TLM reader.
    log_.setInputSource(inputSourceFromText(settings.value(kInputSourceKey).toString()).value_or(InputSource::spektrum));
    useMetricUnits_ = settings.value(kUseMetricUnitsKey, false).toBool();
}

void TelemetryViewModel::subscribeToChanges()
{
    // Connections made with `this` as context end with the model, so a
    // callback never finds the model gone.
    connect(consoleLogger_.get(), &ConsoleLogger::outputChanged, this, &TelemetryViewModel::consoleOutputChanged);
    connect(&log_, &TelemetryLog::inputSourceChanged, this, &TelemetryViewModel::storeInputSource);
    connect(this, &TelemetryViewModel::useMetricUnitsChanged, this, &TelemetryViewModel::storeUseMetricUnits);
    connect(&log_, &TelemetryLog::selectedMapSessionChanged, this, &TelemetryViewModel::followMapSession);
    connect(this, &TelemetryViewModel::gridSelectedSessionChanged, this, &TelemetryViewModel::followGridSession);
    connect(&detection_, &TelemetryDetection::sessionControlsChanged, &log_, &TelemetryLog::sessionsChanged);
    connect(&saves_, &TelemetrySettingsSaves::modelParametersChanged, this, &TelemetryViewModel::followModelParameters);

    // A subscriber is handed the current values once when it starts: both
    // user defaults are written now (normalising an unknown stored text),
    // and the grid session is followed once (the map session, absent, is not).
    storeInputSource();
    storeUseMetricUnits();
    followGridSession();
}

void TelemetryViewModel::storeInputSource() const
{
    QSettings().setValue(kInputSourceKey, inputSourceText(log_.inputSource()));
}

void TelemetryViewModel::storeUseMetricUnits() const { QSettings().setValue(kUseMetricUnitsKey, useMetricUnits_); }

// A map choice always moves the grid; the grid's own handler then finds the
// map already there and stops.
void TelemetryViewModel::followMapSession()
{
    if (!mapMovesGrid_ || !log_.selectedMapSession()) return;
    if (gridSelectedSession_ != *log_.selectedMapSession()) setGridSelectedSession(*log_.selectedMapSession());
}

void TelemetryViewModel::showOpenedSessions(std::optional<int> grid, std::optional<int> map)
{
    if (grid) setGridSelectedSession(*grid);
    mapMovesGrid_ = false;
    log_.setSelectedMapSession(map);
    mapMovesGrid_ = true;
}

// A grid choice moves the map only to a session with usable GPS, and is
// remembered in the per-log file.
void TelemetryViewModel::followGridSession()
{
    const int session = gridSelectedSession_;
    keepShownSessionPayloads();
    followSessionModel();
    if (log_.selectedMapSession() != session) {
        auto validity = log_.sessionGPSValidity().find(session);
        if (validity != log_.sessionGPSValidity().end() && validity->second) log_.setSelectedMapSession(session);
    }
    log_.saveLastSelectedSession(session);
}

void TelemetryViewModel::followSessionModel()
{
    if (!levels_.followShownSessionModel()) return;
    // Every section may be kept at the model level: each is resolved again,
    // in the order a read resolves them.
    levels_.loadHierarchicalOutputSettings();
    pageSettings_.loadHierarchicalGridConfig();
    pageSettings_.loadHierarchicalGraphConfig();
    pageSettings_.loadHierarchicalMapSettings();
    levels_.loadHierarchicalFlightDetection();
    levels_.setTcfVersion(levels_.tcfVersion() + 1);
}

// New model parameters rate the detected flights again; the graph's RPM
// was computed with the poles before the save.
void TelemetryViewModel::followModelParameters()
{
    detection_.recalculateCRateBySessionModel();
    setCachedGraphStateProvider(nullptr);
}

// The grid, graph, map and point details read the shown session's payloads
// again and again, so a TLM log keeps those decoded; the session left lets
// its payloads go. Passes over every session (index, summaries, detection,
// conversions) decode the other sessions afresh.
void TelemetryViewModel::keepShownSessionPayloads()
{
    if (log_.parser()) log_.parser()->keepSessionPayloads(gridSelectedSession_);
}

}  // namespace veltrana::app
