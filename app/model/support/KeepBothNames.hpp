#pragma once

#include <QString>

#include <string>

namespace veltrana::app {

// "Keep Both": a file that would take the name of a different one already
// there is kept beside it under the next free number, as the desktop's own
// file managers do. Exports and library imports name their copies so.

// Whether an entry (a dangling link included) is at `path`.
bool entryExistsAt(const QString& path);

// The names "Keep Both" tries in turn: `path` itself for 0, then
// "<name> 2.<extension>", "<name> 3.…" for 1, 2, ...
QString numberedExportPath(const QString& path, unsigned n);
// The same for local paths, as the writers take them: a file written with
// "Keep Both" claims the first of these free when it is written.
std::string numberedExportLocalPath(const std::string& path, unsigned n);

// The name "Keep Both" would write to now: the first of numberedExportPath
// no entry holds (`path` itself when free). The writer claims its name
// itself when it writes, so this only tells the pilot.
QString nextFreeExportPath(const QString& path);

// The name a "Keep Both" copy was kept beside: "<name>.<extension>" for
// "<name> <n>.<extension>" with n from 2; empty for any other name.
QString keptBesideName(const QString& fileName);

}  // namespace veltrana::app
