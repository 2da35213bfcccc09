/*
 * Appends fixed folder names to the Documents path, passing an empty path on so that no result
 * starts at the file system root.
 */
#include "model/library/LibraryLocations.hpp"

#include "model/ApplicationPaths.hpp"

namespace veltrana::app {

QString LibraryLocations::libraryRoot()
{
    const QString documents = documentsDirectory();
    return documents.isEmpty() ? QString() : documents + QStringLiteral("/Veltrana Library");
}

QString LibraryLocations::outputRoot()
{
    const QString root = libraryRoot();
    return root.isEmpty() ? QString() : root + QStringLiteral("/Output");
}

}  // namespace veltrana::app
