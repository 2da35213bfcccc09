#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <string_view>

#include "Core/Support/LetterCase.hpp"

using namespace veltrana;

TEST(LetterCase, NamesCompareWholeWithoutCaseInEveryScriptTheLogsUse) {
    struct Case {
        std::string_view a;
        std::string_view b;
        bool equal;
    };
    const Case cases[] = {
        {"UTF-8", "utf-8", true},              // a document's encoding name
        {"dBm", "DBM", true},                  // a link column's unit
        {"1RSS", "1rss", true},
        {"RSSI", "RSS", false},                // whole text, not a prefix
        {"", "", true},
        {"", "a", false},
        {"H\xC3\x96HE", "h\xC3\xB6he", true},  // Ö, ö
        {"\xCE\xA3\xCE\xA0", "\xCF\x83\xCF\x80", true},  // Greek ΣΠ, σπ
        {"\xD0\x92\xD0\xAB", "\xD0\xB2\xD1\x8B", true},    // Cyrillic ВЫ, вы
        {"\xC5\xBF", "S", true},               // long s folds to s
        {"\xC3\x97", "\xC3\xB7", false},       // × and ÷ are no letter pair
        {"\xFF", "\xFF", true},                // a stray byte equals itself
        {"\xFF", "\xC3\xBF", false},           // and never the letter it would be in Latin-1
        {"\xC3", "\xC3\xA4", false},           // a sequence cut short
        {"ascii-1", "ASCII_1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(equalsIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(equalsIgnoringCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}

// Callers compare keys from files: the process locale must not change them
// (a Turkish locale lowers I to a dotless i under tolower).
TEST(LetterCase, TheProcessLocaleChangesNothing) {
    const char* before = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = before ? before : "C";
    if (!std::setlocale(LC_CTYPE, "tr_TR") && !std::setlocale(LC_CTYPE, "tr_TR.ISO-8859-9"))
        GTEST_SKIP() << "no Turkish single-byte locale is installed";
    const bool rssi = equalsIgnoringCase("RSSI", "rssi");
    std::setlocale(LC_CTYPE, saved.c_str());
    EXPECT_TRUE(rssi);
}
