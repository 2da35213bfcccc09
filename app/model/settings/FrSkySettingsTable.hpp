#pragma once

#include <QString>

#include <vector>

#include "model/session/FrSkyColumnMapping.hpp"

namespace veltrana::app {

enum class FrSkyMappingStatus { processed, unprocessed, unmatched };

FrSkyMappingStatus frSkyMappingStatus(const FrSkyCSVMappingRow& row);
QString frSkyMappingStatusTitle(FrSkyMappingStatus status);
// "date" or "time" in any letter case, the whole name.
bool isFrSkyDateTimeColumn(const QString& column);

// One line of the FrSky table: a group header or a mapping row.
struct FrSkyTableLine {
    bool isHeader = false;
    QString title;     // group headers
    int rowIndex = 0;  // the row of getFrSkyCSVMappings() (headers: the row below)
    bool operator==(const FrSkyTableLine&) const = default;
};
// The rows in their order with a group header above each ordinary row
// (not the first) that follows a date/time row or changes the status.
std::vector<FrSkyTableLine> frSkyTableLines(const std::vector<FrSkyCSVMappingRow>& rows);

// "12 of 20 columns mapped".
QString frSkyMappedCountText(const std::vector<FrSkyCSVMappingRow>& rows);

}  // namespace veltrana::app
