#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <optional>
#include <string>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "model/home/SessionsTableModel.hpp"
#include "model/telemetry/FlightDetectionRunTestSupport.hpp"
#include "model/telemetry/TelemetryViewModelOpeningTestSupport.hpp"
#include "model/telemetry/TelemetryViewModelTestSupport.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

// The bundled example log (an eight-minute flight, then two minutes on the
// ground, of the model "Synth Trainer") copied into the fixture's folder
// under `name`: copies are byte for byte the same log.
QString copyOfExampleLog(const OpeningFixture& f, const QString& name)
{
    const QString copy = f.dir.filePath(name);
    QFile::copy(QStringLiteral(VELTRANA_SOURCE_DIR "/examples/example_20250601.tlm"), copy);
    return copy;
}

QString perLogFileOf(const OpeningFixture& f, const QString& logName)
{
    return f.workingFolder() + QLatin1Char('/') + QFileInfo(logName).completeBaseName() + QStringLiteral(".json");
}

// Saves the pack's capacity where the model parameters page would.
void saveCapacity(OpeningFixture& f, int capacityMAh)
{
    ResolvedModelParameters parameters = f.model.levels().resolvedModelParameters().value_or(ResolvedModelParameters{});
    parameters.batteryCapacityMAh = capacityMAh;
    f.model.saves().updateModelParametersSettings(parameters);
}

bool waitForBatteryFigures(OpeningFixture& f)
{
    return spinEventLoopUntil([&f] {
        return !f.model.isProcessing() && !f.model.levels().isWritingPerLogFiles() &&
               f.model.detection().batteryHealthResults().count(1) > 0;
    });
}

// What the Home page's table and battery sheet show of the flown session.
struct ShownBattery {
    QString batteryEnd;
    QString cRate;
    std::optional<std::string> capacitySource;
};

ShownBattery shownBattery(TelemetryViewModel& model)
{
    SessionsTableModel table(model);
    const auto& figures = model.detection().batteryHealthResults();
    const auto found = figures.find(1);
    return {table.cell(0, batteryEndColumn).text, table.cell(0, cRateColumn).text,
            found != figures.end() ? found->second.capacitySourceDescription : std::nullopt};
}

}  // namespace

// Two copies of one log, the first detected while the model's pack was
// 3,000 mAh: after the model is given 5,000 mAh, both show the 5,000 mAh
// figures, and the page saves where the value shown lives.
TEST(DetectionLeavesSettingsAtTheirLevels, ALaterModelEditReachesTheDetectedLog)
{
    OpeningFixture f;
    f.useWorkingFolder();
    const QString detected = copyOfExampleLog(f, QStringLiteral("Detected.TLM"));
    const QString untouched = copyOfExampleLog(f, QStringLiteral("Untouched.TLM"));

    f.read(detected);
    ASSERT_TRUE(f.model.log().isParsed());
    ASSERT_EQ(f.model.levels().modelParametersSourceLevel(), ConfigLevel::mcf);
    saveCapacity(f, 3000);
    f.model.detection().detectFlights();
    ASSERT_TRUE(waitForBatteryFigures(f));
    EXPECT_EQ(shownBattery(f.model).capacitySource, std::optional<std::string>("User-entered (3000 mAh)"));
    // Only the verdicts went into the log's own file.
    const OrderedJson perLog = readViewModelTestJson(perLogFileOf(f, detected)).value();
    EXPECT_EQ(perLog["sessionControl"]["1"]["flightDetection"], "true");
    EXPECT_EQ(perLog["modelParameters"], OrderedJson::parse(R"({"_inherit": true})"));
    EXPECT_EQ(perLog["flightDetection"], OrderedJson::parse(R"({"_inherit": true})"));

    f.read(untouched);
    saveCapacity(f, 5000);
    f.model.detection().detectFlights();
    ASSERT_TRUE(waitForBatteryFigures(f));
    const ShownBattery expected = shownBattery(f.model);
    EXPECT_EQ(expected.capacitySource, std::optional<std::string>("User-entered (5000 mAh)"));

    f.read(detected);
    ASSERT_TRUE(waitForBatteryFigures(f));
    const ShownBattery shown = shownBattery(f.model);
    EXPECT_EQ(shown.batteryEnd, expected.batteryEnd);
    EXPECT_EQ(shown.cRate, expected.cRate);
    EXPECT_EQ(shown.capacitySource, expected.capacitySource);
    EXPECT_EQ(f.model.levels().resolvedModelParameters()->batteryCapacityMAh, 5000);
    EXPECT_EQ(f.model.levels().modelParametersSourceLevel(), ConfigLevel::mcf);
}

