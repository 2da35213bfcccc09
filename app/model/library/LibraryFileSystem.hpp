#pragma once

#include <QString>

#include <optional>
#include <string>

namespace veltrana::app::library_fs {

// One "[Library]" diagnostic line on the process's standard output.
void writeStandardOutputLine(const QString& line);

// The extended attribute that records where an imported file came from
// (following symbolic links). Nothing when absent, empty, unreadable or not
// UTF-8.
std::optional<QString> readImportSourceAttribute(const QString& path);
std::optional<QString> readImportSourceAttribute(const std::string& nativePath);
// False when the file system refused the attribute.
bool writeImportSourceAttribute(const QString& path, const QString& sourcePath);
bool writeImportSourceAttribute(const std::string& nativePath, const QString& sourcePath);

// The bytes the file system knows a path by. A name that is not valid UTF-8
// reaches the application with replacement characters, which name no file
// (or another one); when the path as written names nothing, the one entry of
// its folder that reads the same is taken. Otherwise the path's encoding.
std::string nativePathOf(const QString& path);
// The text shown for a path or name held as bytes (replacement characters
// where it is not UTF-8).
QString displayName(const std::string& nativeName);
// The last component and the folder of a path held as bytes.
std::string nativeFileName(const std::string& nativePath);
std::string nativeFolder(const std::string& nativePath);

// True when something (a dangling link included) is at the path.
bool entryExists(const std::string& nativePath);

// True when both paths name one existing file (same device and inode),
// whatever the path texts say.
bool isSameFile(const std::string& first, const std::string& second);

// True when both files can be read and hold the same bytes.
bool sameContent(const std::string& first, const std::string& second);

}  // namespace veltrana::app::library_fs
