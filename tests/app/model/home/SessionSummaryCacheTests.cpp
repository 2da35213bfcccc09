/*
 * Checks when a session's summary is computed and when the kept one is handed back. The counting
 * function writes its running call number into totalRecords, so a returned summary shows which
 * computation it came from. The tests then vary the session, the log generation, the user names
 * and the flag that tells whether the session is indexed yet, and compare the number of
 * computations.
 */
#include <gtest/gtest.h>

#include "model/home/SessionSummaryCache.hpp"

using namespace veltrana::app;

namespace {

struct SummaryCacheCounter {
    int calls = 0;
    SessionSummaryCache::Compute compute()
    {
        // The lambda captures this, so the counter has to outlive the functions made from it; they
        // all raise the same calls.
        return [this](int session) {
            ++calls;
            SessionDataSummary summary;
            summary.sessionNumber = session;
            summary.totalRecords = calls;  // tells one computation from the next
            return summary;
        };
    }
};

TEST(SessionSummaryCache, ComputesEachSessionOncePerLogAndNames)
{
    SummaryCacheCounter counter;
    SessionSummaryCache cache;
    const SessionSummaryCache::UserNames names{{"esc_rpm", "Motor"}};
    EXPECT_EQ(cache.summary(1, 7, names, true, counter.compute()).totalRecords, 1);
    EXPECT_EQ(cache.summary(1, 7, names, true, counter.compute()).totalRecords, 1);
    EXPECT_EQ(cache.summary(2, 7, names, true, counter.compute()).sessionNumber, 2);
    // Asked again after session 2, session 1 still answers 1: a cache that held just the latest
    // session would give 3 here.
    EXPECT_EQ(cache.summary(1, 7, names, true, counter.compute()).totalRecords, 1);
    EXPECT_EQ(counter.calls, 2);
}

TEST(SessionSummaryCache, NewLogOrOtherNamesComputeAgain)
{
    SummaryCacheCounter counter;
    SessionSummaryCache cache;
    cache.summary(1, 7, {}, true, counter.compute());
    cache.summary(1, 8, {}, true, counter.compute());
    EXPECT_EQ(counter.calls, 2);
    cache.summary(1, 8, {{"esc_rpm", "Motor"}}, true, counter.compute());
    EXPECT_EQ(counter.calls, 3);
    cache.summary(1, 8, {{"esc_rpm", "Motor"}}, true, counter.compute());
    EXPECT_EQ(counter.calls, 3);
}

// While a read is still building the index the summary is empty, and it
// must not stay so once the index exists under the same log generation.
TEST(SessionSummaryCache, SessionNotYetIndexedIsNeverKept)
{
    SummaryCacheCounter counter;
    SessionSummaryCache cache;
    cache.summary(1, 7, {}, false, counter.compute());
    cache.summary(1, 7, {}, false, counter.compute());
    EXPECT_EQ(counter.calls, 2);
    // The two calls above kept nothing, so this is the third computation; this one is kept, and
    // the next call gets 3 again.
    EXPECT_EQ(cache.summary(1, 7, {}, true, counter.compute()).totalRecords, 3);
    EXPECT_EQ(cache.summary(1, 7, {}, true, counter.compute()).totalRecords, 3);
}

}  // namespace
