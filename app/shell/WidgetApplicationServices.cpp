/*
 * Turns the model's request structs into Qt dialogs and hands back plain values: paths, a button
 * index or a colour name. The file, alert and one-shot colour calls build a dialog on the stack,
 * block in exec() and read the answer before the dialog goes out of scope. The colour panel is
 * different: it is modeless, outlives the call that shows it and reports through two stored
 * callbacks. Showing it again, closing it from code and closing it by hand all pass through
 * endColorLink, so one caller is told of the end at most once.
 */
#include "WidgetApplicationServices.hpp"

#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

#include <utility>

#include "TextStyles.hpp"
#include "model/support/NameCase.hpp"

namespace veltrana::app {
namespace {

// Adds an upper-case twin to each extension, since matching can depend on case: {"csv"} gives
// "Files (*.csv *.CSV)", while {"CSV"} gives one pattern. An empty list gives an empty string.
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
        // Ready-made type filters win over bare extensions; with neither, no filter is set.
        if (!request.fileTypes.isEmpty()) dialog.setNameFilters(request.fileTypes);
        else if (!request.allowedExtensions.isEmpty()) dialog.setNameFilter(nameFilter(request.allowedExtensions));
    }
    if (!request.canCreateFolders) dialog.setOption(QFileDialog::ReadOnly, !request.chooseFolders);
    if (!request.prompt.isEmpty()) dialog.setLabelText(QFileDialog::Accept, request.prompt);
    // Cancelling gives an empty list.
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

// The extension is settled twice when file types are given: the handler below keeps the name field
// in step while the dialog is open, and the check after exec() has the last word. Cancelling gives
// nullopt.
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
        // The handler below only runs on a change of type, so the suffix for the type shown at
        // first is set here.
        dialog.setDefaultSuffix(fileTypeExtension(request.fileTypes.first()));
        // The dialog is both sender and context, so the connection cannot outlive the reference
        // the lambda captures.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
            const QString extension = fileTypeExtension(filter);
            dialog.setDefaultSuffix(extension);
            // This is the object name of the line edit inside Qt's own dialog. If it is not found,
            // the field stays as typed and the path is still corrected after exec().
            if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                if (!name->text().isEmpty()) name->setText(withFileExtension(name->text(), extension));
        });
    } else if (!request.allowedExtensions.isEmpty()) {
        dialog.setNameFilter(nameFilter(request.allowedExtensions));
        // Only completes a name typed without an extension; in this branch a different typed
        // extension is kept.
        dialog.setDefaultSuffix(request.allowedExtensions.first());
    }
    if (!request.prompt.isEmpty()) dialog.setLabelText(QFileDialog::Accept, request.prompt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    QString path = dialog.selectedFiles().first();
    if (!request.fileTypes.isEmpty()) {
        // The chosen type decides, whatever extension was typed.
        const QString extension = fileTypeExtension(dialog.selectedNameFilter());
        // The comparison ignores case, so "flight.CSV" stays as typed under a csv type, while
        // "flight.v2", whose suffix is "v2", goes through withFileExtension. A type that yields no
        // extension leaves the path alone.
        if (!extension.isEmpty() && !sameNameIgnoringCase(QFileInfo(path).suffix(), extension))
            path = withFileExtension(path, extension);
    }
    return path;
}