// A per-log file written while detection still copied the settings it
// resolved: a section that holds only what the levels above resolve to now
// is read as inheriting; any other is the pilot's own, and the model page
// then saves to "Current File", where it lives.
TEST(DetectionLeavesSettingsAtTheirLevels, AnOlderPerLogCopyReadsAsInheritingOnlyWhileItEqualsTheLevelsAbove)
{
    const char* const copiedModel = R"({"defaultModel": {"ESCMaxCurrent": 50.0, "motorPoles": 14,
                                        "batteryCapacityMAh": 3000}, "models": {}})";
    struct Case {
        const char* name;
        const char* perLogModel;
        int modelFileCapacity;
        ConfigLevel expectedLevel;
        int expectedCapacity;
    };
    const Case cases[] = {
        {"a copy equal to the model", copiedModel, 3000, ConfigLevel::mcf, 3000},
        {"a copy the model has moved on from", copiedModel, 5000, ConfigLevel::tcf, 3000},
        {"equal, with a per-model entry of its own",
         R"({"defaultModel": {"ESCMaxCurrent": 50.0, "motorPoles": 14, "batteryCapacityMAh": 3000},
             "models": {"Cub": {"ESCMaxCurrent": 40.0}}})",
         3000, ConfigLevel::tcf, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpeningFixture f;
        f.useWorkingFolder();
        const QString log = copyOfExampleLog(f, QStringLiteral("Older.TLM"));
        f.read(log);
        ASSERT_TRUE(f.model.log().isParsed());
        saveCapacity(f, c.modelFileCapacity);
        ASSERT_TRUE(f.model.levels().resolvedFlightDetection());
        // Every threshold filled in, as detection wrote it from the levels.
        const OrderedJson copiedDetection = flightDetectionJSON(*f.model.levels().resolvedFlightDetection());
        OrderedJson detection = copiedDetection;
        detection["esc"]["takeoffDetection"]["minDurationSeconds"] = 4.0;

        f.model.levels().finishPerLogFileWrites();
        const QString perLogPath = perLogFileOf(f, log);
        OrderedJson perLog = readViewModelTestJson(perLogPath).value();
        perLog["modelParameters"] = OrderedJson::parse(c.perLogModel);
        perLog["flightDetection"] = copiedDetection;
        writeViewModelTestFile(perLogPath, QByteArray::fromStdString(perLog.dump(2)));
        f.model.log().reloadFile();
        f.waitForRead();
        EXPECT_NE(f.model.levels().flightDetectionSourceLevel(), ConfigLevel::tcf);
        EXPECT_EQ(f.model.levels().modelParametersSourceLevel(), c.expectedLevel);
        ASSERT_TRUE(f.model.levels().resolvedModelParameters());
        EXPECT_EQ(f.model.levels().resolvedModelParameters()->batteryCapacityMAh, c.expectedCapacity);
        EXPECT_EQ(readViewModelTestJson(perLogPath).value(), perLog) << "reading writes nothing";

        // A threshold of the pilot's own keeps the section in the log's file.
        perLog["flightDetection"] = detection;
        writeViewModelTestFile(perLogPath, QByteArray::fromStdString(perLog.dump(2)));
        f.model.log().reloadFile();
        f.waitForRead();
        EXPECT_EQ(f.model.levels().flightDetectionSourceLevel(), ConfigLevel::tcf);
        EXPECT_EQ(f.model.levels().resolvedFlightDetection()->escMinDurationSeconds, 4.0);
    }
}

// The detector reads the settings as the levels resolve them, one set per
// model flown; the per-log file gets the verdicts and nothing else.
TEST(DetectionLeavesSettingsAtTheirLevels, TheDetectorIsHandedTheResolvedSettingsNotThePerLogFiles)
{
    DetectionRunFixture run;
    ResolvedFlightDetection detection;
    detection.escRollingAverageSamples = 12;
    detection.altitudeSensor = QStringLiteral("sonar");  // unknown: left out, not the whole section
    run.model.levels().setResolvedFlightDetection(detection);
    run.model.levels().setFlightDetectionSourceLevel(ConfigLevel::ucf);
    ResolvedModelParameters parameters;
    parameters.escMaxCurrent = 75.0;
    parameters.batteryCapacityMAh = 2200;
    parameters.flyingStyle = QStringLiteral("typical");
    run.model.levels().setResolvedModelParameters(parameters);

    const auto ratings = run.model.levels().sessionRatingInputs(run.model.log().sessions());
    ASSERT_EQ(ratings.size(), 2u);
    ASSERT_TRUE(ratings.at(1).detectionSettings);
    EXPECT_EQ(ratings.at(1).detectionSettings, ratings.at(2).detectionSettings) << "one set for the one model";
    const ConfigurationManager& settings = *ratings.at(1).detectionSettings;
    EXPECT_EQ(settings.getDefaultESCMaxCurrent(), 75.0);
    EXPECT_EQ(settings.getBatteryCapacityMAh(), std::optional<std::int64_t>(2200));
    EXPECT_EQ(settings.getFlyingStyle(), std::optional<std::string>("typical"));
    EXPECT_EQ(settings.getFlightDetectionParameters().escRollingAverageSamples, 12);

    run.model.detection().detectFlights();
    ASSERT_TRUE(run.waitIdle());
    const OrderedJson file = readViewModelTestJson(run.tcf).value();
    EXPECT_EQ(file["sessionControl"]["1"]["flightDetection"], "true");
    EXPECT_FALSE(file.contains("flightDetection"));
    EXPECT_FALSE(file.contains("modelParameters"));
    EXPECT_FALSE(run.console().contains(QStringLiteral("Failed to save")));
}
