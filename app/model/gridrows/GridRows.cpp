#include "model/gridrows/GridRows.hpp"
#include "model/session/SessionBarometricAltitudes.hpp"

#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <map>
#include <thread>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "model/gridrows/GridCellValues.hpp"
#include "model/gridrows/GridSensorLists.hpp"
#include "model/support/NameCase.hpp"

namespace veltrana::app {

namespace {

constexpr std::uint8_t kGridLocationSensor = 0x16;

// Units the configured title carries, metric and imperial.
struct GridUnitTitle {
    const char* id;
    const char* metric;
    const char* imperial;
};
constexpr GridUnitTitle kGridUnitTitles[] = {
    {"GPS_LOC.altitude", "m", "ft"},
    {"VARIO_ALTIMETER.altitude", "m", "ft"},
    {"GPS_LOC.speed", "km/h", "mph"},
    {"GPS_STATS.speed", "km/h", "mph"},
    {"GPS_STATS.distance", "m", "ft"},
    {"VARIO_ALTIMETER.climbRate", "m/s", "ft/min"},
    {"COMPUTED.gpsHeadingToModel", "°", "°"},
};

bool isComputedSensor(const QString& sensorName)
{
    return sameNameIgnoringCase(sensorName, QStringLiteral("COMPUTED"));
}

QString unitTitle(const GridColumnSpec& column, bool metric)
{
    for (const GridUnitTitle& entry : kGridUnitTitles) {
        if (column.id != QLatin1String(entry.id)) continue;
        static const QRegularExpression trailingGroup(QStringLiteral("\\s*\\([^)]+\\)\\s*$"));
        QString title = column.displayName;
        title.remove(trailingGroup);
        return title + QStringLiteral(" (") + QString::fromUtf8(metric ? entry.metric : entry.imperial) +
               QLatin1Char(')');
    }
    return column.displayName;
}

}  // namespace

void gridPrint(const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString gridTimeText(std::uint32_t ticks)
{
    const unsigned seconds = (ticks / 100u) % 60u;
    const unsigned hundredths = ticks % 100u;
    const char tail[] = {':', char('0' + seconds / 10), char('0' + seconds % 10), '.', char('0' + hundredths / 10),
                         char('0' + hundredths % 10)};
    return QString::number(ticks / 6000u) + QLatin1String(tail, sizeof tail);
}

std::vector<QString> gridColumnIdsWithValues(const GridColumnList& columns, const TelemetryParserProtocol& parser,
                                             const SessionDataIndex& index,
                                             std::shared_ptr<const ParameterRegistryManager> registry)
{
    // Records looked at per field over the whole log, spread evenly over
    // the sessions and over each session's list: enough to find a field
    // that is ever filled without decoding a long log. A list gives at
    // least a few records; past as many lists as the budget has room for,
    // lists are taken at an even stride over the log, so a log of a
    // thousand sessions costs no more than one of a hundred (decoding eight
    // records of every session kept the window's thread busy for a tenth of
    // a second per field that is never filled).
    constexpr std::size_t kSampleBudget = 600;
    constexpr std::size_t kRecordsPerList = 8;
    GridCellContext context;
    context.parser = &parser;
    context.registry = std::move(registry);
    std::vector<QString> ids;
    for (const GridColumnSpec& column : columns) {
        if (isComputedSensor(column.sensorName)) continue;
        const std::vector<std::uint8_t> sensorIDs = gridSensorIDs(column.sensorName);
        std::vector<const SessionRecords*> lists;
        for (const auto& [session, sensors] : index)
            for (std::uint8_t id : sensorIDs)
                if (auto found = sensors.find(id); found != sensors.end() && !found->second.empty())
                    lists.push_back(&found->second);
        if (lists.empty()) continue;
        const std::size_t perList = std::max<std::size_t>(kRecordsPerList, kSampleBudget / lists.size());
        const std::size_t listStride =
            std::max<std::size_t>(1, (lists.size() * kRecordsPerList + kSampleBudget - 1) / kSampleBudget);
        bool found = false;
        for (std::size_t list = 0; list < lists.size() && !found; list += listStride) {
            const SessionRecords* records = lists[list];
            const std::size_t step = std::max<std::size_t>(1, records->size() / perList);
            for (std::size_t i = 0; i < records->size() && !found; i += step) {
                const std::optional<QString> text = extractFieldValue(context, (*records)[i], column.fieldName);
                found = text && !text->trimmed().isEmpty() && *text != QLatin1String("-") &&
                        *text != QStringLiteral("\u2022") && *text != QStringLiteral("\u2014") &&
                        !sameNameIgnoringCase(*text, QStringLiteral("N/A"));
            }
        }
        if (found && std::find(ids.begin(), ids.end(), column.id) == ids.end()) ids.push_back(column.id);
    }
    return ids;
}

std::vector<QString> gridCatalogueIdsWithValues(const TelemetryParserProtocol& parser, const SessionDataIndex& index,
                                                std::shared_ptr<const ParameterRegistryManager> registry)
{
    return gridColumnIdsWithValues(gridColumnsInCatalogueOrder(buildGridColumns(std::nullopt, {}, {})), parser, index,
                                   std::move(registry));
}

std::vector<int> gridEnabledSessions(const GridInputs& inputs)
{
    std::vector<int> sessions;
    for (int number : inputs.sessionNumbers)
        if (!inputs.configManager || inputs.configManager->isSessionEnabled(number)) sessions.push_back(number);
    return sessions;
}

std::vector<int> gridFilteredSessions(const GridInputs& inputs)
{
    std::vector<int> sessions = gridEnabledSessions(inputs);
    if (!inputs.hideFlightless) return sessions;
    std::erase_if(sessions, [&](int number) {
        return !inputs.configManager || inputs.configManager->getFlightDetectionStatus(number) != "true";
    });
    return sessions;
}

std::vector<GridColumn> gridColumnsFor(const GridInputs& inputs)
{
    std::vector<GridColumn> columns;
    if (!inputs.columns.empty()) {
        for (const GridColumnSpec& column : inputs.columns) {
            if (!column.enabled) continue;
            std::uint8_t sensorID = 0;
            if (!isComputedSensor(column.sensorName)) {
                const auto id = gridSensorID(column.sensorName);
                if (!id) continue;
                sensorID = *id;
            }
            columns.push_back({column.id, unitTitle(column, inputs.metric), sensorID, column.fieldName});
        }
        return columns;
    }
    if (!inputs.sensors) return columns;
    for (const auto& entry : *inputs.sensors) {
        const std::uint8_t id = entry.first;
        if (id == kGridLocationSensor) {
            columns.push_back({QStringLiteral("0x16_lat"), QStringLiteral("Latitude"), id, QStringLiteral("lat")});
            columns.push_back({QStringLiteral("0x16_lon"), QStringLiteral("Longitude"), id, QStringLiteral("lon")});
        } else {
            columns.push_back({gridSensorKey(id), gridSensorName(id), id, std::nullopt});
        }
    }
    return columns;
}

namespace {

// The reference list's records the rows are cut from: the longest list
// leads (the map's ascending order makes the lowest id win among equally
// long ones), without records outside the trimmed session time.
std::vector<RecordView> referenceRecords(const GridInputs& inputs)
{
    const SessionRecords* reference = nullptr;
    for (const auto& entry : *inputs.sensors)
        if (!reference || entry.second.size() > reference->size()) reference = &entry.second;

    std::vector<RecordView> kept;
    kept.reserve(reference->size());
    for (RecordView record : *reference) {
        if (!record) continue;
        if (inputs.trimEnabled && inputs.configManager &&
            !inputs.configManager->isTimestampInRange(inputs.session, record->timestamp()))
            continue;
        kept.push_back(record);
    }
    return kept;
}

// A configured column as the cells read it: a computed field, or the
// sensor bytes its records arrive under.
struct ConfiguredCell {
    QString key;
    QString fieldName;
    bool computed = false;
    std::vector<std::uint8_t> searched;
};

std::vector<ConfiguredCell> configuredCells(const GridInputs& inputs)
{
    std::vector<ConfiguredCell> cells;
    for (const GridColumnSpec& column : inputs.columns) {
        if (!column.enabled) continue;
        ConfiguredCell cell{column.sensorName + QLatin1Char('.') + column.fieldName, column.fieldName, false, {}};
        if (isComputedSensor(column.sensorName)) {
            cell.computed = true;
        } else {
            const auto id = gridSensorID(column.sensorName);
            if (!id) continue;
            // Every name of a receiver's or status record also finds the
            // other byte its kind arrives under.
            cell.searched = gridSensorIDs(column.sensorName);
            if (cell.searched.empty()) cell.searched = gridRecordSensorIDs(*id);
        }
        cells.push_back(std::move(cell));
    }
    return cells;
}

// One row per bucket that holds a reference record, at that record's time.
std::vector<DataRow> bucketRows(const std::vector<RecordView>& kept, std::uint32_t bucket)
{
    std::vector<DataRow> rows;
    std::uint32_t boundary = kept.empty() ? 0 : (kept.front()->sessionTimestamp() / bucket) * bucket;
    for (RecordView record : kept) {
        const std::uint32_t s = record->sessionTimestamp();
        if (s < boundary) continue;
        boundary = static_cast<std::uint32_t>(
            std::min<std::uint64_t>((static_cast<std::uint64_t>(s / bucket) + 1) * bucket, UINT32_MAX));
        const std::uint32_t t = record->timestamp();
        DataRow row;
        row.id = static_cast<int>(rows.size());
        row.time = gridTimeText(t);
        row.timestamp = t / 100.0;
        row.sessionTimestamp = s;
        rows.push_back(std::move(row));
    }
    return rows;
}

// The record standing at `ticks` among the lists of a kind that arrives
// under several bytes: the latest under any of them (the first byte's on a
// tie); each list looked at counts one search.
RecordView standingSample(const GridSensorLists& lists, const std::vector<std::uint8_t>& searched,
                          std::uint32_t ticks, GridBuildCounts& counts)
{
    RecordView sample = nullptr;
    for (std::uint8_t id : searched) {
        if (!lists.contains(id)) continue;
        ++counts.searches;
        RecordView found = lists.standingAt(id, ticks);
        if (found && (!sample || found->timestamp() > sample->timestamp())) sample = found;
    }
    return sample;
}

// Runs fill(from, to, counts) over every row, in slices on a few threads
// for a long session, and returns when all are filled, with the counts summed.
template <class Fill>
GridBuildCounts fillInSlices(std::size_t rowCount, Fill fill)
{
    constexpr std::size_t kRowsPerSlice = 2000;
    const std::size_t slices = std::clamp<std::size_t>(rowCount / kRowsPerSlice, 1,
                                                       std::max(1u, std::min(4u, std::thread::hardware_concurrency())));
    std::vector<GridBuildCounts> sliceCounts(slices);
    std::vector<std::thread> workers;
    const std::size_t perSlice = (rowCount + slices - 1) / slices;
    for (std::size_t slice = 1; slice < slices; ++slice)
        workers.emplace_back(fill, std::min(rowCount, slice * perSlice), std::min(rowCount, (slice + 1) * perSlice),
                             std::ref(sliceCounts[slice]));
    fill(0, std::min(rowCount, perSlice), sliceCounts[0]);
    for (std::thread& worker : workers) worker.join();
    GridBuildCounts total;
    for (const GridBuildCounts& count : sliceCounts) {
        total.searches += count.searches;
        total.parses += count.parses;
    }
    return total;
}

}  // namespace

std::vector<DataRow> buildGridRows(const GridInputs& inputs, GridBuildCounts* counts)
{
    const auto started = std::chrono::steady_clock::now();
    if (!inputs.sensors || inputs.sensors->empty()) return {};
    const std::uint32_t bucket = std::max<std::uint32_t>(inputs.bucketCS, 1);

    const GridSensorLists lists(*inputs.sensors);
    const SessionGPSFixes fixes =
        inputs.parser ? sessionGPSFixes(*inputs.parser, *inputs.sensors) : SessionGPSFixes{};
    const BarometricAltitudes barometric =
        inputs.parser ? sessionBarometricAltitudes(*inputs.parser, *inputs.sensors) : BarometricAltitudes{};
    GridCellContext context;
    context.parser = inputs.parser.get();
    context.sensors = &lists;
    context.gpsFixes = &fixes;
    context.barometric = &barometric;
    context.metric = inputs.metric;
    context.motorPoles = inputs.motorPoles;
    context.home = inputs.home;
    context.registry = inputs.registry;

    const std::vector<ConfiguredCell> cells = configuredCells(inputs);
    const bool configured = std::any_of(inputs.columns.begin(), inputs.columns.end(),
                                        [](const GridColumnSpec& column) { return column.enabled; });

    std::map<std::uint8_t, QString> sensorKeys;
    for (const auto& entry : *inputs.sensors) sensorKeys.emplace(entry.first, gridSensorKey(entry.first));

    // First the rows, then their cells: every cell is its sensor's reading
    // as it stood at its row's instant (never one taken after it) and
    // depends on nothing else, so the cells of a long session are filled in
    // slices on several threads; the call still returns only when all rows
    // are complete.
    std::vector<DataRow> rows = bucketRows(referenceRecords(inputs), bucket);

    const auto fillCells = [&](std::size_t from, std::size_t to, GridBuildCounts& local) {
        for (std::size_t i = from; i < to; ++i) {
            DataRow& row = rows[i];
            const std::uint32_t t = row.recordTicks();
            row.sensorValues.reserve(configured ? cells.size() : inputs.sensors->size() + 1);
            if (configured) {
                for (const ConfiguredCell& cell : cells) {
                    std::optional<QString> text;
                    if (cell.computed) {
                        text = extractComputedFieldValue(context, cell.fieldName, t);
                    } else if (RecordView sample = standingSample(lists, cell.searched, t, local)) {
                        ++local.parses;
                        text = extractFieldValue(context, *sample, cell.fieldName);
                    }
                    if (text) row.sensorValues[cell.key] = std::move(*text);
                }
            } else {
                for (const auto& entry : *inputs.sensors) {
                    ++local.searches;
                    RecordView sample = lists.standingAt(entry.first, t);
                    if (!sample) continue;
                    ++local.parses;
                    if (entry.first == kGridLocationSensor) {
                        if (auto pair = extractLatLon(context, *sample)) {
                            row.sensorValues[QStringLiteral("0x16_lat")] = pair->first;
                            row.sensorValues[QStringLiteral("0x16_lon")] = pair->second;
                        }
                    } else {
                        row.sensorValues[sensorKeys.at(entry.first)] = formatSensorValue(context, *sample);
                    }
                }
            }
        }
    };
    const GridBuildCounts local = fillInSlices(rows.size(), fillCells);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    gridPrint(QString::asprintf("[PROFILE] Grid buildDataRows: %.3fs for %zu rows, %zu searches, %zu parses", elapsed,
                                rows.size(), local.searches, local.parses));
    if (counts) *counts = local;
    return rows;
}

namespace {

// The C-locale number at the start of a text, with where it ends; nothing
// when the text does not start with one.
std::optional<std::pair<double, qsizetype>> leadingGridNumber(const QByteArray& bytes)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (bytes.isEmpty() || std::isspace(static_cast<unsigned char>(bytes.front()))) return std::nullopt;
    char* end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale);
    if (end == bytes.constData()) return std::nullopt;
    return std::pair{value, static_cast<qsizetype>(end - bytes.constData())};
}

}  // namespace

