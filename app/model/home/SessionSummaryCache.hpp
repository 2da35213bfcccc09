#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <map>

#include "model/session/SessionDataSummary.hpp"

namespace veltrana::app {

class TelemetryViewModel;

// The data summaries a page has computed, kept while the open log (its
// generation) and the user's names stay the same: opening a sensor or any
// other redraw then costs no decoding. A session the index does not hold
// yet (a read still running) is computed afresh every time, since its
// summary changes once the index is built.
class SessionSummaryCache {
public:
    using Compute = std::function<SessionDataSummary(int session)>;
    using UserNames = std::map<QString, QString>;

    const SessionDataSummary& summary(int session, std::uint64_t logGeneration, const UserNames& userNames,
                                      bool sessionIndexed, const Compute& compute);
    // The view model's summary of the session, through the cache.
    const SessionDataSummary& summary(const TelemetryViewModel& viewModel, int session);

private:
    std::uint64_t generation_ = 0;
    UserNames userNames_;
    std::map<int, SessionDataSummary> summaries_;
    SessionDataSummary uncached_;
};

}  // namespace veltrana::app
