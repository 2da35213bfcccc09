#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "library/LibraryFile.hpp"

namespace veltrana::app {

class ISPMManager;
class ModelLibraryManager;
class TelemetryViewModel;

// The actions behind the context menus of a model's file lists, with the
// sheets and the confirmation they use. Every action that changes files ends
// with a library rescan; the lists then rebuild from the new scan.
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

private:
    TelemetryViewModel& viewModel_;
    ModelLibraryManager& libraryManager_;
    ISPMManager& ispmManager_;
    QPointer<QWidget> dialogParent_;
};

}  // namespace veltrana::app
