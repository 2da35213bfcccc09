#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

namespace veltrana::app {

class ADBFileSync;

// The TX Access page's two lists: pulled logs, or setups with their backups.
enum class TXFileListMode { telemetry, setup };

// One row of a local file list, read from the file's attributes when built.
struct FileListEntry {
    QString id;        // "<category>/<filename>", or the file name alone without a category
    QString url;       // the local file's path
    QString filename;  // with extension
    QString modelName;
    QString category;  // empty for logs, "Current" or "Backup" for setups
    QString size;      // "512 B", "1.5 KB", "3.0 MB"
    qint64 sizeBytes = 0;       // 0 when the size cannot be read
    QString dateModified;       // short date and time in the user's locale, "—" without a date
    std::optional<QDateTime> rawDate;

    FileListEntry() = default;
    FileListEntry(const QString& url, const QString& category);

    bool operator==(const FileListEntry&) const = default;
};

// The list's "Modified" text: the date in the locale's medium style and the
// time in its short style, in local time, without seconds.
QString fileListDateText(const QDateTime& date, const QLocale& locale);

// Below 1024 the byte count and " B", then KB up to 1,048,575, then MB, one
// decimal with a full stop whatever the locale.
QString fileListSizeText(qint64 bytes);

// A transmitter's pulled logs, in the file sync's listing order.
QList<FileListEntry> telemetryEntries(const ADBFileSync& fileSync, const QString& serial);
// Its setup files ("Current"), then its backups ("Backup"), each in listing order.
QList<FileListEntry> setupEntries(const ADBFileSync& fileSync, const QString& serial);

// The list of a mode as CSV: a header line, then one line per entry in
// listing order, every line ended by a line feed; dates in UTC ISO 8601.
QString buildFileListCSV(TXFileListMode mode, const ADBFileSync& fileSync, const QString& serial);
// The name a mode's list is saved and handed to a spreadsheet under.
QString fileListCSVName(TXFileListMode mode);

}  // namespace veltrana::app