std::optional<double> parseGridNumber(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    const auto number = leadingGridNumber(bytes);
    if (!number || number->second != bytes.size()) return std::nullopt;
    return number->first;
}

std::optional<double> gridSortNumber(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    const auto number = leadingGridNumber(bytes);
    if (!number || !std::isfinite(number->first)) return std::nullopt;
    const QByteArray rest = bytes.mid(number->second);
    // A unit may follow after a space, or a per cent or degree sign at once.
    if (!rest.isEmpty() && !rest.startsWith(' ') && !rest.startsWith('%') && !rest.startsWith("\u00B0"))
        return std::nullopt;
    return number->first;
}

std::optional<GridCellParts> gridCellParts(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    const auto number = leadingGridNumber(bytes);
    if (!number || !std::isfinite(number->first)) return std::nullopt;
    QByteArray rest = bytes.mid(number->second);
    // As for sorting: after a space, or a per cent or degree sign at once,
    // so a code such as "3D" is not taken for 3 of a unit "D".
    if (rest.startsWith(' ')) rest.remove(0, 1);
    else if (!rest.isEmpty() && !rest.startsWith('%') && !rest.startsWith("\u00B0")) return std::nullopt;
    const QString unit = QString::fromUtf8(rest);
    // One unit, not a list of readings ("12.3V,4.1A") or a second number.
    for (const QChar c : unit)
        if (c.isDigit() || c.isSpace() || c == QLatin1Char(',')) return std::nullopt;
    return GridCellParts{QString::fromUtf8(bytes.left(number->second)), unit};
}

