#pragma once

#include <QString>

#include <optional>

namespace veltrana::app::library_fs {

// One "[Library]" diagnostic line on the process's standard output.
void writeStandardOutputLine(const QString& line);

// The extended attribute that records where an imported file came from
// (following symbolic links). Nothing when absent, empty, unreadable or not
// UTF-8.
std::optional<QString> readImportSourceAttribute(const QString& path);
// False when the file system refused the attribute.
bool writeImportSourceAttribute(const QString& path, const QString& sourcePath);

// True when both paths name one existing file (same device and inode),
// whatever the path texts say.
bool isSameFile(const QString& first, const QString& second);

// Copies `source` to `destination`, which must not exist yet; the copy is
// written atomically. Throws FileSystemError with the platform's description.
void copyFileWithoutReplacing(const QString& source, const QString& destination);

}  // namespace veltrana::app::library_fs
