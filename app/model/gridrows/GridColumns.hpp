#pragma once

#include <QString>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "Core/Configuration/GridDisplay.hpp"
#include "Core/Configuration/JsonDecoding.hpp"
#include "model/config/ConfigLevel.hpp"

namespace veltrana::app {

// One column of the grid page and of its settings list.
struct GridColumnSpec {
    QString id;          // "<sensor>.<field>"
    QString systemName;  // the universal mapping's name, or the id without one
    QString sensorName;
    QString fieldName;
    QString displayName;
    bool enabled = false;

    bool operator==(const GridColumnSpec&) const = default;
};

using GridColumnList = std::vector<GridColumnSpec>;

// The fields every grid can offer, as (sensor, field), in this order.
extern const std::array<std::pair<const char*, const char*>, 53> kGridColumnCatalogue;

// The system name of an internal name; none when the mapping has none.
using SystemNameLookup = std::function<std::optional<QString>(const QString& internalName)>;

// The order of the disabled block: sensor, then field, by character codes
// ("RPM" before "current").
bool gridColumnSortsBefore(const GridColumnSpec& a, const GridColumnSpec& b);

// The configured columns (enabled, in "fieldOrder" order, repeats kept),
// then every catalogue field not configured (disabled, sorted).
GridColumnList buildGridColumns(const std::optional<config::GridDisplay>& gridDisplay,
                                const std::map<QString, QString>& userNames, const SystemNameLookup& systemName);

// A grid nobody has set up yet (nothing chosen above the bundled defaults)
// shows a column for every sensor the session holds rather than the time
// alone, and exports every catalogue field of those sensors.
bool gridShowsEverySensor(const GridColumnList& columns, ConfigLevel source);

// The list's columns in the catalogue's order (the order a pilot reads a
// default grid in: position, altitude, speeds, power, link).
GridColumnList gridColumnsInCatalogueOrder(const GridColumnList& columns);
// The list with the columns `ids` enabled, first and in that order, and
// every other column disabled in the sorted block: what the grid and its
// settings page both show for a log before anyone chose its columns.
GridColumnList gridColumnsEnabling(const GridColumnList& columns, const std::vector<QString>& ids);

// What a pilot chose over the columns each log has values for, by column
// id: a log shows the columns it has values for and those shown, less those
// hidden, in the order given (columns the order does not name keep their
// place in the catalogue among them). A choice made on one log so never
// takes a column away from another log that has values for it.
struct GridColumnChoice {
    std::vector<QString> order;   // shown columns, in the order last arranged
    std::vector<QString> shown;   // shown though the log had no values for them
    std::vector<QString> hidden;  // hidden on every log

    bool operator==(const GridColumnChoice&) const = default;
};

// The choice a stored section holds. A plain column list (a section written
// before hidden and shown columns were stored) reads as those columns shown
// in that order and nothing hidden: it cannot tell a column the pilot left
// out from one the log it was made on lacked.
GridColumnChoice gridColumnChoiceOf(const std::optional<config::GridDisplay>& gridDisplay);

// `columns` (every column known, as buildGridColumns gives them) with the
// choice applied for a log that has values for `withValues`: the shown
// columns enabled first, in order, then the others disabled and sorted.
GridColumnList applyGridColumnChoice(const GridColumnList& columns, const GridColumnChoice& choice,
                                     const std::vector<QString>& withValues);

// The choice after the pilot's edits: what changed from `asLoaded` to
// `edited` on a log with values for `withValues` (a column switched off is
// hidden, one switched on is no longer hidden and, without values here, is
// shown), and the new order. Columns not touched keep what was stored.
GridColumnChoice gridColumnChoiceAfterEdits(const GridColumnChoice& stored, const GridColumnList& asLoaded,
                                            const GridColumnList& edited, const std::vector<QString>& withValues);

// The grid display section of the enabled columns: adjacent columns of one
// sensor form a group, every field aggregated as "last".
OrderedJson gridDisplayJSON(const GridColumnList& columns);
// The section of a choice: its order as column groups, and its hidden and
// shown columns.
OrderedJson gridDisplayJSON(const GridColumnChoice& choice);
// Every column's display name under its system name (a later one wins).
OrderedJson userNamesJSON(const GridColumnList& columns);

// The text entries of a user names section; none for anything else.
std::map<QString, QString> textUserNames(const std::optional<OrderedJson>& section);

}  // namespace veltrana::app
