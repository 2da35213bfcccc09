#include "WidgetApplicationServices.hpp"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

namespace veltrana::app {
namespace {

QString nameFilter(const QStringList& extensions)
{
    if (extensions.isEmpty()) return {};
    QStringList patterns;
    for (const QString& extension : extensions) {
        patterns << QStringLiteral("*.") + extension;
        if (extension != extension.toUpper()) patterns << QStringLiteral("*.") + extension.toUpper();
    }
    // Callers that list both spellings themselves get each pattern once.
    patterns.removeDuplicates();
    return QStringLiteral("Files (%1)").arg(patterns.join(QLatin1Char(' ')));
}

QString dialogCaption(const QString& title, const QString& message)
{
    // The file dialog has one caption; the message says what to choose.
    if (title.isEmpty()) return message;
    return message.isEmpty() ? title : title + QStringLiteral(" \u2014 ") + message;
}

}  // namespace

QStringList WidgetApplicationServices::runOpenPanel(const OpenPanelRequest& request)
{
    QFileDialog dialog(window_, dialogCaption(request.title, request.message), request.startFolder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (request.chooseFolders && !request.chooseFiles) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog.setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        if (!request.fileTypes.isEmpty()) dialog.setNameFilters(request.fileTypes);
        else if (!request.allowedExtensions.isEmpty()) dialog.setNameFilter(nameFilter(request.allowedExtensions));
    }
    if (!request.canCreateFolders) dialog.setOption(QFileDialog::ReadOnly, !request.chooseFolders);
    if (!request.prompt.isEmpty()) dialog.setLabelText(QFileDialog::Accept, request.prompt);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

std::optional<QString> WidgetApplicationServices::runSavePanel(const SavePanelRequest& request)
{
    QString start = request.startFolder.isEmpty()
                        ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                        : request.startFolder;
    QFileDialog dialog(window_, dialogCaption(request.title, request.message), start);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectFile(request.suggestedName);
    if (!request.fileTypes.isEmpty()) {
        // Our own dialog, whose name field can follow the type choice.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setNameFilters(request.fileTypes);
        dialog.setDefaultSuffix(fileTypeExtension(request.fileTypes.first()));
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
            const QString extension = fileTypeExtension(filter);
            dialog.setDefaultSuffix(extension);
            if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                if (!name->text().isEmpty()) name->setText(withFileExtension(name->text(), extension));
        });
    } else if (!request.allowedExtensions.isEmpty()) {
        dialog.setNameFilter(nameFilter(request.allowedExtensions));
        dialog.setDefaultSuffix(request.allowedExtensions.first());
    }
    if (!request.prompt.isEmpty()) dialog.setLabelText(QFileDialog::Accept, request.prompt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    QString path = dialog.selectedFiles().first();
    if (!request.fileTypes.isEmpty()) {
        // The chosen type decides, whatever extension was typed.
        const QString extension = fileTypeExtension(dialog.selectedNameFilter());
        if (!extension.isEmpty() && QFileInfo(path).suffix().compare(extension, Qt::CaseInsensitive) != 0)
            path = withFileExtension(path, extension);
    }
    return path;
}

int WidgetApplicationServices::runAlert(const AlertRequest& request)
{
    QMessageBox box(window_);
    switch (request.style) {
    case AlertRequest::Style::informational: box.setIcon(QMessageBox::Information); break;
    case AlertRequest::Style::warning: box.setIcon(QMessageBox::Warning); break;
    case AlertRequest::Style::critical: box.setIcon(QMessageBox::Critical); break;
    }
    box.setWindowTitle(request.message);
    box.setText(request.message);
    box.setInformativeText(request.informativeText);
    const QStringList titles = request.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : request.buttons;
    std::vector<QAbstractButton*> buttons;
    for (int i = 0; i < titles.size(); ++i) {
        // The first button confirms; the others, the last in particular, step back.
        const QMessageBox::ButtonRole role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        buttons.push_back(box.addButton(titles[i], role));
    }
    box.setDefaultButton(static_cast<QPushButton*>(buttons.front()));
    const bool hasCancel = request.cancelButton >= 0 && request.cancelButton < static_cast<int>(buttons.size());
    if (hasCancel) box.setEscapeButton(buttons[static_cast<std::size_t>(request.cancelButton)]);
    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
    }
    return hasCancel ? request.cancelButton : 0;
}

bool WidgetApplicationServices::openExternally(const QUrl& url) { return QDesktopServices::openUrl(url); }

bool WidgetApplicationServices::openWithApplication(const QString& filePath, const QString& applicationId)
{
    // The application is named by its program name here; it receives the
    // file as its one argument, never through a shell.
    const QString program = QStandardPaths::findExecutable(applicationId);
    if (program.isEmpty()) return false;
    return QProcess::startDetached(program, {filePath});
}

}  // namespace veltrana::app
