// A pilot's column choice is kept over the columns each log has values for:
// made on one log, it never takes a column away from another that has
// values for it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "model/config/HierarchicalConfigManager.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"
#include "model/telemetry/TelemetryViewModelTestSupport.hpp"
#include "support/RecordingApplicationServices.hpp"
#include "synth/SyntheticFlight.hpp"
#include "synth/SyntheticLog.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

constexpr std::uint8_t kGridChoiceLocationByte = 0x16;
constexpr std::uint8_t kGridChoiceStatusByte = 0x17;

struct GridChoiceFixture {
    QTemporaryDir dir;
    RecordingApplicationServices services;
    TelemetryViewModel model;

    GridChoiceFixture()
    {
        model.setApplicationServices(&services);
        const QString work = dir.filePath(QStringLiteral("work"));
        QDir().mkpath(work);
        model.log().setWorkingDirectory(work);
        model.log().setWorkingDirectoryAccessOK(true);
    }
    // A short flight with every sensor, or without its GPS records.
    QString writeLog(const QString& name, bool withGPS) const
    {
        synth::SyntheticFlightOptions options;
        options.seed = 5;
        options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 1.0, false, "Cub"}};
        synth::SyntheticFlightLog log = synth::generateFlightLog(options);
        if (!withGPS) {
            for (synth::SynthSession& session : log.sessions)
                std::erase_if(session.records, [](const synth::SynthRecord& record) {
                    return record.sensorID == kGridChoiceLocationByte || record.sensorID == kGridChoiceStatusByte;
                });
        }
        const QString path = dir.filePath(name);
        synth::writeTLM(path.toStdString(), log.sessions);
        return path;
    }
    void read(const QString& path)
    {
        model.log().setSelectedFileURL(path);
        model.log().parseFile();
        QDeadlineTimer deadline(60000);
        while (model.log().isReadRunning() && !deadline.hasExpired()) QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        ASSERT_FALSE(model.log().isReadRunning());
        ASSERT_TRUE(model.log().isParsed());
    }
    std::vector<QString> enabled() const
    {
        std::vector<QString> ids;
        for (const GridColumnSpec& column : model.pageSettings().gridDisplayColumns())
            if (column.enabled) ids.push_back(column.id);
        return ids;
    }
    bool shows(const QString& id) const
    {
        const std::vector<QString> ids = enabled();
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }
};

const QString kGridChoiceLatitude = QStringLiteral("GPS_LOC.latitude");
const QString kGridChoiceSpeed = QStringLiteral("GPS_STATS.speed");

}  // namespace

TEST(GridColumnChoice, HidingOnALogWithoutGPSKeepsTheGPSColumnsOfAnotherLog)
{
    GridChoiceFixture f;
    const QString withoutGPS = f.writeLog(QStringLiteral("NoGPS.TLM"), false);
    const QString withGPS = f.writeLog(QStringLiteral("GPS.TLM"), true);

    f.read(withGPS);
    const std::vector<QString> gpsLogOwn = f.enabled();
    ASSERT_TRUE(f.shows(kGridChoiceLatitude));
    ASSERT_TRUE(f.shows(kGridChoiceSpeed));

    f.read(withoutGPS);
    const std::vector<QString> ownColumns = f.enabled();
    ASSERT_GE(ownColumns.size(), 2u);
    EXPECT_FALSE(f.shows(kGridChoiceLatitude));
    // Hide a column both logs have, and leave the page.
    const QString hidden = ownColumns.front();
    f.model.pageSettings().setGridColumnEnabled(hidden, false);
    f.model.pageSettings().saveGridSettings();
    EXPECT_EQ(f.model.levels().gridDisplaySourceLevel(), ConfigLevel::ucf);

    // The log with GPS keeps every column it has values for but the hidden one.
    f.read(withGPS);
    std::vector<QString> expected = gpsLogOwn;
    std::erase(expected, hidden);
    EXPECT_EQ(f.enabled(), expected);
    EXPECT_TRUE(f.shows(kGridChoiceLatitude));
    EXPECT_TRUE(f.shows(kGridChoiceSpeed));

    // Back on the first log the column stays hidden and the rest stay shown.
    f.read(withoutGPS);
    std::vector<QString> remaining = ownColumns;
    std::erase(remaining, hidden);
    EXPECT_EQ(f.enabled(), remaining);

    // Showing it again on one log shows it on both.
    f.model.pageSettings().setGridColumnEnabled(hidden, true);
    f.model.pageSettings().saveGridSettings();
    f.read(withGPS);
    EXPECT_TRUE(f.shows(hidden));
    EXPECT_TRUE(f.shows(kGridChoiceLatitude));
}

