#include <gtest/gtest.h>

#include "model/shell/ExportReportPlacement.hpp"

namespace veltrana::app {
namespace {

using Route = ExportReportPlacement::Route;
const Route kHome{1, 0};
const Route kGrid{1, 1};
const QString kFirstLog = QStringLiteral("/logs/day1/POST_429.TLM");
const QString kSecondLog = QStringLiteral("/logs/day2/POST_429.TLM");

TEST(ExportReportPlacement, AReportStaysOnItsPageWhileItsLogIsOpen)
{
    ExportReportPlacement placement;
    const ExportReport saved = ExportReport::written(QStringLiteral("/logs/day1/POST_429_session1.gpx"));
    placement.started(1, kGrid, kFirstLog);
    // The pilot went on to another page before the export came back.
    placement.reported(1, saved, kHome, kFirstLog);
    EXPECT_EQ(placement.reportOn(kGrid), saved);
    EXPECT_EQ(placement.reportOn(kHome), std::nullopt);

    // The same log read again keeps it; dismissing takes it away.
    placement.openLogChanged(kFirstLog);
    EXPECT_EQ(placement.reportOn(kGrid), saved);
    placement.dismiss();
    EXPECT_EQ(placement.reportOn(kGrid), std::nullopt);
}

TEST(ExportReportPlacement, ALogsResultLeavesWithIt)
{
    const ExportReport saved = ExportReport::written(QStringLiteral("/logs/day1/POST_429_session1.gpx"));
    // Another log opened (one of the same name from another folder among
    // them) or the log closed.
    for (const std::optional<QString>& next : {std::optional<QString>(kSecondLog), std::optional<QString>()}) {
        ExportReportPlacement placement;
        placement.started(1, kHome, kFirstLog);
        placement.reported(1, saved, kHome, kFirstLog);
        placement.openLogChanged(next);
        EXPECT_EQ(placement.reportOn(kHome), std::nullopt);

        // An export of the first log that comes back once it has gone is
        // not shown over the pages of the next.
        placement.started(2, kHome, kFirstLog);
        placement.reported(2, ExportReport::nothingWritten(QStringLiteral("the log was closed")), kHome, next);
        EXPECT_EQ(placement.reportOn(kHome), std::nullopt);

        // The next log's own export is.
        placement.started(3, kHome, next);
        placement.reported(3, saved, kHome, next);
        EXPECT_EQ(placement.reportOn(kHome), saved);
    }
}

TEST(ExportReportPlacement, AnExportNobodySawBeginBelongsToThePageAndLogOfNow)
{
    ExportReportPlacement placement;
    const ExportReport refused = ExportReport::nothingWritten(QStringLiteral("no log is open"));
    placement.reported(7, refused, kGrid, std::nullopt);
    EXPECT_EQ(placement.reportOn(kGrid), refused);
    placement.openLogChanged(kFirstLog);
    EXPECT_EQ(placement.reportOn(kGrid), std::nullopt);
}

}  // namespace
}  // namespace veltrana::app
