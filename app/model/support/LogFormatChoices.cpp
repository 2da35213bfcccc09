/*
 * Derives the file dialogs' filters and extension lists by walking the format table, so their
 * order follows the table's.
 */
#include "model/support/LogFormatChoices.hpp"

#include "Parsers/LogFormat.hpp"

namespace veltrana::app {
namespace {

QString extensionOf(const LogFormatEntry& entry)
{
    // The length is passed along because a string view need not end in a null character.
    return QString::fromLatin1(entry.extension.data(), static_cast<qsizetype>(entry.extension.size()));
}

QString patternsOf(const LogFormatEntry& entry)
{
    const QString extension = extensionOf(entry);
    return QStringLiteral("*.") + extension + QStringLiteral(" *.") + extension.toUpper();
}

}  // namespace

QStringList logOpenPanelFileTypes()
{
    QStringList every;
    QStringList each;
    for (const LogFormatEntry& entry : kLogFormats) {
        every.append(patternsOf(entry));
        each.append(QString::fromLatin1(entry.displayName.data(), static_cast<qsizetype>(entry.displayName.size())) +
                    QStringLiteral(" (") + patternsOf(entry) + u')');
    }
    // The combined filter goes first, with the patterns of every format joined by spaces inside
    // one pair of parentheses; the single-format filters follow.
    return QStringList{QStringLiteral("Telemetry logs (") + every.join(u' ') + u')'} + each;
}

QStringList logOpenPanelExtensions()
{
    QStringList extensions;
    for (const LogFormatEntry& entry : kLogFormats) extensions << extensionOf(entry) << extensionOf(entry).toUpper();
    return extensions;
}

QStringList libraryImportExtensions()
{
    QStringList extensions;
    for (const LogFormatEntry& entry : kLogFormats) extensions << extensionOf(entry);
    // Added by hand, since this extension is not taken from the table loop above.
    return extensions << QStringLiteral("ispm");
}

}  // namespace veltrana::app
