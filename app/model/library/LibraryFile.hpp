#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/support/NameCase.hpp"

namespace veltrana::app {

// The kinds of file the library keeps; the raw texts are the lower-case
// extensions.
enum class LibraryFileType { tlm, csv, tlmx, ispm };

QString libraryFileTypeRawValue(LibraryFileType type);
// Exact, case-sensitive match of a raw text; nothing for any other text.
std::optional<LibraryFileType> libraryFileTypeFromRawValue(const QString& rawValue);
const std::vector<LibraryFileType>& allLibraryFileTypes();

// Where a library file came from: pulled from one transmitter (with its
// serial) or imported by the user.
struct LibrarySource {
    enum class Kind { transmitter, userImport };
    Kind kind = Kind::userImport;
    QString serial;  // only for transmitter

    static LibrarySource transmitter(const QString& serial) { return {Kind::transmitter, serial}; }
    static LibrarySource userImport() { return {}; }

    bool operator==(const LibrarySource&) const = default;
};

// One file of the library as the scan found it.
struct LibraryFile {
    QString url;  // absolute path; also the identity in lists
    QString fileName;
    QString modelName;
    LibraryFileType fileType = LibraryFileType::tlm;
    std::optional<QDateTime> fileDate;
    std::int64_t fileSize = 0;
    LibrarySource source;
    std::optional<QDateTime> versionDate;  // setups: the stamp in the name
    std::optional<QString> importSourcePath;
    std::optional<int> tlmxSessionCount;
    // The path's exact bytes as the file system holds them. A name that is
    // not valid UTF-8 shows replacement characters in `url` and `fileName`,
    // which may then equal another file's; every operation on the file goes
    // through these bytes. Empty: the encoding of `url`.
    QByteArray nativePath;

    const QString& id() const { return url; }
    // The path to hand to the file system.
    std::string localPath() const;
    // Setups only: "Imported" without a version stamp, else the stamp's date
    // and time in the user's locale; empty for other files.
    QString versionLabel() const;
    // TLMX files only: N of a name ending in "_session<N>".
    std::optional<int> sessionNumber() const;

    bool operator==(const LibraryFile&) const = default;
};

// Newest fileDate first; a file without a date counts as the earliest.
// Files of equal date (or both undated) go by name, numbers in names by
// value ("Session 2" before "Session 10"), not in the folder's order.
void sortNewestFileDateFirst(std::vector<LibraryFile>& files);
// By file name, letter case ignored and numbers by value; stable.
void sortByFileName(std::vector<LibraryFile>& files);

// One model: the files whose names give the same model name.
struct LibraryModel {
    QString name;
    std::vector<LibraryFile> telemetryFiles;  // every kind but setups
    std::vector<LibraryFile> setupFiles;

    QString id() const { return foldedName(name); }
    // The newest date among the telemetry files; setups do not count.
    std::optional<QDateTime> latestDate() const;

    bool operator==(const LibraryModel&) const = default;
};

}  // namespace veltrana::app
