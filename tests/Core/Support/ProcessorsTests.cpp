// Placing a helper thread: kept off one processor it runs on the others
// the process may use, spread from its starter it ends free to run on all
// of them again, and neither does anything where there is nowhere else to go.
#include <gtest/gtest.h>

#include <sched.h>

#include <thread>
#include <vector>

#include "Core/Support/Processors.hpp"

using namespace veltrana;

namespace {

std::vector<int> allowedOf(const cpu_set_t& set) {
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    }
    return cpus;
}

// The processors a new thread may run on after `place` runs on it.
template <typename Place>
std::vector<int> allowedAfter(Place place) {
    std::vector<int> allowed;
    std::thread([&] {
        place();
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof(set), &set) == 0) allowed = allowedOf(set);
    }).join();
    return allowed;
}

}  // namespace

TEST(Processors, AHelperKeptOffOneProcessorRunsOnTheOthersAndASpreadOneEndsFreeOnAll) {
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
    const std::vector<int> all = allowedOf(set);
    ASSERT_FALSE(all.empty());
    const int first = all.front();

    std::vector<int> others(all.begin() + 1, all.end());
    // With one processor there is nowhere else to go: it keeps that one.
    if (others.empty()) others = all;
    EXPECT_EQ(allowedAfter([&] { stayOffProcessor(first); }), others);
    // A processor the process may not use, or none known, changes nothing.
    EXPECT_EQ(allowedAfter([] { stayOffProcessor(-1); }), all);
    EXPECT_EQ(allowedAfter([] { stayOffProcessor(CPU_SETSIZE); }), all);

    for (unsigned turn : {0u, 1u, 7u}) {
        SCOPED_TRACE(turn);
        EXPECT_EQ(allowedAfter([&] { spreadFrom(first, turn); }), all);
    }
    // The processor a thread starts on is one the process may use.
    const int now = currentProcessor();
    EXPECT_TRUE(now == -1 || CPU_ISSET(now, &set));
}
