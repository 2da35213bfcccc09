/*
 * Turns local log and setup paths into rows for display and into CSV text. Building a
 * FileListEntry reads the file's attributes at that moment and stores both the raw size and date
 * and their formatted forms. The list functions ask ADBFileSync for paths and build one entry per
 * path. The CSV export builds the same entries afresh and writes the raw values, so its output
 * does not depend on the user's locale or time zone.
 */
#include "FileListEntry.hpp"

#include "ADBFileSync.hpp"
#include "Generators/CSV/CSVGenerator.hpp"
#include "model/library/LibraryNameText.hpp"
#include "model/library/ModelLibraryManager.hpp"
#include "model/setup/ISPMDocument.hpp"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

namespace veltrana::app {
namespace {

QString csvCellText(const QString& text)
{
    return QString::fromStdString(CSVGenerator::csvCell(text.toStdString()));
}

// A missing date gives an empty cell, so the row keeps its number of columns.
QString csvDateText(const std::optional<QDateTime>& date)
{
    return date ? date->toUTC().toString(Qt::ISODate) : QString();
}

}  // namespace

FileListEntry::FileListEntry(const QString& path, const QString& entryCategory)
    : url(path), category(entryCategory)
{
    const QFileInfo info(path);
    filename = info.fileName();
    // The category keeps a current setup and a backup with the same file name apart:
    // "Current/a.ispm" and "Backup/a.ispm".
    id = category.isEmpty() ? filename : category + u'/' + filename;
    // A setup is listed under the model it stores: a pulled or saved one's
    // file name carries a version stamp ("full_v20261215-054803.ispm").
    const std::optional<QString> stored =
        category.isEmpty() ? std::nullopt : ISPMDocument::storedModelName(path);
    // Logs, and setups whose stored name cannot be read, take the model name from the path
    // instead.
    modelName = stored ? *stored : ModelLibraryManager::modelNameOfFile(path);
    // A file that vanished since it was listed still gives a row, with size 0 and no date.
    if (info.exists()) {
        sizeBytes = info.size();
        const QDateTime modified = info.lastModified();
        if (modified.isValid()) rawDate = modified;
    }
    size = fileListSizeText(sizeBytes);
    dateModified = rawDate ? fileListDateText(*rawDate, QLocale()) : QStringLiteral("—");
}

// Edits the locale's own patterns rather than using a fixed one, so the order of day, month and
// year stays the locale's. For example, "dddd, MMMM d, yyyy" loses "dddd, " and becomes "MMM d,
// yyyy".
QString fileListDateText(const QDateTime& date, const QLocale& locale)
{
    // Qt has no medium date style: the long one without the weekday and with
    // the month's short name stands in ("May 1, 2024", "1 May 2024").
    thread_local const QRegularExpression weekday(QStringLiteral(R"(d{4}[^dMy']*)"));
    // Takes the separator along with the seconds, so "HH:mm:ss" becomes "HH:mm" and not "HH:mm:".
    thread_local const QRegularExpression seconds(QStringLiteral(R"([^hHm\s]?s{1,2})"));
    QString dateFormat = locale.dateFormat(QLocale::LongFormat);
    dateFormat.remove(weekday);
    dateFormat.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    // Some locales' short time still shows seconds; a file list does not.
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    timeFormat.remove(seconds);
    const QDateTime local = date.toLocalTime();
    // Trimming drops a space left at either end by the removals, so exactly one space separates
    // date and time.
    return locale.toString(local.date(), dateFormat.trimmed()) + u' ' + locale.toString(local.time(), timeFormat.trimmed());
}

QString fileListSizeText(qint64 bytes)
{
    // QString::number formats in the C locale, unlike printf under a
    // German LC_NUMERIC.
    if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
    // Dividing as double keeps the fraction: 2560 bytes give "2.5 KB", where integer division
    // would give 2.
    if (bytes < 1024 * 1024) return QString::number(static_cast<double>(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

QList<FileListEntry> telemetryEntries(const ADBFileSync& fileSync, const QString& serial)
{
    QList<FileListEntry> entries;
    for (const QString& path : fileSync.localTelemetryFiles(serial)) entries.append(FileListEntry(path, {}));
    return entries;
}

QList<FileListEntry> setupEntries(const ADBFileSync& fileSync, const QString& serial)
{
    QList<FileListEntry> entries;
    for (const QString& path : fileSync.localSetupFiles(serial)) {
        entries.append(FileListEntry(path, QStringLiteral("Current")));
    }
    for (const QString& path : fileSync.backupSetupFiles(serial)) {
        entries.append(FileListEntry(path, QStringLiteral("Backup")));
    }
    return entries;
}

QString fileListCSVName(TXFileListMode mode)
{
    return mode == TXFileListMode::setup ? QStringLiteral("setup_files.csv") : QStringLiteral("telemetry_files.csv");
}

QString buildFileListCSV(TXFileListMode mode, const ADBFileSync& fileSync, const QString& serial)
{
    QString csv;
    if (mode == TXFileListMode::setup) {
        csv = QStringLiteral("Type,Filename,Size (bytes),Modified\n");
        for (const FileListEntry& entry : setupEntries(fileSync, serial)) {
            // Category and file name go through the cell helper because a name may hold a comma or
            // a quote. Size and date hold neither and are written as they are.
            csv += csvCellText(entry.category) + u',' + csvCellText(entry.filename) + u',' +
                   QString::number(entry.sizeBytes) + u',' + csvDateText(entry.rawDate) + u'\n';
        }
    } else {
        csv = QStringLiteral("Filename,Size (bytes),Modified\n");
        for (const FileListEntry& entry : telemetryEntries(fileSync, serial)) {
            csv += csvCellText(entry.filename) + u',' + QString::number(entry.sizeBytes) + u',' +
                   csvDateText(entry.rawDate) + u'\n';
        }
    }
    return csv;
}

}  // namespace veltrana::app
