/*
 * Compares and folds names on their UTF-8 bytes, passing both jobs to the engine's case functions.
 */
#include "model/support/NameCase.hpp"

#include <QByteArray>

#include <string_view>

#include "Core/Support/LetterCase.hpp"

namespace veltrana::app {

namespace {

// The view borrows the array's bytes, so callers keep the QByteArray in a named local until the
// engine call returns.
std::string_view utf8View(const QByteArray& bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

}  // namespace

bool sameNameIgnoringCase(const QString& a, const QString& b)
{
    const QByteArray left = a.toUtf8();
    const QByteArray right = b.toUtf8();
    return equalsIgnoringCase(utf8View(left), utf8View(right));
}

QString foldedName(const QString& name)
{
    const QByteArray bytes = name.toUtf8();
    return QString::fromStdString(foldCase(utf8View(bytes)));
}

}  // namespace veltrana::app
