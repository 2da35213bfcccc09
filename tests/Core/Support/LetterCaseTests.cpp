#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <string_view>

#include "Core/Support/LetterCase.hpp"

using namespace veltrana;

namespace {

struct LetterCasePair {
    std::string_view a;
    std::string_view b;
    bool equal;
};

const LetterCasePair kLetterCasePairs[] = {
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
    {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", true},  // ÉTÉ, été
    {"\xC9", "\xC3\xA9", false},        // É in Latin-1 is no UTF-8 É
    {"\xF4\x90\x82\x80", "\x80", false},  // past U+10FFFF is stray bytes, not a stray byte's stand-in
};

}  // namespace

TEST(LetterCase, NamesCompareWholeWithoutCaseInEveryScriptTheLogsUse) {
    for (const LetterCasePair& c : kLetterCasePairs) {
        EXPECT_EQ(equalsIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(equalsIgnoringCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}

// A map keyed by foldCase finds exactly what equalsIgnoringCase would.
TEST(LetterCase, FoldedKeysAgreeWithTheComparison) {
    struct Folding {
        std::string_view text;
        std::string_view folded;
    };
    const Folding foldings[] = {
        {"GPS_Heading", "gps_heading"},
        {"\xC3\x89", "\xC3\xA9"},                     // É to é
        {"\xC3\xA9", "\xC3\xA9"},
        {"\xCE\xA3\xCE\xB1", "\xCF\x83\xCE\xB1"},     // Σα to σα
        {"\xCF\x82", "\xCF\x83"},                     // final sigma to σ
        {"\xC2\xB5s", "\xCE\xBCs"},                   // micro sign to μ
        {"Hdg(\xB0)", "hdg(\xB0)"},                     // a Latin-1 byte stays as it is
        {"\xC3", "\xC3"},                               // a sequence cut short
        {"\xC1\x81", "a"},                              // an overlong A reads as A
        {"", ""},
    };
    for (const Folding& f : foldings) EXPECT_EQ(foldCase(f.text), f.folded) << f.text;
    for (const LetterCasePair& c : kLetterCasePairs)
        EXPECT_EQ(foldCase(c.a) == foldCase(c.b), c.equal) << c.a << " / " << c.b;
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
