#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "model/ApplicationPaths.hpp"
#include "model/config/HierarchicalConfigManager.hpp"
#include "model/graph/GraphController.hpp"
#include "model/grid/GridCellValues.hpp"
#include "model/grid/GridController.hpp"
#include "model/home/SessionsTableModel.hpp"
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

// One radio's log whose sessions fly two models, each with its own model
// file: the first model's pack and poles, and the second's.
struct TwoModelLog {
    QTemporaryDir dir;
    RecordingApplicationServices services;
    TelemetryViewModel model;
    std::vector<QString> modelFiles;

    TwoModelLog()
    {
        model.setApplicationServices(&services);
        const QString work = dir.filePath(QStringLiteral("work"));
        QDir().mkpath(work);
        model.setWorkingDirectory(work);
        model.setWorkingDirectoryAccessOK(true);
        writeModelFile("Session Pro 450", R"({"defaultModel": {"ESCMaxCurrent": 60, "motorPoles": 6,
                                                "batteryCapacityMAh": 2200, "batteryCellCount": 6}})");
        writeModelFile("Session Goblin 700", R"({"defaultModel": {"ESCMaxCurrent": 160, "motorPoles": 10,
                                                   "batteryCapacityMAh": 5000, "batteryCellCount": 12}})");
        const QString log = dir.filePath(QStringLiteral("Radio.TLM"));
        synth::writeTLM(log.toStdString(), {modelSession("Session Pro 450", 1000),
                                            modelSession("Session Goblin 700", 9000),
                                            modelSession("Session Pro 450", 20000)});
        model.setSelectedFileURL(log);
        model.parseFile();
        QDeadlineTimer deadline(60000);
        while (model.isReadRunning() && !deadline.hasExpired()) QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    ~TwoModelLog()
    {
        for (const QString& file : modelFiles) QFile::remove(file);
    }
    void writeModelFile(const char* name, const char* modelParameters)
    {
        const QString folder = applicationSupportDirectory() + QStringLiteral("/Models");
        QDir().mkpath(folder);
        const QString file =
            folder + QLatin1Char('/') + HierarchicalConfigManager::sanitizeModelName(QString::fromUtf8(name)) +
            QStringLiteral(".mcf.json");
        writeViewModelTestFile(file, QByteArray(R"({"version": "1.0", "modelParameters": )") + modelParameters +
                                         QByteArray("}"));
        modelFiles.push_back(file);
    }
};

}  // namespace

TEST(SessionModelSettings, EachSessionTakesTheParametersOfItsOwnModel)
{
    TwoModelLog log;
    ASSERT_TRUE(log.model.isParsed());
    ASSERT_EQ(log.model.sessions().size(), 3u);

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
        const auto parameters = log.model.sessionModelParameters(c.session);
        ASSERT_TRUE(parameters);
        EXPECT_EQ(parameters->batteryCapacityMAh, c.capacity);
        EXPECT_EQ(parameters->batteryCellCount, c.cells);
        EXPECT_EQ(log.model.sessionMotorPoles(c.session), c.poles);
        EXPECT_EQ(log.model.sessionRatingInputs(c.session).escMaxCurrent, c.escMaxCurrent);

        // The grid and the graph of the session in view use its model's poles.
        log.model.setGridSelectedSession(c.session);
        EXPECT_EQ(gridInputsFrom(log.model).motorPoles, c.poles);
        EXPECT_EQ(graphInputsFrom(log.model).motorPoles, c.poles);
    }
    // The settings pages keep editing the model the file starts with.
    ASSERT_TRUE(log.model.resolvedModelParameters());
    EXPECT_EQ(log.model.resolvedModelParameters()->batteryCapacityMAh, 2200);
    EXPECT_EQ(log.model.modelParametersSourceLevel(), ConfigLevel::mcf);

    // A grid cell of the ESC's RPM: 1000 electrical RPM is 333 on 6 poles and
    // 200 on 10.
    log.model.setGridSelectedSession(1);
    GridInputs first = gridInputsFrom(log.model);
    log.model.setGridSelectedSession(2);
    GridInputs second = gridInputsFrom(log.model);
    const auto rpmCell = [&log](const GridInputs& in, int session) {
        GridCellContext context;
        context.parser = log.model.parser().get();
        context.motorPoles = in.motorPoles;
        context.registry = in.registry;
        const auto records = log.model.parser()->getSessionRecords(session);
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
    ASSERT_TRUE(log.model.isParsed());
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
