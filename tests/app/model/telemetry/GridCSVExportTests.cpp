#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Parsers/FrSky/FrSkyAdapter.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "model/session/SessionDataFixtures.hpp"
#include "model/telemetry/TelemetryViewModelTestSupport.hpp"
#include "support/RecordingApplicationServices.hpp"
#include "model/gridrows/GridCellValues.hpp"
#include "model/gridrows/GridRows.hpp"
#include "model/telemetry/GridCSVWriter.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

ESCData gridExportESC(std::uint16_t voltage)
{
    ESCData esc;
    esc.voltage = voltage;
    esc.current = 0xFFFF;
    return esc;
}

RXTelemetryData gridExportRX(std::uint16_t holds)
{
    RXTelemetryData rx;
    rx.holds = holds;
    return rx;
}

GridColumnSpec gridExportColumn(const char* sensor, const char* field, const char* name)
{
    GridColumnSpec column;
    column.id = QString::fromLatin1(sensor) + QLatin1Char('.') + QString::fromLatin1(field);
    column.sensorName = QString::fromLatin1(sensor);
    column.fieldName = QString::fromLatin1(field);
    column.displayName = QString::fromUtf8(name);
    column.enabled = true;
    return column;
}

// Session 1: ESC at session ticks 0, 40, 100, 150, 260 (the timeline), RX
// only under the older 0x7F byte, one GPS fix with its status.
struct GridExportFixture {
    std::shared_ptr<SessionDataFakeParser> parser = std::make_shared<SessionDataFakeParser>();
    GridCSVInput input;

    GridExportFixture()
    {
        const int s = parser->addSession();
        const std::uint16_t volts[] = {1234, 1200, 65535, 1190, 1180};
        const std::uint32_t ticks[] = {0, 40, 100, 150, 260};
        for (int i = 0; i < 5; ++i) parser->add(s, 0x20, ticks[i], gridExportESC(volts[i]));
        parser->add(s, 0x7F, 90, gridExportRX(3));
        parser->add(s, 0x7F, 200, gridExportRX(4));
        parser->add(s, 0x16, 0, sessionDataFix(47.5, 8.25, 1.0, 512.5));
        parser->add(s, 0x17, 0, sessionDataStatus(9, 1));
        for (RecordView record : parser->getSessionRecords(s)) {
            input.sensorIndex[record->sensorID()].push_back(record);
        }
        input.sessionNumber = s;
        input.timeBucketCS = 100;
        input.enabledColumns = {gridExportColumn("ESC", "Voltage", "Pack, V"), gridExportColumn("RX", "holds", "Holds"),
                                gridExportColumn("GPS_LOC", "latitude", "\"Lat\""),
                                gridExportColumn("GPS_LOC", "altitude", "Alt"),
                                gridExportColumn("Unknown", "x", "Gone")};
    }
};

}  // namespace

TEST(GridCSVWriter, WritesOneLinePerBucketWithRXFallbackGPSAltitudeAndQuotedNames)
{
    GridExportFixture fixture;
    const std::optional<std::string> text = buildGridCSV(fixture.parser, fixture.input, nullptr);
    ASSERT_TRUE(text);
    // Rows at session ticks 0, 100 and 260 (40 and 150 fall in taken
    // buckets); record times are 10 s later. Each cell holds the reading as
    // it stood at its row: the fix at 0 stands in every row, the RX 0x7F
    // records at 90 and 200 in the rows after them (none yet at 0); a 65535
    // voltage is no reading. Cells are
    // the grid's, with its titles: a sensor the grid does not know gives no
    // column there, so none here either. The fix's altitude is its engine
    // reading's, as the exports have it: 512.5 m below the thousand its
    // status gives.
    EXPECT_EQ(*text,
              "Time,\"Pack, V\",Holds,\"\"\"Lat\"\"\",Alt (m)\n"
              "0:10.000,12.34,,47.5,1512.5\n"
              "0:11.000,,3,47.5,1512.5\n"
              "0:12.600,11.80,4,47.5,1512.5\n");
}

