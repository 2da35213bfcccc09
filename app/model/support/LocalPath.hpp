#pragma once

#include <QFile>
#include <QString>

#include <string>

namespace veltrana::app {

// The name the operating system knows a file by, for the engine's calls that
// take a path as bytes.
inline std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
// The same name back from the engine, as the window shows and compares it.
inline QString fromLocalPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

}  // namespace veltrana::app