TEST(GridColumnChoice, AColumnShownWithoutValuesFollowsThePilotToTheNextLog)
{
    GridChoiceFixture f;
    f.read(f.writeLog(QStringLiteral("NoGPS.TLM"), false));
    f.model.pageSettings().setGridColumnEnabled(kGridChoiceLatitude, true);
    f.model.pageSettings().saveGridSettings();
    f.read(f.writeLog(QStringLiteral("Other.TLM"), false));
    EXPECT_TRUE(f.shows(kGridChoiceLatitude)) << "asked for, so shown although this log has no values for it";
}

TEST(GridColumnChoice, AStoredPlainColumnListLoadsAsColumnsShownFirstHidingNothing)
{
    GridChoiceFixture f;
    const QString withGPS = f.writeLog(QStringLiteral("GPS.TLM"), true);
    f.read(withGPS);
    const std::vector<QString> own = f.enabled();
    ASSERT_GE(own.size(), 3u);
    ASSERT_TRUE(f.shows(QStringLiteral("RX_TELEM.rxVoltage")));
    ASSERT_FALSE(f.shows(QStringLiteral("GYRO.gyroX")));

    // As an earlier version wrote it: the list a log without GPS gave, and
    // a column this log has no values for.
    f.model.levels().hierarchicalConfig().saveSection(ConfigSection::gridDisplay, OrderedJson::parse(R"({"columns": [
        {"sensor": "RX_TELEM", "fields": {"rxVoltage": "last"}, "fieldOrder": ["rxVoltage"]},
        {"sensor": "GYRO", "fields": {"gyroX": "last"}, "fieldOrder": ["gyroX"]}]})"),
                                                     ConfigLevel::ucf);
    f.read(withGPS);
    EXPECT_EQ(f.model.levels().gridDisplaySourceLevel(), ConfigLevel::ucf);
    // The listed columns are shown (the gyro although this log has no
    // values for it), and so is every column the log has values for, each
    // at its place in the catalogue.
    std::vector<QString> expected = own;
    expected.push_back(QStringLiteral("GYRO.gyroX"));
    EXPECT_EQ(f.enabled(), expected);
    EXPECT_TRUE(f.shows(QStringLiteral("RX_TELEM.rxVoltage")));
}

// The sequence as a pilot met it on the shared logs: a column unticked on a
// log without GPS leaves another log's GPS, altitude and speed columns shown.
TEST(GridColumnChoice, UntickingOnTheSharedLogWithoutGPSKeepsTheOtherLogsColumns)
{
    const char* shared = std::getenv("VELTRANA_SHARED_DIR");
    const QDir logs(QString::fromLocal8Bit(shared ? shared : VELTRANA_SHARED_DIR) + QStringLiteral("/realdata/tlm"));
    const QString withoutGPS = logs.filePath(QStringLiteral("POST_610.TLM"));
    const QString withGPS = logs.filePath(QStringLiteral("POST_429.TLM"));
    if (!QFileInfo::exists(withoutGPS) || !QFileInfo::exists(withGPS)) GTEST_SKIP() << "no shared logs";
    GridChoiceFixture f;
    f.read(withGPS);
    const std::vector<QString> own = f.enabled();
    f.read(withoutGPS);
    ASSERT_FALSE(f.shows(kGridChoiceLatitude));
    ASSERT_TRUE(f.shows(QStringLiteral("RX_TELEM.rx3_frameloss")));
    f.model.pageSettings().setGridColumnEnabled(QStringLiteral("RX_TELEM.rx3_frameloss"), false);
    f.model.pageSettings().saveGridSettings();
    f.read(withGPS);
    std::vector<QString> expected = own;
    std::erase(expected, QStringLiteral("RX_TELEM.rx3_frameloss"));
    EXPECT_EQ(f.enabled(), expected);
    EXPECT_TRUE(f.shows(kGridChoiceLatitude));
    EXPECT_TRUE(f.shows(kGridChoiceSpeed));
}
