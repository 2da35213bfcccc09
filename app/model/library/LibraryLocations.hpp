#pragma once

#include <QString>

namespace veltrana::app {

// Where the model library lives: "Veltrana Library" in the user's Documents
// folder, with "Output" inside it for files made from library logs.
// Recomputed on each call; nothing is created. Both are empty when the user
// has no Documents folder.
class LibraryLocations {
public:
    static QString libraryRoot();
    static QString outputRoot();
};

}  // namespace veltrana::app