// With the registry and imperial units, the grid's cells carry their units
// ("47.5000000 °", "4962.3" under a title in ft); the file has the same
// columns and values, the unit moved into the title where the cells had it.
TEST(GridCSVWriter, HoldsTheGridsCellsUnderItsTitles)
{
    GridExportFixture fixture;
    fixture.input.metric = false;
    fixture.input.registry = ParameterRegistryManager::applicationShared();
    ASSERT_TRUE(fixture.input.registry && fixture.input.registry->isLoaded());
    fixture.input.enabledColumns[3].displayName = QStringLiteral("GPS Altitude Low (m)");
    fixture.input.enabledColumns.push_back(gridExportColumn("GPS_STATS", "speed", "GPS Speed"));
    fixture.input.enabledColumns.push_back(gridExportColumn("GPS_STATS", "numSats", "Sats"));
    // The grid converts 1512.5 m to 4962.3 ft and 10 kn to 11.5 mph, and
    // titles the altitude in feet whatever its configured name said.
    EXPECT_EQ(buildGridCSV(fixture.parser, fixture.input, nullptr),
              std::optional<std::string>(
                  "Time,\"Pack, V\",Holds,\"\"\"Lat\"\" (\u00B0)\",GPS Altitude Low (ft),GPS Speed (mph),Sats\n"
                  "0:10.000,12.34,,47.5000000,4962.3,11.5,9\n"
                  "0:11.000,,3,47.5000000,4962.3,11.5,9\n"
                  "0:12.600,11.80,4,47.5000000,4962.3,11.5,9\n"));
}

