#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Configuration/UnifiedConfig.hpp"
#include "model/config/ConfigLevel.hpp"
#include "model/gridrows/GridColumns.hpp"
#include "model/session/FrSkyColumnDetection.hpp"
#include "model/session/FrSkyColumnMapping.hpp"
#include "model/support/PropertyChange.hpp"
#include "model/telemetry/GraphAxisOverrides.hpp"
#include "model/telemetry/ParameterCatalogue.hpp"
#include "model/telemetry/TelemetryEnums.hpp"
#include "model/telemetry/TelemetrySettingsSaves.hpp"

namespace veltrana {
class ConfigurationManager;
}

namespace veltrana::app {

class ConsoleLogger;
class TelemetryLog;
class TelemetrySettingsLevels;

// What each telemetry page shows as the levels give it, with its edits and
// their saves: the grid's columns, row width and session filters, the map's
// point density and altitude colours, the graph sets with their axis
// overrides, the parameters' user names, the FrSky column mappings and the
// parameter catalogue. It resolves its sections through the levels part
// (and records there the level each came from), writes them through the
// saves part, and reads the open log's reader for the columns a grid
// nobody set up shows.
class TelemetrySettingsPages : public QObject {
    Q_OBJECT
    Q_PROPERTY(veltrana::app::TelemetrySettingsPages::FrSkyColumnMappingList frSkyColumnMappings READ
                   frSkyColumnMappings WRITE setFrSkyColumnMappings NOTIFY frSkyColumnMappingsChanged)
    Q_PROPERTY(QStringList frSkyAllColumns READ frSkyAllColumns WRITE setFrSkyAllColumns NOTIFY frSkyAllColumnsChanged)
    Q_PROPERTY(QSet<QString> frSkyParsedColumns READ frSkyParsedColumns WRITE setFrSkyParsedColumns NOTIFY
                   frSkyParsedColumnsChanged)
    Q_PROPERTY(veltrana::app::TelemetrySettingsPages::GraphSetList resolvedGraphSets READ resolvedGraphSets WRITE
                   setResolvedGraphSets NOTIFY resolvedGraphSetsChanged)
    Q_PROPERTY(std::optional<QString> resolvedDefaultGraphSetId READ resolvedDefaultGraphSetId WRITE
                   setResolvedDefaultGraphSetId NOTIFY resolvedDefaultGraphSetIdChanged)
    Q_PROPERTY(veltrana::app::TelemetrySettingsPages::UserNameMap resolvedUserNames READ resolvedUserNames WRITE
                   setResolvedUserNames NOTIFY resolvedUserNamesChanged)
    Q_PROPERTY(quint32 gridTimeBucketCS READ gridTimeBucketCS WRITE setGridTimeBucketCS NOTIFY gridTimeBucketCSChanged)
    Q_PROPERTY(bool gridHideSessionsWithoutFlight READ gridHideSessionsWithoutFlight WRITE
                   setGridHideSessionsWithoutFlight NOTIFY gridHideSessionsWithoutFlightChanged)
    Q_PROPERTY(bool gridTrimSessionTime READ gridTrimSessionTime WRITE setGridTrimSessionTime NOTIFY
                   gridTrimSessionTimeChanged)
    Q_PROPERTY(veltrana::app::MapPointDensity mapPointDensity READ mapPointDensity WRITE setMapPointDensity NOTIFY
                   mapPointDensityChanged)
    Q_PROPERTY(veltrana::app::AltitudeColorPalette mapAltitudePalette READ mapAltitudePalette WRITE
                   setMapAltitudePalette NOTIFY mapAltitudePaletteChanged)
    Q_PROPERTY(double mapAltitudeCustomLowHue READ mapAltitudeCustomLowHue WRITE setMapAltitudeCustomLowHue NOTIFY
                   mapAltitudeCustomLowHueChanged)
    Q_PROPERTY(double mapAltitudeCustomHighHue READ mapAltitudeCustomHighHue WRITE setMapAltitudeCustomHighHue NOTIFY
                   mapAltitudeCustomHighHueChanged)
    Q_PROPERTY(veltrana::app::AxisOverrideMap graphAxisOverrides READ graphAxisOverrides WRITE setGraphAxisOverrides NOTIFY
                   graphAxisOverridesChanged)
    Q_PROPERTY(veltrana::app::GridColumnList gridDisplayColumns READ gridDisplayColumns WRITE setGridDisplayColumns
                   NOTIFY gridDisplayColumnsChanged)

public:
    using FrSkyColumnMappingList = std::vector<FrSkyColumnMapping>;
    using GraphSetList = std::vector<UnifiedConfig::GraphConfig::GraphSet>;
    using UserNameMap = std::map<QString, QString>;
    using SectionSaveOutcome = TelemetrySettingsSaves::SectionSaveOutcome;

