#pragma once

#include <QString>

#include <iterator>
#include <optional>
#include <type_traits>

namespace veltrana::app {

// The member of `all` whose raw value (as stored in settings and files) is
// `text`; none for a text no member has.
template <typename Range, typename RawValue>
auto enumFromRawValue(const Range& all, RawValue rawValue, const QString& text)
    -> std::optional<std::decay_t<decltype(*std::begin(all))>>
{
    for (const auto& member : all) {
        if (rawValue(member) == text) return member;
    }
    return std::nullopt;
}

}  // namespace veltrana::app
