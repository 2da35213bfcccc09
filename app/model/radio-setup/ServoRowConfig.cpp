/*
 * Keeps the user's list of channel table rows, each an id with a shown flag, and stores it in
 * QSettings. The constructor loads the stored list and merges it with the catalogue from
 * ServoRowDef::allRows. Later changes build an altered copy of the list and hand it to setRows,
 * the one place that replaces it, stores it and signals. Readers join the list with the catalogue
 * again when they need full definitions.
 */
#include "model/radio-setup/ServoRowConfig.hpp"

#include <QSettings>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

namespace veltrana::app {

ServoRowConfig::ServoRowConfig(QObject* parent) : QObject(parent)
{
    // A default QSettings takes its location from the application's organisation and name, so both
    // must be set before this object is built.
    const QVariant stored = QSettings().value(QLatin1String(kSettingsKey));
    std::optional<std::vector<ServoRowEntry>> rows;
    // A stored "[]" is valid and decodes to an empty list, not to none; the loop below then fills
    // it with the whole catalogue.
    if (stored.isValid()) rows = decode(stored.toByteArray());
    if (!rows) {
        rows_ = defaultRows();
        return;
    }
    // Catalogue rows the stored list lacks (added since it was written) come last, shown.
    for (const ServoRowDef& def : ServoRowDef::allRows()) {
        // Only the id is compared, so a row the user has hidden counts as present and stays
        // hidden.
        const bool present =
            std::any_of(rows->begin(), rows->end(), [&](const ServoRowEntry& entry) { return entry.id == def.id; });
        if (!present) rows->push_back({def.id, true});
    }
    rows_ = std::move(*rows);
}

std::vector<ServoRowEntry> ServoRowConfig::defaultRows()
{
    std::vector<ServoRowEntry> rows;
    for (const ServoRowDef& def : ServoRowDef::allRows()) rows.push_back({def.id, true});
    return rows;
}

QByteArray ServoRowConfig::encode(const std::vector<ServoRowEntry>& rows)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const ServoRowEntry& entry : rows) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        // One object per row lets the array carry the order and keeps an id that occurs twice; a
        // single object would merge the two.
        object[entry.id.toStdString()] = entry.enabled;
        array.push_back(std::move(object));
    }
    return QByteArray::fromStdString(array.dump());
}

std::optional<std::vector<ServoRowEntry>> ServoRowConfig::decode(const QByteArray& bytes)
{
    // With the last argument false a syntax error gives a discarded value instead of an exception.
    const auto json = nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (json.is_discarded() || !json.is_array()) return std::nullopt;
    std::vector<ServoRowEntry> rows;
    for (const auto& element : json) {
        if (!element.is_object()) return std::nullopt;
        for (const auto& [key, value] : element.items()) {
            // One value that is not a boolean rejects the whole list, even in a member that would
            // not be read.
            if (!value.is_boolean()) return std::nullopt;
        }
        if (element.empty()) continue;
        // Only the first member counts, in text order: {"Speed":true,"SubTrim":false} gives Speed
        // alone.
        const auto first = element.begin();
        rows.push_back({QString::fromStdString(first.key()), first.value().get<bool>()});
    }
    return rows;
}

void ServoRowConfig::setRows(std::vector<ServoRowEntry> rows)
{
    rows_ = std::move(rows);
    save();
    emit rowsChanged();
}

std::vector<ServoRowDef> ServoRowConfig::activeRowDefs() const
{
    const std::vector<ServoRowDef> catalogue = ServoRowDef::allRows();
    std::vector<ServoRowDef> active;
    for (const ServoRowEntry& entry : rows_) {
        if (!entry.enabled) continue;
        const auto def = std::find_if(catalogue.begin(), catalogue.end(),
                                      [&](const ServoRowDef& d) { return d.id == entry.id; });
        // An unknown id yields no definition but stays in rows_, so it is stored again with the
        // next change.
        if (def != catalogue.end()) active.push_back(*def);
    }
    return active;
}

void ServoRowConfig::setEnabled(const QString& id, bool enabled)
{
    auto rows = rows_;
    const auto entry = std::find_if(rows.begin(), rows.end(), [&](const ServoRowEntry& e) { return e.id == id; });
    // Returning here avoids a needless write and signal.
    if (entry == rows.end()) return;
    entry->enabled = enabled;
    setRows(std::move(rows));
}

void ServoRowConfig::moveRows(const std::set<int>& source, int destination)
{
    // Example: A, hidden B, C, D with source {0} and destination 2. The shown ids are A, C, D, so
    // A moves and D is the target; the result is B, C, A, D.
    QStringList enabledIds;
    for (const ServoRowEntry& entry : rows_) {
        if (entry.enabled) enabledIds.push_back(entry.id);
    }
    QStringList moved;
    // A std::set iterates in ascending order, so the moved rows keep their order among themselves.
    for (int position : source) {
        if (position >= 0 && position < enabledIds.size()) moved.push_back(enabledIds[position]);
    }
    if (moved.isEmpty()) return;

    std::vector<ServoRowEntry> rows;
    for (const ServoRowEntry& entry : rows_) {
        if (!moved.contains(entry.id)) rows.push_back(entry);
    }
    auto insertAt = rows.end();
    const bool destinationNamesRow = destination >= 0 && destination < enabledIds.size();
    const auto target = destinationNamesRow ? std::find_if(rows.begin(), rows.end(),
                                                           [&](const ServoRowEntry& e) {
                                                               return e.id == enabledIds[destination];
                                                           })
                                            : rows.end();
    // The search fails both for a destination past the shown rows and for one that names a moved
    // row, which has already been taken out of `rows`.
    if (target != rows.end()) {
        insertAt = target;
    } else {
        const auto lastEnabled =
            std::find_if(rows.rbegin(), rows.rend(), [](const ServoRowEntry& e) { return e.enabled; });
        // base() points one past the entry found, so the block lands right behind the last shown
        // row and before hidden rows that follow it. With no shown row left it goes to the front.
        insertAt = lastEnabled == rows.rend() ? rows.begin() : lastEnabled.base();
    }
    std::vector<ServoRowEntry> movedEntries;
    for (const QString& id : moved) movedEntries.push_back({id, true});
    rows.insert(insertAt, movedEntries.begin(), movedEntries.end());
    setRows(std::move(rows));
}

void ServoRowConfig::save() const { QSettings().setValue(QLatin1String(kSettingsKey), encode(rows_)); }

}  // namespace veltrana::app
