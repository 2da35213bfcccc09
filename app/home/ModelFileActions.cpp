#include "ModelFileActions.hpp"

#include "library/ModelLibraryManager.hpp"
#include "setup/ISPMManager.hpp"
#include "telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {

ModelFileActions::ModelFileActions(TelemetryViewModel& viewModel, ModelLibraryManager& libraryManager,
                                   ISPMManager& ispmManager, QWidget* dialogParent)
    : QObject(dialogParent),
      viewModel_(viewModel),
      libraryManager_(libraryManager),
      ispmManager_(ispmManager),
      dialogParent_(dialogParent)
{
}

void ModelFileActions::showInfo(const LibraryFile&) {}
void ModelFileActions::generateTLMX(const LibraryFile&, bool) {}
void ModelFileActions::archiveTelemetryFile(const LibraryFile&) {}
void ModelFileActions::requestDeleteTelemetryFile(const LibraryFile&) {}
void ModelFileActions::duplicateSetupFile(const LibraryFile&) {}
void ModelFileActions::requestRename(const LibraryFile&) {}
void ModelFileActions::archiveSetupFile(const LibraryFile&) {}
void ModelFileActions::requestDeleteSetupFile(const LibraryFile&) {}

}  // namespace veltrana::app