TEST(GridCSVWriter, CellsSplitIntoANumberAndOneUnit)
{
    const std::pair<const char*, std::optional<std::pair<const char*, const char*>>> cases[] = {
        {"12.34", {{"12.34", ""}}},
        {"-23.2999600 \u00B0", {{"-23.2999600", "\u00B0"}}},
        {"2.3 mph", {{"2.3", "mph"}}},
        {"45%", {{"45", "%"}}},
        {"71.6\u00B0F", {{"71.6", "\u00B0F"}}},
        {"120 ft/min", {{"120", "ft/min"}}},
        {"3D", std::nullopt},             // a code, not 3 of a unit
        {"12.3V,4.1A", std::nullopt},     // a list of readings
        {"11.5kt,9sat", std::nullopt},
        {"N/A", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const std::optional<GridCellParts> parts = gridCellParts(QString::fromUtf8(text));
        ASSERT_EQ(parts.has_value(), expected.has_value()) << text;
        if (!parts) continue;
        EXPECT_EQ(parts->number, QString::fromUtf8(expected->first)) << text;
        EXPECT_EQ(parts->unit, QString::fromUtf8(expected->second)) << text;
    }
}

// The cells of a FrSky LiPo sensor reach the grid's CSV: each present cell
// as the grid shows it, an absent cell and the unmeasured current as empty cells.
TEST(GridCSVWriter, FrSkyCellVoltagesReachTheirColumns)
{
    FrSkyRecord row;
    row.lipoCell[0] = 4.2;
    row.lipoCell[2] = 4.19;
    GridExportFixture fixture;
    const int s = fixture.parser->addSession();
    for (const FrSkyRecordWrapper& record : FrSkyRecordWrapper::expand(row, 0, 0, ParserMetadataHelper()))
        if (const auto payload = record.sensorData(); payload && record.sensorID() == 0x42)
            fixture.parser->add(s, 0x42, 0, std::get<SmartBatteryData>(*payload));
    fixture.input.sensorIndex.clear();
    for (RecordView record : fixture.parser->getSessionRecords(s)) fixture.input.sensorIndex[record->sensorID()].push_back(record);
    fixture.input.sessionNumber = s;
    fixture.input.enabledColumns = {gridExportColumn("SMART_BATTERY", "cell1", "Cell 1"),
                                    gridExportColumn("SMART_BATTERY", "cell2", "Cell 2"),
                                    gridExportColumn("SMART_BATTERY", "cell3", "Cell 3"),
                                    gridExportColumn("SMART_BATTERY", "current", "Current"),
                                    gridExportColumn("SMART_BATTERY", "voltage", "Pack")};
    ParameterRegistryManager::Locations locations;
    locations.bundleResource = std::string(VELTRANA_SOURCE_DIR) + "/Sources/Resources/ParameterRegistry.json";
    fixture.input.registry = ParameterRegistryManager::load(ParameterRegistryManager::SearchOrder::application, locations);
    ASSERT_TRUE(fixture.input.registry->isLoaded());
    const std::optional<std::string> text = buildGridCSV(fixture.parser, fixture.input, nullptr);
    ASSERT_TRUE(text);
    // The grid's volts, the unit in the title; no reading is an empty cell.
    EXPECT_EQ(*text, "Time,Cell 1 (V),Cell 2,Cell 3 (V),Current,Pack (V)\n"
                     "0:20.000,4.20,,4.19,,8.39\n");
}

TEST(GridCSVWriter, BucketZeroCountsAsOneAndTiesGoToTheLowestSensor)
{
    GridExportFixture fixture;
    fixture.input.timeBucketCS = 0;
    fixture.input.enabledColumns = {gridExportColumn("ESC", "voltage", "V")};
    const std::optional<std::string> everyRecord = buildGridCSV(fixture.parser, fixture.input, nullptr);
    ASSERT_TRUE(everyRecord);
    EXPECT_EQ(std::count(everyRecord->begin(), everyRecord->end(), '\n'), 6);  // header + five ESC records

    // Two sensors of one record each: the GPS location (0x16) sets the row.
    GridCSVInput tie;
    tie.sensorIndex[0x17] = fixture.input.sensorIndex[0x17];
    tie.sensorIndex[0x16] = fixture.input.sensorIndex[0x16];
    tie.enabledColumns = {gridExportColumn("GPS_LOC", "longitude", "Lon")};
    EXPECT_EQ(buildGridCSV(fixture.parser, tie, nullptr), std::optional<std::string>("Time,Lon\n0:10.000,8.25\n"));
}

TEST(GridCSVWriter, NothingToWriteForAnEmptyIndexOrAnEmptyTrimmedTimeline)
{
    GridExportFixture fixture;
    QTemporaryDir dir;
    auto config = std::make_shared<ConfigurationManager>();
    const QString tcf = dir.filePath(QStringLiteral("trim.json"));
    // The range is on the record clock, where the session starts at 10 s.
    writeViewModelTestFile(tcf, R"({"version": "1.0", "sessionControl": {"1": {"sessionEnable": true,
        "outputEnable": true, "startTime": "0:11.00", "endTime": "0:12.00", "flightDetection": "true"}}})");
    config->loadConfiguration(tcf.toStdString());
    fixture.input.trimToSessionTime = true;
    fixture.input.enabledColumns = {gridExportColumn("ESC", "voltage", "V")};
    EXPECT_EQ(buildGridCSV(fixture.parser, fixture.input, config), std::optional<std::string>("Time,V\n0:11.000,\n"));

    writeViewModelTestFile(tcf, R"({"version": "1.0", "sessionControl": {"1": {"sessionEnable": true,
        "outputEnable": true, "startTime": "5:00.00", "endTime": "6:00.00", "flightDetection": "true"}}})");
    config->loadConfiguration(tcf.toStdString());
    EXPECT_FALSE(buildGridCSV(fixture.parser, fixture.input, config));

    const std::string path = dir.filePath(QStringLiteral("out.csv")).toStdString();
    EXPECT_THROW(writeGridCSV(fixture.parser, fixture.input, config, path), std::runtime_error);
    fixture.input.sensorIndex.clear();
    fixture.input.trimToSessionTime = false;
    EXPECT_FALSE(buildGridCSV(fixture.parser, fixture.input, nullptr));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
}

