/*
 * Keeps computed session summaries in a map that is emptied whenever the log generation or the
 * user names differ from those it was filled under. The view-model overload gathers these keys and
 * hands over to the general one.
 */
#include "model/home/SessionSummaryCache.hpp"

#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {

const SessionDataSummary& SessionSummaryCache::summary(int session, std::uint64_t logGeneration,
                                                       const UserNames& userNames, bool sessionIndexed,
                                                       const Compute& compute)
{
    if (logGeneration != generation_ || userNames != userNames_) {
        summaries_.clear();
        generation_ = logGeneration;
        userNames_ = userNames;
    }
    if (!sessionIndexed) {
        // One shared slot holds this result, so the next uncached call overwrites what an earlier
        // returned reference shows.
        uncached_ = compute(session);
        return uncached_;
    }
    auto found = summaries_.find(session);
    if (found == summaries_.end()) found = summaries_.emplace(session, compute(session)).first;
    return found->second;
}

const SessionDataSummary& SessionSummaryCache::summary(const TelemetryViewModel& viewModel, int session)
{
    const bool indexed = viewModel.log().indexedSensorsOf(session) != nullptr;
    return summary(session, viewModel.log().logGeneration(), viewModel.pageSettings().resolvedUserNames(), indexed,
                   [&viewModel](int number) { return viewModel.log().computeSessionSummary(number); });
}

}  // namespace veltrana::app
