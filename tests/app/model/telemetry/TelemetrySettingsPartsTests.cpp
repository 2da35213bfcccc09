#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

#include "model/logging/ConsoleLogger.hpp"
#include "model/telemetry/TelemetryViewModelSessionTestSupport.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

std::vector<QString> enabledColumnIds(const GridColumnList& columns)
{
    std::vector<QString> ids;
    for (const GridColumnSpec& column : columns) {
        if (column.enabled) ids.push_back(column.id);
    }
    return ids;
}

// A state provider that only has to exist: the graph cache holds one.
class CachedTestStateProvider : public TelemetryStateProvider {
public:
    TelemetryState getState(double) const override { return {}; }
    std::vector<double> getStateTimestamps() const override { return {}; }
    int sessionNumber() const override { return 1; }
    double timeBucketSize() const override { return 1.0; }
};

// The per-log file a first open has just written, as the levels are told of it.
TelemetrySettingsLevels::ConfigurationFiles createdPerLogFile(const QString& path, std::optional<QString> failure)
{
    TelemetrySettingsLevels::ConfigurationFiles files;
    files.perLog = TelemetrySettingsLevels::ConfigurationFiles::File{path, std::string(), true, std::move(failure)};
    files.perLogName = QStringLiteral("flight.json");
    return files;
}

}  // namespace

// The grid's columns and the graph's axis overrides are read from the per-log
// file itself: once the levels part has taken a new file, the page settings
// follow it at once; a file that was not written changes nothing.
TEST(TelemetrySettingsParts, APerLogFileTheLevelsLoadIsWhatTheGridAndGraphShow)
{
    QTemporaryDir dir;
    ViewModelResourceFolder resources;
    resources.addBundled(QStringLiteral("UniversalMapping.json"));
    TelemetryViewModel model;
    const QString path = dir.filePath(QStringLiteral("flight.json"));
    writeViewModelLevelFile(path, R"({"version": "1.0",
        "gridDisplay": {"columns": [{"sensor": "ESC", "fields": {"RPM": "last"}}]},
        "graphConfig": {"graphSets": [{"id": "s", "yAxisParameters": [{"id": "p", "yMinOverride": 1, "yMaxOverride": 9}]}]}})");

    model.levels().installDefaultTCF(createdPerLogFile(path, QStringLiteral("disk full")));
    EXPECT_TRUE(model.consoleLogger()->output().contains(QStringLiteral("Write failed: disk full")));
    EXPECT_FALSE(model.levels().tcfFileURL());
    EXPECT_TRUE(model.pageSettings().gridDisplayColumns().empty());
    EXPECT_TRUE(model.pageSettings().graphAxisOverrides().empty());

    std::vector<std::optional<QString>> fileWhenColumnsChanged;
    QObject::connect(&model.pageSettings(), &TelemetrySettingsPages::gridDisplayColumnsChanged,
                     [&] { fileWhenColumnsChanged.push_back(model.levels().tcfFileURL()); });
    model.levels().installDefaultTCF(createdPerLogFile(path, std::nullopt));

    EXPECT_EQ(model.levels().tcfFileURL(), path);
    EXPECT_EQ(fileWhenColumnsChanged, (std::vector<std::optional<QString>>{path}));
    EXPECT_EQ(enabledColumnIds(model.pageSettings().gridDisplayColumns()), (std::vector<QString>{"ESC.RPM"}));
    EXPECT_EQ(model.pageSettings().graphAxisOverrides(), (AxisOverrideMap{{"p", {1.0, 9.0}}}));
}

// The graph's values were computed with the model's poles: new model
// parameters drop them before the pages hear of the new version, and the
// same parameters saved again keep them.
TEST(TelemetrySettingsParts, NewModelParametersDropTheGraphsCachedValuesBeforeTheVersionRises)
{
    TelemetryViewModel model;
    ResolvedModelParameters parameters;
    parameters.escMaxCurrent = 45;
    model.levels().setResolvedModelParameters(parameters);
    const auto cached = std::make_shared<CachedTestStateProvider>();
    model.setCachedGraphStateProvider(cached);

    std::vector<bool> cacheHeldAtVersion;
    QObject::connect(&model.levels(), &TelemetrySettingsLevels::tcfVersionChanged,
                     [&] { cacheHeldAtVersion.push_back(model.cachedGraphStateProvider() != nullptr); });
    model.saves().updateModelParametersSettings(parameters);
    EXPECT_EQ(model.cachedGraphStateProvider(), cached);
    EXPECT_TRUE(cacheHeldAtVersion.empty());

    parameters.escMaxCurrent = 60;
    model.saves().updateModelParametersSettings(parameters);
    EXPECT_EQ(cacheHeldAtVersion, std::vector<bool>{false});
    EXPECT_FALSE(model.cachedGraphStateProvider());
    EXPECT_EQ(model.levels().resolvedModelParameters(), parameters);
}
