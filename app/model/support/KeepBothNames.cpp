/*
 * Builds numbered variants of a file path, probes the disk for the first unused one, and strips
 * such a number off again. The probe reserves nothing, so its answer can be outdated once another
 * entry appears.
 */
#include "model/support/KeepBothNames.hpp"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "model/support/LocalPath.hpp"

namespace veltrana::app {

// exists() follows a link to its target, so a dangling link needs the second test.
bool entryExistsAt(const QString& path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }

QString numberedExportPath(const QString& path, unsigned n)
{
    if (n == 0) return path;
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    // Only the last suffix is split off: "a.tar.gz" with n = 1 becomes "a.tar 2.gz".
    const QString stem = info.dir().filePath(suffix.isEmpty() ? info.fileName() : info.completeBaseName());
    return stem + QLatin1Char(' ') + QString::number(n + 1) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

std::string numberedExportLocalPath(const std::string& path, unsigned n)
{
    return localPath(numberedExportPath(fromLocalPath(path), n));
}

QString nextFreeExportPath(const QString& path)
{
    for (unsigned n = 0;; ++n) {
        const QString candidate = numberedExportPath(path, n);
        if (!entryExistsAt(candidate)) return candidate;
    }
}

QString keptBesideName(const QString& fileName)
{
    thread_local const QRegularExpression numbered(QStringLiteral(R"(^(.+) ([2-9]|[1-9]\d+)(\.[^.]+)?$)"));
    const QRegularExpressionMatch match = numbered.match(fileName);
    return match.hasMatch() ? match.captured(1) + match.captured(3) : QString();
}

}  // namespace veltrana::app
