/*
 * Gives library files their type texts, labels, session numbers, sort order and file-system path.
 * The type texts and the list of types together drive the reverse lookup, so a new type has to be
 * added to both. Sorting by date builds on sorting by name, and both rest on one natural
 * comparison of file names.
 */
#include "model/library/LibraryFile.hpp"
#include "model/support/RawValueLookup.hpp"

#include "Core/Support/SessionFileName.hpp"
#include "model/library/LibraryNameText.hpp"

#include <QFile>
#include <QLocale>

#include <algorithm>

namespace veltrana::app {

QString libraryFileTypeRawValue(LibraryFileType type)
{
    switch (type) {
    case LibraryFileType::tlm: return QStringLiteral("tlm");
    case LibraryFileType::csv: return QStringLiteral("csv");
    case LibraryFileType::tlmx: return QStringLiteral("tlmx");
    case LibraryFileType::ispm: return QStringLiteral("ispm");
    }
    return {};
}

const std::vector<LibraryFileType>& allLibraryFileTypes()
{
    static const std::vector<LibraryFileType> all{LibraryFileType::tlm, LibraryFileType::csv, LibraryFileType::tlmx,
                                                  LibraryFileType::ispm};
    return all;
}

std::optional<LibraryFileType> libraryFileTypeFromRawValue(const QString& rawValue)
{
    // Searches the list above by raw text, so a type left out of that list is never found.
    return enumFromRawValue(allLibraryFileTypes(), libraryFileTypeRawValue, rawValue);
}

QString LibraryFile::versionLabel() const
{
    if (fileType != LibraryFileType::ispm) return {};
    if (!versionDate) return QStringLiteral("Imported");
    const QLocale locale;
    return locale.toString(versionDate->date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(versionDate->time(), QLocale::ShortFormat);
}

std::optional<int> LibraryFile::sessionNumber() const
{
    if (fileType != LibraryFileType::tlmx) return std::nullopt;
    const std::string stem = library_names::withoutExtension(fileName).toStdString();
    const std::optional<SessionFileStem> read = readSessionFileStem(stem);
    // A stem that is not read as a session name, or is read without writtenCase set, gives no
    // number.
    return read && read->writtenCase ? read->sessionNumber : std::nullopt;
}

namespace {

// Case-insensitive, with runs of digits compared by value, so "Session 2"
// comes before "Session 10" (the collator's numeric mode is not available
// on every platform).
int naturalCompare(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Runs are compared as numbers only when both names have a digit here; a digit against a
        // letter is compared as characters below.
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit()) ++ei;
            while (ej < b.size() && b[ej].isDigit()) ++ej;
            // Leading zeros aside, a longer run is a larger number.
            QStringView x = QStringView(a).mid(i, ei - i), y = QStringView(b).mid(j, ej - j);
            while (x.size() > 1 && x.front() == QLatin1Char('0')) x = x.mid(1);
            while (y.size() > 1 && y.front() == QLatin1Char('0')) y = y.mid(1);
            // For "2" against "10" the lengths 1 and 2 decide. "007" and "7" both shrink to "7",
            // count as equal, and the comparison goes on after the two runs.
            if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
            // With equal lengths and no leading zeros, character order is also numeric order.
            if (const int c = x.compare(y); c != 0) return c;
            i = ei;
            j = ej;
            continue;
        }
        const QChar x = a[i].toCaseFolded(), y = b[j].toCaseFolded();
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    // One name is used up: the shorter comes first, so "Log" precedes "Log 2".
    if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
    return 0;
}

}  // namespace

void sortByFileName(std::vector<LibraryFile>& files)
{
    std::stable_sort(files.begin(), files.end(), [](const LibraryFile& a, const LibraryFile& b) {
        return naturalCompare(a.fileName, b.fileName) < 0;
    });
}

void sortNewestFileDateFirst(std::vector<LibraryFile>& files)
{
    // The name order has to be laid down first: the stable sort by date then keeps it among files
    // of equal date and among undated ones.
    sortByFileName(files);
    std::stable_sort(files.begin(), files.end(), [](const LibraryFile& a, const LibraryFile& b) {
        if (!a.fileDate) return false;  // undated is the earliest: never before another
        if (!b.fileDate) return true;
        return *a.fileDate > *b.fileDate;
    });
}

std::optional<QDateTime> LibraryModel::latestDate() const
{
    std::optional<QDateTime> latest;
    for (const LibraryFile& file : telemetryFiles) {
        // Undated files are skipped, so a model whose files all lack a date has no latest date.
        if (file.fileDate && (!latest || *file.fileDate > *latest)) latest = file.fileDate;
    }
    return latest;
}

std::string LibraryFile::localPath() const
{
    // The encoded `url` is only a fallback, because replacement characters in it would not lead
    // back to the file.
    const QByteArray bytes = nativePath.isEmpty() ? QFile::encodeName(url) : nativePath;
    return bytes.toStdString();
}

}  // namespace veltrana::app
