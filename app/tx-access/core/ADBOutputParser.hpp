#pragma once

// Pure text handling of the adb tool's output and of the command lines given
// to it; no process is involved, so every rule here is tested on strings.

#include "ADBTypes.hpp"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace veltrana::app {

// `adb devices -l` output to devices, in output order. Header lines ("List
// of ...", "* daemon ...") and lines of fewer than two fields are skipped.
QList<ADBDevice> parseDeviceListing(const QString& output);

// One `ls -la` line to an entry; nothing for ".", "..", "total" and lines the
// listing rules cannot read.
std::optional<ADBFileEntry> parseListEntry(QStringView line);

// A whole `ls -la` output to entries, in output order; lines that follow an
// entry without reading as one continue its name (a name with line breaks),
// other unreadable lines are skipped, never fatal.
QList<ADBFileEntry> parseListing(const QString& output);

// The listing of `remotePath` from the output of an `ls -la` that exited 0:
// throws fileNotFound or permissionDenied when any line says so.
QList<ADBFileEntry> listingFromOutput(const QString& output, const QString& remotePath);

// The entry of a single remote file from an `ls -la` that exited 0: nothing
// when the tool says the file does not exist; throws when the answer is
// anything else it cannot read.
std::optional<ADBFileEntry> fileInfoFromOutput(const QString& output, const QString& remotePath);

// The first line of a transfer's output (a pull or push that exited 0) in
// which the tool itself says it failed: its own words hold "error",
// "failed" or "does not exist" ("adb: error: ...", "failed to copy ...",
// "remote object '...' does not exist"); empty when none does. Names of
// files, quoted or listed before a count of files moved, do not count.
QString transferFailureLine(const QString& output);

// The remote path as one word of the device's shell: single-quoted when it
// holds anything beyond [A-Za-z0-9._/+-], so that spaces, ';' or '$' in a
// folder name reach `ls` as part of the name.
QString quoteRemotePathForShell(const QString& remotePath);

}  // namespace veltrana::app
