#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <functional>
#include <optional>

#include "Core/Configuration/JsonDecoding.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {

// Reaches the view model's private clearing for tests of what it leaves behind.
class TelemetryViewModelTestAccess {
public:
    static void clearParsedData(TelemetryViewModel& model) { model.log().clearParsedData(); }
    // Writes on a worker; this waits until the per-log file holds it.
    static void applyFlightDetectionResults(TelemetryViewModel& model,
                                            const std::vector<std::pair<int, FlightDetectionResult>>& results,
                                            const QString& tcfPath)
    {
        startApplyingFlightDetectionResults(model, results, tcfPath);
        model.levels().finishPerLogFileWrites();
    }
    // The same, returning once the per-log file was read back (on a worker)
    // and its edits queued, while they may still be written.
    static void startApplyingFlightDetectionResults(TelemetryViewModel& model,
                                                    const std::vector<std::pair<int, FlightDetectionResult>>& results,
                                                    const QString& tcfPath)
    {
        model.detection().applyFlightDetectionResults(results, tcfPath);
        while (model.detection().resultsBeingRead_ > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

}  // namespace veltrana::app

namespace veltrana::apptest {

// Runs the event loop until `done` holds or the time is up; whether it holds.
// The time only stops a test that would hang: under ThreadSanitizer on a busy
// machine a worker's file write took more than five seconds.
inline bool spinEventLoopUntil(const std::function<bool()>& done, int timeoutMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Opens `log` as a pilot does, with `workFolder` (created) as the working
// folder, and waits for the read to end; whether it ended in time.
inline bool openLogInWorkingFolder(app::TelemetryViewModel& model, const QString& workFolder, const QString& log,
                                   int timeoutMs = 60000)
{
    QDir().mkpath(workFolder);
    model.log().setWorkingDirectory(workFolder);
    model.log().setWorkingDirectoryAccessOK(true);
    model.log().setSelectedFileURL(log);
    model.log().parseFile();
    return spinEventLoopUntil([&model] { return !model.log().isReadRunning(); }, timeoutMs);
}

inline void writeViewModelTestFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// The file's JSON object, or nothing when it cannot be read as one.
inline std::optional<OrderedJson> readViewModelTestJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    try {
        OrderedJson json = OrderedJson::parse(file.readAll().toStdString());
        if (!json.is_object()) return std::nullopt;
        return json;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace veltrana::apptest
