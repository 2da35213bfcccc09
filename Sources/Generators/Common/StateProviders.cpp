/*
 * Builds the two kinds of state provider behind their common interface, so callers need neither
 * concrete class. Both functions turn the log reference into shared ownership before handing it
 * over.
 */
#include "Generators/Common/StateProviders.hpp"

#include "Generators/Common/ColumnOrientedStateProvider.hpp"
#include "Generators/Common/SessionStateProvider.hpp"

namespace veltrana {

std::unique_ptr<TelemetryStateProvider> makeStateProvider(const TelemetryParserProtocol& log, int sessionNumber,
                                                          double timeBucketSize,
                                                          const std::optional<ModelParameters>& modelParameters) {
    // shared_from_this throws std::bad_weak_ptr if no shared_ptr owns the log. The default Keep
    // applies, so a state is held for each bucket.
    return std::make_unique<SessionStateProvider>(log.shared_from_this(), sessionNumber, timeBucketSize,
                                                  modelParameters);
}

std::unique_ptr<TelemetryStateProvider> makeColumnOrientedStateProvider(
    const TelemetryParserProtocol& log, int sessionNumber, double timeBucketSize,
    const std::optional<ModelParameters>& modelParameters) {
    return std::make_unique<ColumnOrientedStateProvider>(log.shared_from_this(), sessionNumber, timeBucketSize,
                                                         modelParameters);
}

}  // namespace veltrana
