#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "model/ApplicationPaths.hpp"
#include "model/graph/GraphSetEditor.hpp"
#include "model/grid/GridController.hpp"
#include "model/gridrows/GridCellValues.hpp"
#include "model/library/ModelLibraryManager.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/telemetry/GridCSVWriter.hpp"
#include "model/telemetry/TelemetryViewModelOpeningTestSupport.hpp"
#include "model/telemetry/TelemetryViewModelTestSupport.hpp"
#include "support/RecordingApplicationServices.hpp"
#include "synth/SyntheticLog.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"
#include "model/telemetry/WorkingFolder.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

// A log of one short session of the given model ("" for a log without one).
QString writeOpeningSessionTLM(const QString& path, const std::string& modelName)
{
    synth::writeTLM(path.toStdString(), {synth::simpleSession(modelName, 1000, 30)});
    return path;
}

std::optional<GridColumnSpec> openingColumn(const TelemetryViewModel& model, const QString& id)
{
    for (const GridColumnSpec& column : model.pageSettings().gridDisplayColumns())
        if (column.id == id) return column;
    return std::nullopt;
}

QByteArray openingFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// A pilot's first minute with an empty home: pages that show a real log
// without set-up, settings that survive a reload at every level, the log
// file that gets its lines, and opening a log without choosing a folder.
TEST(FirstRun, RealLogShowsItsSensorsInTheGridAndTheBundledGraphSets)
{
    const QString log = openingSharedFile("tlm/GPS-Sample.TLM");
    if (!QFileInfo::exists(log)) GTEST_SKIP() << "no shared logs";
    OpeningFixture f;
    f.useWorkingFolder();
    f.read(log);
    ASSERT_TRUE(f.model.log().isParsed());

    // Nothing configured above the defaults: the fields the log fills, the
    // GPS altitude among them, listed as enabled where the settings show them.
    EXPECT_EQ(f.model.levels().gridDisplaySourceLevel(), ConfigLevel::defaultConfig);
    QStringList titles;
    for (const GridColumn& column : gridColumnsFor(gridInputsFrom(f.model))) titles << column.title;
    EXPECT_TRUE(titles.contains(QStringLiteral("GPS Latitude"))) << titles.join(", ").toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("GPS Longitude")));
    EXPECT_TRUE(titles.contains(QStringLiteral("GPS Altitude (ft)")));
    EXPECT_GE(titles.size(), 4);
    QStringList enabledInSettings;
    for (const GridColumnSpec& column : f.model.pageSettings().gridDisplayColumns())
        if (column.enabled) enabledInSettings << column.displayName;
    EXPECT_EQ(enabledInSettings.size(), titles.size());

    // The graph starts on the bundled sets, and the default one has data here.
    QStringList names;
    for (const auto& set : f.model.pageSettings().resolvedGraphSets()) names << QString::fromStdString(set.name);
    EXPECT_EQ(names, (QStringList{"Altitude & Speed", "Power", "Link"}));
    EXPECT_EQ(f.model.pageSettings().resolvedDefaultGraphSetId(), std::optional<QString>(QStringLiteral("altitude-speed")));
    GraphSetEditor editor(f.model);
    const std::set<QString> withData = editor.systemNamesWithData();
    EXPECT_TRUE(withData.contains(QStringLiteral("gps_altitude")) || withData.contains(QStringLiteral("gps_speed")));

    // Leaving the grid settings page without choosing keeps the grid as it is.
    f.model.pageSettings().setGridColumnDisplayName(QStringLiteral("ESC.RPM"), QStringLiteral("Motor"));
    f.model.pageSettings().saveGridSettings();
    f.model.log().reloadFile();
    f.waitForRead();
    EXPECT_EQ(f.model.levels().gridDisplaySourceLevel(), ConfigLevel::defaultConfig);
    EXPECT_EQ(gridColumnsFor(gridInputsFrom(f.model)).size(), static_cast<std::size_t>(titles.size()));
    ASSERT_TRUE(openingColumn(f.model, QStringLiteral("ESC.RPM")));
    EXPECT_EQ(openingColumn(f.model, QStringLiteral("ESC.RPM"))->displayName, QStringLiteral("Motor")) << "the name is kept";

    // A chosen column replaces the per-sensor set, and leaving the page
    // keeps it at User Preferences (the next log shows it too).
    // Ticking one more column changes only that column.
    f.model.pageSettings().setGridColumnEnabled(QStringLiteral("ESC.RPM"), true);
    EXPECT_EQ(gridColumnsFor(gridInputsFrom(f.model)).size(), static_cast<std::size_t>(titles.size()) + 1);
    f.model.pageSettings().saveGridSettings();
    EXPECT_EQ(f.model.levels().gridDisplaySourceLevel(), ConfigLevel::ucf);
    f.model.log().reloadFile();
    f.waitForRead();
    ASSERT_TRUE(openingColumn(f.model, QStringLiteral("ESC.RPM")));
    EXPECT_TRUE(openingColumn(f.model, QStringLiteral("ESC.RPM"))->enabled);
    EXPECT_TRUE(openingColumn(f.model, QStringLiteral("GPS_LOC.latitude"))->enabled);
}

