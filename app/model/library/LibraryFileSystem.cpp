/*
 * Handles paths as the raw bytes the file system stores, because a name that is not valid UTF-8
 * does not survive conversion to QString. The QString forms of the attribute functions encode
 * their path and hand it to the byte forms, which make the system calls. nativePathOf works
 * against displayName: it encodes the text and, if that names nothing, looks in the folder for the
 * entry whose shown text matches. Failures come back as false, an empty optional or the plain
 * encoding, without a reason.
 */
#include "model/library/LibraryFileSystem.hpp"

#include "Core/Support/AtomicFileWriter.hpp"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <dirent.h>
#include <sys/stat.h>
#if defined(__linux__) || defined(__APPLE__)
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <cstdio>
#include <fstream>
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
    // Output to a pipe or file is normally block buffered, so without the flush a line could stay
    // unseen for long.
    std::fflush(stdout);
}

std::optional<QString> readImportSourceAttribute(const QString& path)
{
    return readImportSourceAttribute(QFile::encodeName(path).toStdString());
}

std::optional<QString> readImportSourceAttribute(const std::string& nativePath)
{
#if defined(__linux__) || defined(__APPLE__)
    const QByteArray file = QByteArray::fromStdString(nativePath);
#if defined(__linux__)
    const ssize_t size = ::getxattr(file.constData(), importSourceAttribute, nullptr, 0);
#else
    // A null buffer of size 0 asks only for the value's length.
    const ssize_t size = ::getxattr(file.constData(), importSourceAttribute, nullptr, 0, 0, 0);
#endif
    // Covers both -1 for an error and 0 for an empty value, before the cast could turn -1 into a
    // huge size.
    if (size < 1) return std::nullopt;
    std::vector<char> buffer(static_cast<std::size_t>(size));
#if defined(__linux__)
    const ssize_t read = ::getxattr(file.constData(), importSourceAttribute, buffer.data(), buffer.size());
#else
    const ssize_t read = ::getxattr(file.constData(), importSourceAttribute, buffer.data(), buffer.size(), 0, 0);
#endif
    // The value may change between the two calls: one that grew no longer fits and fails here, one
    // that shrank is decoded by `read`, not by the buffer's size.
    if (read < 1) return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() is lazy; converting to QString does the work, so hasError() means something only
    // afterwards.
    QString text = decoder.decode(QByteArrayView(buffer.data(), read));
    if (decoder.hasError()) return std::nullopt;
    return text;
#else
    Q_UNUSED(nativePath);
    return std::nullopt;
#endif
}

bool writeImportSourceAttribute(const QString& path, const QString& sourcePath)
{
    return writeImportSourceAttribute(QFile::encodeName(path).toStdString(), sourcePath);
}

bool writeImportSourceAttribute(const std::string& nativePath, const QString& sourcePath)
{
#if defined(__linux__) || defined(__APPLE__)
    const QByteArray file = QByteArray::fromStdString(nativePath);
    const QByteArray value = sourcePath.toUtf8();
#if defined(__linux__)
    return ::setxattr(file.constData(), importSourceAttribute, value.constData(), value.size(), 0) == 0;
#else
    return ::setxattr(file.constData(), importSourceAttribute, value.constData(), value.size(), 0, 0) == 0;
#endif
#else
    Q_UNUSED(nativePath);
    Q_UNUSED(sourcePath);
    return false;
#endif
}

std::string nativeFileName(const std::string& nativePath)
{
    const std::size_t slash = nativePath.rfind('/');
    return slash == std::string::npos ? nativePath : nativePath.substr(slash + 1);
}

std::string nativeFolder(const std::string& nativePath)
{
    const std::size_t slash = nativePath.rfind('/');
    if (slash == std::string::npos) return ".";
    // "/a/b" gives "/a", and "/a" gives "/" rather than an empty string.
    return slash == 0 ? "/" : nativePath.substr(0, slash);
}

QString displayName(const std::string& nativeName) { return QFile::decodeName(QByteArray::fromStdString(nativeName)); }

bool entryExists(const std::string& nativePath)
{
    struct stat info {};
    return ::lstat(nativePath.c_str(), &info) == 0;
}

std::string nativePathOf(const QString& path)
{
    const std::string encoded = QFile::encodeName(path).toStdString();
    // Text without a replacement character lost nothing in decoding, so a folder search could not
    // improve on its encoding.
    if (entryExists(encoded) || !path.contains(QChar::ReplacementCharacter)) return encoded;
    // Only the last component is recovered; if the folder's own name was damaged, opendir normally
    // fails and the encoding is returned.
    const std::string folder = nativeFolder(encoded);
    const QString wanted = QFileInfo(path).fileName();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return encoded;
    std::vector<std::string> matches;
    while (const dirent* entry = ::readdir(dir)) {
        if (displayName(entry->d_name) == wanted) matches.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    // Two names that read the same cannot be told apart by their text.
    if (matches.size() != 1) return encoded;
    // For the root folder the prefix is dropped, giving "/name" instead of "//name".
    return (folder == "/" ? std::string() : folder) + '/' + matches.front();
}

bool isSameFile(const std::string& first, const std::string& second)
{
    struct stat a {};
    struct stat b {};
    // stat follows links, unlike the lstat in entryExists, so a link and its target count as the
    // same file.
    if (::stat(first.c_str(), &a) != 0) return false;
    if (::stat(second.c_str(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool sameContent(const std::string& first, const std::string& second)
{
    std::ifstream a(first, std::ios::binary);
    std::ifstream b(second, std::ios::binary);
    if (!a || !b) return false;
    std::vector<char> blockA(1 << 16);
    std::vector<char> blockB(blockA.size());
    for (;;) {
        a.read(blockA.data(), static_cast<std::streamsize>(blockA.size()));
        b.read(blockB.data(), static_cast<std::streamsize>(blockB.size()));
        const std::streamsize n = a.gcount();
        if (n != b.gcount() || !std::equal(blockA.begin(), blockA.begin() + n, blockB.begin())) return false;
        if (a.bad() || b.bad()) return false;
        // A short block ends the loop. Files of exactly 65536 bytes take a second round with n =
        // 0, which is also how two empty files compare equal at once.
        if (n < static_cast<std::streamsize>(blockA.size())) return a.eof() && b.eof();
    }
}

}  // namespace veltrana::app::library_fs
