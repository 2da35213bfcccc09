#pragma once

#include <optional>
#include <string>

namespace veltrana {

// The user's Documents folder, the one answer for the engine and the
// application alike (the model library and the state provider's debug file
// must agree on it): $XDG_DOCUMENTS_DIR when set; else the XDG_DOCUMENTS_DIR
// entry of the user-dirs.dirs file in the user's configuration folder (where
// desktops record a translated name such as "Dokumente"); else
// $HOME/Documents. Nothing when neither that entry nor HOME is available.
// Looked up on every call; the folder may not exist.
std::optional<std::string> documentsDirectory();

}  // namespace veltrana
