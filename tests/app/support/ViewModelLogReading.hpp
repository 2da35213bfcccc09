#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QString>

#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::apptest {

// Reads a log through the view model's own queued steps, with `workingFolder`
// as the working folder, and waits by the clock until the read is over. The
// reader's standard-output report is swallowed.
inline void readLogThroughViewModel(app::TelemetryViewModel& model, const QString& logPath,
                                    const QString& workingFolder)
{
    QDir().mkpath(workingFolder);
    model.log().setWorkingDirectory(workingFolder);
    model.log().setWorkingDirectoryAccessOK(true);
    testing::internal::CaptureStdout();
    model.log().setSelectedFileURL(logPath);
    model.log().parseFile();
    QDeadlineTimer deadline(60000);
    while (model.log().isReadRunning() && !deadline.hasExpired()) QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(model.log().isReadRunning()) << "the read of " << logPath.toStdString() << " took over a minute";
}

}  // namespace veltrana::apptest
