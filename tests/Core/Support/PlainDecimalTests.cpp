#include "Core/Support/PlainDecimal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace veltrana {
namespace {

// A short plain decimal reads as the C library reads it, to the bit; any
// other text is left to the C library.
TEST(PlainDecimal, ShortPlainDecimalsReadAsTheCLibraryReadsThem) {
    struct Case {
        const char* text;
        bool read;
    };
    const Case cases[] = {
        {"0", true},
        {"-0", true},
        {"-0.0", true},
        {"8.1", true},
        {"54.357206", true},
        {"-1.264146", true},
        {"007.50", true},
        {"0.1", true},
        {"123456789012345", true},
        {"0.00000000000001", true},
        {"9.99999999999999", true},
        {"1234567890123456", false},  // sixteen digits
        {"0.000000000000001", false},
        {"1.", false},
        {".5", false},
        {"", false},
        {"-", false},
        {"+1", false},
        {"1e5", false},
        {" 1", false},
        {"1 ", false},
        {"0x10", false},
        {"nan", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double value = -7.0;
        ASSERT_EQ(readShortPlainDecimal(c.text, value), c.read);
        if (!c.read) {
            EXPECT_EQ(value, -7.0);
            continue;
        }
        const double expected = std::strtod(c.text, nullptr);
        EXPECT_EQ(value, expected);
        EXPECT_EQ(std::signbit(value), std::signbit(expected));
    }
}

}  // namespace
}  // namespace veltrana
