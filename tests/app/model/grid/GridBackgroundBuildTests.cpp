#include <gtest/gtest.h>

#include "GridTestSupport.hpp"
#include "model/grid/GridController.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

namespace {

// The first cell of every row, with its time: enough to tell two logs'
// rows apart.
std::vector<QString> rowTimes(const std::vector<DataRow>& rows)
{
    std::vector<QString> times;
    for (const DataRow& row : rows) times.push_back(row.time);
    return times;
}

}  // namespace

// The rows built on the thread pool are exactly those of the build on the
// caller's thread, in build order and under a sort.
TEST(GridBackgroundBuild, RowsEqualTheSynchronousBuildOnARealLog)
{
    auto log = GridRealLog::open("POST_474_2.TLM");
    if (!log) GTEST_SKIP() << "real logs absent";
    struct Case {
        std::uint32_t bucket;
        std::optional<QString> sortColumn;
    };
    for (const Case& k : {Case{100, std::nullopt}, Case{10, std::nullopt}, Case{100, QStringLiteral("0x7E")}}) {
        const GridInputs in = log->inputs(1, k.bucket);
        std::vector<DataRow> expected = buildGridRows(in);
        ASSERT_GT(expected.size(), 100u);
        GridController controller;
        controller.setInputs(in);
        if (k.sortColumn) {
            controller.toggleSort(*k.sortColumn);
            sortGridRows(expected, *k.sortColumn, true);
        }
        int rowsChanged = 0;
        QObject::connect(&controller, &GridController::rowsChanged, [&] { ++rowsChanged; });
        controller.rebuildDataRows();
        EXPECT_TRUE(controller.isBuilding());
        EXPECT_TRUE(controller.rows().empty());  // nothing is built on the caller's thread
        ASSERT_TRUE(waitForGridRows(controller));
        EXPECT_EQ(rowsChanged, 1);
        EXPECT_EQ(controller.rows(), expected) << "bucket " << k.bucket;
        EXPECT_TRUE(controller.durationText().has_value());
    }
}

// A log opened while the grid of the previous one is still being built:
// the old rows are never shown, whether or not the new log's build has
// started yet.
TEST(GridBackgroundBuild, ALogReloadedDuringABuildNeverShowsTheOldRows)
{
    auto older = GridRealLog::open("POST_474_2.TLM");
    auto newer = GridRealLog::open("GPS-Sample.TLM");
    if (!older || !newer) GTEST_SKIP() << "real logs absent";
    GridInputs olderInputs = older->inputs(1, 10);
    olderInputs.logGeneration = 1;
    GridInputs newerInputs = newer->inputs(1, 100);
    newerInputs.logGeneration = 2;
    const std::vector<QString> olderTimes = rowTimes(buildGridRows(olderInputs));
    const std::vector<DataRow> newerRows = buildGridRows(newerInputs);
    ASSERT_NE(olderTimes, rowTimes(newerRows));

    for (const bool rebuildNewer : {false, true}) {
        GridController controller;
        std::vector<std::vector<QString>> shown;
        QObject::connect(&controller, &GridController::rowsChanged,
                         [&] { shown.push_back(rowTimes(controller.rows())); });
        controller.setInputs(olderInputs);
        controller.rebuildDataRows();
        controller.setInputs(newerInputs);  // the log was read again meanwhile
        if (rebuildNewer) controller.rebuildDataRows();
        ASSERT_TRUE(waitForGridRows(controller));
        for (const auto& times : shown) EXPECT_NE(times, olderTimes);
        if (rebuildNewer) {
            EXPECT_EQ(controller.rows(), newerRows);
        } else {
            EXPECT_TRUE(controller.rows().empty());
        }
    }

    // Rows shown for one log are dropped as soon as another is open.
    GridController controller;
    controller.setInputs(olderInputs);
    controller.rebuildDataRows();
    ASSERT_TRUE(waitForGridRows(controller));
    ASSERT_EQ(rowTimes(controller.rows()), olderTimes);
    int rowsChanged = 0;
    QObject::connect(&controller, &GridController::rowsChanged, [&] { ++rowsChanged; });
    controller.setInputs(newerInputs);
    EXPECT_TRUE(controller.rows().empty());
    EXPECT_EQ(rowsChanged, 1);
}