TEST(GridCSVWriter, TimeCellsAndSensorNames)
{
    EXPECT_EQ(gridTimeCell(75425), "12:34.250");
    EXPECT_EQ(gridTimeCell(0), "0:00.000");
    EXPECT_EQ(gridSensorIDs(QStringLiteral("rx_telem")), (std::vector<std::uint8_t>{0xFF, 0x7F}));
    EXPECT_EQ(gridSensorIDs(QStringLiteral("Vario_Altimeter")), (std::vector<std::uint8_t>{0x40}));
    EXPECT_EQ(gridSensorIDs(QStringLiteral("STANDARD_TELEM")), (std::vector<std::uint8_t>{0x7E, 0xFE}));
    EXPECT_TRUE(gridSensorIDs(QStringLiteral("Unknown")).empty());
}

namespace {

struct GridExportModelFixture {
    QTemporaryDir dir;
    GridExportFixture data;
    RecordingApplicationServices services;
    TelemetryViewModel model;

    GridExportModelFixture()
    {
        model.consoleLogger()->setConsoleFilter([](LogCategory) { return true; });
        model.setApplicationServices(&services);
        model.log().setParser(data.parser);
        model.log().setOutputDirectoryURL(std::nullopt);
        model.log().setSelectedFileURL(dir.filePath(QStringLiteral("flight.tlm")));
        model.log().setSessionDataIndex({{1, data.input.sensorIndex}});
        GridColumnList columns = data.input.enabledColumns;
        GridColumnSpec off = gridExportColumn("ESC", "current", "Amps");
        off.enabled = false;
        columns.push_back(off);
        model.pageSettings().setGridDisplayColumns(columns);
    }
    QString console() const { return model.consoleLogger()->output(); }
    bool waitIdle() { return spinEventLoopUntil([this] { return !model.isProcessing(); }); }
};

}  // namespace

TEST(GridExport, SavesTheChosenFileInTheBackgroundAndReportsIt)
{
    GridExportModelFixture fixture;
    const QString destination = fixture.dir.filePath(QStringLiteral("chosen.csv"));
    fixture.services.savePanelAnswers.push_back(destination);
    fixture.model.exports().exportGridCSV(1, 100, false);
    EXPECT_TRUE(fixture.model.isProcessing());
    ASSERT_TRUE(fixture.waitIdle());

    const auto panels = fixture.services.callsOf(RecordingApplicationServices::CallKind::savePanel);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].savePanel.suggestedName, QStringLiteral("flight_grid_session1.csv"));
    EXPECT_EQ(panels[0].savePanel.message, QStringLiteral("Save the Grid Contents to CSV"));
    EXPECT_EQ(panels[0].savePanel.startFolder, fixture.dir.path());
    QFile file(destination);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // The grid's titles in its (imperial) units; the disabled column stays out.
    EXPECT_TRUE(written.startsWith("Time,\"Pack, V\",Holds,\"\"\"Lat\"\" (\u00B0)\",Alt (ft)\n"))
        << written.left(80).toStdString();
    EXPECT_FALSE(written.contains("Amps"));
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("✓ CSV exported: chosen.csv")));
}

TEST(GridExport, AnEmptyTimelineWritesNothingAndReportsTheFailure)
{
    GridExportModelFixture fixture;
    fixture.model.log().setSessionDataIndex({});
    const QString destination = fixture.dir.filePath(QStringLiteral("empty.csv"));
    fixture.services.savePanelAnswers.push_back(destination);
    fixture.model.exports().exportGridCSV(1, 100, false);
    ASSERT_TRUE(fixture.waitIdle());
    EXPECT_FALSE(QFile::exists(destination));
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("CSV export failed: session 1 has no records")));
    EXPECT_FALSE(fixture.console().contains(QStringLiteral("✓")));
}

