/*
 * Classifies the mapping rows by status and lays them out as table lines, putting group headers
 * between them. The layout keeps the rows' order and refers to them by index, so its lines fit
 * only the row list they were built from.
 */
#include "model/settings/FrSkySettingsTable.hpp"
#include "model/support/NameCase.hpp"

namespace veltrana::app {

FrSkyMappingStatus frSkyMappingStatus(const FrSkyCSVMappingRow& row)
{
    // The key is tested first: a row without one is unmatched whatever its parsed flag says.
    if (!row.mappingKey) return FrSkyMappingStatus::unmatched;
    return row.parsedSuccessfully ? FrSkyMappingStatus::processed : FrSkyMappingStatus::unprocessed;
}

QString frSkyMappingStatusTitle(FrSkyMappingStatus status)
{
    switch (status) {
    case FrSkyMappingStatus::processed: return QStringLiteral("Processed");
    case FrSkyMappingStatus::unprocessed: return QStringLiteral("Unprocessed");
    case FrSkyMappingStatus::unmatched: return QStringLiteral("Unmatched");
    }
    return {};
}

bool isFrSkyDateTimeColumn(const QString& column)
{
    return sameNameIgnoringCase(column, QStringLiteral("date")) || sameNameIgnoringCase(column, QStringLiteral("time"));
}

std::vector<FrSkyTableLine> frSkyTableLines(const std::vector<FrSkyCSVMappingRow>& rows)
{
    std::vector<FrSkyTableLine> lines;
    lines.reserve(rows.size() + 4);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int index = static_cast<int>(i);
        if (i > 0 && !isFrSkyDateTimeColumn(rows[i].frSkyColumn)) {
            const FrSkyMappingStatus status = frSkyMappingStatus(rows[i]);
            // A date/time row ends a group, so the next ordinary row gets a header even if its
            // status equals that row's. Date, Time, two processed rows and an unmatched one give
            // seven lines: headers stand above the first processed row and the unmatched one.
            if (isFrSkyDateTimeColumn(rows[i - 1].frSkyColumn) || frSkyMappingStatus(rows[i - 1]) != status) {
                lines.push_back({true, frSkyMappingStatusTitle(status), index});
            }
        }
        lines.push_back({false, QString(), index});
    }
    return lines;
}

QString frSkyMappedCountText(const std::vector<FrSkyCSVMappingRow>& rows)
{
    qsizetype mapped = 0;
    for (const FrSkyCSVMappingRow& row : rows) {
        if (row.mappingKey) ++mapped;
    }
    return QString::number(mapped) + QStringLiteral(" of ") + QString::number(rows.size()) +
           QStringLiteral(" columns mapped");
}

}  // namespace veltrana::app
