#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace veltrana::app {

// What the radio setup pages share beyond the documents' own readers.
namespace radio_setup {

// A centred notice in place of a page's content.
struct PagePlaceholder {
    QString symbol;  // empty when the notice has no symbol
    QString title;
    QString hint;    // empty when there is none

    bool operator==(const PagePlaceholder&) const = default;
};

// The list-and-detail pages' selection rule: the current id stays while the
// list still holds it; otherwise the first id, or none for an empty list.
std::optional<QString> keepOrFirstSelection(const std::optional<QString>& current, const QStringList& ids);

// "<n> <singular>" for 1, "<n> <plural>" otherwise.
QString countText(long long n, const QString& singular, const QString& plural);

}  // namespace radio_setup
}  // namespace veltrana::app
