#include "model/telemetry/ExistingExportFiles.hpp"

#include <QDir>
#include <QFileInfo>

#include "model/services/ApplicationServices.hpp"
#include "model/support/LocalPath.hpp"

namespace veltrana::app {
namespace {

// A dangling link under the name is an entry all the same.
bool entryExists(const QString& path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }

QString quoted(const QString& name) { return QStringLiteral("\u201C") + name + QStringLiteral("\u201D"); }

}  // namespace

QStringList existingFiles(const QStringList& paths)
{
    QStringList existing;
    for (const QString& path : paths) {
        if (entryExists(path)) existing << path;
    }
    return existing;
}

ExistingFileChoice askAboutExistingFiles(ApplicationServices* services, const QStringList& existing)
{
    if (existing.isEmpty() || !services) return ExistingFileChoice::replace;
    AlertRequest question;
    question.style = AlertRequest::Style::warning;
    question.buttons = {QStringLiteral("Replace"), QStringLiteral("Keep Both"), QStringLiteral("Cancel")};
    question.cancelButton = kCancelButton;
    const QString first = QFileInfo(existing.front()).fileName();
    if (existing.size() == 1) {
        question.message = quoted(first) + QStringLiteral(" already exists. Do you want to replace it?");
        question.informativeText = QStringLiteral("Keep Both saves the new file as ") +
                                   quoted(QFileInfo(nextFreeExportPath(existing.front())).fileName()) +
                                   QStringLiteral(".");
    } else {
        question.message = QStringLiteral("%1 files of this export already exist. Do you want to replace them?")
                               .arg(existing.size());
        question.informativeText = QStringLiteral("Among them ") + quoted(first) +
                                   QStringLiteral(". Keep Both saves each new file under the next free name, as ") +
                                   quoted(QFileInfo(nextFreeExportPath(existing.front())).fileName()) +
                                   QStringLiteral(".");
    }
    switch (services->runAlert(question)) {
    case kReplaceButton: return ExistingFileChoice::replace;
    case kKeepBothButton: return ExistingFileChoice::keepBoth;
    default: return ExistingFileChoice::cancel;
    }
}

QString numberedExportPath(const QString& path, unsigned n)
{
    if (n == 0) return path;
    const QFileInfo info(path);
    const QString suffix = info.suffix();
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
        if (!entryExists(candidate)) return candidate;
    }
}

std::optional<QString> exportPathAfter(ExistingFileChoice choice, const QString& path)
{
    switch (choice) {
    case ExistingFileChoice::replace: return path;
    case ExistingFileChoice::keepBoth: return nextFreeExportPath(path);
    case ExistingFileChoice::cancel: break;
    }
    return std::nullopt;
}

}  // namespace veltrana::app
