// Entry point of the application test programs: a Qt application object for
// the whole run (core-only for the model tests, a widget application under
// the offscreen platform for the page tests) and an isolated home per test.
#include "model/support/BackgroundPool.hpp"
#include "AppTestEnvironment.hpp"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <system_error>

#ifdef VELTRANA_WIDGET_TESTS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace veltrana::apptest {
namespace {

QTemporaryDir* runRoot = nullptr;
QString currentHome;
int testCounter = 0;

void makeFolder(const QString& path) { QDir().mkpath(path); }

class IsolatedHomeListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        currentHome = runRoot->filePath(QStringLiteral("home-%1").arg(++testCounter));
        makeFolder(currentHome);
        qputenv("HOME", currentHome.toLocal8Bit());
        qputenv("XDG_DATA_HOME", (currentHome + "/.local/share").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (currentHome + "/.config").toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (currentHome + "/.cache").toLocal8Bit());
        qputenv("XDG_DOCUMENTS_DIR", (currentHome + "/Documents").toLocal8Bit());
        makeFolder(currentHome + "/Documents");
        // QSettings keeps its folders from the first use in the process;
        // pointing them at the test's home gives every test an empty store.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, testSettingsFolder());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, testSettingsFolder());
    }
};

}  // namespace

QString testHome() { return currentHome; }
QString testDocuments() { return currentHome + "/Documents"; }
QString testSettingsFolder() { return currentHome + "/.config"; }

}  // namespace veltrana::apptest

int main(int argc, char** argv)
{
#ifdef VELTRANA_WIDGET_TESTS
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    ::testing::InitGoogleTest(&argc, argv);
    // Writable standard locations move below ~/.qttest, away from real data,
    // whatever HOME says.
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/veltrana-apptest-XXXXXX"));
    if (!root.isValid()) return 2;
    veltrana::apptest::runRoot = &root;
    // Every temporary file of the run, the tests' own and those the pages
    // write for other applications, stays below the run's root.
    const QString runTemp = root.filePath(QStringLiteral("tmp"));
    QDir().mkpath(runTemp);
    qputenv("TMPDIR", QFile::encodeName(runTemp));
    TestApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("Veltrana"));
    app.setApplicationName(QStringLiteral("Veltrana"));
    ::testing::UnitTest::GetInstance()->listeners().Append(new veltrana::apptest::IsolatedHomeListener);
    const int status = RUN_ALL_TESTS();
    // Work a test left on the pool (a closed log freed in the background)
    // ends while the application and the run's folders still exist.
    veltrana::app::backgroundPool().waitForDone();
    QThreadPool::globalInstance()->waitForDone();
    veltrana::apptest::runRoot = nullptr;
    // Removed by bytes: names that are not UTF-8, which some tests make on
    // purpose, defeat the removal by text names.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(root.path()).toStdString()), ignored);
    return status;
}
