/*
 * Turns a stored grid section into the list of columns a grid offers, and turns a pilot's edits of
 * that list back into a section to store. buildGridColumns makes the full list from the section
 * and the catalogue; gridColumnChoiceOf reads the same section as a choice, and
 * applyGridColumnChoice lays that choice over the list for the columns one log has values for.
 * After editing, gridColumnChoiceAfterEdits compares the list before and after, and
 * gridDisplayJSON writes the result. Columns are matched by their "sensor.field" id throughout,
 * while display names are stored under the system name. Apart from the constant catalogue nothing
 * is shared: each function works on its arguments and returns new values.
 */
#include "model/gridrows/GridColumns.hpp"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "model/support/SummaryFormatting.hpp"

namespace veltrana::app {

// The order here is behaviour, not only layout: cataloguePosition uses the index to place columns
// the pilot never arranged. The count is part of the type and is repeated in the header's
// declaration, so adding a field means changing both.
const std::array<std::pair<const char*, const char*>, 53> kGridColumnCatalogue{{
    {"GPS_LOC", "latitude"},
    {"GPS_LOC", "longitude"},
    {"GPS_LOC", "altitude"},
    {"GPS_LOC", "course"},
    {"GPS_STATS", "speed"},
    {"GPS_STATS", "distance"},
    {"GPS_STATS", "numSats"},
    {"VARIO_ALTIMETER", "altitude"},
    {"VARIO_ALTIMETER", "climbRate"},
    {"ESC", "RPM"},
    {"ESC", "voltage"},
    {"ESC", "current"},
    {"ESC", "temperatureFET"},
    {"ESC", "throttle"},
    {"SMART_BATTERY", "voltage"},
    {"SMART_BATTERY", "current"},
    {"SMART_BATTERY", "capacity"},
    {"SMART_BATTERY", "remainingCapacity"},
    {"SMART_BATTERY", "cell1"},
    {"SMART_BATTERY", "cell2"},
    {"SMART_BATTERY", "cell3"},
    {"SMART_BATTERY", "cell4"},
    {"SMART_BATTERY", "cell5"},
    {"SMART_BATTERY", "cell6"},
    {"SMART_BATTERY", "cell7"},
    {"SMART_BATTERY", "cell8"},
    {"ESC", "fuelPercent"},
    {"RX_TELEM", "rxVoltage"},
    {"RX_TELEM", "holds"},
    {"RX_TELEM", "rx1_frameloss"},
    {"RX_TELEM", "rx2_frameloss"},
    {"RX_TELEM", "rx3_frameloss"},
    {"RX_TELEM", "rx4_frameloss"},
    {"RX_TELEM", "rxCombined_frameloss"},
    {"STANDARD_TELEM", "dBm_A"},
    {"STANDARD_TELEM", "RSSI"},
    {"STANDARD_TELEM", "voltage"},
    {"STANDARD_TELEM", "temperature"},
    {"STANDARD_TELEM", "rfPower"},
    {"STANDARD_TELEM", "linkQuality"},
    {"STANDARD_TELEM", "linkSNR"},
    {"STANDARD_TELEM", "rfMode"},
    {"STANDARD_TELEM", "downlinkRSSI"},
    {"STANDARD_TELEM", "downlinkQuality"},
    {"STANDARD_TELEM", "downlinkSNR"},
    {"STANDARD_TELEM", "antenna"},
    {"ACCELEROMETER", "gForceX"},
    {"ACCELEROMETER", "gForceY"},
    {"ACCELEROMETER", "gForceZ"},
    {"GYRO", "gyroX"},
    {"GYRO", "gyroY"},
    {"GYRO", "gyroZ"},
    {"COMPUTED", "gpsHeadingToModel"},
}};

namespace {

// Builds one column, resolving its names in two steps: the id gives the system name, and the
// system name, not the id, is the key into the user's names. Without a user name the display name
// is formatted from the system name.
GridColumnSpec namedGridColumn(const QString& sensor, const QString& field, bool enabled,
                               const std::map<QString, QString>& userNames, const SystemNameLookup& systemName)
{
    GridColumnSpec column;
    column.id = sensor + QLatin1Char('.') + field;
    // The lookup may be an empty std::function, as when only ids matter; calling that would throw,
    // so it is tested first and the id stands in for the name.
    column.systemName = (systemName ? systemName(column.id) : std::nullopt).value_or(column.id);
    column.sensorName = sensor;
    column.fieldName = field;
    auto userName = userNames.find(column.systemName);
    column.displayName = userName != userNames.end() ? userName->second : formatSystemName(column.systemName);
    column.enabled = enabled;
    return column;
}

}  // namespace

bool gridColumnSortsBefore(const GridColumnSpec& a, const GridColumnSpec& b)
{
    // QString's operator< compares UTF-16 code units, i.e. character codes.
    if (a.sensorName != b.sensorName) return a.sensorName < b.sensorName;
    return a.fieldName < b.fieldName;
}

GridColumnList buildGridColumns(const std::optional<config::GridDisplay>& gridDisplay,
                                const std::map<QString, QString>& userNames, const SystemNameLookup& systemName)
{
    GridColumnList columns;
    std::set<QString> configured;
    if (gridDisplay) {
        for (const auto& item : gridDisplay->columns) {
            const QString sensor = QString::fromStdString(item.sensor);
            for (const std::string& field : item.fieldOrder) {
                columns.push_back(namedGridColumn(sensor, QString::fromStdString(field), true, userNames, systemName));
                // Remembered by id so that the catalogue pass below does not add the same field
                // again as a disabled column. Configured fields the catalogue lacks are kept too.
                configured.insert(columns.back().id);
            }
        }
    }
    GridColumnList disabled;
    for (const auto& [sensor, field] : kGridColumnCatalogue) {
        const QString id = QLatin1String(sensor) + QLatin1Char('.') + QLatin1String(field);
        if (configured.count(id)) continue;
        disabled.push_back(namedGridColumn(QLatin1String(sensor), QLatin1String(field), false, userNames, systemName));
    }
    // Only the disabled block is sorted; the configured columns in front keep the order of the
    // section.
    std::stable_sort(disabled.begin(), disabled.end(), gridColumnSortsBefore);
    columns.insert(columns.end(), disabled.begin(), disabled.end());
    return columns;
}

namespace {

// Column groups of (sensor, field) pairs: adjacent fields of one sensor
// form a group, each aggregated as "last".
OrderedJson columnGroups(const std::vector<std::pair<QString, QString>>& fieldsInOrder)
{
    // A sensor can get several groups, since only neighbours are joined: ESC.RPM, ESC.voltage,
    // GPS_LOC.altitude, ESC.current gives the groups ESC, GPS_LOC and ESC again. Merging them by
    // sensor would lose the pilot's order.
    OrderedJson groups = OrderedJson::array();
    QString sensor;
    std::vector<std::string> fields;
    auto closeGroup = [&] {
        // Covers the first column, when no group is open yet, and an empty list, which yields an
        // empty array.
        if (fields.empty()) return;
        OrderedJson fieldMap = OrderedJson::object();
        for (const std::string& field : fields) fieldMap[field] = "last";
        groups.push_back({{"sensor", sensor.toStdString()}, {"fields", fieldMap}, {"fieldOrder", fields}});
        fields.clear();
    };
    for (const auto& [columnSensor, field] : fieldsInOrder) {
        if (fields.empty() || columnSensor != sensor) {
            closeGroup();
            sensor = columnSensor;
        }
        fields.push_back(field.toStdString());
    }
    // The loop closes a group only when another sensor follows, so the last one is still open
    // here.
    closeGroup();
    return groups;
}

bool contains(const std::vector<QString>& ids, const QString& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void addOnce(std::vector<QString>& ids, const QString& id)
{
    if (!contains(ids, id)) ids.push_back(id);
}

std::vector<std::string> texts(const std::vector<QString>& ids)
{
    std::vector<std::string> result;
    for (const QString& id : ids) result.push_back(id.toStdString());
    return result;
}

// Repeated ids are dropped, the first one keeping its place.
std::vector<QString> ids(const std::vector<std::string>& texts)
{
    std::vector<QString> result;
    for (const std::string& text : texts) addOnce(result, QString::fromStdString(text));
    return result;
}

// Where a column stands in the catalogue; past its end for any other.
std::size_t cataloguePosition(const QString& id)
{
    for (std::size_t i = 0; i < kGridColumnCatalogue.size(); ++i) {
        const auto& [sensor, field] = kGridColumnCatalogue[i];
        if (id == QLatin1String(sensor) + QLatin1Char('.') + QLatin1String(field)) return i;
    }
    // This end value is greater than every real position, so a catalogue column is inserted before
    // an enabled column from outside the catalogue.
    return kGridColumnCatalogue.size();
}

}  // namespace

OrderedJson gridDisplayJSON(const GridColumnList& columns)
{
    std::vector<std::pair<QString, QString>> fields;
    for (const GridColumnSpec& column : columns)
        if (column.enabled) fields.emplace_back(column.sensorName, column.fieldName);
    return OrderedJson{{"columns", columnGroups(fields)}};
}

OrderedJson gridDisplayJSON(const GridColumnChoice& choice)
{
    std::vector<std::pair<QString, QString>> fields;
    for (const QString& id : choice.order) {
        // Splits at the first dot: "ESC.RPM" has it at 3 and gives "ESC" and "RPM". An id with no
        // dot, or with nothing before it, is left out of the groups.
        const qsizetype dot = id.indexOf(QLatin1Char('.'));
        if (dot > 0) fields.emplace_back(id.left(dot), id.mid(dot + 1));
    }
    // Both lists are written even when empty, because gridColumnChoiceOf takes a section with
    // neither of them for a plain list and would then count every ordered column as shown.
    return OrderedJson{{"columns", columnGroups(fields)}, {"hidden", texts(choice.hidden)}, {"shown", texts(choice.shown)}};
}

GridColumnChoice gridColumnChoiceOf(const std::optional<config::GridDisplay>& gridDisplay)
{
    GridColumnChoice choice;
    if (!gridDisplay) return choice;
    for (const auto& item : gridDisplay->columns)
        for (const std::string& field : item.fieldOrder)
            addOnce(choice.order, QString::fromStdString(item.sensor) + QLatin1Char('.') + QString::fromStdString(field));
    // One of the two lists is enough to mark a stored choice; the other then reads as empty.
    const bool plainList = !gridDisplay->hidden && !gridDisplay->shown;
    choice.shown = plainList ? choice.order : ids(gridDisplay->shown.value_or(std::vector<std::string>{}));
    choice.hidden = ids(gridDisplay->hidden.value_or(std::vector<std::string>{}));
    return choice;
}

GridColumnList applyGridColumnChoice(const GridColumnList& columns, const GridColumnChoice& choice,
                                     const std::vector<QString>& withValues)
{
    auto shows = [&](const QString& id) {
        // Hidden wins over both other reasons, so a hidden column stays away even from a log that
        // has values for it.
        return (contains(withValues, id) || contains(choice.shown, id)) && !contains(choice.hidden, id);
    };
    // The ordered ones first; each other one goes before the first placed
    // column that stands after it in the catalogue, so a log's own columns
    // keep the catalogue's order around what the pilot arranged.
    std::vector<QString> enabled;
    for (const QString& id : choice.order)
        if (shows(id)) addOnce(enabled, id);
    // With ESC.RPM (position 9) and GPS_LOC.altitude (2) arranged in that order, GPS_STATS.speed
    // (4) goes before ESC.RPM, the first one with a higher position. ESC.voltage (10) finds none
    // higher and goes to the end.
    for (const GridColumnSpec& column : gridColumnsInCatalogueOrder(columns)) {
        if (!shows(column.id) || contains(enabled, column.id)) continue;
        const std::size_t position = cataloguePosition(column.id);
        auto before = std::find_if(enabled.begin(), enabled.end(),
                                   [&](const QString& id) { return cataloguePosition(id) > position; });
        enabled.insert(before, column.id);
    }
    // Shown columns outside the catalogue come last, in the list's order.
    for (const GridColumnSpec& column : columns)
        if (shows(column.id)) addOnce(enabled, column.id);
    // Ids in the stored order that `columns` does not hold are dropped in this call.
    return gridColumnsEnabling(columns, enabled);
}

GridColumnChoice gridColumnChoiceAfterEdits(const GridColumnChoice& stored, const GridColumnList& asLoaded,
                                            const GridColumnList& edited, const std::vector<QString>& withValues)
{
    GridColumnChoice choice = stored;
    for (const GridColumnSpec& column : edited) {
        auto before = std::find_if(asLoaded.begin(), asLoaded.end(),
                                   [&](const GridColumnSpec& c) { return c.id == column.id; });
        // A column missing from the loaded list counts as having been off.
        const bool wasEnabled = before != asLoaded.end() && before->enabled;
        if (column.enabled == wasEnabled) continue;
        // Taken out of both lists first, so a changed column ends up in at most one of them and is
        // not entered twice.
        std::erase(choice.hidden, column.id);
        std::erase(choice.shown, column.id);
        // A column switched on that has values here needs no entry in `shown`, as its values
        // already show it; an entry would also force it onto logs without values.
        if (!column.enabled) choice.hidden.push_back(column.id);
        else if (!contains(withValues, column.id)) choice.shown.push_back(column.id);
    }
    // The order as now shown; an ordered column this log does not show keeps
    // its place after the one it followed.
    std::vector<QString> order;
    for (const GridColumnSpec& column : edited)
        if (column.enabled) addOnce(order, column.id);
    // Stored A, B, C, D with only C, A now enabled: B follows A, giving C, A, B, then D follows C,
    // giving C, D, A, B. Going upwards lets a column already put back anchor the next one. Columns
    // just switched off come back here as well and are removed again below.
    for (std::size_t i = 0; i < stored.order.size(); ++i) {
        const QString& id = stored.order[i];
        if (contains(order, id)) continue;
        // Used when none of its predecessors is in the new order: the column goes to the front. It
        // is looked up afresh each time because inserting invalidates iterators.
        auto at = order.begin();
        // Walks from i - 1 down to 0, nearest predecessor first; the test before the decrement
        // keeps the unsigned index from wrapping, and for i = 0 the body does not run.
        for (std::size_t j = i; j-- > 0;) {
            auto found = std::find(order.begin(), order.end(), stored.order[j]);
            if (found != order.end()) {
                at = found + 1;
                break;
            }
        }
        order.insert(at, id);
    }
    // A hidden column has no place to keep; a reader that knows only the
    // column list then shows what the pilot last saw.
    std::erase_if(order, [&](const QString& id) { return contains(choice.hidden, id); });
    choice.order = std::move(order);
    return choice;
}

// Disabled columns and names nobody changed are written too, so once read back they are used in
// place of the formatted system name.
OrderedJson userNamesJSON(const GridColumnList& columns)
{
    OrderedJson names = OrderedJson::object();
    for (const GridColumnSpec& column : columns) names[column.systemName.toStdString()] = column.displayName.toStdString();
    return names;
}

std::map<QString, QString> textUserNames(const std::optional<OrderedJson>& section)
{
    std::map<QString, QString> names;
    if (!section || !section->is_object()) return names;
    for (auto entry = section->begin(); entry != section->end(); ++entry) {
        // Asking a JSON value of another type for a string would throw, so such entries are
        // skipped and the rest still read.
        if (entry.value().is_string()) {
            names[QString::fromStdString(entry.key())] = QString::fromStdString(entry.value().get<std::string>());
        }
    }
    return names;
}

// Columns outside the catalogue are left out, so callers that need them must add them separately.
// Enabled flags are copied unchanged, and of repeated ids the first is taken.
GridColumnList gridColumnsInCatalogueOrder(const GridColumnList& columns)
{
    GridColumnList ordered;
    for (const auto& [sensor, field] : kGridColumnCatalogue) {
        const QString id = QLatin1String(sensor) + QLatin1Char('.') + QLatin1String(field);
        auto found = std::find_if(columns.begin(), columns.end(), [&id](const GridColumnSpec& c) { return c.id == id; });
        if (found != columns.end()) ordered.push_back(*found);
    }
    return ordered;
}

// Works on copies and overrides the flags `columns` came with. Unknown ids are skipped, but an id
// repeated in `ids` would give the column twice, so callers pass each once.
GridColumnList gridColumnsEnabling(const GridColumnList& columns, const std::vector<QString>& ids)
{
    GridColumnList enabled;
    for (const QString& id : ids) {
        auto found = std::find_if(columns.begin(), columns.end(), [&id](const GridColumnSpec& c) { return c.id == id; });
        if (found == columns.end()) continue;
        enabled.push_back(*found);
        enabled.back().enabled = true;
    }
    GridColumnList disabled;
    for (const GridColumnSpec& column : columns) {
        if (std::find(ids.begin(), ids.end(), column.id) != ids.end()) continue;
        disabled.push_back(column);
        disabled.back().enabled = false;
    }
    std::stable_sort(disabled.begin(), disabled.end(), gridColumnSortsBefore);
    enabled.insert(enabled.end(), disabled.begin(), disabled.end());
    return enabled;
}

// An empty list also counts as nothing enabled. With any source other than the defaults, a grid
// with all columns off is taken as the pilot's choice.
bool gridShowsEverySensor(const GridColumnList& columns, ConfigLevel source)
{
    return source == ConfigLevel::defaultConfig &&
           std::none_of(columns.begin(), columns.end(), [](const GridColumnSpec& column) { return column.enabled; });
}

}  // namespace veltrana::app
