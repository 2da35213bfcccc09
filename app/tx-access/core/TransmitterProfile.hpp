#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace veltrana::app {

enum class TransmitterAccessMethod { adb, usbMount };

QString transmitterAccessMethodName(TransmitterAccessMethod method);
std::optional<TransmitterAccessMethod> transmitterAccessMethodFromName(const QString& name);

// Where one transmitter model keeps its telemetry logs and setup files.
struct TransmitterProfile {
    QString id;
    QString displayName;
    QString vendor;
    TransmitterAccessMethod accessMethod = TransmitterAccessMethod::adb;
    QString telemetryPath;
    QString setupPath;

    bool operator==(const TransmitterProfile&) const = default;

    // The built-in iX14 and iX20 profiles, in that order.
    static const QList<TransmitterProfile>& defaults();
};

size_t qHash(const TransmitterProfile& profile, size_t seed = 0);

// A JSON array of profiles, compact, each object with the six keys
// "id", "displayName", "vendor", "accessMethod", "telemetryPath", "setupPath".
QByteArray encodeTransmitterProfiles(const QList<TransmitterProfile>& profiles);
// All or nothing: one entry with a missing key, a value that is not a text or
// an unknown access method fails the whole array.
std::optional<QList<TransmitterProfile>> decodeTransmitterProfiles(const QByteArray& json);

// The built-in profiles with the user's folder overrides, and the selected
// profile. Reads the settings store afresh on every call and keeps nothing.
// Main thread only.
class TransmitterProfileManager {
public:
    static TransmitterProfileManager& shared();

    virtual ~TransmitterProfileManager() = default;

    // Always the two built-in ids, in built-in order, each replaced by the
    // first stored override with exactly that id.
    virtual QList<TransmitterProfile> allProfiles() const;
    // The profile whose id was selected last, otherwise the first profile.
    virtual TransmitterProfile selectedProfile() const;
    virtual void selectProfile(const QString& id);
    // Replaces the stored override with the same id in place, or appends.
    virtual void saveCustomProfile(const TransmitterProfile& profile);
    // Drops every stored override with this id; the selection stays.
    virtual void resetProfile(const QString& id);

protected:
    TransmitterProfileManager() = default;

private:
    QList<TransmitterProfile> loadCustomProfiles() const;
    void persistCustomProfiles(const QList<TransmitterProfile>& profiles);
};

}  // namespace veltrana::app
