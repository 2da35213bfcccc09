/*
 * Turns one channel's JSON object into the texts of the channel table. The catalogue pairs each
 * row's id and label with an extraction function: most rows share the plain rule, while names,
 * source, function and the members of "Balance" have rules of their own. The name rule falls back
 * on derivedName, which works from the function and source numbers. isDefault reads the same
 * members to tell whether a channel is still untouched.
 */
#include "model/radio-setup/ServoRowDef.hpp"

#include "model/setup/SetupLookups.hpp"

#include <optional>
#include <string>

namespace veltrana::app {
namespace {

using namespace json_reads;

bool isBlank(const QString& text) { return trimmedSpacesAndTabs(text).isEmpty(); }

// Integers in decimal and texts unchanged; anything else is missing.
QString plainCell(const SetupJson& servo, const std::string& key)
{
    if (const auto number = integerMember(servo, key)) return QString::number(*number);
    if (const auto text = stringMember(servo, key)) return *text;
    return ServoRowDef::missingValue();
}

ServoRowDef::Extract plainRule(const std::string& key)
{
    // The key is captured by copy because the returned function outlives this call and the
    // caller's string.
    return [key](const SetupJson& servo, std::int64_t, const SetupJson&) { return plainCell(servo, key); };
}

ServoRowDef::Extract nameRule(bool shortForm)
{
    return [shortForm](const SetupJson& servo, std::int64_t, const SetupJson&) {
        const auto name = stringMember(servo, shortForm ? "NameShort" : "NameLong");
        // A name of only spaces and tabs counts as no name. The derived name used instead may be
        // empty.
        if (name && !isBlank(*name)) return trimmedSpacesAndTabs(*name);
        return ServoRowDef::derivedName(servo, shortForm);
    };
}

QString sourceCell(const SetupJson& servo, std::int64_t channelIndex, const SetupJson& rawJSON)
{
    // The integer test only chooses the path; the lookup receives the whole channel, its index and
    // the raw document, not just the number.
    if (integerMember(servo, "SourceId")) return ServoSourceLookup::resolvedName(servo, channelIndex, rawJSON);
    if (const auto text = stringMember(servo, "SourceId")) return *text;
    return ServoRowDef::missingValue();
}

QString functionCell(const SetupJson& servo, std::int64_t, const SetupJson&)
{
    // An integer in "Name" is a function number, not a name the user typed; those are in
    // "NameLong" and "NameShort".
    if (const auto function = integerMember(servo, "Name")) return ServoFunctionLookup::name(*function);
    if (const auto text = stringMember(servo, "Name")) return *text;
    return ServoRowDef::missingValue();
}

ServoRowDef::Extract balanceRule(const char* key)
{
    // Only the pointer is captured, so `key` must outlive the function; the string literals passed
    // in allRows do.
    return [key](const SetupJson& servo, std::int64_t, const SetupJson&) {
        const SetupJson* balance = objectMember(servo, "Balance");
        // Unlike the plain rule, this accepts integers only: a text inside "Balance" shows as
        // missing.
        const auto value = balance ? integerMember(*balance, key) : std::nullopt;
        return value ? QString::number(*value) : ServoRowDef::missingValue();
    };
}

}  // namespace

QString ServoRowDef::missingValue() { return QStringLiteral("\u2014"); }

// The ids are also what ServoRowConfig stores. Changing one turns the user's stored entry into an
// unknown id and adds the row anew, shown, at the end of the list.
std::vector<ServoRowDef> ServoRowDef::allRows()
{
    auto plain = [](const char* id, const char* label) {
        // The id doubles as the JSON key, so a plain row's id must match the channel member
        // exactly.
        return ServoRowDef{QString::fromLatin1(id), QString::fromLatin1(label), plainRule(id)};
    };
    return {
        {QStringLiteral("NameLong"), QStringLiteral("Name (Long)"), nameRule(false)},
        {QStringLiteral("NameShort"), QStringLiteral("Name (Short)"), nameRule(true)},
        {QStringLiteral("SourceId"), QStringLiteral("Source"), sourceCell},
        plain("ConditionId", "Condition ID"),
        plain("ActivePositions", "Active Positions"),
        plain("Speed", "Speed"),
        plain("SpeedDown", "Speed Down"),
        plain("SubTrim", "Sub Trim"),
        plain("InhPosition", "Inh Position"),
        plain("TravelLimitHigh", "Travel Limit High"),
        plain("TravelLimitLow", "Travel Limit Low"),
        plain("Reverse", "Reverse"),
        {QStringLiteral("Name"), QStringLiteral("Function"), functionCell},
        plain("AbsLimitHigh", "Abs Limit High"),
        plain("AbsLimitLow", "Abs Limit Low"),
        plain("VSource", "V Source"),
        plain("TrimId", "Trim ID"),
        plain("UseManualName", "Use Manual Name"),
        {QStringLiteral("Balance.Points"), QStringLiteral("Balance Points"), balanceRule("Points")},
        {QStringLiteral("Balance.CurveMode"), QStringLiteral("Balance Curve Mode"), balanceRule("CurveMode")},
    };
}

bool ServoRowDef::isDefault(const SetupJson& servo, std::int64_t channelIndex)
{
    // A member of another type counts as absent, as everywhere in the file.
    if (integerMember(servo, "SourceId").value_or(0) != 0) return false;
    // Channel index 0 expects function 1, index 1 function 2. An absent function reads as 0, which
    // matches no channel, so such a channel is not default.
    if (integerMember(servo, "Name").value_or(0) != channelIndex + 1) return false;
    for (const char* key : {"NameLong", "NameShort"}) {
        const auto name = stringMember(servo, key);
        if (name && !isBlank(*name)) return false;
    }
    if (integerMember(servo, "SubTrim").value_or(0) != 0) return false;
    return integerMember(servo, "Reverse").value_or(0) == 0;
}

QString ServoRowDef::derivedName(const SetupJson& servo, bool shortForm)
{
    const std::int64_t function = integerMember(servo, "Name").value_or(0);
    switch (function) {
    // An absent or zero function gives an empty name at once, without a look at the source.
    case 0: return {};
    case 1: return shortForm ? QStringLiteral("THR") : QStringLiteral("Throttle");
    case 2: return shortForm ? QStringLiteral("AIL") : QStringLiteral("Aileron");
    case 3: return shortForm ? QStringLiteral("ELE") : QStringLiteral("Elevator");
    case 4: return shortForm ? QStringLiteral("RUD") : QStringLiteral("Rudder");
    case 37: return shortForm ? QStringLiteral("FLP") : QStringLiteral("Flap");
    case 52: return shortForm ? QStringLiteral("INH") : QStringLiteral("Inhibit");
    default: break;
    }
    // Functions not listed above take the source's name if there is one. A source named "Gear"
    // would give "GEA" as the short form.
    const std::int64_t source = integerMember(servo, "SourceId").value_or(0);
    if (source != 0) {
        const QString name = ServoSourceLookup::name(source);
        return shortForm ? name.left(3).toUpper() : name;
    }
    // Without a source the function's name is returned whole, whichever form was asked for.
    return ServoFunctionLookup::name(function);
}

}  // namespace veltrana::app
