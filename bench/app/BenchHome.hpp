#pragma once

#include <QFile>
#include <QString>
#include <QtGlobal>

namespace veltrana::bench {

// Benchmarks write level files, settings and libraries: they go under a
// throwaway home, never the user's.
inline void useThrowawayHome(const QString& home)
{
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
}

}  // namespace veltrana::bench
