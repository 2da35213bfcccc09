#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "FileInfoView.hpp"
#include "RenameModelSheet.hpp"
#include "model/library/LibraryFile.hpp"


namespace veltrana::app {

class ISPMManager;
class ModelLibraryManager;
class TelemetryViewModel;

// The actions behind the context menus of a model's file lists, with the
// sheets and the confirmation they use. Every action that changes files ends
// with a library rescan; the lists then rebuild from the new scan.
//
// The sheets are window-modal over `dialogParent` and never run a nested
// event loop: each is opened and the action goes on when it is answered, so
// a test answers it through the accessors below. The delete confirmation is
// an alert of the view model's desktop services, which a test answers as
// it answers every other.
class ModelFileActions : public QObject {
    Q_OBJECT
public:
    ModelFileActions(TelemetryViewModel& viewModel, ModelLibraryManager& libraryManager, ISPMManager& ispmManager,
                     QWidget* dialogParent);

    void showInfo(const LibraryFile& file);
    void generateTLMX(const LibraryFile& file, bool multiSession);
    void archiveTelemetryFile(const LibraryFile& file);
    void requestDeleteTelemetryFile(const LibraryFile& file);
    void duplicateSetupFile(const LibraryFile& file);
    void requestRename(const LibraryFile& file);
    void archiveSetupFile(const LibraryFile& file);
    void requestDeleteSetupFile(const LibraryFile& file);

    // Deletes the file, closing it first where it is open: what the
    // confirmation's Delete does.
    void deleteFile(const LibraryFile& file);
    // Renames the setup file to the model name the rename text gives; a text
    // that leaves no name changes nothing and keeps the sheet open.
    void performRename(const LibraryFile& file);

    // The rename sheet's text; a rename request starts it at the model name.
    const QString& renameText() const { return renameText_; }

    // The open sheets, or nullptr.
    FileInfoView* infoSheet() const { return infoSheet_; }
    RenameModelSheet* renameSheet() const { return renameSheet_; }

signals:
    // A rescan an action started has finished: models() holds its result.
    void libraryRescanned();
    // A TLMX generation ended, with the number of files it wrote.
    void tlmxGenerated(int filesWritten);

private:
    bool isOpenLog(const LibraryFile& file) const;
    bool isOpenSetup(const LibraryFile& file) const;
    void archive(const LibraryFile& file, bool isSetup);
    void requestDelete(const LibraryFile& file);
    void rescan();

    TelemetryViewModel& viewModel_;
    ModelLibraryManager& libraryManager_;
    ISPMManager& ispmManager_;
    QPointer<QWidget> dialogParent_;

    QPointer<FileInfoView> infoSheet_;
    QPointer<RenameModelSheet> renameSheet_;
    QString renameText_;
};

}  // namespace veltrana::app
