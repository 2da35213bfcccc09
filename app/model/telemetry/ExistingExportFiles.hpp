#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

#include "model/support/KeepBothNames.hpp"

namespace veltrana::app {

class ApplicationServices;

// What the pilot chose for an export whose file is already there: the
// trimmed and the whole export of a session share one name, and an earlier
// export is never replaced without asking.
enum class ExistingFileChoice { replace, keepBoth, cancel };

// The buttons of the question, in its order.
inline constexpr int kReplaceButton = 0;
inline constexpr int kKeepBothButton = 1;
inline constexpr int kCancelButton = 2;

// Of `paths`, those an entry holds now, in order.
QStringList existingFiles(const QStringList& paths);

// Asks once about the export's files that are already there (none: replace,
// nothing asked). Without a desktop to ask, the files are replaced, as the
// command line does.
ExistingFileChoice askAboutExistingFiles(ApplicationServices* services, const QStringList& existing);

// Where a file would go after the choice: its own path unless it exists and
// both are kept; nothing when the export was cancelled.
std::optional<QString> exportPathAfter(ExistingFileChoice choice, const QString& path);

}  // namespace veltrana::app
