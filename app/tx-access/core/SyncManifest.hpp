#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace veltrana::app {

// What a transmitter's logs looked like when they were last pulled, kept as
// ".sync-manifest.json" in the transmitter's folder so that an incremental
// pull skips what it already has.
struct SyncManifest {
    struct SyncedFile {
        QString remotePath;     // the bare file name on the transmitter
        QString localFileName;  // always equal to remotePath
        qint64 remoteSize = 0;
        QString remoteDateModified;  // the listed date text, unchanged
        QDateTime syncDate;

        bool operator==(const SyncedFile&) const = default;
    };

    QString deviceSerial;
    std::optional<QDateTime> lastSyncDate;
    QList<SyncedFile> files;

    bool operator==(const SyncManifest&) const = default;
};

// Dates are stored as seconds (with fraction) since 2001-01-01 00:00:00 UTC.
double secondsSinceReferenceDate(const QDateTime& date);
QDateTime dateFromReferenceSeconds(double seconds);

// One compact JSON object: "deviceSerial", "lastSyncDate" (left out when
// absent) and "files".
QByteArray encodeSyncManifest(const SyncManifest& manifest);
// Nothing when the text is not such an object or an entry lacks a key or
// holds a value of the wrong type; keys not named above are ignored.
std::optional<SyncManifest> decodeSyncManifest(const QByteArray& json);

}  // namespace veltrana::app
