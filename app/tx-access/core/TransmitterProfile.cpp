/*
 * Keeps transmitter profiles as a JSON array in the settings store and merges them with the
 * built-in list. The manager's read path runs from loadCustomProfiles through
 * decodeTransmitterProfiles to profileFromJson, and allProfiles then lays the result over the
 * defaults. Saving and resetting load the whole stored list, change it and write it back through
 * persistCustomProfiles. The selection is stored apart as a bare id and is matched against the
 * merged list when it is read, so changing an override leaves it alone.
 */
#include "TransmitterProfile.hpp"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <algorithm>

namespace veltrana::app {
namespace {

// Settings keys of the profiles.
const QString customProfilesKey = QStringLiteral("customTransmitterProfiles");  // JSON array as bytes
// Holds an id, not a copy of the profile, so a selected profile shows later changes to its
// override.
const QString selectedProfileKey = QStringLiteral("selectedTransmitterProfileID");  // text

std::optional<TransmitterProfile> profileFromJson(const QJsonValue& value)
{
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    // A missing key gives an undefined value, which is not a string either, so this one test
    // covers both absent and wrongly typed fields.
    const auto text = [&](const char* key) -> std::optional<QString> {
        const QJsonValue field = object.value(QLatin1String(key));
        if (!field.isString()) return std::nullopt;
        return field.toString();
    };
    const auto id = text("id");
    const auto displayName = text("displayName");
    const auto vendor = text("vendor");
    const auto accessMethodName = text("accessMethod");
    const auto telemetryPath = text("telemetryPath");
    const auto setupPath = text("setupPath");
    if (!id || !displayName || !vendor || !accessMethodName || !telemetryPath || !setupPath) return std::nullopt;
    const auto accessMethod = transmitterAccessMethodFromName(*accessMethodName);
    if (!accessMethod) return std::nullopt;
    // The values are matched to the struct's members by position. Five of the six are strings, so
    // reordering the members there without doing so here would still compile and swap their
    // contents.
    return TransmitterProfile{*id, *displayName, *vendor, *accessMethod, *telemetryPath, *setupPath};
}

}  // namespace

QString transmitterAccessMethodName(TransmitterAccessMethod method)
{
    // These names are what gets stored. transmitterAccessMethodFromName must accept the same
    // spellings, case included, or saved profiles no longer decode.
    switch (method) {
    case TransmitterAccessMethod::adb:
        return QStringLiteral("adb");
    case TransmitterAccessMethod::usbMount:
        return QStringLiteral("usbMount");
    }
    return {};
}

std::optional<TransmitterAccessMethod> transmitterAccessMethodFromName(const QString& name)
{
    if (name == u"adb") return TransmitterAccessMethod::adb;
    if (name == u"usbMount") return TransmitterAccessMethod::usbMount;
    return std::nullopt;
}

const QList<TransmitterProfile>& TransmitterProfile::defaults()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The first entry doubles as the fallback of selectedProfile, which makes the order
    // matter.
    static const QList<TransmitterProfile> builtIn{
        {QStringLiteral("spektrum-ix14"), QStringLiteral("Spektrum iX14"), QStringLiteral("Spektrum"),
         TransmitterAccessMethod::adb, QStringLiteral("/storage/emulated/0/Download/AutoLog"),
         QStringLiteral("/storage/emulated/0/Download/AirWare")},
        {QStringLiteral("spektrum-ix20"), QStringLiteral("Spektrum iX20"), QStringLiteral("Spektrum"),
         TransmitterAccessMethod::adb, QStringLiteral("/storage/emulated/0/Download/AutoLog"),
         QStringLiteral("/storage/emulated/0/Download/AirWare")},
    };
    return builtIn;
}

size_t qHash(const TransmitterProfile& profile, size_t seed)
{
    // Covers the same six fields as operator==, so equal profiles hash alike. A field added to the
    // struct can be left out here without breaking that, but one that equality ignores must not be
    // added.
    return qHashMulti(seed, profile.id, profile.displayName, profile.vendor,
                      transmitterAccessMethodName(profile.accessMethod), profile.telemetryPath, profile.setupPath);
}

