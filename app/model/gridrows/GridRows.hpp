#pragma once

#include <QString>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Core/Metadata/ParameterRegistryManager.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "model/gridrows/GridColumns.hpp"
#include "model/session/SessionDataIndex.hpp"

namespace veltrana {
class ConfigurationManager;
}

namespace veltrana::app {

// The grid's table from plain inputs: the sessions it may show, its columns,
// its rows with their cell texts, and their order. Nothing here reads the
// view model, so the page's controller and the CSV export build one table.

// The cell texts of one row by column key. A row holds about as many cells
// as the grid has columns, so a flat list beats a tree: one allocation per
// row when tens of thousands of rows are built, copied and sorted.
class GridCellTexts {
public:
    // The text under the key; nullptr for an empty cell.
    const QString* find(const QString& key) const
    {
        for (const auto& entry : entries_)
            if (entry.first == key) return &entry.second;
        return nullptr;
    }
    QString& operator[](const QString& key)
    {
        for (auto& entry : entries_)
            if (entry.first == key) return entry.second;
        entries_.emplace_back(key, QString());
        return entries_.back().second;
    }
    void reserve(std::size_t count) { entries_.reserve(count); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    bool operator==(const GridCellTexts&) const = default;

private:
    std::vector<std::pair<QString, QString>> entries_;
};

// One grid row: the first record of the reference sensor in one time bucket.
struct DataRow {
    int id = 0;                         // build order; kept through sorting
    QString time;                       // the record clock as "m:ss.cc", minutes not wrapped
    double timestamp = 0.0;             // record clock in seconds
    std::uint32_t sessionTimestamp = 0; // ticks since the session start
    GridCellTexts sensorValues;         // by column key; absent = empty cell

    // The record clock in ticks, the time the cursor and the stored session
    // times use for this row.
    std::uint32_t recordTicks() const { return static_cast<std::uint32_t>(std::llround(timestamp * 100.0)); }

    bool operator==(const DataRow&) const = default;
};

struct GridColumn {
    QString id;
    QString title;
    std::uint8_t sensorID = 0;  // 0 for computed columns
    std::optional<QString> subfield;
    bool operator==(const GridColumn&) const = default;
};

inline const QString kGridTimeColumnId = QStringLiteral("Time");

// What the grid reads of the telemetry view model, as plain values.
struct GridInputs {
    bool isParsed = false;
    bool hasSelectedFile = false;
    bool isProcessing = false;
    std::shared_ptr<TelemetryParserProtocol> parser;
    std::shared_ptr<ConfigurationManager> configManager;
    std::vector<int> sessionNumbers;  // sessions of the log, in order
    int session = 1;
    std::uint32_t bucketCS = 100;
    bool trimEnabled = true;
    bool hideFlightless = true;
    GridColumnList columns;
    bool metric = true;
    std::optional<int> motorPoles;
    // The grid session's lists; none when the session is not indexed.
    std::optional<SessionSensorIndex> sensors;
    std::optional<HomePosition> home;
    // Without a loaded registry every configured cell takes the fallbacks.
    std::shared_ptr<const ParameterRegistryManager> registry;
    // The open log's generation: rows built for another are never shown.
    std::uint64_t logGeneration = 0;
};

// "%d:%02d.%02d" of minutes (not wrapped at 60), seconds and hundredths.
QString gridTimeText(std::uint32_t ticks);

// The columns of a grid nobody has set up, by id: every sensor field of
// `columns` the log has a value for in some session, in the list's order.
// A field counts when one of a sample of its sensor's records gives it a
// cell, so a sensor that is logged but never fills a field (a receiver
// record without fades or holds) adds no column of marks; the GPS altitude
// comes with the fixes that carry it. The sample holds about 600 records
// per field whatever the log's length: on a log of many sessions it takes
// an even share of them.
std::vector<QString> gridColumnIdsWithValues(const GridColumnList& columns, const TelemetryParserProtocol& parser,
                                             const SessionDataIndex& index,
                                             std::shared_ptr<const ParameterRegistryManager> registry);
// The same over every column of the grid's catalogue, in its order: what
// the window's default columns are taken from, whatever the grid's settings.
std::vector<QString> gridCatalogueIdsWithValues(const TelemetryParserProtocol& parser, const SessionDataIndex& index,
                                                std::shared_ptr<const ParameterRegistryManager> registry);

std::vector<int> gridEnabledSessions(const GridInputs& inputs);
std::vector<int> gridFilteredSessions(const GridInputs& inputs);
std::vector<GridColumn> gridColumnsFor(const GridInputs& inputs);

struct GridBuildCounts {
    std::size_t searches = 0;
    std::size_t parses = 0;
};
// The rows of the grid session in build order; prints the profile line
// when the session has sensors.
std::vector<DataRow> buildGridRows(const GridInputs& inputs, GridBuildCounts* counts = nullptr);

// Stable sort under the column key ("Time" sorts by the rows' instants).
// Empty cells come first, then cells that read as numbers (a unit after
// them is allowed) by value, then other texts as text; each key is parsed
// once.
void sortGridRows(std::vector<DataRow>& rows, const QString& columnId, bool ascending);
// The whole text as a C-locale floating-point number, else nothing.
std::optional<double> parseGridNumber(const QString& text);
// A cell's number for sorting: a C-locale number, alone or followed by a
// space and a unit, or by "%" or "°"; nothing for other texts.
std::optional<double> gridSortNumber(const QString& text);

// A cell that is a number with the unit the grid writes after it: the
// number as written and the unit (empty for a plain number). Nothing for
// other texts, a list of readings among them.
struct GridCellParts {
    QString number;
    QString unit;
};
std::optional<GridCellParts> gridCellParts(const QString& text);

// Index of the row whose record clock is nearest the target (the first of
// equally near rows); none without rows.
std::optional<std::size_t> nearestGridRow(const std::vector<DataRow>& rows, std::uint32_t targetTicks);

// A diagnostic line of the grid: standard output only, never the console.
void gridPrint(const QString& line);

}  // namespace veltrana::app
