// Decoding a payload must not touch the heap: a record is a small value held
// inline in the variant. Counts allocations made by this thread while a flag
// is set; everything else in the test program allocates as usual.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "Core/Payloads/SensorPayload.hpp"
#include "PayloadTestSupport.hpp"

namespace {
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
}  // namespace

// These replace the program's global allocation functions; the compiler,
// seeing malloc behind new, would otherwise warn that free pairs with new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

using namespace veltrana;

TEST(PayloadAllocation, DecodingEveryKindAllocatesNothing) {
    // The counter does see allocations.
    allocations = 0;
    counting = true;
    std::string longText(64, 'x');
    counting = false;
    ASSERT_EQ(allocations, 1u);

    // Plausible values for every kind, the GPS ones in proper BCD.
    const auto gpsLocation = test::payload({0x34, 0x12, 0x34, 0x12, 0x36, 0x47, 0, 0, 0x10, 0x22, 0x55, 0x27, 0x15, 0x07});
    const auto gpsStatus = test::payload({0x12, 0x34, 0x37, 0x09, 0x05, 0x14, 0x09, 0x01});
    const auto text = test::payload({3, ' ', 'H', 'E', 'L', 'L', 'O', ' ', 'W', 'O', 'R', 'L', 'D', '!'});
    const auto other = test::payload({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
    std::size_t decoded = 0;
    for (SensorType kind : allSensorTypes) {
        const auto& bytes = kind == SensorType::gpsLocation ? gpsLocation
                            : kind == SensorType::gpsStatus ? gpsStatus
                            : kind == SensorType::textGen   ? text
                                                            : other;
        allocations = 0;
        counting = true;
        std::optional<SensorPayload> p = decodeSensorPayload(rawValue(kind), 0, bytes);
        counting = false;
        EXPECT_EQ(allocations, 0u) << sensorTypeName(kind);
        decoded += p.has_value();
    }
    EXPECT_EQ(decoded, allSensorTypes.size() - 1);  // all but the session start
}
