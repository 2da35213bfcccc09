/*
 * Keeps one process-wide selection made of a time, a session number and a source, and tells Qt
 * listeners when it changes. selectTime sends the three values through the single setters, prints
 * a line built by selectionLine, then emits timeSelected. clearSelection uses the same setters but
 * neither prints nor emits timeSelected.
 */
#include "model/time/TimeSelectionManager.hpp"

#include <charconv>
#include <cstdio>

#include "model/support/PropertyChange.hpp"

namespace veltrana::app {
namespace {

// The shortest text that reads back as the same double, always with a
// fractional part or an exponent (12.5, 3.0, 1e+16).
QString shortestDecimal(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
    bool hasFraction = false;
    for (QChar c : text) {
        // The letter test also catches "inf" and "nan", which would otherwise become "inf.0". 3.0
        // arrives as "3" and gets ".0", while 1e+16 stays as it is.
        if (c == QLatin1Char('.') || c == QLatin1Char('e') || c.isLetter()) hasFraction = true;
    }
    if (!hasFraction) text += QStringLiteral(".0");
    return text;
}

}  // namespace

TimeSelectionManager& TimeSelectionManager::shared()
{
    // A function-local static is created once, thread-safely, on first use.
    static TimeSelectionManager* instance = new TimeSelectionManager;
    return *instance;
}

void TimeSelectionManager::setSelectedTimestamp(std::optional<double> value)
{
    if (assignIfChanged(selectedTimestamp_, value)) emit selectedTimestampChanged();
}

void TimeSelectionManager::setSelectedSessionNumber(std::optional<int> value)
{
    if (assignIfChanged(selectedSessionNumber_, value)) emit selectedSessionNumberChanged();
}

void TimeSelectionManager::setSelectionSource(SelectionSource value)
{
    if (assignIfChanged(selectionSource_, value)) emit selectionSourceChanged();
}

void TimeSelectionManager::selectTime(double seconds, int session, SelectionSource source)
{
    // Each setter emits before the next value is stored: a directly connected slot on
    // selectedTimestampChanged still reads the previous session and source. Only timeSelected,
    // emitted last, finds the three values in step.
    setSelectedTimestamp(seconds);
    setSelectedSessionNumber(session);
    setSelectionSource(source);
    std::printf("%s\n", selectionLine(seconds, session, source).toUtf8().constData());
    // Flushed at once, because redirected output is otherwise held in a buffer.
    std::fflush(stdout);
    emit timeSelected();
}

void TimeSelectionManager::clearSelection()
{
    setSelectedTimestamp(std::nullopt);
    setSelectedSessionNumber(std::nullopt);
    setSelectionSource(SelectionSource::none);
}

QString TimeSelectionManager::sourceName(SelectionSource source)
{
    switch (source) {
    case SelectionSource::none: return QStringLiteral("none");
    case SelectionSource::graph: return QStringLiteral("graph");
    case SelectionSource::grid: return QStringLiteral("grid");
    case SelectionSource::map: return QStringLiteral("map");
    }
    // Reached only by a value outside the enumerators; the name is then a null string.
    return {};
}

QString TimeSelectionManager::selectionLine(double seconds, int session, SelectionSource source)
{
    return QStringLiteral("[TimeSelection] Selected time: ") + shortestDecimal(seconds) + QStringLiteral("s, session: ") +
           QString::number(session) + QStringLiteral(", source: ") + sourceName(source);
}

}  // namespace veltrana::app