TEST(FirstRun, RenamedGridColumnReadsBackAfterReloadAtEveryLevel)
{
    for (const ConfigLevel level : {ConfigLevel::tcf, ConfigLevel::mcf, ConfigLevel::ucf}) {
        SCOPED_TRACE(configLevelName(level).toStdString());
        OpeningFixture f;
        f.useWorkingFolder();
        f.read(writeOpeningSessionTLM(f.dir.filePath(QStringLiteral("Flight.TLM")), "Cub"));
        ASSERT_TRUE(f.model.log().isParsed());
        const QString id = QStringLiteral("ESC.RPM");
        const QString name = QStringLiteral("Motor ") + configLevelName(level);
        f.model.pageSettings().setGridColumnEnabled(id, true);
        f.model.pageSettings().setGridColumnDisplayName(id, name);
        f.model.levels().setGridDisplaySourceLevel(level);
        f.model.pageSettings().saveGridSettings();

        f.model.log().reloadFile();
        f.waitForRead();
        const std::optional<GridColumnSpec> column = openingColumn(f.model, id);
        ASSERT_TRUE(column);
        EXPECT_TRUE(column->enabled);
        EXPECT_EQ(column->displayName, name);
        EXPECT_EQ(f.model.levels().gridDisplaySourceLevel(), level);
        // What the user saved carries no marker sending the next load elsewhere.
        const OrderedJson perLog = readViewModelTestJson(f.workingFolder() + QStringLiteral("/Flight.json")).value();
        if (level == ConfigLevel::tcf) {
            EXPECT_FALSE(perLog["userNames"].contains("_inherit"));
            EXPECT_FALSE(perLog["gridDisplay"].contains("_inherit"));
        }
    }
}

TEST(FirstRun, WithoutAModelNameCurrentModelIsNotOfferedAndAFailedWriteIsShown)
{
    OpeningFixture f;
    f.useWorkingFolder();
    f.read(writeOpeningSessionTLM(f.dir.filePath(QStringLiteral("Nameless.TLM")), ""));
    ASSERT_TRUE(f.model.log().isParsed());
    EXPECT_FALSE(f.model.levels().hasModelLevel());
    // The model parameters go to the log's own file instead.
    EXPECT_EQ(f.model.levels().modelParametersSourceLevel(), ConfigLevel::tcf);
    ResolvedModelParameters parameters;
    parameters.escMaxCurrent = 70;
    f.model.saves().updateModelParametersSettings(parameters);
    EXPECT_TRUE(f.model.saves().settingsSaveProblem().isEmpty());
    EXPECT_EQ(readViewModelTestJson(f.workingFolder() + QStringLiteral("/Nameless.json"))
                  .value()["modelParameters"]["defaultModel"]["ESCMaxCurrent"],
              70.0);

    // A save that still names Current Model says on the page why nothing was kept.
    f.model.levels().setMapSettingsSourceLevel(ConfigLevel::mcf);
    f.model.pageSettings().saveMapSettings();
    EXPECT_TRUE(f.model.saves().settingsSaveProblem().contains(QStringLiteral("no model name")))
        << f.model.saves().settingsSaveProblem().toStdString();
    f.model.levels().setMapSettingsSourceLevel(ConfigLevel::ucf);
    f.model.pageSettings().saveMapSettings();
    EXPECT_TRUE(f.model.saves().settingsSaveProblem().isEmpty());

    // A log with a model name offers the model level again.
    f.read(writeOpeningSessionTLM(f.dir.filePath(QStringLiteral("Named.TLM")), "Cub"));
    EXPECT_TRUE(f.model.levels().hasModelLevel());
    EXPECT_EQ(f.model.levels().modelParametersSourceLevel(), ConfigLevel::mcf);
}

