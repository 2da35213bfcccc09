#include "model/home/LibraryScanAwait.hpp"

#include "model/library/ModelLibraryManager.hpp"

#include <memory>

namespace veltrana::app {

void awaitLibraryScan(ModelLibraryManager& manager, QObject* context, std::function<void()> then)
{
    // A running scan read the folders before our change; the manager starts
    // one more right after it, and that one is ours.
    auto endsToSkip = std::make_shared<int>(manager.isScanning() ? 1 : 0);
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&manager, &ModelLibraryManager::scanFinished, context,
                                   [endsToSkip, connection, then = std::move(then)] {
                                       if ((*endsToSkip)-- > 0) return;
                                       QObject::disconnect(*connection);
                                       then();
                                   });
    manager.scanLibrary();
}

}  // namespace veltrana::app
