/*
 * Checks the printf-style formatters and the hexadecimal printer against exact expected text,
 * including under a comma-decimal locale.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "Core/Support/Format.hpp"

using namespace veltrana;

TEST(Format, PrintsADotWhateverTheProcessLocale) {
    // A locale with a decimal comma, when the machine has one; the C locale otherwise.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied because a later setlocale call may overwrite the storage behind the returned pointer.
    std::string saved = previous ? previous : "C";
    bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    EXPECT_EQ(cformat("%.2f", 3.14159), "3.14");
    EXPECT_EQ(cformat("%d:%02d.%02d", 3, 7, 25), "3:07.25");
    std::setlocale(LC_ALL, saved.c_str());
    if (!switched) GTEST_LOG_(INFO) << "no comma locale installed; checked under C only";
}

TEST(Format, LongOutputIsNotCut) {
    std::string big(1000, 'x');
    EXPECT_EQ(cformat("%s-%d", big.c_str(), 7), big + "-7");
    std::string out = "a";
    cformatAppend(out, "%s", big.c_str());
    // The 1000 appended characters follow the "a" already there, so appending must keep existing
    // text.
    EXPECT_EQ(out.size(), 1001u);
}

TEST(Format, HexUpper) {
    EXPECT_EQ(hexUpper(0x1F4), "1F4");
    EXPECT_EQ(hexUpper(0), "0");
}