TEST(FirstRun, InfoRoutedToTheLogFileReachesItAndAnUnusedOneIsArchived)
{
    OpeningFixture f;
    f.useWorkingFolder();
    const QString log = writeOpeningSessionTLM(f.dir.filePath(QStringLiteral("Flight.TLM")), "Cub");
    f.read(log);
    ASSERT_TRUE(f.model.levels().resolvedOutputSettings());
    EXPECT_NE(f.model.levels().outputSettingsSourceLevel(), ConfigLevel::tcf) << "the per-log file inherits its routing";

    f.model.saves().updateMessageTypeDestinations(QStringLiteral("INFO"), true, true);
    f.model.consoleLogger()->log(QStringLiteral("a routed line"), LogCategory::info);
    f.model.log().reloadFile();
    f.waitForRead();
    const QString logFile = f.workingFolder() + QStringLiteral("/Flight_log.txt");
    const QByteArray text = openingFileBytes(logFile);
    EXPECT_TRUE(text.contains("a routed line")) << text.toStdString();
    EXPECT_TRUE(text.contains("Reloading Flight.TLM")) << "the reload's own lines follow";
    EXPECT_FALSE(QDir(f.workingFolder() + QStringLiteral("/History")).exists());

    // Routed nowhere any more: the next opening moves the file into History.
    f.model.saves().updateMessageTypeDestinations(QStringLiteral("INFO"), true, false);
    f.model.log().reloadFile();
    f.waitForRead();
    EXPECT_FALSE(QFileInfo::exists(logFile));
    const QStringList archived = QDir(f.workingFolder() + QStringLiteral("/History")).entryList(QDir::Files);
    ASSERT_EQ(archived.size(), 1);
    EXPECT_TRUE(archived.front().startsWith(QStringLiteral("Flight_log_")));
    EXPECT_TRUE(f.model.consoleLogger()->output().contains(QStringLiteral("Archived unused file to History: ") + archived.front()));
}

TEST(FirstRun, OpeningWithoutAWorkingFolderTakesTheLogsFolderOnce)
{
    OpeningFixture f;
    const QString folder = f.dir.filePath(QStringLiteral("logs"));
    QDir().mkpath(folder);
    const QString log = writeOpeningSessionTLM(folder + QStringLiteral("/First.TLM"), "Cub");
    f.services.openPanelAnswers.push_back({log});
    f.model.log().selectFile();
    f.waitForRead();

    const auto panels = f.services.callsOf(OpeningCallKind::openPanel);
    ASSERT_EQ(panels.size(), 1u) << "no question about a folder first";
    EXPECT_TRUE(f.services.callsOf(OpeningCallKind::alert).empty());
    EXPECT_EQ(panels[0].openPanel.fileTypes,
              (QStringList{QStringLiteral("Telemetry logs (*.tlm *.TLM *.csv *.CSV *.tlmx *.TLMX)"),
                           QStringLiteral("TLM binary logs (*.tlm *.TLM)"), QStringLiteral("FrSky CSV logs (*.csv *.CSV)"),
                           QStringLiteral("TLMX logs (*.tlmx *.TLMX)")}));
    EXPECT_TRUE(panels[0].openPanel.allowedExtensions.contains(QStringLiteral("tlmx")));
    EXPECT_EQ(f.model.log().workingDirectory(), std::optional<QString>(folder));
    EXPECT_TRUE(f.model.log().isParsed());
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/First.json")));

    // After a close the same folder serves again, without a question.
    f.model.log().closeFile();
    const QString other = f.dir.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(other);
    const QString csvLike = writeOpeningSessionTLM(other + QStringLiteral("/Second.TLM"), "Cub");
    f.services.openPanelAnswers.push_back({csvLike});
    f.model.log().selectFile();
    f.waitForRead();
    const auto again = f.services.callsOf(OpeningCallKind::openPanel);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[1].openPanel.startFolder, folder);
    EXPECT_EQ(f.model.log().workingDirectory(), std::optional<QString>(folder));
    EXPECT_TRUE(f.services.callsOf(OpeningCallKind::alert).empty());
}

TEST(FirstRun, ALogFromTheLibraryWritesUnderTheApplicationsData)
{
    OpeningFixture f;
    const QString library = ModelLibraryManager::libraryRoot() + QStringLiteral("/Models/Cub");
    QDir().mkpath(library);
    const QString log = writeOpeningSessionTLM(library + QStringLiteral("/Lib.TLM"), "Cub");
    f.services.openPanelAnswers.push_back({log});
    f.model.log().selectFile();
    f.waitForRead();
    const QString own = applicationSupportDirectory() + QStringLiteral("/Outputs");
    EXPECT_EQ(f.model.log().workingDirectory(), std::optional<QString>(own));
    EXPECT_TRUE(f.model.consoleLogger()->output().contains(QStringLiteral("Output files will be written to: ") + own));
    EXPECT_FALSE(QFileInfo::exists(library + QStringLiteral("/Lib.json")));
    EXPECT_FALSE(BookmarkManager::resolveWorkingFolderBookmark()) << "a folder the user never chose is not remembered";
}

