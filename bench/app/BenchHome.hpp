#pragma once

#include <benchmark/benchmark.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

namespace veltrana::bench {

// Benchmarks write level files, settings and libraries: they go under a
// throwaway home, never the user's.
inline void useThrowawayHome(const QString& home)
{
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
}

// The whole main() of a benchmark program that needs an application object
// (QCoreApplication or QApplication) in a throwaway home. Widgets need a
// platform; benchmarks run on machines without a display.
template <typename Application>
int runBenchmarksInThrowawayHome(int argc, char** argv, const QString& applicationName)
{
    QTemporaryDir home;
    useThrowawayHome(home.path());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    Application application(argc, argv);
    Application::setOrganizationName(QStringLiteral("VeltranaBench"));
    Application::setApplicationName(applicationName);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace veltrana::bench
