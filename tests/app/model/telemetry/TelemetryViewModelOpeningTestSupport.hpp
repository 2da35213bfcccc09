#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/logging/ConsoleLogger.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"
#include "support/RecordingApplicationServices.hpp"
#include "synth/SyntheticLog.hpp"

namespace veltrana::apptest {

using OpeningCallKind = RecordingApplicationServices::CallKind;

// A model with the recording desktop and a working folder of its own.
struct OpeningFixture {
    QTemporaryDir dir;
    RecordingApplicationServices services;
    app::TelemetryViewModel model;
    std::vector<QString> statuses;

    OpeningFixture()
    {
        model.setApplicationServices(&services);
        QObject::connect(&model, &app::TelemetryViewModel::processingStatusChanged,
                         [this] { statuses.push_back(model.processingStatus()); });
    }
    QString workingFolder() const { return dir.filePath(QStringLiteral("work")); }
    void useWorkingFolder()
    {
        QDir().mkpath(workingFolder());
        model.log().setWorkingDirectory(workingFolder());
        model.log().setWorkingDirectoryAccessOK(true);
    }
    // Reads the file to the end of its last step.
    void read(const QString& path)
    {
        model.log().setSelectedFileURL(path);
        model.log().parseFile();
        waitForRead();
    }
    void waitForRead()
    {
        QDeadlineTimer deadline(60000);
        while (model.log().isReadRunning() && !deadline.hasExpired()) QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        ASSERT_FALSE(model.log().isReadRunning());
    }
    QStringList consoleLines() const { return model.consoleLogger()->output().split(QLatin1Char('\n')); }
};

// Each expected line appears, in this order (other lines may come between).
inline void expectOpeningLinesInOrder(const QStringList& lines, const QStringList& expected)
{
    qsizetype at = 0;
    for (const QString& line : expected) {
        const qsizetype found = lines.indexOf(line, at);
        ASSERT_GE(found, 0) << "missing after line " << at << ": " << line.toStdString() << "\n---\n"
                            << lines.join(QLatin1Char('\n')).toStdString();
        at = found + 1;
    }
}

// Two small sessions of the fixed-wing "Cub": 30 and 12 data records.
inline QString writeOpeningTLM(const QString& path)
{
    synth::writeTLM(path.toStdString(), {synth::simpleSession("Cub", 1000, 30), synth::simpleSession("Cub", 9000, 12)});
    return path;
}

inline QString openingSharedFile(const char* relative)
{
    const char* shared = std::getenv("VELTRANA_SHARED_DIR");
    return QDir(QString::fromLocal8Bit(shared ? shared : VELTRANA_SHARED_DIR) + QStringLiteral("/realdata"))
        .filePath(QString::fromLatin1(relative));
}

// A copy of the log `original` in the folder `folder` of `dir`, under the
// original's name, with `damage` (when given) done to its bytes.
inline QString damagedCopy(const QTemporaryDir& dir, const QString& original,
                           const std::function<void(QByteArray&)>& damage, const QString& folder = QStringLiteral("logs"))
{
    QFile in(original);
    if (!in.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = in.readAll();
    if (damage) damage(bytes);
    QDir().mkpath(dir.filePath(folder));
    const QString copy = QDir(dir.filePath(folder)).filePath(QFileInfo(original).fileName());
    QFile out(copy);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) return {};
    return copy;
}

inline nlohmann::json readOpeningJson(const QString& path)
{
    std::ifstream in(path.toStdString());
    return nlohmann::json::parse(in, nullptr, false);
}

}  // namespace veltrana::apptest