// A column the grid fills for a real log is filled in its CSV export too:
// an export column empty in every row tells the pilot the log has no such
// value while the grid shows one.
TEST(FirstRun, GridCSVOfARealLogFillsEveryColumnTheGridFills)
{
  for (const char* name : {"tlm/GPS-Sample.TLM", "tlm/POST_429.TLM", "frsky/Seawind-2024-11-12-144301.csv"}) {
    SCOPED_TRACE(name);
    const QString log = openingSharedFile(name);
    if (!QFileInfo::exists(log)) GTEST_SKIP() << "no shared logs";
    OpeningFixture f;
    f.useWorkingFolder();
    f.read(log);
    ASSERT_TRUE(f.model.log().isParsed());
    // The pilot ticks every column of the sensors this log has.
    const int session = f.model.gridSelectedSession();
    const auto& index = f.model.log().sessionDataIndex();
    ASSERT_TRUE(index.count(session));
    for (const GridColumnSpec& column : f.model.pageSettings().gridDisplayColumns()) {
        for (std::uint8_t id : gridSensorIDs(column.sensorName))
            if (index.at(session).count(id)) f.model.pageSettings().setGridColumnEnabled(column.id, true);
    }
    std::vector<GridColumnSpec> enabled;
    for (const GridColumnSpec& column : f.model.pageSettings().gridDisplayColumns())
        if (column.enabled) enabled.push_back(column);
    ASSERT_GE(enabled.size(), 10u);

    GridInputs inputs = gridInputsFrom(f.model);
    inputs.trimEnabled = false;
    std::set<QString> filledInGrid;
    const QRegularExpression digit(QStringLiteral("\\d"));
    for (const DataRow& row : buildGridRows(inputs))
        for (const GridColumnSpec& column : enabled)
            // A number, not a marker such as "N/A".
            if (const QString* text = row.sensorValues.find(column.id); text && text->contains(digit))
                filledInGrid.insert(column.id);

    const QString destination = f.dir.filePath(QStringLiteral("grid.csv"));
    f.services.savePanelAnswers.push_back(destination);
    f.model.exports().exportGridCSV(session, 100, false);
    ASSERT_TRUE(spinEventLoopUntil([&] { return !f.model.isProcessing(); }, 60000));
    QFile file(destination);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList rows = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GT(rows.size(), 10);
    std::vector<int> filledInCSV(enabled.size() + 1, 0);
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const QStringList cells = rows[r].split(QLatin1Char(','));
        for (qsizetype c = 0; c < cells.size() && c < qsizetype(filledInCSV.size()); ++c)
            if (!cells[c].isEmpty()) ++filledInCSV[c];
    }
    for (std::size_t c = 0; c < enabled.size(); ++c) {
        if (!filledInGrid.count(enabled[c].id)) continue;
        EXPECT_GT(filledInCSV[c + 1], 0) << "the grid fills " << enabled[c].id.toStdString()
                                         << " but its CSV column is empty in every row";
    }
  }
}

namespace {

// One line of a CSV file split into its cells, quotes undone.
QStringList openingCSVCells(const QString& line)
{
    QStringList cells{QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                cells.back() += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                cells.back() += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            cells << QString();
        } else {
            cells.back() += c;
        }
    }
    return cells;
}

}  // namespace