// Returns the position of the clicked button in the request's list. That works because `buttons`
// is filled in the same order as `titles`; a request without buttons gets a single OK at index 0.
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
    std::vector<QPushButton*> buttons;
    for (int i = 0; i < titles.size(); ++i) {
        // The first button confirms; the others, the last in particular, step back.
        const QMessageBox::ButtonRole role = i == request.destructiveButton ? QMessageBox::DestructiveRole
                                             : i == 0                       ? QMessageBox::AcceptRole
                                                                            : QMessageBox::RejectRole;
        buttons.push_back(box.addButton(titles[i], role));
        if (i == request.destructiveButton) setTextColor(buttons.back(), errorColor());
    }
    const auto named = [&buttons](int index) { return index >= 0 && index < static_cast<int>(buttons.size()); };
    // An index outside the list, such as -1, falls back to the first button, which exists because
    // `titles` is never empty.
    box.setDefaultButton(buttons[named(request.defaultButton) ? static_cast<std::size_t>(request.defaultButton) : 0]);
    const bool hasCancel = named(request.cancelButton);
    if (hasCancel) box.setEscapeButton(buttons[static_cast<std::size_t>(request.cancelButton)]);
    // Wide enough that a message stays on one or two lines.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        // The spacer goes into a new last row across all columns, so its 320 pixels widen the
        // whole box without moving the existing items. The layout takes ownership of it.
        grid->addItem(new QSpacerItem(320, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
    }
    // Reached when none of the listed buttons was clicked: the cancel index if the request names a
    // valid one, else 0.
    return hasCancel ? request.cancelButton : 0;
}

WidgetApplicationServices::~WidgetApplicationServices()
{
    // The panel's handlers reach back here.
    colorChanged_ = nullptr;
    // Cleared directly and not through endColorLink, which would call the caller back in the
    // middle of destruction.
    colorClosed_ = nullptr;
    // The panel is a child of the window, so it may have been deleted with it already; the
    // QPointer is then null and the delete does nothing.
    delete colorPanel_.data();
}

std::optional<QString> WidgetApplicationServices::runColorPanel(const QString& color)
{
    QColorDialog dialog(QColor::fromString(color), window_);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // name() gives the "#rrggbb" form, without alpha.
    return dialog.selectedColor().name();
}

// One panel serves all callers. A new call first ends the previous caller's link, running its
// `closed`, then reuses the open panel or builds another.
void WidgetApplicationServices::showColorPanel(const QString& color, std::function<void(const QString& color)> changed,
                                               std::function<void()> closed)
{
    endColorLink();
    if (!colorPanel_) {
        colorPanel_ = new QColorDialog(window_);
        // Closing deletes the dialog and the QPointer turns null, so the next call builds a fresh
        // one. The connections sit in this block so that a reused panel does not get them twice.
        colorPanel_->setAttribute(Qt::WA_DeleteOnClose);
        colorPanel_->setOption(QColorDialog::ShowAlphaChannel, false);
        colorPanel_->setOption(QColorDialog::NoButtons, true);
        colorPanel_->setModal(false);
        QObject::connect(colorPanel_, &QColorDialog::currentColorChanged, colorPanel_, [this](const QColor& chosen) {
            if (colorChanged_) colorChanged_(chosen.name());
        });
        // Covers the user closing the panel, which no call from the application announces.
        QObject::connect(colorPanel_, &QColorDialog::finished, colorPanel_, [this] { endColorLink(); });
    }
    // Set before the link is made: the colour it starts at is no choice.
    colorPanel_->setCurrentColor(QColor::fromString(color));
    colorChanged_ = std::move(changed);
    colorClosed_ = std::move(closed);
    colorPanel_->show();
    colorPanel_->raise();
    colorPanel_->activateWindow();
}

void WidgetApplicationServices::closeColorPanel()
{
    // The link ends before the panel closes, so the finished signal finds both callbacks empty and
    // `closed` does not run a second time.
    endColorLink();
    if (colorPanel_) colorPanel_->close();
}

void WidgetApplicationServices::endColorLink()
{
    colorChanged_ = nullptr;
    // The member is emptied before the callback runs, so a callback that calls closeColorPanel in
    // turn does not run itself again.
    if (std::function<void()> closed = std::exchange(colorClosed_, nullptr)) closed();
}

bool WidgetApplicationServices::openExternally(const QUrl& url) { return QDesktopServices::openUrl(url); }

bool WidgetApplicationServices::openWithApplication(const QString& filePath, const QString& applicationId)
{
    // The application is named by its program name here; it receives the
    // file as its one argument, never through a shell.
    const QString program = QStandardPaths::findExecutable(applicationId);
    if (program.isEmpty()) return false;
    // True means the program was started, not that it could read the file. The process is detached
    // and keeps running after this application ends.
    return QProcess::startDetached(program, {filePath});
}

}  // namespace veltrana::app
