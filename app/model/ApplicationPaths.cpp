/*
 * Looks up two per-user folders, one through Qt and one through the engine, converting the
 * engine's byte path to a QString.
 */
#include "ApplicationPaths.hpp"

#include <QFile>
#include <QStandardPaths>

#include "Core/Support/UserFolders.hpp"

namespace veltrana::app {

QString applicationSupportDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Veltrana");
}

QString documentsDirectory()
{
    // Unqualified, this name would find the enclosing function itself.
    const std::optional<std::string> folder = veltrana::documentsDirectory();
    return folder ? QFile::decodeName(QByteArray::fromStdString(*folder)) : QString();
}

}  // namespace veltrana::app