// The Grid CSV of a real log is the grid the pilot sees: its columns under
// its titles, its rows, and in every cell the grid's value, with a unit the
// grid writes after the number moved into the column's title. Both the
// columns a new pilot gets and every column ticked, in both unit systems.
TEST(FirstRun, GridCSVOfARealLogHoldsTheGridsCells)
{
  for (const char* name : {"tlm/GPS-Sample.TLM", "tlm/POST_429.TLM", "frsky/Seawind-2024-11-12-144301.csv"}) {
    const QString log = openingSharedFile(name);
    if (!QFileInfo::exists(log)) GTEST_SKIP() << "no shared logs";
    OpeningFixture f;
    f.useWorkingFolder();
    f.read(log);
    ASSERT_TRUE(f.model.log().isParsed());
    const int session = f.model.gridSelectedSession();
    for (const bool everyColumn : {false, true}) {
      for (const bool metric : {false, true}) {
        SCOPED_TRACE(std::string(name) + (everyColumn ? ", every column" : ", new pilot's columns") +
                     (metric ? ", metric" : ", imperial"));
        f.model.setUseMetricUnits(metric);
        if (everyColumn) {
            for (const GridColumnSpec& column : GridColumnList(f.model.pageSettings().gridDisplayColumns()))
                f.model.pageSettings().setGridColumnEnabled(column.id, true);
        }
        GridInputs inputs = gridInputsFrom(f.model);
        inputs.trimEnabled = false;
        const std::vector<DataRow> rows = buildGridRows(inputs);
        const std::vector<GridColumn> columns = gridColumnsFor(inputs);
        ASSERT_GE(columns.size(), 3u);

        const QString destination = f.dir.filePath(QStringLiteral("grid.csv"));
        f.services.savePanelAnswers.push_back(destination);
        f.model.exports().exportGridCSV(session, inputs.bucketCS, false);
        ASSERT_TRUE(spinEventLoopUntil([&] { return !f.model.isProcessing(); }, 60000));
        QFile file(destination);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        file.close();
        ASSERT_EQ(std::size_t(lines.size()), rows.size() + 1);
        const QStringList titles = openingCSVCells(lines[0]);
        ASSERT_EQ(std::size_t(titles.size()), columns.size() + 1);

        std::size_t filled = 0;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const QString& title = titles[qsizetype(c) + 1];
            ASSERT_TRUE(title.startsWith(columns[c].title)) << title.toStdString();
            // The unit the title ends with, if any.
            QString unit;
            if (const qsizetype open = title.lastIndexOf(QStringLiteral(" (")); open >= 0 && title.endsWith(QLatin1Char(')')))
                unit = title.mid(open + 2, title.size() - open - 3);
            for (std::size_t r = 0; r < rows.size(); ++r) {
                const QStringList cells = openingCSVCells(lines[qsizetype(r) + 1]);
                ASSERT_EQ(std::size_t(cells.size()), columns.size() + 1) << lines[qsizetype(r) + 1].toStdString();
                if (c == 0) {
                    EXPECT_EQ(cells[0].toStdString(), gridTimeCell(rows[r].recordTicks()));
                }
                const QString* shown = rows[r].sensorValues.find(columns[c].id);
                const QString& written = cells[qsizetype(c) + 1];
                // No value, or the grid's "N/A" for no reading: an empty cell.
                if (!shown || shown->isEmpty() || *shown == QLatin1String("N/A")) {
                    EXPECT_TRUE(written.isEmpty()) << title.toStdString() << " row " << r;
                    continue;
                }
                ++filled;
                if (written == *shown) continue;
                // Otherwise the grid's number, its unit in the title.
                const std::optional<GridCellParts> parts = gridCellParts(*shown);
                ASSERT_TRUE(parts) << title.toStdString() << ": " << shown->toStdString() << " / "
                                   << written.toStdString();
                EXPECT_EQ(written, parts->number) << title.toStdString() << " row " << r;
                EXPECT_EQ(parts->unit, unit) << title.toStdString() << " row " << r;
            }
        }
        EXPECT_GT(filled, rows.size());

        if (QString::fromLatin1(name).contains(QStringLiteral("GPS-Sample"))) {
            // The altitude the grid shows under GPS Location is in the file,
            // in the grid's unit, on every row that has a fix, and on no other.
            const qsizetype altitude = titles.indexOf(metric ? QStringLiteral("GPS Altitude (m)")
                                                             : QStringLiteral("GPS Altitude (ft)"));
            const qsizetype latitude = titles.indexOf(QStringLiteral("GPS Latitude (\u00B0)"));
            ASSERT_GT(altitude, 0) << titles.join(QLatin1Char('|')).toStdString();
            ASSERT_GT(latitude, 0) << titles.join(QLatin1Char('|')).toStdString();
            std::size_t withAltitude = 0;
            for (qsizetype r = 1; r < lines.size(); ++r) {
                const QStringList cells = openingCSVCells(lines[r]);
                EXPECT_EQ(cells[altitude].isEmpty(), cells[latitude].isEmpty()) << lines[r].toStdString();
                if (!cells[altitude].isEmpty()) ++withAltitude;
            }
            // One location record of the log (at 45:39) has no fix.
            EXPECT_EQ(withAltitude, rows.size() - 1);
            EXPECT_EQ(openingCSVCells(lines[1])[altitude], metric ? QStringLiteral("600.1") : QStringLiteral("1968.8"));
            // A marker the grid shows among the numbers ("OUT_OF_RANGE")
            // stays a marker and keeps the unit in the title.
            EXPECT_TRUE(titles.contains(QStringLiteral("GPS Latitude (\u00B0)")));
            EXPECT_TRUE(titles.contains(metric ? QStringLiteral("GPS Speed (km/h)") : QStringLiteral("GPS Speed (mph)")));
        }
      }
    }
  }
}
