#include <gtest/gtest.h>

#include <QString>

#include <string>

#include "model/support/NameCase.hpp"

using namespace veltrana::app;

namespace {

struct NamePair {
    QString a;
    QString b;
    bool same;
};

// A title re-saved in a Windows code page reaches the window decoded with
// U+FFFD in place of each byte that is not UTF-8.
QString nameFromBytes(const char* bytes) { return QString::fromUtf8(bytes); }

}  // namespace

// The window's names follow the engine's rule, including where Qt's own case
// tables would say otherwise (the Kelvin sign, Armenian letters).
TEST(NameCase, NamesCompareByTheEnginesRule)
{
    const NamePair pairs[] = {
        {QStringLiteral("GPS_Heading"), QStringLiteral("gps_heading"), true},
        {QStringLiteral("TLMX"), QStringLiteral("tlmx"), true},
        {QStringLiteral("N/A"), QStringLiteral("n/a"), true},
        {QStringLiteral("Volts"), QStringLiteral("Volt"), false},
        {QString(), QString(), true},
        {QStringLiteral("\u00C9t\u00E9"), QStringLiteral("\u00E9T\u00C9"), true},          // Été, éTÉ
        {QStringLiteral("\u00C9"), QStringLiteral("E"), false},                            // no accent stripping
        {QStringLiteral("\u03A3\u03A0"), QStringLiteral("\u03C3\u03C0"), true},            // ΣΠ, σπ
        {QStringLiteral("\u03C2"), QStringLiteral("\u03A3"), true},                        // final sigma
        {QStringLiteral("Hdg(\u00B5)"), QStringLiteral("HDG(\u039C)"), true},              // micro sign, Greek Mu
        {nameFromBytes("Hdg(\xB0)"), nameFromBytes("HDG(\xB0)"), true},                            // stray byte, both sides
        {nameFromBytes("Hdg(\xB0)"), QStringLiteral("Hdg(\u00B0)"), false},                    // never the Latin-1 letter
        {QStringLiteral("\u212A"), QStringLiteral("k"), false},                            // Kelvin sign: Qt folds it
        {QStringLiteral("\u0531"), QStringLiteral("\u0561"), false},                       // Armenian: Qt folds it
    };
    for (const NamePair& pair : pairs) {
        const std::string shown = pair.a.toStdString() + " / " + pair.b.toStdString();
        EXPECT_EQ(sameNameIgnoringCase(pair.a, pair.b), pair.same) << shown;
        EXPECT_EQ(sameNameIgnoringCase(pair.b, pair.a), pair.same) << shown;
        EXPECT_EQ(foldedName(pair.a) == foldedName(pair.b), pair.same) << shown;
    }
    EXPECT_EQ(foldedName(QStringLiteral("\u00C9T\u00C9")), QStringLiteral("\u00E9t\u00E9"));
    EXPECT_EQ(foldedName(QStringLiteral("\u03A3\u03C2")), QStringLiteral("\u03C3\u03C3"));
}
