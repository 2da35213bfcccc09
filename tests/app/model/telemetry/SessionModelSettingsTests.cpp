#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "Core/Support/Format.hpp"
#include "model/ApplicationPaths.hpp"
#include "model/config/HierarchicalConfigManager.hpp"
#include "model/graph/GraphController.hpp"
#include "model/grid/GridController.hpp"
#include "model/gridrows/GridCellValues.hpp"
#include "model/home/SessionsTableModel.hpp"
#include "model/telemetry/SessionTimeText.hpp"
#include "model/telemetry/TelemetryViewModelTestSupport.hpp"
#include "support/RecordingApplicationServices.hpp"
#include "synth/SyntheticLog.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

// A session of ESC records whose electrical RPM reads 1000 (100 × 10).
synth::SynthSession modelSession(const std::string& model, std::uint32_t start)
{
    synth::SynthSession session;
    session.modelName = model;
    session.modelTypeCode = 1;
    session.records.push_back(synth::sessionStartRecord(start));
    for (int i = 0; i < 40; ++i)
        session.records.push_back(synth::makeRecord(start + 10 + static_cast<std::uint32_t>(i) * 10, 0x20,
                                                    {0x00, 0x64, 0x04, 0xB0}));
    return session;
}

// 30 s of ESC records: 5 s idle, 20 s at 20 A, 5 s idle.
synth::SynthSession flownSession(const std::string& model, std::uint32_t start)
{
    synth::SynthSession session;
    session.modelName = model;
    session.modelTypeCode = 1;
    session.records.push_back(synth::sessionStartRecord(start));
    for (int i = 0; i < 300; ++i) {
        const std::uint8_t current = (i >= 50 && i < 250) ? 0x07 : 0x00;  // 0x07D0: 20.00 A
        const std::uint8_t low = current ? 0xD0 : 0x00;
        session.records.push_back(synth::makeRecord(start + 10 + static_cast<std::uint32_t>(i) * 10, 0x20,
                                                    {0x00, 0x64, 0x04, 0xB0, 0x00, 0xFA, current, low, 0xFF, 0xFF,
                                                     0xFF, 0xFF, 0x64, 0x64}));
    }
    return session;
}

const char* const kProParameters = R"("modelParameters": {"defaultModel": {"ESCMaxCurrent": 60, "motorPoles": 6,
                                          "batteryCapacityMAh": 2200, "batteryCellCount": 6}})";
const char* const kGoblinParameters = R"("modelParameters": {"defaultModel": {"ESCMaxCurrent": 160, "motorPoles": 10,
                                             "batteryCapacityMAh": 5000, "batteryCellCount": 12}})";

// One radio's log whose sessions fly two models, each with its own model
// file: the first model's pack and poles, and the second's (and what else
// each file is given).
struct TwoModelLog {
    QTemporaryDir dir;
    RecordingApplicationServices services;
    TelemetryViewModel model;
    std::vector<QString> modelFiles;

    explicit TwoModelLog(const std::string& proSections = kProParameters,
                         const std::string& goblinSections = kGoblinParameters,
                         synth::SynthSession (*session)(const std::string&, std::uint32_t) = modelSession)
    {
        model.setApplicationServices(&services);
        writeModelFile("Session Pro 450", proSections);
        writeModelFile("Session Goblin 700", goblinSections);
        const QString log = dir.filePath(QStringLiteral("Radio.TLM"));
        synth::writeTLM(log.toStdString(), {session("Session Pro 450", 1000), session("Session Goblin 700", 9000),
                                            session("Session Pro 450", 20000)});
        openLogInWorkingFolder(model, dir.filePath(QStringLiteral("work")), log);
    }
    ~TwoModelLog()
    {
        for (const QString& file : modelFiles) QFile::remove(file);
    }
    static QString modelFile(const char* name)
    {
        return applicationSupportDirectory() + QStringLiteral("/Models/") +
               HierarchicalConfigManager::sanitizeModelName(QString::fromUtf8(name)) + QStringLiteral(".mcf.json");
    }
    void writeModelFile(const char* name, const std::string& sections)
    {
        QDir().mkpath(applicationSupportDirectory() + QStringLiteral("/Models"));
        writeViewModelTestFile(modelFile(name), QByteArray(R"({"version": "1.0", )") +
                                                    QByteArray::fromStdString(sections) + QByteArray("}"));
        modelFiles.push_back(modelFile(name));
    }
};

}  // namespace

