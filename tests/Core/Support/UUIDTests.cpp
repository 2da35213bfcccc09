/*
 * Checks the text form of UUIDs: random ones as they are made, one with known bytes, and the
 * strict check the first test relies on.
 */
#include <gtest/gtest.h>

#include <set>

#include "Core/Support/UUID.hpp"

namespace veltrana {
namespace {

TEST(UUID, RandomTextsAreCanonicalUpperCaseVersion4AndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string text = randomUUIDString();
        ASSERT_TRUE(isCanonicalUUIDString(text)) << text;
        // Positions count the hyphens, so 14 opens the third group and 19 the fourth.
        EXPECT_EQ(text[14], '4') << text;                                        // version
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;  // variant
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(UUID, TextOfKnownBytes) {
    UUID uuid;
    // Multiplying by 17 doubles a hex digit: byte 10 is 170, or AA, and byte 15 is 255, the
    // largest that fits.
    for (std::size_t i = 0; i < uuid.bytes.size(); ++i) uuid.bytes[i] = static_cast<std::uint8_t>(i * 17);
    EXPECT_EQ(uuid.uuidString(), "00112233-4455-6677-8899-AABBCCDDEEFF");
}

TEST(UUID, CanonicalFormCheck) {
    // Each refused text below departs in one way: lower case, no hyphens, a digit short, or an
    // underscore for a hyphen.
    EXPECT_TRUE(isCanonicalUUIDString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    EXPECT_FALSE(isCanonicalUUIDString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    EXPECT_FALSE(isCanonicalUUIDString("E621E1F8C36C495A93FC0C247A3E6E5F"));
    EXPECT_FALSE(isCanonicalUUIDString("E621E1F8-C36C-495A-93FC-0C247A3E6E5"));
    EXPECT_FALSE(isCanonicalUUIDString("E621E1F8-C36C-495A-93FC_0C247A3E6E5F"));
}

}  // namespace
}  // namespace veltrana
