/*
 * Checks the two widgets of the telemetry home: the summary region of the selected session, and
 * the placeholder with its picture or message. Both read a telemetry view model and must follow it
 * after they are built, so the tests change the selected session or file on the model and read the
 * widget again at once. The picture tests also depend on process-wide state, an environment
 * variable and a remembered picture, which a scoped helper sets up and puts back.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>

#include <optional>

#include "Core/Support/ResourceLocator.hpp"
#include "HomePicture.hpp"
#include "SessionSummaryRegion.hpp"
#include "SummaryPagesTestSupport.hpp"

using namespace veltrana;
using namespace veltrana::app;

namespace {

TEST(SessionSummaryRegion, FollowsTheSelectedSessionAndItsCachedSummary)
{
    apptest::SummaryPagesLog log;
    log.openSynthetic();
    // Selected before the region is built, so the first checks cover its initial fill; the later
    // selections cover its updates.
    log.model.setGridSelectedSession(1);
    SessionSummaryRegion region(log.model);
    region.resize(900, 400);
    region.show();
    ASSERT_TRUE(region.showsTable());
    EXPECT_EQ(region.countsRow()->titleLabel()->text(), "Data Summary \u2014 Session 1");
    const SessionDataSummary& cached = log.model.log().cachedSessionSummaries().at(1);
    EXPECT_EQ(region.countsRow()->recordsLabel()->text(), QStringLiteral("%1 records").arg(cached.totalRecords));
    EXPECT_EQ(region.tableView()->sensorList()->summary(), cached);
    // The region shows the counts itself, so the table inside it must not have a second counts
    // row.
    EXPECT_EQ(region.tableView()->countsRow(), nullptr);

    // A sensor opened here stays open in the next session that has it.
    SummarySensorList* list = region.tableView()->sensorList();
    ASSERT_TRUE(apptest::summaryPagesClickSensor(list, QStringLiteral("RX_TELEM")));
    // Kept as the number to compare with after the session changes. It must be above zero, or two
    // closed lists would compare as equal.
    const int openRows = apptest::summaryPagesParameterRows(list);
    EXPECT_GT(openRows, 0);
    apptest::summaryPagesShot(&region, QStringLiteral("home-summary-region.png"));
    log.model.setGridSelectedSession(2);
    EXPECT_EQ(region.countsRow()->titleLabel()->text(), "Data Summary \u2014 Session 2");
    EXPECT_TRUE(region.expandedSensors().contains(QStringLiteral("RX_TELEM")));
    // Uses the list pointer taken before the session change, so the region must refill the same
    // list and not replace it.
    EXPECT_EQ(apptest::summaryPagesParameterRows(list), openRows);

    log.model.setGridSelectedSession(7);
    EXPECT_FALSE(region.showsTable());
    EXPECT_EQ(region.emptyLabel()->text(), "No data for Session 7");

    log.model.log().closeFile();
    EXPECT_FALSE(region.showsTable());
}

TEST(SessionSummaryRegion, EmptySessionOfARealLogSaysSo)
{
    apptest::SummaryPagesLog log;
    if (!log.openShared("POST_610.TLM")) GTEST_SKIP() << "no shared POST_610.TLM";
    log.model.setGridSelectedSession(5);
    SessionSummaryRegion region(log.model);
    region.resize(900, 300);
    region.show();
    EXPECT_FALSE(region.showsTable());
    EXPECT_EQ(region.emptyLabel()->text(), "No data for Session 5");
}

// Points the resource locator at a folder of the test (with or without a
// picture) and forgets the loaded picture before and after.
class SummaryRegionPictureFolder {
public:
    explicit SummaryRegionPictureFolder(bool withPicture)
        : folder_(apptest::testHome() + QStringLiteral("/picture-resources"))
    {
        QDir().mkpath(folder_);
        if (withPicture) {
            QImage image(400, 300, QImage::Format_RGB32);
            image.fill(QColor(40, 120, 200));
            image.save(folder_ + QLatin1Char('/') + QLatin1String(kHomePictureFileName), "PNG");
        }
        // Keeps an unset variable apart from one set to an empty value: saved_ stays without a
        // value only in the first case, and the destructor then removes the variable again.
        if (qEnvironmentVariableIsSet(ResourceLocator::kOverrideVariable))
            saved_ = qgetenv(ResourceLocator::kOverrideVariable);
        qputenv(ResourceLocator::kOverrideVariable, QFile::encodeName(folder_));
        // Must come after the variable is set, so that the next request for the picture looks in
        // this folder and does not reuse one loaded earlier.
        forgetHomePictureForTesting();
    }
    ~SummaryRegionPictureFolder()
    {
        if (saved_)
            qputenv(ResourceLocator::kOverrideVariable, *saved_);
        else
            qunsetenv(ResourceLocator::kOverrideVariable);
        forgetHomePictureForTesting();
    }

private:
    QString folder_;
    std::optional<QByteArray> saved_;
};

TEST(TelemetryHomePlaceholder, WithoutThePictureSaysWhetherAFileIsChosen)
{
    // Declared before the placeholder and so destroyed after it: the old variable returns only
    // once the widget is gone.
    SummaryRegionPictureFolder folder(false);
    TelemetryViewModel model;
    TelemetryHomePlaceholder placeholder(model);
    placeholder.resize(800, 500);
    placeholder.show();
    EXPECT_FALSE(placeholder.showsPicture());
    EXPECT_TRUE(placeholder.messageLabel()->isVisible());
    EXPECT_EQ(placeholder.messageLabel()->text(), "No file selected");
    apptest::summaryPagesShot(&placeholder, QStringLiteral("telemetry-home-placeholder.png"));
    // Only the selection changes and nothing is parsed, so the model has a file but no sessions,
    // which is the case the second message stands for.
    model.log().setSelectedFileURL(QStringLiteral("/logs/POST_113.TLM"));
    EXPECT_EQ(placeholder.messageLabel()->text(), "No sessions found");
    model.log().setSelectedFileURL(std::nullopt);
    EXPECT_EQ(placeholder.messageLabel()->text(), "No file selected");
}

TEST(TelemetryHomePlaceholder, ThePictureFillsThePageWithAMargin)
{
    SummaryRegionPictureFolder folder(true);
    TelemetryViewModel model;
    TelemetryHomePlaceholder placeholder(model);
    placeholder.resize(800, 500);
    placeholder.show();
    ASSERT_TRUE(placeholder.showsPicture());
    EXPECT_FALSE(placeholder.messageLabel()->isVisible());
    QApplication::processEvents();
    const QImage shot = placeholder.grab().toImage();
    shot.save(apptest::summaryPagesShotPath(QStringLiteral("telemetry-home-placeholder-picture.png")));
    // The test picture has this one colour throughout, so scaling or cropping it to the page's
    // shape cannot alter the samples. At 800 by 500, the point 400, 250 is the centre, x = 12 lies
    // two pixels inside the margin and x = 5 lies within it.
    const QColor picture(40, 120, 200);
    EXPECT_EQ(shot.pixelColor(400, 250), picture);
    EXPECT_EQ(shot.pixelColor(12, 250), picture);    // inside the 10-pixel margin's edge
    EXPECT_NE(shot.pixelColor(5, 250), picture);     // the margin
    EXPECT_NE(shot.pixelColor(12, 12), picture);     // cut by the rounded corner
}

}  // namespace