TEST(SessionModelSettings, EachSessionTakesTheParametersOfItsOwnModel)
{
    TwoModelLog log;
    ASSERT_TRUE(log.model.log().isParsed());
    ASSERT_EQ(log.model.log().sessions().size(), 3u);

    struct Case {
        int session;
        std::int64_t capacity;
        int poles;
        double escMaxCurrent;
        std::int64_t cells;
    };
    const Case cases[] = {{1, 2200, 6, 60.0, 6}, {2, 5000, 10, 160.0, 12}, {3, 2200, 6, 60.0, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.session);
        const auto parameters = log.model.levels().sessionModelParameters(c.session);
        ASSERT_TRUE(parameters);
        EXPECT_EQ(parameters->batteryCapacityMAh, c.capacity);
        EXPECT_EQ(parameters->batteryCellCount, c.cells);
        EXPECT_EQ(log.model.levels().sessionMotorPoles(c.session), c.poles);
        EXPECT_EQ(log.model.levels().sessionRatingInputs(log.model.log().sessions()).at(c.session).escMaxCurrent,
                  c.escMaxCurrent);

        // The grid and the graph of the session in view use its model's poles.
        log.model.setGridSelectedSession(c.session);
        EXPECT_EQ(gridInputsFrom(log.model).motorPoles, c.poles);
        EXPECT_EQ(graphInputsFrom(log.model).motorPoles, c.poles);
    }
    // The settings pages edit the model of the session in view: session 3's 450.
    ASSERT_TRUE(log.model.levels().resolvedModelParameters());
    EXPECT_EQ(log.model.levels().resolvedModelParameters()->batteryCapacityMAh, 2200);
    EXPECT_EQ(log.model.levels().modelParametersSourceLevel(), ConfigLevel::mcf);

    // A grid cell of the ESC's RPM: 1000 electrical RPM is 333 on 6 poles and
    // 200 on 10.
    log.model.setGridSelectedSession(1);
    GridInputs first = gridInputsFrom(log.model);
    log.model.setGridSelectedSession(2);
    GridInputs second = gridInputsFrom(log.model);
    const auto rpmCell = [&log](const GridInputs& in, int session) {
        GridCellContext context;
        context.parser = log.model.log().parser().get();
        context.motorPoles = in.motorPoles;
        context.registry = in.registry;
        const auto records = log.model.log().parser()->getSessionRecords(session);
        return extractFieldValue(context, *records.back(), QStringLiteral("RPM"));
    };
    const auto rpmOfPro = rpmCell(first, 1);
    const auto rpmOfGoblin = rpmCell(second, 2);
    ASSERT_TRUE(rpmOfPro);
    ASSERT_TRUE(rpmOfGoblin);
    EXPECT_TRUE(rpmOfPro->startsWith(QStringLiteral("333"))) << rpmOfPro->toStdString();
    EXPECT_TRUE(rpmOfGoblin->startsWith(QStringLiteral("200"))) << rpmOfGoblin->toStdString();
}

