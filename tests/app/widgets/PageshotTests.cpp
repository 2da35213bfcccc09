/*
 * Runs the page screenshot program as a child process and judges it by its exit code, its printed
 * text and the picture it leaves. One test writes a synthetic log and expects a picture at the
 * main window's default size; the other passes a page name that does not exist and expects exit
 * code 2.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include "MainWindow.hpp"
#include "SummaryPagesTestSupport.hpp"

using namespace veltrana;

namespace {

// Gives -1 both for a run that did not finish and for a crash, so neither passes for an exit code
// the tests expect. On a timeout, output is left as it was.
int runPageshotForTest(const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VELTRANA_PAGESHOT_PATH), arguments);
    // The limit is two minutes. A program that cannot be started also ends up here, as the wait
    // then returns false.
    if (!process.waitForFinished(120000)) {
        process.kill();
        return -1;
    }
    if (output) *output = QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

TEST(Pageshot, SavesTheWindowShowingThePageOfALog)
{
    const QString log = apptest::testHome() + QStringLiteral("/pageshot.TLM");
    synth::SyntheticFlightOptions options;
    options.sessions = {synth::FlightSpec{synth::SessionProfile::flight, 0.5}};
    synth::writeFlightLog(log.toStdString(), options);
    const QString shot = apptest::summaryPagesShotPath(QStringLiteral("pageshot-data-summary.png"));
    // A picture left by an earlier run would let the checks below pass without this run having
    // saved one.
    QFile::remove(shot);

    QString output;
    ASSERT_EQ(runPageshotForTest({log, QStringLiteral("dataSummary"), shot, QStringLiteral("--session"),
                                  QStringLiteral("1")},
                                 &output),
              0)
        << output.toStdString();
    const QImage image(shot);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), app::MainWindow::kDefaultSize);
}

TEST(Pageshot, RefusesAnUnknownPage)
{
    QString output;
    EXPECT_EQ(runPageshotForTest({QStringLiteral("log.TLM"), QStringLiteral("nowhere"), QStringLiteral("out.png")},
                                 &output),
              2);
    EXPECT_TRUE(output.contains(QLatin1String("unknown page"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QLatin1String("dataSummary"))) << output.toStdString();
}

}  // namespace
