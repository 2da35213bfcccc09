/*
 * Builds the errors of FrSky mapping and CSV reading, one named factory per situation. Each
 * composes the full user-facing text first, then passes it to the private constructor with the
 * case and, where there is one, the raw payload, so callers can branch on errorCase() without
 * parsing what().
 */
#include "Core/Configuration/FrSkyError.hpp"

#include "Core/Support/Format.hpp"

namespace veltrana {

FrSkyError FrSkyError::invalidMappingConfig(std::string message) {
    // The copy is needed: the constructor takes the description by reference and the payload by
    // value, so with message passed for both, the payload would be moved out of it before
    // runtime_error reads the text.
    std::string description = message;
    return FrSkyError(Case::invalidMappingConfig, description, std::move(message));
}

FrSkyError FrSkyError::duplicateMappingSource(std::string message) {
    std::string description = message;
    return FrSkyError(Case::duplicateMappingSource, description, std::move(message));
}

FrSkyError FrSkyError::missingRequiredColumn(std::string columnName) {
    // The name is built into the text before it is moved into the payload; the reverse order would
    // leave the quotes empty or unspecified.
    std::string description = "Required column '" + columnName +
                              "' not found in CSV header (check FrSkyMapping.json for expected column names)";
    return FrSkyError(Case::missingRequiredColumn, description, std::move(columnName));
}

// Shares its case and payload with the one-argument form, so code that checks errorCase() treats
// both alike; only the text differs.
FrSkyError FrSkyError::missingRequiredColumn(std::string columnName, const std::string& expectedColumns) {
    std::string description = "Required column '" + columnName +
                              "' not found in CSV header: this file does not look like a FrSky telemetry log. "
                              "A FrSky log starts with the columns " +
                              expectedColumns + ", followed by one column per sensor value.";
    return FrSkyError(Case::missingRequiredColumn, description, std::move(columnName));
}

FrSkyError FrSkyError::invalidTimestamp(std::string text) {
    std::string description = "Invalid timestamp: " + text;
    return FrSkyError(Case::invalidTimestamp, description, std::move(text));
}

FrSkyError FrSkyError::invalidGPSData(std::string text) {
    std::string description = "Invalid GPS data: " + text;
    return FrSkyError(Case::invalidGPSData, description, std::move(text));
}

FrSkyError FrSkyError::noValidRecords(std::optional<std::string> detail) {
    std::string description = "No valid records found in CSV file \u2014 all rows failed to parse";
    // Without a detail both this paragraph and the payload are absent.
    if (detail) description += "\n\n" + *detail;
    return FrSkyError(Case::noValidRecords, description, std::move(detail));
}

// The detail is used twice, as the last paragraph of the description and alone as the payload. The
// "%.0f" format rounds the seconds to a whole number, so a minimum of 4.6 is shown as 5.
FrSkyError FrSkyError::tooShortForASession(std::size_t parsedRows, long long minimumRecords, double minimumSeconds) {
    std::string detail = "Parsed " + std::to_string(parsedRows) +
                         " records, but no groups met minimum session thresholds (" +
                         std::to_string(minimumRecords) + " records, " + cformat("%.0f", minimumSeconds) +
                         "s duration)";
    // For 1 parsed row with minimums of 10 records and 5 seconds this reads "its 1 row parsed, but
    // a session needs at least 10 rows spanning 5 seconds".
    std::string description = "No session in CSV file \u2014 its " + std::to_string(parsedRows) +
                              (parsedRows == 1 ? " row parsed" : " rows parsed") +
                              ", but a session needs at least " + std::to_string(minimumRecords) +
                              " rows spanning " + cformat("%.0f", minimumSeconds) + " seconds\n\n" + detail;
    return FrSkyError(Case::noValidRecords, description, std::move(detail));
}

FrSkyError FrSkyError::timestampsOutOfOrder(long long dropped, long long total) {
    std::string description = "CSV timestamps are not in chronological order (" + std::to_string(dropped) + " of " +
                              std::to_string(total) +
                              " records out of sequence). The file may have been sorted or corrupted.";
    // The only case that sets the two counts, which stay 0 elsewhere. The empty payload has to be
    // spelled out to reach the parameters behind it.
    return FrSkyError(Case::timestampsOutOfOrder, description, std::nullopt, dropped, total);
}

FrSkyError FrSkyError::mappingConfigNotFound() {
    return FrSkyError(Case::mappingConfigNotFound,
                      "FrSky mapping configuration file not found!\n\n"
                      "The FrSkyMapping.json file is required to parse FrSky CSV files.\n\n"
                      "Expected locations:\n"
                      "  \u2022 Resources/FrSkyMapping.json (bundled with app)\n"
                      "  \u2022 FrSkyMapping.json (current directory)\n\n"
                      "This file maps CSV column names to telemetry sensor types.\n"
                      "Please ensure the mapping file is present before parsing CSV files.");
}

FrSkyError FrSkyError::invalidCSVFormat() {
    return FrSkyError(Case::invalidCSVFormat,
                      "Invalid CSV format - file must contain header row and at least one data row");
}

}  // namespace veltrana