TEST(SessionModelSettings, BatteryFiguresAndTheSessionsTableFollowEachSessionsModel)
{
    TwoModelLog log;
    ASSERT_TRUE(log.model.log().isParsed());
    // The same figures for every session: only the pack they are rated
    // against differs.
    BatteryHealthResult figures;
    figures.cellCount = 6;
    figures.packResistanceMilliOhms = 70.0;
    TelemetryDetection::BatteryHealthMap results;
    for (int session : {1, 2, 3}) results.emplace(session, figures);
    log.model.detection().setBatteryHealthResults(results);
    log.model.detection().recalculateCRateBySessionModel();
    const auto& rated = log.model.detection().batteryHealthResults();
    ASSERT_EQ(rated.size(), 3u);
    // 6 cells × 0.7 V over 0.07 Ω is 60 A: 27.3 C of a 2200 mAh pack, 12 C of 5000 mAh.
    for (int session : {1, 2, 3}) ASSERT_TRUE(rated.at(session).trueCRate) << session;
    EXPECT_NEAR(*rated.at(1).trueCRate, 60.0 / 2.2, 1e-9);
    EXPECT_NEAR(*rated.at(2).trueCRate, 60.0 / 5.0, 1e-9);
    EXPECT_NEAR(*rated.at(3).trueCRate, 60.0 / 2.2, 1e-9);
    EXPECT_EQ(rated.at(2).capacitySourceDescription, std::optional<std::string>("User-entered (5000 mAh)"));

    SessionsTableModel table(log.model);
    ASSERT_EQ(table.rowCount(), 3);
    EXPECT_EQ(table.cellInputs(0, capacityColumn).capacityMAh, std::optional<int>(2200));
    EXPECT_EQ(table.cellInputs(1, capacityColumn).capacityMAh, std::optional<int>(5000));
    EXPECT_EQ(table.cellInputs(2, capacityColumn).capacityMAh, std::optional<int>(2200));
}

TEST(SessionModelSettings, TheSettingsAndTheirModelLevelFollowTheSessionInView)
{
    TwoModelLog log;
    ASSERT_TRUE(log.model.log().isParsed());
    const auto shownCapacity = [&log] {
        const auto parameters = log.model.levels().resolvedModelParameters();
        return parameters ? parameters->batteryCapacityMAh : std::nullopt;
    };
    EXPECT_EQ(log.model.gridSelectedSession(), 1);
    EXPECT_EQ(log.model.levels().hierarchicalConfig().modelName(), std::optional<QString>("Session Pro 450"));
    EXPECT_EQ(shownCapacity(), 2200);

    const int versionBefore = log.model.levels().tcfVersion();
    log.model.setGridSelectedSession(2);
    EXPECT_EQ(log.model.levels().hierarchicalConfig().modelName(), std::optional<QString>("Session Goblin 700"));
    EXPECT_EQ(shownCapacity(), 5000);
    EXPECT_EQ(log.model.levels().resolvedModelParameters()->motorPoles, 10);
    EXPECT_GT(log.model.levels().tcfVersion(), versionBefore);  // the pages redraw
    // Every session keeps its own model's parameters.
    EXPECT_EQ(log.model.levels().sessionModelParameters(1)->batteryCapacityMAh, 2200);
    EXPECT_EQ(log.model.levels().sessionModelParameters(2)->batteryCapacityMAh, 5000);
    EXPECT_EQ(log.model.levels().sessionModelParameters(3)->batteryCapacityMAh, 2200);

    // A save at "Current Model" goes into the shown session's model's file.
    ResolvedModelParameters edited = *log.model.levels().resolvedModelParameters();
    edited.batteryCapacityMAh = 5100;
    log.model.levels().setModelParametersSourceLevel(ConfigLevel::mcf);
    log.model.saves().updateModelParametersSettings(edited);
    const auto goblinFile = readViewModelTestJson(TwoModelLog::modelFile("Session Goblin 700"));
    const auto proFile = readViewModelTestJson(TwoModelLog::modelFile("Session Pro 450"));
    ASSERT_TRUE(goblinFile && proFile);
    EXPECT_EQ((*goblinFile)["modelParameters"]["defaultModel"]["batteryCapacityMAh"], 5100);
    EXPECT_EQ((*proFile)["modelParameters"]["defaultModel"]["batteryCapacityMAh"], 2200);

    // Back on a 450's session, the pages show the 450 again; the Goblin keeps its save.
    log.model.setGridSelectedSession(3);
    EXPECT_EQ(log.model.levels().hierarchicalConfig().modelName(), std::optional<QString>("Session Pro 450"));
    EXPECT_EQ(shownCapacity(), 2200);
    EXPECT_EQ(log.model.levels().sessionModelParameters(2)->batteryCapacityMAh, 5100);
    // Another session of the same model moves nothing.
    const int versionOnThe450 = log.model.levels().tcfVersion();
    log.model.setGridSelectedSession(1);
    EXPECT_EQ(log.model.levels().tcfVersion(), versionOnThe450);
}