    TelemetrySettingsPages(TelemetrySettingsLevels& levels, TelemetrySettingsSaves& saves, const TelemetryLog& log,
                           const std::shared_ptr<ConsoleLogger>& consoleLogger,
                           const std::shared_ptr<ConfigurationManager>& configManager);

    // ---- Published members ----

    const FrSkyColumnMappingList& frSkyColumnMappings() const { return frSkyColumnMappings_; }
    void setFrSkyColumnMappings(const FrSkyColumnMappingList& value)
    {
        publish(frSkyColumnMappings_, value, &TelemetrySettingsPages::frSkyColumnMappingsChanged);
    }
    QStringList frSkyAllColumns() const { return frSkyAllColumns_; }
    void setFrSkyAllColumns(const QStringList& value)
    {
        publish(frSkyAllColumns_, value, &TelemetrySettingsPages::frSkyAllColumnsChanged);
    }
    QSet<QString> frSkyParsedColumns() const { return frSkyParsedColumns_; }
    void setFrSkyParsedColumns(const QSet<QString>& value)
    {
        publish(frSkyParsedColumns_, value, &TelemetrySettingsPages::frSkyParsedColumnsChanged);
    }
    const GraphSetList& resolvedGraphSets() const { return resolvedGraphSets_; }
    void setResolvedGraphSets(const GraphSetList& value)
    {
        publish(resolvedGraphSets_, value, &TelemetrySettingsPages::resolvedGraphSetsChanged);
    }
    std::optional<QString> resolvedDefaultGraphSetId() const { return resolvedDefaultGraphSetId_; }
    void setResolvedDefaultGraphSetId(const std::optional<QString>& value)
    {
        publish(resolvedDefaultGraphSetId_, value, &TelemetrySettingsPages::resolvedDefaultGraphSetIdChanged);
    }
    const UserNameMap& resolvedUserNames() const { return resolvedUserNames_; }
    void setResolvedUserNames(const UserNameMap& value)
    {
        publish(resolvedUserNames_, value, &TelemetrySettingsPages::resolvedUserNamesChanged);
    }
    quint32 gridTimeBucketCS() const { return gridTimeBucketCS_; }
    void setGridTimeBucketCS(quint32 value)
    {
        publish(gridTimeBucketCS_, value, &TelemetrySettingsPages::gridTimeBucketCSChanged);
    }
    bool gridHideSessionsWithoutFlight() const { return gridHideSessionsWithoutFlight_; }
    void setGridHideSessionsWithoutFlight(bool value)
    {
        publish(gridHideSessionsWithoutFlight_, value, &TelemetrySettingsPages::gridHideSessionsWithoutFlightChanged);
    }
    bool gridTrimSessionTime() const { return gridTrimSessionTime_; }
    void setGridTrimSessionTime(bool value)
    {
        publish(gridTrimSessionTime_, value, &TelemetrySettingsPages::gridTrimSessionTimeChanged);
    }
    MapPointDensity mapPointDensity() const { return mapPointDensity_; }
    void setMapPointDensity(MapPointDensity value)
    {
        publish(mapPointDensity_, value, &TelemetrySettingsPages::mapPointDensityChanged);
    }
    AltitudeColorPalette mapAltitudePalette() const { return mapAltitudePalette_; }
    void setMapAltitudePalette(AltitudeColorPalette value)
    {
        publish(mapAltitudePalette_, value, &TelemetrySettingsPages::mapAltitudePaletteChanged);
    }
    double mapAltitudeCustomLowHue() const { return mapAltitudeCustomLowHue_; }
    void setMapAltitudeCustomLowHue(double value)
    {
        publish(mapAltitudeCustomLowHue_, value, &TelemetrySettingsPages::mapAltitudeCustomLowHueChanged);
    }
    double mapAltitudeCustomHighHue() const { return mapAltitudeCustomHighHue_; }
    void setMapAltitudeCustomHighHue(double value)
    {
        publish(mapAltitudeCustomHighHue_, value, &TelemetrySettingsPages::mapAltitudeCustomHighHueChanged);
    }
    const AxisOverrideMap& graphAxisOverrides() const { return graphAxisOverrides_; }
    void setGraphAxisOverrides(const AxisOverrideMap& value)
    {
        publish(graphAxisOverrides_, value, &TelemetrySettingsPages::graphAxisOverridesChanged);
    }
    const GridColumnList& gridDisplayColumns() const { return gridDisplayColumns_; }
    void setGridDisplayColumns(const GridColumnList& value)
    {
        publish(gridDisplayColumns_, value, &TelemetrySettingsPages::gridDisplayColumnsChanged);
    }

