/*
 * Settles what happens when an export would land on files that already exist. existingFiles
 * narrows the planned paths to those taken, askAboutExistingFiles turns that list into one choice
 * for the whole export, and exportPathAfter applies the choice to a single path. No state is kept
 * between the steps, so the disk may change from one to the next.
 */
#include "model/telemetry/ExistingExportFiles.hpp"

#include <QDir>
#include <QFileInfo>

#include "model/services/ApplicationServices.hpp"
#include "model/support/LocalPath.hpp"

namespace veltrana::app {
namespace {

QString quoted(const QString& name) { return QStringLiteral("\u201C") + name + QStringLiteral("\u201D"); }

}  // namespace

QStringList existingFiles(const QStringList& paths)
{
    QStringList existing;
    for (const QString& path : paths) {
        if (entryExistsAt(path)) existing << path;
    }
    return existing;
}

ExistingFileChoice askAboutExistingFiles(ApplicationServices* services, const QStringList& existing)
{
    if (existing.isEmpty() || !services) return ExistingFileChoice::replace;
    AlertRequest question;
    question.style = AlertRequest::Style::warning;
    // The order must match kReplaceButton, kKeepBothButton and kCancelButton (0, 1, 2), because
    // the answer is read below as a position in this list.
    question.buttons = {QStringLiteral("Replace"), QStringLiteral("Keep Both"), QStringLiteral("Cancel")};
    question.cancelButton = kCancelButton;
    const QString first = QFileInfo(existing.front()).fileName();
    if (existing.size() == 1) {
        question.message = quoted(first) + QStringLiteral(" already exists. Do you want to replace it?");
        // The name is a preview: exportPathAfter asks nextFreeExportPath again, so a file created
        // meanwhile can lead to another name.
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
    // An answer other than the first two buttons counts as cancel, so an unexpected value never
    // replaces a file.
    default: return ExistingFileChoice::cancel;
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
