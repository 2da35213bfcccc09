/*
 * Tests reading colours from hex text and writing them back from components between 0 and 1. The
 * number of digits picks the layout when reading, and writing always gives six digits without
 * alpha.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/support/HexColor.hpp"

namespace veltrana::app {
namespace {

struct HexReadCase {
    const char* text;
    std::optional<RgbaComponents> expected;
};

TEST(HexColorTest, ReadsThreeSixAndEightDigitLayouts)
{
    // Three digits are doubled, so the 8 in "F80" becomes 0x88 = 136. Eight digits put alpha
    // first: "80FF0000" is red at alpha 128. Only the length refuses a text; letters that are not
    // hex digits read as 0.
    const HexReadCase cases[] = {
        {"#FF8000", RgbaComponents{255, 128, 0, 255}},
        {"ff8000", RgbaComponents{255, 128, 0, 255}},
        {"  #ff8000 \n", RgbaComponents{255, 128, 0, 255}},
        {"F80", RgbaComponents{255, 136, 0, 255}},
        {"80FF0000", RgbaComponents{255, 0, 0, 128}},
        {"GGGGGG", RgbaComponents{0, 0, 0, 255}},
        {"0x1234", RgbaComponents{0, 0x12, 0x34, 255}},
        {"12345", std::nullopt},
        {"1234567", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
    };
    for (const HexReadCase& c : cases) EXPECT_EQ(rgbaFromHex(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(HexColorTest, WritesUpperCaseAndRoundsHalvesUp)
{
    EXPECT_EQ(hexFromComponents(0x3a / 255.0, 0x7b / 255.0, 0xd5 / 255.0), QStringLiteral("#3A7BD5"));
    // 0.5 * 255 is 127.5, which goes up to 128, or 0x80.
    EXPECT_EQ(hexFromComponents(0.5, 0.5, 0.5), QStringLiteral("#808080"));
    EXPECT_EQ(hexFromComponents(0, 0, 0), QStringLiteral("#000000"));
}

TEST(HexColorTest, ComponentsOutsideTheRangeAreClamped)
{
    EXPECT_EQ(hexFromComponents(1.4, -0.2, 2e300), QStringLiteral("#FF00FF"));
    // NaN counts as 0; the infinities go to the nearest end of the range.
    EXPECT_EQ(hexFromComponents(std::nan(""), -INFINITY, INFINITY), QStringLiteral("#0000FF"));
}

TEST(HexColorTest, SixDigitsComeBackUnchanged)
{
    // Written with "#" and capitals, the form the writer produces, as the texts are compared
    // exactly.
    for (const char* text : {"#3A7BD5", "#000000", "#FFFFFF", "#0080FF"}) {
        const auto rgba = rgbaFromHex(QString::fromLatin1(text));
        ASSERT_TRUE(rgba);
        EXPECT_EQ(hexFromComponents(rgba->red / 255.0, rgba->green / 255.0, rgba->blue / 255.0),
                  QString::fromLatin1(text));
    }
}

}  // namespace
}  // namespace veltrana::app
