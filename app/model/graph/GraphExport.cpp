/*
 * Turns an export's format, set name, session and log path into the image's file name and its
 * heading texts. Both start from the same set name, but only the file name has characters
 * replaced; the heading keeps the name as the user wrote it. The functions share no state and can
 * be called in any order.
 */
#include "model/graph/GraphExport.hpp"

#include <QFileInfo>
#include <QList>

#include "model/time/TimeFormat.hpp"

namespace veltrana::app {

QString exportFormatExtension(ExportFormat format)
{
    return format == ExportFormat::pdf ? QStringLiteral("pdf") : QStringLiteral("png");
}

QString exportFileName(ExportFormat format, const std::optional<QString>& setName, int session,
                       const std::optional<QString>& logPath)
{
    // Only a missing name gives "Graph"; an empty one stays empty, so session 3 without a log
    // gives "_Session3.png".
    QString base = setName.value_or(QStringLiteral("Graph"));
    QString safe;
    safe.reserve(base.size());
    // Per code point, so a letter outside the basic plane becomes one "_".
    for (char32_t c : base.toUcs4()) {
        // The ranges are plain ASCII, so accented letters are replaced too: "Öl 1" becomes "_l_1".
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '-';
        safe += kept ? QChar(static_cast<char16_t>(c)) : QChar('_');
    }
    const QString extension = QStringLiteral(".") + exportFormatExtension(format);
    if (logPath) {
        // The log's file name without its last extension only: "Flight.2025.csv" is "Flight.2025".
        const QFileInfo log(*logPath);
        const QString file = log.fileName();
        // The suffix comes without its dot, hence the extra 1. A name such as ".csv" leaves
        // nothing here and falls through to the form without a log.
        const QString name = log.suffix().isEmpty() ? file : file.left(file.size() - log.suffix().size() - 1);
        if (!name.isEmpty())
            return name + QStringLiteral("_session") + QString::number(session) + QLatin1Char('_') + safe + extension;
    }
    return safe + "_Session" + QString::number(session) + extension;
}

GraphExportTexts graphExportTexts(const std::optional<QString>& setName, int session, double displayStart,
                                  double displayEnd)
{
    GraphExportTexts texts;
    texts.title = setName.value_or(QStringLiteral("Graph"));
    texts.session = QStringLiteral("\u2014 Session ") + QString::number(session);
    texts.start = "Start: " + TimeFormat::mmssT(displayStart);
    texts.end = "End: " + TimeFormat::mmssT(displayEnd);
    // Computed from the numbers, not from the two texts above.
    texts.duration = "Duration: " + TimeFormat::mmss(displayEnd - displayStart);
    return texts;
}

}  // namespace veltrana::app
