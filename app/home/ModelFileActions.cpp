/*
 * Carries out the context-menu actions on a library file: show its details, generate TLMX,
 * archive, duplicate, delete and rename. An action that touches a file first releases it from the
 * log or the setup manager where it must, then lets the library do the work, then calls rescan(),
 * whose finish is announced by libraryRescanned. Sheets and queued work outlive the call that
 * started them, so the sheets are held in QPointers and the TLMX report checks that this object
 * still exists.
 */
#include "ModelFileActions.hpp"

#include "FileInfoView.hpp"
#include "RenameModelSheet.hpp"
#include "TextStyles.hpp"
#include "model/home/LibraryScanAwait.hpp"
#include "model/home/ModelRenameText.hpp"
#include "model/library/ModelLibraryManager.hpp"
#include "model/services/ApplicationServices.hpp"
#include "model/setup/ISPMDocument.hpp"
#include "model/setup/ISPMManager.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace veltrana::app {
namespace {

// Compares text only, without touching the disk: "/logs/a/../b.tlm" and "/logs/b.tlm" match, while
// a link to the same file does not. An empty first path matches nothing, so a document without a
// local file is not taken for a file whose path is empty too.
bool isSamePath(const QString& first, const QString& second)
{
    return !first.isEmpty() && QDir::cleanPath(first) == QDir::cleanPath(second);
}

}  // namespace

// The dialog parent is also the QObject parent, so this object is destroyed along with the widget
// its sheets sit on.
ModelFileActions::ModelFileActions(TelemetryViewModel& viewModel, ModelLibraryManager& libraryManager,
                                   ISPMManager& ispmManager, QWidget* dialogParent)
    : QObject(dialogParent),
      viewModel_(viewModel),
      libraryManager_(libraryManager),
      ispmManager_(ispmManager),
      dialogParent_(dialogParent)
{
}

bool ModelFileActions::isOpenLog(const LibraryFile& file) const
{
    const std::optional<QString> open = viewModel_.log().selectedFileURL();
    return open && isSamePath(*open, file.url);
}

bool ModelFileActions::isOpenSetup(const LibraryFile& file) const
{
    const ISPMDocument* document = ispmManager_.document();
    return document && isSamePath(document->sourceURL().toLocalFile(), file.url);
}

void ModelFileActions::rescan()
{
    awaitLibraryScan(libraryManager_, this, [this] { emit libraryRescanned(); });
}

void ModelFileActions::showInfo(const LibraryFile& file)
{
    // At most one info sheet is kept. The old sheet deletes itself later, from the event loop; by
    // then infoSheet_ tracks the new one and is not cleared by it.
    if (infoSheet_) infoSheet_->close();
    auto* sheet = new FileInfoView(file, dialogParent_);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    infoSheet_ = sheet;
    sheet->open();
}

void ModelFileActions::generateTLMX(const LibraryFile& file, bool multiSession)
{
    // Queued, so that the menu that asked has closed before the work starts;
    // the library is rescanned once the files are written.
    QTimer::singleShot(0, this, [this, file, multiSession] {
        viewModel_.exports().generateTLMXToLibrary(
            file, multiSession, [actions = QPointer<ModelFileActions>(this)](const ExportReport& report) {
                // The report may come after this object has gone.
                if (!actions) return;
                const int written = static_cast<int>(report.writtenPaths.size());
                // Sent for a run that wrote nothing as well, so a listener learns of every
                // reported end; the rescan needs at least one new file.
                emit actions->tlmxGenerated(written);
                if (written > 0) actions->rescan();
            });
    });
}

void ModelFileActions::archive(const LibraryFile& file, bool isSetup)
{
    // Closing comes before the library gets the file, so no open document is left pointing at it.
    if (isSetup) {
        if (isOpenSetup(file)) ispmManager_.closeFile();
    } else if (isOpenLog(file)) {
        viewModel_.log().closeFile();
    }
    libraryManager_.archiveFile(file);  // a failure is reported by the library
    rescan();
}

void ModelFileActions::archiveTelemetryFile(const LibraryFile& file) { archive(file, false); }

void ModelFileActions::archiveSetupFile(const LibraryFile& file) { archive(file, true); }

void ModelFileActions::requestDeleteTelemetryFile(const LibraryFile& file) { requestDelete(file); }

void ModelFileActions::requestDeleteSetupFile(const LibraryFile& file) { requestDelete(file); }

void ModelFileActions::requestDelete(const LibraryFile& file)
{
    // Without a desktop to ask, nothing is deleted.
    ApplicationServices* services = viewModel_.applicationServices();
    if (!services) return;
    AlertRequest question{QStringLiteral("Delete \"%1\"?").arg(file.fileName),
                          QStringLiteral("This file will be permanently deleted."),
                          {QStringLiteral("Delete"), QStringLiteral("Cancel")},
                          AlertRequest::Style::warning};
    // A stray Return must not delete anything.
    question.cancelButton = 1;
    question.defaultButton = 1;
    question.destructiveButton = 0;
    const QPointer<ModelFileActions> self(this);
    // The answer is the index of the pressed button, 0 for Delete. The alert can process events
    // while it waits, and this object may be destroyed meanwhile, hence the second test.
    if (services->runAlert(question) != 0 || !self) return;
    deleteFile(file);
}

void ModelFileActions::deleteFile(const LibraryFile& file)
{
    // Whichever list the file came from, nothing keeps it open.
    if (isOpenSetup(file)) ispmManager_.closeFile();
    if (isOpenLog(file)) viewModel_.log().closeFile();
    libraryManager_.deleteFile(file);  // a failure is reported by the library
    rescan();
}

void ModelFileActions::duplicateSetupFile(const LibraryFile& file)
{
    libraryManager_.duplicateISPMFile(file);  // a failure is reported by the library
    rescan();
}

void ModelFileActions::requestRename(const LibraryFile& file)
{
    // Set before the sheet is built, since the sheet starts from this text; from then on
    // textChanged keeps it in step with the typing.
    renameText_ = file.modelName;
    if (renameSheet_) renameSheet_->close();

    auto* sheet = new RenameModelSheet(file, renameText_, dialogParent_);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &RenameModelSheet::textChanged, this, [this](const QString& text) { renameText_ = text; });
    connect(sheet, &RenameModelSheet::renameRequested, this, [this, sheet] { performRename(sheet->file()); });
    renameSheet_ = sheet;
    sheet->open();
}

void ModelFileActions::performRename(const LibraryFile& file)
{
    const QString name = modelNameFromRenameText(renameText_);
    if (name.isEmpty()) return;
    // Asked before the rename, while file.url still names the file on disk.
    const bool wasOpen = isOpenSetup(file);
    const std::optional<QString> newPath = libraryManager_.renameISPMFile(file, name);
    // An open setup is loaded again from its new path, or it would stay tied to the old one.
    if (newPath && wasOpen) ispmManager_.loadFile(*newPath);
    // A refused rename keeps the sheet open with the reason, so the name can
    // be corrected; closing it would leave the user guessing.
    if (!newPath) {
        if (renameSheet_) renameSheet_->showFailure(libraryManager_.lastRenameFailure());
        return;
    }
    // Null when the rename was called without a sheet.
    if (renameSheet_) renameSheet_->accept();
    rescan();
}

}  // namespace veltrana::app
