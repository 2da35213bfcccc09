#include "model/graph/GraphExport.hpp"

#include <QList>

#include "model/time/TimeFormat.hpp"

namespace veltrana::app {

QString exportFormatExtension(ExportFormat format)
{
    return format == ExportFormat::pdf ? QStringLiteral("pdf") : QStringLiteral("png");
}

QString exportFileName(ExportFormat format, const std::optional<QString>& setName, int session)
{
    QString base = setName.value_or(QStringLiteral("Graph"));
    QString safe;
    safe.reserve(base.size());
    // Per code point, so a letter outside the basic plane becomes one "_".
    for (char32_t c : base.toUcs4()) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '-';
        safe += kept ? QChar(static_cast<char16_t>(c)) : QChar('_');
    }
    return safe + "_Session" + QString::number(session) + "." + exportFormatExtension(format);
}

GraphExportTexts graphExportTexts(const std::optional<QString>& setName, int session, double displayStart,
                                  double displayEnd)
{
    GraphExportTexts texts;
    texts.title = setName.value_or(QStringLiteral("Graph"));
    texts.session = QStringLiteral("\u2014 Session ") + QString::number(session);
    texts.start = "Start: " + TimeFormat::mmssT(displayStart);
    texts.end = "End: " + TimeFormat::mmssT(displayEnd);
    texts.duration = "Duration: " + TimeFormat::mmss(displayEnd - displayStart);
    return texts;
}

}  // namespace veltrana::app