QByteArray encodeTransmitterProfiles(const QList<TransmitterProfile>& profiles)
{
    QJsonArray array;
    for (const TransmitterProfile& profile : profiles) {
        array.append(QJsonObject{
            {QStringLiteral("id"), profile.id},
            {QStringLiteral("displayName"), profile.displayName},
            {QStringLiteral("vendor"), profile.vendor},
            {QStringLiteral("accessMethod"), transmitterAccessMethodName(profile.accessMethod)},
            {QStringLiteral("telemetryPath"), profile.telemetryPath},
            {QStringLiteral("setupPath"), profile.setupPath},
        });
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<TransmitterProfile>> decodeTransmitterProfiles(const QByteArray& json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    QList<TransmitterProfile> profiles;
    for (const QJsonValue& value : document.array()) {
        auto profile = profileFromJson(value);
        if (!profile) return std::nullopt;
        profiles.append(std::move(*profile));
    }
    return profiles;
}

TransmitterProfileManager& TransmitterProfileManager::shared()
{
    static TransmitterProfileManager instance;
    return instance;
}

QList<TransmitterProfile> TransmitterProfileManager::loadCustomProfiles() const
{
    const QVariant stored = QSettings().value(customProfilesKey);
    // A value of another type counts as no overrides instead of being converted to bytes.
    if (stored.typeId() != QMetaType::QByteArray) return {};
    // Data that does not decode also reads as an empty list, so callers see the built-in profiles
    // and need no error path.
    return decodeTransmitterProfiles(stored.toByteArray()).value_or(QList<TransmitterProfile>{});
}

void TransmitterProfileManager::persistCustomProfiles(const QList<TransmitterProfile>& profiles)
{
    QSettings().setValue(customProfilesKey, encodeTransmitterProfiles(profiles));
}

QList<TransmitterProfile> TransmitterProfileManager::allProfiles() const
{
    const QList<TransmitterProfile> custom = loadCustomProfiles();
    QList<TransmitterProfile> profiles;
    // The loop runs over the built-in list, so a stored profile with any other id is not returned.
    // With an override for the second id alone, the result is the first built-in profile followed
    // by the stored one.
    for (const TransmitterProfile& builtIn : TransmitterProfile::defaults()) {
        const auto override = std::find_if(custom.begin(), custom.end(),
                                           [&](const TransmitterProfile& p) { return p.id == builtIn.id; });
        profiles.append(override != custom.end() ? *override : builtIn);
    }
    return profiles;
}

TransmitterProfile TransmitterProfileManager::selectedProfile() const
{
    const QVariant storedId = QSettings().value(selectedProfileKey);
    const QList<TransmitterProfile> profiles = allProfiles();
    // Nothing stored gives an invalid value. That case and an id that matches no profile both end
    // at the first profile, which exists because the built-in list is not empty.
    if (storedId.isValid()) {
        const QString id = storedId.toString();
        for (const TransmitterProfile& profile : profiles) {
            if (profile.id == id) return profile;
        }
    }
    return profiles.first();
}

// The id is stored unchecked; one that matches nothing is dealt with in selectedProfile.
void TransmitterProfileManager::selectProfile(const QString& id) { QSettings().setValue(selectedProfileKey, id); }

void TransmitterProfileManager::saveCustomProfile(const TransmitterProfile& profile)
{
    // A private copy of the stored list: changing it has no effect on later reads until
    // persistCustomProfiles writes it back.
    QList<TransmitterProfile> custom = loadCustomProfiles();
    const auto existing = std::find_if(custom.begin(), custom.end(),
                                       [&](const TransmitterProfile& p) { return p.id == profile.id; });
    if (existing != custom.end()) {
        *existing = profile;
    } else {
        custom.append(profile);
    }
    persistCustomProfiles(custom);
}

void TransmitterProfileManager::resetProfile(const QString& id)
{
    QList<TransmitterProfile> custom = loadCustomProfiles();
    // Once the override is gone, allProfiles falls back to the built-in entry with this id. An id
    // without an override leaves the list as it was.
    custom.removeIf([&](const TransmitterProfile& p) { return p.id == id; });
    persistCustomProfiles(custom);
}

}  // namespace veltrana::app
