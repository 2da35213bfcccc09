#include "model/telemetry/GridCSVWriter.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Core/Configuration/ConfigurationManager.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/Format.hpp"
#include "Generators/CSV/CSVGenerator.hpp"
#include "model/gridrows/GridCellValues.hpp"
#include "model/gridrows/GridRows.hpp"

namespace veltrana::app {
namespace {

// The grid as the page builds it, for the session and columns given.
GridInputs gridInputsOf(const std::shared_ptr<TelemetryParserProtocol>& parser, const GridCSVInput& input,
                        const std::shared_ptr<ConfigurationManager>& configManager)
{
    GridInputs grid;
    grid.isParsed = true;
    grid.hasSelectedFile = true;
    grid.parser = parser;
    grid.configManager = configManager;
    grid.sessionNumbers = {input.sessionNumber};
    grid.session = input.sessionNumber;
    grid.bucketCS = input.timeBucketCS;
    grid.trimEnabled = input.trimToSessionTime;
    grid.columns = input.enabledColumns;
    grid.metric = input.metric;
    grid.motorPoles = input.motorPoles;
    grid.sensors = input.sensorIndex;
    grid.home = input.home;
    grid.registry = input.registry;
    return grid;
}

// One column of the file: the grid's title and, when every filled cell is a
// number followed by one and the same unit, that unit moved into the title
// so that the cells are plain numbers a spreadsheet can use.
struct GridCSVColumn {
    QString title;
    bool numbersOnly = false;
};

// A text the grid writes where a value is missing or out of range ("N/A",
// "OUT_OF_RANGE", a dash): no number, so it says nothing of the unit and
// goes to the file as it is.
bool isMarker(const QString& text)
{
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

GridCSVColumn csvColumnOf(const GridColumn& column, const std::vector<DataRow>& rows)
{
    std::optional<QString> unit;
    bool oneUnit = true;
    for (const DataRow& row : rows) {
        const QString* text = row.sensorValues.find(column.id);
        if (!text || text->isEmpty() || isMarker(*text)) continue;
        const std::optional<GridCellParts> parts = gridCellParts(*text);
        if (!parts || (unit && *unit != parts->unit)) {
            oneUnit = false;
            break;
        }
        unit = parts->unit;
    }
    if (!oneUnit || !unit || unit->isEmpty()) return {column.title, false};
    const QString bracket = QStringLiteral(" (") + *unit + QLatin1Char(')');
    return {column.title.endsWith(bracket) ? column.title : column.title + bracket, true};
}

}  // namespace

std::string gridTimeCell(std::uint32_t timestamp)
{
    const double seconds = timestamp / 100.0;
    const auto minutes = static_cast<long long>(seconds / 60.0);
    return cformat("%lld:%06.3f", minutes, std::fmod(seconds, 60.0));
}

std::optional<std::string> buildGridCSV(const std::shared_ptr<TelemetryParserProtocol>& parser,
                                        const GridCSVInput& input,
                                        const std::shared_ptr<ConfigurationManager>& configManager)
{
    if (!parser || input.sensorIndex.empty()) return std::nullopt;
    // The page's own rows and cells, so the file cannot disagree with what
    // the pilot saw: same buckets, same trim, same conversions and units.
    const GridInputs grid = gridInputsOf(parser, input, configManager);
    const std::vector<DataRow> rows = buildGridRows(grid);
    if (rows.empty()) return std::nullopt;
    const std::vector<GridColumn> columns = gridColumnsFor(grid);

    std::vector<GridCSVColumn> csvColumns;
    csvColumns.reserve(columns.size());
    std::string text;
    text.reserve((columns.size() + 1) * std::min<std::size_t>(rows.size(), 1u << 20) * 12);
    text += "Time";
    for (const GridColumn& column : columns) {
        csvColumns.push_back(csvColumnOf(column, rows));
        text += ',';
        text += CSVGenerator::csvCell(csvColumns.back().title.toStdString());
    }
    text += '\n';
    for (const DataRow& row : rows) {
        text += gridTimeCell(row.recordTicks());
        for (std::size_t c = 0; c < columns.size(); ++c) {
            text += ',';
            const QString* cell = row.sensorValues.find(columns[c].id);
            // No reading is an empty cell, as in every CSV the system writes.
            if (!cell || cell->isEmpty() || *cell == QLatin1String("N/A")) continue;
            const QString shown = csvColumns[c].numbersOnly && !isMarker(*cell) ? gridCellParts(*cell)->number : *cell;
            text += CSVGenerator::csvCell(shown.toStdString());
        }
        text += '\n';
    }
    return text;
}

void writeGridCSV(const std::shared_ptr<TelemetryParserProtocol>& parser, const GridCSVInput& input,
                  const std::shared_ptr<ConfigurationManager>& configManager, const std::string& destination,
                  const std::function<bool()>& stillWanted)
{
    const std::optional<std::string> text = buildGridCSV(parser, input, configManager);
    if (!text) {
        throw std::runtime_error(input.trimToSessionTime
                                     ? "session " + std::to_string(input.sessionNumber) +
                                           " has no records inside its time range"
                                     : "session " + std::to_string(input.sessionNumber) + " has no records");
    }
    if (stillWanted && !stillWanted()) throw std::runtime_error("the log was closed before its file was written");
    AtomicFileWriter::write(destination, *text);
}

}  // namespace veltrana::app
