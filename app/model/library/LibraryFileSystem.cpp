#include "library/LibraryFileSystem.hpp"

#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/FileReading.hpp"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <sys/stat.h>
#if defined(__linux__) || defined(__APPLE__)
#include <sys/xattr.h>
#endif

#include <cstdio>
#include <vector>

namespace veltrana::app::library_fs {

namespace {

// Linux keeps attributes of unprivileged programs in the "user." namespace.
#if defined(__linux__)
constexpr const char* importSourceAttribute = "user.com.veltrana.importSourcePath";
#else
constexpr const char* importSourceAttribute = "com.veltrana.importSourcePath";
#endif

}  // namespace

void writeStandardOutputLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

std::optional<QString> readImportSourceAttribute(const QString& path)
{
#if defined(__linux__) || defined(__APPLE__)
    const QByteArray file = QFile::encodeName(path);
#if defined(__linux__)
    const ssize_t size = ::getxattr(file.constData(), importSourceAttribute, nullptr, 0);
#else
    const ssize_t size = ::getxattr(file.constData(), importSourceAttribute, nullptr, 0, 0, 0);
#endif
    if (size < 1) return std::nullopt;
    std::vector<char> buffer(static_cast<std::size_t>(size));
#if defined(__linux__)
    const ssize_t read = ::getxattr(file.constData(), importSourceAttribute, buffer.data(), buffer.size());
#else
    const ssize_t read = ::getxattr(file.constData(), importSourceAttribute, buffer.data(), buffer.size(), 0, 0);
#endif
    if (read < 1) return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(buffer.data(), read));
    if (decoder.hasError()) return std::nullopt;
    return text;
#else
    Q_UNUSED(path);
    return std::nullopt;
#endif
}

bool writeImportSourceAttribute(const QString& path, const QString& sourcePath)
{
#if defined(__linux__) || defined(__APPLE__)
    const QByteArray file = QFile::encodeName(path);
    const QByteArray value = sourcePath.toUtf8();
#if defined(__linux__)
    return ::setxattr(file.constData(), importSourceAttribute, value.constData(), value.size(), 0) == 0;
#else
    return ::setxattr(file.constData(), importSourceAttribute, value.constData(), value.size(), 0, 0) == 0;
#endif
#else
    Q_UNUSED(path);
    Q_UNUSED(sourcePath);
    return false;
#endif
}

bool isSameFile(const QString& first, const QString& second)
{
    struct stat a {};
    struct stat b {};
    if (::stat(QFile::encodeName(first).constData(), &a) != 0) return false;
    if (::stat(QFile::encodeName(second).constData(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void copyFileWithoutReplacing(const QString& source, const QString& destination)
{
    if (QFileInfo(destination).exists() || QFileInfo(destination).isSymLink()) {
        throw FileSystemError("Cannot copy " + source.toStdString() + " to " + destination.toStdString() +
                              ": File exists");
    }
    const std::string bytes = readFileBytes(source.toStdString(), logFileSizeLimit());
    AtomicFileWriter::write(destination.toStdString(), bytes);
}

}  // namespace veltrana::app::library_fs