TEST(SessionModelSettings, FlightDetectionJudgesEachSessionWithItsOwnModelsThresholds)
{
    // 20 A is 12.5 % of the Goblin's 160 A ESC, over its 10 % threshold; and
    // 33 % of the 450's 60 A, under the 50 % the 450's file asks for.
    const auto detection = [](double threshold, double padding) {
        return cformat(R"("flightDetection": {"esc": {"enabled": true, "takeoffDetection": {
                               "currentThresholdPercent": %.2f, "minDurationSeconds": 5, "upperThresholdPercent": 0.9,
                               "upperMinDurationSeconds": 60, "rollingAverageSamples": 3, "gapToleranceSeconds": 1}},
                           "altitude": {"enabled": false},
                           "autoTimeRange": {"enabled": true, "paddingSeconds": %.1f}})",
                       threshold, padding);
    };
    TwoModelLog log(std::string(kProParameters) + ", " + detection(0.5, 15.0),
                    std::string(kGoblinParameters) + ", " + detection(0.1, 2.0), flownSession);
    ASSERT_TRUE(log.model.log().isParsed());
    ASSERT_EQ(log.model.gridSelectedSession(), 1);  // the 450's settings are the ones shown

    log.model.detection().detectFlights();
    ASSERT_TRUE(spinEventLoopUntil(
        [&log] { return !log.model.isProcessing() && !log.model.levels().isWritingPerLogFiles(); }, 60000));

    const auto& verdicts = log.model.detection().flightVerdicts();
    ASSERT_EQ(verdicts.size(), 3u);
    EXPECT_FALSE(verdicts.at(1).flightDetected);
    EXPECT_TRUE(verdicts.at(2).flightDetected);
    EXPECT_FALSE(verdicts.at(3).flightDetected);

    // The Goblin's flight is trimmed with the Goblin's padding: 20 s of
    // flight and 2 s each side, not 15.
    const auto file = readViewModelTestJson(*log.model.levels().tcfFileURL());
    ASSERT_TRUE(file);
    const OrderedJson goblin = (*file)["sessionControl"]["2"];
    ASSERT_TRUE(goblin["startTime"].is_string() && goblin["endTime"].is_string());
    const auto start = parseSessionTimeText(QString::fromStdString(goblin["startTime"].get<std::string>()));
    const auto end = parseSessionTimeText(QString::fromStdString(goblin["endTime"].get<std::string>()));
    ASSERT_TRUE(start && end);
    EXPECT_NEAR((*end - *start) / 100.0, 24.0, 3.0);
    // Neither model's settings became the file's own, to be every model's later.
    EXPECT_EQ((*file)["flightDetection"], OrderedJson::parse(R"({"_inherit": true})"));
    EXPECT_EQ((*file)["modelParameters"], OrderedJson::parse(R"({"_inherit": true})"));
}

// The configuration a session of a several-model log is judged with holds its
// model's whole section, the pack included: one without its per-model table
// would be dropped by the engine's decoder, and the detector would rate the
// battery against no pack at all.
TEST(SessionModelSettings, EachSessionsDetectionSettingsKeepItsModelsPack)
{
    TwoModelLog log;
    ASSERT_TRUE(log.model.log().isParsed());
    struct Case {
        int session;
        std::int64_t capacity;
        double escMaxCurrent;
    };
    for (const Case& c : {Case{1, 2200, 60.0}, Case{2, 5000, 160.0}, Case{3, 2200, 60.0}}) {
        SCOPED_TRACE(c.session);
        const TelemetrySettingsLevels::SessionRatingInputs inputs =
            log.model.levels().sessionRatingInputs(log.model.log().sessions()).at(c.session);
        ASSERT_TRUE(inputs.detectionSettings);
        EXPECT_EQ(inputs.detectionSettings->getBatteryCapacityMAh(), c.capacity);
        EXPECT_EQ(inputs.detectionSettings->getDefaultESCMaxCurrent(), c.escMaxCurrent);
    }
}
