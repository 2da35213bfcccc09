/*
 * Builds FrSky rows in memory at offsets from one fixed instant and expands them one at a time, so
 * a test can check the records and the printed text without a log file.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Metadata/MetadataTestSupport.hpp"
#include "Parsers/FrSky/FrSkyAdapter.hpp"
#include "support/TestSupport.hpp"

namespace veltrana::test {

using Quantity = std::optional<double> FrSkyRecord::*;

inline const Instant kBase(1715522400.0);  // 2024-05-12 14:00:00 UTC

// Quantities not listed keep the state a new FrSkyRecord gives them; if one is listed twice, the
// later value stands.
inline FrSkyRecord frskyRowOf(std::initializer_list<std::pair<Quantity, double>> values,
                              double secondsAfterBase = 0.0) {
    FrSkyRecord row;
    row.absoluteTimestamp = kBase + secondsAfterBase;
    for (const auto& [member, value] : values) row.*member = value;
    return row;
}

// The registry the application ships, loaded on its own.
inline ParserMetadataHelper bundledFrSkyMetadata() { return ParserMetadataHelper(test::bundledMetadataManager()); }

// Expansion with its standard-output lines kept apart.
struct FrSkyExpansion {
    std::vector<FrSkyRecordWrapper> records;
    std::string output;
};

inline FrSkyExpansion expandFrSkyRow(const FrSkyRecord& row, const ParserMetadataHelper& metadata,
                                     std::int64_t rowIndex = 0, std::uint32_t ticks = 0) {
    test::StdoutCapture capture;
    std::vector<FrSkyRecordWrapper> records = FrSkyRecordWrapper::expand(row, rowIndex, ticks, metadata);
    // The expansion has already run by now, so finish() returns what it printed.
    return {std::move(records), capture.finish()};
}

}  // namespace veltrana::test