void sortGridRows(std::vector<DataRow>& rows, const QString& columnId, bool ascending)
{
    // Empty cells first, then numbers by value, then other texts by text, so
    // "9.3 mph" comes before "80.8 mph" and the order is a strict one.
    struct Key {
        int rank = 0;
        double number = 0.0;
        const QString* text = nullptr;
    };
    static const QString empty;
    const bool byTime = columnId == kGridTimeColumnId;
    std::vector<Key> keys;
    keys.reserve(rows.size());
    for (const DataRow& row : rows) {
        if (byTime) {
            keys.push_back({1, row.timestamp, &row.time});
            continue;
        }
        const QString* found = row.sensorValues.find(columnId);
        const QString* text = found ? found : &empty;
        if (text->isEmpty()) keys.push_back({0, 0.0, text});
        else if (const std::optional<double> number = gridSortNumber(*text)) keys.push_back({1, *number, text});
        else keys.push_back({2, 0.0, text});
    }
    auto less = [](const Key& x, const Key& y) {
        if (x.rank != y.rank) return x.rank < y.rank;
        if (x.rank == 1) return x.number < y.number;
        return x.text->compare(*y.text) < 0;
    };
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return ascending ? less(keys[a], keys[b]) : less(keys[b], keys[a]);
    });
    std::vector<DataRow> sorted;
    sorted.reserve(rows.size());
    for (std::size_t index : order) sorted.push_back(std::move(rows[index]));
    rows = std::move(sorted);
}

std::optional<std::size_t> nearestGridRow(const std::vector<DataRow>& rows, std::uint32_t targetTicks)
{
    std::optional<std::size_t> best;
    std::int64_t bestDifference = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::int64_t difference =
            std::llabs(static_cast<std::int64_t>(rows[i].recordTicks()) - static_cast<std::int64_t>(targetTicks));
        if (!best || difference < bestDifference) {
            best = i;
            bestDifference = difference;
        }
    }
    return best;
}

}  // namespace veltrana::app
