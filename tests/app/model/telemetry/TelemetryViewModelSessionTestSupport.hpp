#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <optional>
#include <string>

#include "Core/Support/ResourceLocator.hpp"
#include "support/AppTestEnvironment.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {

// Reaches the view model's private steps of reading a log and the grid
// settings' JSON builders.
class TelemetryViewModelSessionTestAccess {
public:
    static void buildSessionDataIndex(TelemetryViewModel& model) { model.log().buildSessionDataIndex(); }
    static OrderedJson buildGridDisplayJSON(const TelemetryViewModel& model) { return model.pageSettings().buildGridDisplayJSON(); }
    static OrderedJson buildUserNamesJSON(const TelemetryViewModel& model) { return model.pageSettings().buildUserNamesJSON(); }
    static void captureFrSkyColumns(TelemetryViewModel& model, const QString& path, const FrSkyMappingConfig& config)
    {
        model.pageSettings().captureFrSkyColumnMappings(path, config);
    }
    static void cleanupFrSkyMappings(TelemetryViewModel& model) { model.pageSettings().cleanupFrSkyMappingsAfterParsing(); }
    static void detectParsedFrSkyColumns(TelemetryViewModel& model, const std::vector<FrSkySession>& sessions)
    {
        model.pageSettings().detectParsedFrSkyColumns(sessions);
    }
};

}  // namespace veltrana::app

namespace veltrana::apptest {

// Points the resource locator at an empty folder of the test while it
// lives, so the Defaults level and the bundled files are what the test puts there.
class ViewModelResourceFolder {
public:
    ViewModelResourceFolder() : folder_(testHome() + QStringLiteral("/vm-resources"))
    {
        QDir().mkpath(folder_);
        if (qEnvironmentVariableIsSet(ResourceLocator::kOverrideVariable)) {
            saved_ = qgetenv(ResourceLocator::kOverrideVariable);
        }
        qputenv(ResourceLocator::kOverrideVariable, QFile::encodeName(folder_));
    }
    ~ViewModelResourceFolder()
    {
        if (saved_) {
            qputenv(ResourceLocator::kOverrideVariable, *saved_);
        } else {
            qunsetenv(ResourceLocator::kOverrideVariable);
        }
    }
    ViewModelResourceFolder(const ViewModelResourceFolder&) = delete;
    ViewModelResourceFolder& operator=(const ViewModelResourceFolder&) = delete;

    QString file(const QString& name) const { return folder_ + QLatin1Char('/') + name; }
    // Copies a file the application ships into the folder.
    void addBundled(const QString& name) const
    {
        QFile::remove(file(name));
        QFile::copy(QStringLiteral(VELTRANA_SOURCE_DIR "/Sources/Resources/") + name, file(name));
    }

private:
    QString folder_;
    std::optional<QByteArray> saved_;
};

inline void writeViewModelLevelFile(const QString& path, const std::string& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    file.write(QByteArray::fromStdString(text));
}

}  // namespace veltrana::apptest