TEST(GridExport, RefusalsAndACancelledPanelLeaveNoTrace)
{
    GridExportModelFixture fixture;
    fixture.services.savePanelAnswers.push_back(std::nullopt);
    fixture.model.exports().exportGridCSV(1, 100, false);
    EXPECT_FALSE(fixture.model.isProcessing());
    EXPECT_TRUE(fixture.console().isEmpty());

    fixture.model.pageSettings().setGridDisplayColumns({});
    fixture.model.exports().exportGridCSV(1, 100, false);
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("No columns enabled in Grid — nothing to export.")));
    fixture.model.log().setParser(nullptr);
    fixture.model.exports().exportGridCSV(1, 100, false);
    fixture.model.exports().exportGridToSpreadsheetApp(TelemetryExports::SpreadsheetApp::excel, 1, 100, false);
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("No file parsed — cannot export CSV.")));
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("No file parsed — cannot export.")));
    EXPECT_EQ(fixture.services.callsOf(RecordingApplicationServices::CallKind::savePanel).size(), 1u);
}

// A grid nobody has set up shows a column per sensor; its export holds every
// catalogue field of the sensors the session has, grouped as the grid shows
// them, instead of refusing for want of chosen columns.
TEST(GridExport, AGridNobodySetUpExportsEveryFieldOfTheSessionsSensors)
{
    GridExportModelFixture fixture;
    fixture.model.pageSettings().setGridDisplayColumns(
        buildGridColumns(std::nullopt, {}, [](const QString&) { return std::optional<QString>(); }));
    fixture.model.levels().setGridDisplaySourceLevel(ConfigLevel::defaultConfig);
    const QString destination = fixture.dir.filePath(QStringLiteral("all.csv"));
    fixture.services.savePanelAnswers.push_back(destination);
    fixture.model.exports().exportGridCSV(1, 100, false);
    ASSERT_TRUE(fixture.waitIdle());
    QFile file(destination);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << fixture.console().toStdString();
    const QString header = QString::fromUtf8(file.readLine()).trimmed();
    // By sensor byte (0x16, 0x17, 0x20, then RX under 0x7F), each sensor's
    // fields in the catalogue's order; sensors the session lacks stay out.
    // Titles as the grid gives them, in its (imperial) units; a unit the
    // cells carry goes into the title, as in the grid's cells.
    EXPECT_EQ(header.toStdString(),
              "Time,GPS Loc.latitude (\u00B0),GPS Loc.longitude (\u00B0),GPS Loc.altitude (ft),GPS Loc.course (\u00B0),"
              "GPS Stats.speed (mph),GPS Stats.distance (ft),GPS Stats.numsats,Esc.rpm (RPM),Esc.voltage (V),"
              "Esc.current,Esc.temperaturefet (\u00B0F),Esc.throttle (%),Esc.fuelpercent,"
              "RX Telem.rxvoltage (V),RX Telem.holds,RX Telem.rx1 Frameloss,RX Telem.rx2 Frameloss,"
              "RX Telem.rx3 Frameloss,RX Telem.rx4 Frameloss,RX Telem.rxcombined Frameloss");
    EXPECT_EQ(QString::fromUtf8(file.readAll()).count(QLatin1Char('\n')), 3);  // the three rows of the ESC timeline
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("✓ CSV exported: all.csv")));

    // Chosen above the defaults, an empty choice is the user's: nothing to export.
    fixture.model.levels().setGridDisplaySourceLevel(ConfigLevel::ucf);
    fixture.model.exports().exportGridCSV(1, 100, false);
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("No columns enabled in Grid — nothing to export.")));
    EXPECT_EQ(fixture.services.callsOf(RecordingApplicationServices::CallKind::savePanel).size(), 1u);
}

