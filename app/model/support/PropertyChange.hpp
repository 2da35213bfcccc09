#pragma once

#include <utility>

namespace veltrana::app {

// The change-signal convention of the application model: a published value
// is a Qt property whose NOTIFY signal fires only when the value really
// changed. Setters store through this and emit only when it answers true:
//
//     void Thing::setName(const QString& name)
//     {
//         if (assignIfChanged(name_, name)) emit nameChanged();
//     }
//
// Where a consumer relies on a notification although nothing changed (a
// list handed out again so that views refresh, a first delivery to a new
// subscriber), emit the signal or call the handler explicitly at that place
// and say so in a comment; never make the setter emit unconditionally.
template <typename T, typename U>
bool assignIfChanged(T& member, U&& value)
{
    if (member == value) return false;
    member = std::forward<U>(value);
    return true;
}

}  // namespace veltrana::app
