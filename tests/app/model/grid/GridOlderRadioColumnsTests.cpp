#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "model/telemetry/TelemetryViewModel.hpp"
#include "model/telemetry/TelemetryViewModelTestSupport.hpp"
#include "support/RecordingApplicationServices.hpp"
#include "synth/SyntheticLog.hpp"

using namespace veltrana;
using namespace veltrana::app;
using namespace veltrana::apptest;

// The first 400 records of POST_101 (an older radio's 0xFE status and 0xFF
// link records under a newer header): bytes 6-7 of its status are 00 in
// every record, and are no signal bytes there. The default grid, the columns
// a log's own readings fill, shows its pack voltage and no signal columns.
TEST(GridOlderRadioColumns, OlderStatusShowsNoSignalColumnsByDefault)
{
    const char* sharedDir = std::getenv("VELTRANA_SHARED_DIR");
    const std::filesystem::path source =
        std::filesystem::path(sharedDir ? sharedDir : VELTRANA_SHARED_DIR) / "realdata" / "tlm" / "POST_101.TLM";
    if (!std::filesystem::exists(source)) GTEST_SKIP() << "../shared is absent: real-data test skipped";
    std::ifstream in(source, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr std::size_t kHeaders = 3 * 36;  // main header, one supplemental block, end of headers
    constexpr std::size_t kRecords = 400;
    ASSERT_GE(bytes.size(), kHeaders + kRecords * 20);
    bytes.resize(kHeaders + kRecords * 20);

    QTemporaryDir dir;
    RecordingApplicationServices services;
    TelemetryViewModel model;
    model.setApplicationServices(&services);
    const QString log = dir.filePath(QStringLiteral("POST_101_cut.TLM"));
    synth::writeBytes(log.toStdString(), bytes);
    ASSERT_TRUE(openLogInWorkingFolder(model, dir.filePath(QStringLiteral("work")), log));
    ASSERT_TRUE(model.log().isParsed());

    std::vector<QString> shown;
    for (const GridColumnSpec& column : model.pageSettings().gridDisplayColumns())
        if (column.enabled) shown.push_back(column.id);
    const auto has = [&shown](const char* id) { return std::find(shown.begin(), shown.end(), id) != shown.end(); };
    EXPECT_TRUE(has("STANDARD_TELEM.voltage"));
    EXPECT_TRUE(has("RX_TELEM.rxVoltage"));
    EXPECT_FALSE(has("STANDARD_TELEM.dBm_A"));
    EXPECT_FALSE(has("STANDARD_TELEM.RSSI"));
}