    // ---- Resolution (TelemetrySettingsPages.cpp) ----

    // Each resolves its sections from the most specific level holding them,
    // records that level and copies the values into the published members.
    void loadHierarchicalGraphConfig();
    void loadHierarchicalMapSettings();

    // The overrides stored in the per-log file's graph settings; none
    // without a per-log file; unchanged when the file cannot be read or has
    // no graph settings.
    void loadGraphAxisOverrides();
    // The overrides stored in a resolved graph settings section (see
    // readGraphAxisOverrides for when they stay unchanged).
    void loadGraphAxisOverrides(const OrderedJson& graphConfigSection);

    // ---- Grid columns (TelemetrySettingsGridColumns.cpp) ----

    // Edits stay in memory until the grid settings are saved.
    void loadHierarchicalGridConfig();
    // From the per-log configuration's grid display (the bundled default
    // without one) and resolvedUserNames.
    void refreshGridDisplayColumns();
    void setGridColumnEnabled(const QString& id, bool enabled);
    void setGridColumnDisplayName(const QString& id, const QString& displayName);
    // Offsets count among the enabled columns only; `toEnabled` is the
    // offset the moved columns come to stand before (the count: the end).
    void moveGridColumn(const std::vector<int>& fromEnabled, int toEnabled);
    // Whether the grid shows columns someone chose, rather than the bundled
    // defaults or the open log's own fields.
    bool gridColumnsChosen() const;
    // The pilot's column choice with the edits made since it was loaded:
    // what the grid display section stores.
    GridColumnChoice gridColumnChoice() const;

    // ---- FrSky columns (TelemetrySettingsFrSkyColumns.cpp) ----

    std::vector<FrSkyCSVMappingRow> getFrSkyCSVMappings();
    FrSkyColumnKeyMap performInitialFrSkyMapping(const std::vector<std::string>& csvColumns);
    // Sets one column's mapping ("" clears it); a stored change bumps tcfVersion.
    void updateFrSkyMapping(const QString& frSkyColumn, const QString& mappingKey);
    // FrSky logs only, while reading: the header's columns, the clean-up of
    // stored mappings, then which columns produced data.
    void captureFrSkyColumnMappings(const QString& path, const FrSkyMappingConfig& mappingConfig);
    void cleanupFrSkyMappingsAfterParsing();
    void detectParsedFrSkyColumns(const std::vector<FrSkySession>& sessions);

    // ---- Saves of the pages' settings, at the level each came from ----

    void saveGridSettings();
    OrderedJson buildMapSettingsJSON() const;
    void saveMapSettings();

    // Graph sets of the graph page, saved whole after every edit
    // (TelemetrySettingsGraphSets.cpp).
    SectionSaveOutcome saveGraphSetsHierarchical(const GraphSetList& sets, const std::optional<QString>& defaultSetId);
    void saveGraphSets(const GraphSetList& sets, const std::optional<QString>& defaultSetId);
    // The new set's id; empty when the graph settings come from Defaults and
    // nothing could be saved.
    QString addGraphSet(const QString& name, const QString& xAxis);
    void deleteGraphSet(const QString& id);
    void renameGraphSet(const QString& id, const QString& newName);
    void addYAxisParameter(const QString& setId, const QString& systemName, const QString& colorHex);
    void deleteYAxisParameter(const QString& setId, const QString& parameterId);
    void updateGraphSetXAxis(const QString& setId, const QString& xAxis);
    // A bound that is absent or not finite is no bound.
    void updateAxisOverride(const QString& parameterId, std::optional<double> yMin, std::optional<double> yMax);

