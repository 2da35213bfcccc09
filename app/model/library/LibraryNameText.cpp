/*
 * Splits file names and trims text; extensionOf and withoutExtension share one dot search, so they
 * agree on where a name divides.
 */
#include "model/library/LibraryNameText.hpp"

namespace veltrana::app::library_names {

namespace {

bool isBlankNotLineBreak(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

qsizetype extensionDot(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Index 0 does not count: ".tlm" has no extension, "a.b.tlm" splits at 3, and "name." splits
    // with an empty extension.
    return dot > 0 ? dot : -1;
}

}  // namespace

QString extensionOf(const QString& fileName)
{
    const qsizetype dot = extensionDot(fileName);
    return dot < 0 ? QString() : fileName.mid(dot + 1);
}

QString withoutExtension(const QString& fileName)
{
    const qsizetype dot = extensionDot(fileName);
    return dot < 0 ? fileName : fileName.left(dot);
}

QString trimmedExceptLineBreaks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankNotLineBreak(text.at(begin))) ++begin;
    while (end > begin && isBlankNotLineBreak(text.at(end - 1))) --end;
    return text.mid(begin, end - begin);
}

}  // namespace veltrana::app::library_names