TEST(GridExport, SpreadsheetApplicationsAreMissingOnLinuxAndHandedTheFileWhenPresent)
{
    GridExportModelFixture fixture;
    EXPECT_FALSE(fixture.model.exports().isNumbersAvailable());
    EXPECT_FALSE(fixture.model.exports().isExcelAvailable());
    fixture.model.exports().exportGridToSpreadsheetApp(TelemetryExports::SpreadsheetApp::numbers, 1, 100, false);
    fixture.model.exports().exportGridToSpreadsheetApp(TelemetryExports::SpreadsheetApp::excel, 1, 100, false);
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("Numbers is not installed.")));
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("Excel is not installed.")));
    EXPECT_FALSE(fixture.model.isProcessing());

    fixture.services.installedApplications = {QStringLiteral("com.microsoft.Excel")};
    EXPECT_TRUE(fixture.model.exports().isExcelAvailable());
    EXPECT_FALSE(fixture.model.exports().isNumbersAvailable());
    fixture.model.exports().exportGridToSpreadsheetApp(TelemetryExports::SpreadsheetApp::excel, 1, 100, false);
    ASSERT_TRUE(fixture.waitIdle());
    const auto opened = fixture.services.callsOf(RecordingApplicationServices::CallKind::openWithApplication);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].filePath, QDir(QDir::tempPath()).filePath(QStringLiteral("flight_grid_session1.csv")));
    EXPECT_EQ(opened[0].applicationId, QStringLiteral("com.microsoft.Excel"));
    EXPECT_TRUE(QFile::exists(opened[0].filePath));
    EXPECT_TRUE(fixture.console().contains(QStringLiteral("✓ Opened in Excel: flight_grid_session1.csv")));
    QFile::remove(opened[0].filePath);
}

// A receiver that has lost its fix still sends location and status records,
// their position, altitude, course and speed all zero: the grid shows those
// cells empty, as the exports and the map skip such records, and the file
// follows. Its satellite count is a true reading and stays.
TEST(GridCSVWriter, GPSRecordsWithoutAFixLeaveTheirCellsEmpty)
{
    auto parser = std::make_shared<SessionDataFakeParser>();
    const int s = parser->addSession();
    parser->add(s, 0x20, 0, gridExportESC(1234));
    parser->add(s, 0x16, 0, sessionDataFix(47.5, 8.25, 1.0, 512.5, 90.0));
    parser->add(s, 0x17, 0, sessionDataStatus(9, 0, 10.0));
    parser->add(s, 0x20, 100, gridExportESC(1200));
    parser->add(s, 0x16, 100, sessionDataFix(-0.0, 0.0, 1.0, 0.0, 0.0));
    parser->add(s, 0x17, 100, sessionDataStatus(0, 0, 0.0));
    GridCSVInput input;
    for (RecordView record : parser->getSessionRecords(s)) input.sensorIndex[record->sensorID()].push_back(record);
    input.sessionNumber = s;
    input.timeBucketCS = 100;
    input.metric = false;
    input.registry = ParameterRegistryManager::applicationShared();
    ASSERT_TRUE(input.registry && input.registry->isLoaded());
    input.enabledColumns = {gridExportColumn("GPS_LOC", "latitude", "Lat"),
                            gridExportColumn("GPS_LOC", "longitude", "Lon"),
                            gridExportColumn("GPS_LOC", "altitude", "Alt"),
                            gridExportColumn("GPS_LOC", "course", "Course"),
                            gridExportColumn("GPS_STATS", "speed", "Speed"),
                            gridExportColumn("GPS_STATS", "numSats", "Sats")};
    const std::optional<std::string> text = buildGridCSV(parser, input, nullptr);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "Time,Lat (\u00B0),Lon (\u00B0),Alt (ft),Course (\u00B0),Speed (mph),Sats\n"
                     "0:10.000,47.5000000,8.2500000,1681.4,90.0,11.5,9\n"
                     "0:11.000,,,,,,0\n");
}
