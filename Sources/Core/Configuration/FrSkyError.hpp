#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace veltrana {

// The one error type of the FrSky mapping file, the FrSky CSV reader and its
// row decoding. what() is the user-facing description of the case.
class FrSkyError : public std::runtime_error {
public:
    enum class Case : std::uint8_t {
        invalidMappingConfig,
        duplicateMappingSource,
        missingRequiredColumn,
        invalidTimestamp,
        invalidGPSData,
        noValidRecords,
        timestampsOutOfOrder,
        mappingConfigNotFound,
        invalidCSVFormat,
    };

    static FrSkyError invalidMappingConfig(std::string message);
    static FrSkyError duplicateMappingSource(std::string message);
    static FrSkyError missingRequiredColumn(std::string columnName);
    // The reader's form: the file is most likely not a FrSky log at all, so
    // the text names the columns one starts with (`expectedColumns`, such as
    // "'Date' and 'Time'") instead of sending the user to the mapping file.
    static FrSkyError missingRequiredColumn(std::string columnName, const std::string& expectedColumns);
    static FrSkyError invalidTimestamp(std::string text);
    static FrSkyError invalidGPSData(std::string text);
    static FrSkyError noValidRecords(std::optional<std::string> detail);
    // Rows that parsed, but too few or too short a time for a session: no
    // failed rows to blame. Of the noValidRecords case, as the caller sees it.
    static FrSkyError tooShortForASession(std::size_t parsedRows, long long minimumRecords,
                                          double minimumSeconds);
    static FrSkyError timestampsOutOfOrder(long long dropped, long long total);
    static FrSkyError mappingConfigNotFound();
    static FrSkyError invalidCSVFormat();

    Case errorCase() const { return case_; }
    // The case's text payload (message, column name, detail), when it has one.
    const std::optional<std::string>& payload() const { return payload_; }
    long long dropped() const { return dropped_; }
    long long total() const { return total_; }
    std::string description() const { return what(); }

private:
    FrSkyError(Case c, const std::string& description, std::optional<std::string> payload = std::nullopt,
               long long dropped = 0, long long total = 0)
        : std::runtime_error(description), case_(c), payload_(std::move(payload)), dropped_(dropped), total_(total) {}

    Case case_;
    std::optional<std::string> payload_;
    long long dropped_;
    long long total_;
};

}  // namespace veltrana
