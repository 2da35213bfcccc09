#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Core/Protocols/ModelParameters.hpp"
#include "Core/Protocols/TelemetryProtocols.hpp"
#include "Core/Protocols/TelemetryState.hpp"

namespace veltrana {

// The lighter state provider for plotting: only the 32 quantities a graph
// can show, one column of values per quantity and one row per bucket. Built
// in construction from the records in time order, with the session
// provider's bucket rule (a row at T holds the readings as they stood at T);
// afterwards only read. Answers only for exact bucket times. Prints and
// writes nothing.
//
// A bucket size that is not a positive finite number gives no rows.
class ColumnOrientedStateProvider final : public TelemetryStateProvider {
public:
    ColumnOrientedStateProvider(std::shared_ptr<const TelemetryParserProtocol> parser, int sessionNumber,
                                double timeBucketSize, std::optional<ModelParameters> modelParameters);

    // The row made for exactly `at`, with timestamp `at`; the empty state
    // for any other time.
    TelemetryState getState(double at) const override;
    // Row times, ascending.
    std::vector<double> getStateTimestamps() const override { return timestamps_; }
    int sessionNumber() const override { return sessionNumber_; }
    double timeBucketSize() const override { return timeBucketSize_; }

    static constexpr std::size_t kColumnCount = 33;

private:
    void buildColumnCache();
    // One walk over the records; false, with nothing kept, when asked to
    // stop at a record earlier than the one before.
    bool buildColumns(const SessionRecords& records, bool stopWhenUnordered);

    std::shared_ptr<const TelemetryParserProtocol> parser_;
    int sessionNumber_;
    double timeBucketSize_;
    std::optional<ModelParameters> modelParameters_;
    std::vector<double> timestamps_;
    // The columns of real and of whole-number quantities, in the order of the
    // tables in the implementation.
    std::vector<std::vector<std::optional<double>>> realColumns_;
    std::vector<std::vector<std::optional<std::int64_t>>> integerColumns_;
    std::map<double, std::size_t> timestampIndex_;
};

}  // namespace veltrana