    // The universal mapping's parameter catalogue for the settings pages
    // (ParameterCatalogue.cpp).
    std::optional<QString> getFriendlyName(const QString& internalName) const;
    std::optional<QString> getDescription(const QString& friendlyName) const;
    ParameterCatalogue getParametersByCategory() const;

signals:
    void frSkyColumnMappingsChanged();
    void frSkyAllColumnsChanged();
    void frSkyParsedColumnsChanged();
    void resolvedGraphSetsChanged();
    void resolvedDefaultGraphSetIdChanged();
    void resolvedUserNamesChanged();
    void gridTimeBucketCSChanged();
    void gridHideSessionsWithoutFlightChanged();
    void gridTrimSessionTimeChanged();
    void mapPointDensityChanged();
    void mapAltitudePaletteChanged();
    void mapAltitudeCustomLowHueChanged();
    void mapAltitudeCustomHighHueChanged();
    void graphAxisOverridesChanged();
    void gridDisplayColumnsChanged();

private:
    friend class TelemetryViewModelSessionTestAccess;

    template <class T, class U>
    void publish(T& member, U&& value, void (TelemetrySettingsPages::*changed)())
    {
        if (assignIfChanged(member, std::forward<U>(value))) emit(this->*changed)();
    }

    void refreshGridDisplayColumns(const std::optional<UnifiedConfig::GridDisplay>& gridConfig,
                                   const UserNameMap& userNames);
    OrderedJson buildGridDisplayJSON() const;
    OrderedJson buildUserNamesJSON() const;
    GridColumnList::size_type enabledGridColumnCount() const;
    void saveGridDisplay(ConfigLevel level);
    bool saveTCFGridDisplayDirect(const OrderedJson& gridJSON, const OrderedJson& userNamesJSON);
    // saveGraphSets with its outcome; an editing operation's own success
    // line (`editLine`) follows only a real save.
    SectionSaveOutcome saveGraphSetsReporting(const GraphSetList& sets, const std::optional<QString>& defaultSetId,
                                              const QString& editLine = {});

    TelemetrySettingsLevels& levels_;
    TelemetrySettingsSaves& saves_;
    const TelemetryLog& log_;
    // The view model's console and engine configuration, which live as long
    // as it does.
    const std::shared_ptr<ConsoleLogger>& consoleLogger_;
    const std::shared_ptr<ConfigurationManager>& configManager_;

    FrSkyColumnMappingList frSkyColumnMappings_;
    QStringList frSkyAllColumns_;
    QSet<QString> frSkyParsedColumns_;
    GraphSetList resolvedGraphSets_;
    std::optional<QString> resolvedDefaultGraphSetId_;
    UserNameMap resolvedUserNames_;
    quint32 gridTimeBucketCS_ = 100;
    bool gridHideSessionsWithoutFlight_ = true;
    bool gridTrimSessionTime_ = true;
    MapPointDensity mapPointDensity_ = MapPointDensity::s1;
    AltitudeColorPalette mapAltitudePalette_ = AltitudeColorPalette::blueToRed;
    double mapAltitudeCustomLowHue_ = 240.0;
    double mapAltitudeCustomHighHue_ = 0.0;
    AxisOverrideMap graphAxisOverrides_;
    GridColumnList gridDisplayColumns_;
    // The columns as the levels gave them: leaving the grid settings page
    // with the same columns writes nothing.
    GridColumnList gridColumnsAsLoaded_;
    ConfigLevel gridLevelAsLoaded_ = ConfigLevel::defaultConfig;
    // The map settings as the levels gave them (the defaults where none
    // does), and the level the page showed them from.
    std::optional<OrderedJson> mapSettingsAsLoaded_;
    ConfigLevel mapLevelAsLoaded_ = ConfigLevel::defaultConfig;
    // The columns the open log has values for, and the pilot's choice over
    // them as the levels gave it.
    std::vector<QString> logGridColumnsWithValues_;
    GridColumnChoice gridChoiceAsLoaded_;
};

}  // namespace veltrana::app
