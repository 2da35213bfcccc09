/*
 * Tests how user overrides combine with the built-in transmitter profiles, how one is selected,
 * and how the stored JSON is decoded. Overrides go through the shared manager into the
 * customTransmitterProfiles setting, which the tests also read back or fill with damaged bytes.
 * Several tests leave overrides or a selection behind while others expect defaults or an exact
 * stored count, so each test needs to start with fresh settings.
 */
#include "TransmitterProfile.hpp"

#include <QSettings>
#include <QSet>

#include <gtest/gtest.h>

namespace veltrana::app {
namespace {

const QString ix14 = QStringLiteral("spektrum-ix14");
const QString ix20 = QStringLiteral("spektrum-ix20");

// Copies the first built-in for ix14 and the second for any other id, then changes the id and the
// telemetry path; the remaining fields keep their built-in values.
TransmitterProfile txaccessOverride(const QString& id, const QString& telemetryPath)
{
    TransmitterProfile profile = TransmitterProfile::defaults().at(id == ix14 ? 0 : 1);
    profile.id = id;
    profile.telemetryPath = telemetryPath;
    return profile;
}

// Missing or undecodable data both come back as an empty list, so tests that care about the
// difference look at the raw bytes or call the decoder.
QList<TransmitterProfile> txaccessStoredProfiles()
{
    return decodeTransmitterProfiles(QSettings().value(QStringLiteral("customTransmitterProfiles")).toByteArray())
        .value_or(QList<TransmitterProfile>{});
}

TEST(TransmitterProfiles, FreshSettingsGiveTheBuiltInProfiles)
{
    auto& manager = TransmitterProfileManager::shared();
    EXPECT_EQ(manager.allProfiles(), TransmitterProfile::defaults());
    // With nothing chosen yet, the first built-in counts as selected.
    EXPECT_EQ(manager.selectedProfile().id, ix14);
    const TransmitterProfile& builtIn = TransmitterProfile::defaults().at(1);
    EXPECT_EQ(builtIn.displayName, QStringLiteral("Spektrum iX20"));
    EXPECT_EQ(builtIn.vendor, QStringLiteral("Spektrum"));
    EXPECT_EQ(builtIn.accessMethod, TransmitterAccessMethod::adb);
    EXPECT_EQ(builtIn.telemetryPath, QStringLiteral("/storage/emulated/0/Download/AutoLog"));
    EXPECT_EQ(builtIn.setupPath, QStringLiteral("/storage/emulated/0/Download/AirWare"));
}

TEST(TransmitterProfiles, AnOverrideReplacesItsBuiltInInPlaceAndSelectionFollowsTheId)
{
    auto& manager = TransmitterProfileManager::shared();
    const TransmitterProfile custom = txaccessOverride(ix20, QStringLiteral("/sdcard/Logs"));
    manager.saveCustomProfile(custom);
    EXPECT_EQ(manager.allProfiles(), (QList<TransmitterProfile>{TransmitterProfile::defaults().at(0), custom}));
    // Saving an override does not select it.
    EXPECT_EQ(manager.selectedProfile().id, ix14);
    manager.selectProfile(ix20);
    EXPECT_EQ(manager.selectedProfile(), custom);

    // The selection is kept by id, so after the reset the same id leads to the built-in profile
    // again.
    manager.resetProfile(ix20);
    EXPECT_EQ(manager.selectedProfile(), TransmitterProfile::defaults().at(1));
    // Removing the last override stores an empty array and does not remove the key.
    EXPECT_EQ(QSettings().value(QStringLiteral("customTransmitterProfiles")).toByteArray(), QByteArray("[]"));
}

TEST(TransmitterProfiles, SavingTheSameIdTwiceKeepsOneEntryAtItsPlace)
{
    auto& manager = TransmitterProfileManager::shared();
    manager.saveCustomProfile(txaccessOverride(ix20, QStringLiteral("/a")));
    manager.saveCustomProfile(txaccessOverride(ix14, QStringLiteral("/b")));
    // This replaces the first entry where it stands. The stored order is therefore ix20, ix14, the
    // order of first saving and not that of the built-ins.
    manager.saveCustomProfile(txaccessOverride(ix20, QStringLiteral("/c")));
    const QList<TransmitterProfile> stored = txaccessStoredProfiles();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0], txaccessOverride(ix20, QStringLiteral("/c")));
    EXPECT_EQ(stored[1].id, ix14);

    // Comparing raw bytes shows that resetting an unknown id leaves the stored data as it was.
    const QByteArray before = QSettings().value(QStringLiteral("customTransmitterProfiles")).toByteArray();
    manager.resetProfile(QStringLiteral("no-such-id"));
    EXPECT_EQ(QSettings().value(QStringLiteral("customTransmitterProfiles")).toByteArray(), before);
}

TEST(TransmitterProfiles, UnknownAndMiscasedIdsNeverSelectOrAppear)
{
    auto& manager = TransmitterProfileManager::shared();
    TransmitterProfile stranger = txaccessOverride(ix20, QStringLiteral("/x"));
    stranger.id = QStringLiteral("other-radio");
    // The profile is stored, as the count of 1 shows, but it is not listed because no built-in has
    // its id.
    manager.saveCustomProfile(stranger);
    EXPECT_EQ(manager.allProfiles(), TransmitterProfile::defaults());
    EXPECT_EQ(txaccessStoredProfiles().size(), 1);

    manager.selectProfile(QStringLiteral("other-radio"));
    EXPECT_EQ(manager.selectedProfile().id, ix14);
    // Ids are compared with case, so this one matches nothing and the first built-in stays
    // selected.
    manager.selectProfile(QStringLiteral("Spektrum-iX20"));
    EXPECT_EQ(manager.selectedProfile().id, ix14);
}

TEST(TransmitterProfiles, OneUnreadableEntryDropsEveryOverride)
{
    auto& manager = TransmitterProfileManager::shared();
    manager.saveCustomProfile(txaccessOverride(ix14, QStringLiteral("/a")));
    manager.saveCustomProfile(txaccessOverride(ix20, QStringLiteral("/b")));
    QByteArray stored = QSettings().value(QStringLiteral("customTransmitterProfiles")).toByteArray();
    // The last quoted "adb" is the access method of the second entry. Replacing its 5 characters,
    // quotes included, with an unknown method leaves the first entry readable, yet that override
    // is dropped as well.
    const qsizetype second = stored.lastIndexOf("\"adb\"");
    stored.replace(second, 5, "\"wifi\"");
    QSettings().setValue(QStringLiteral("customTransmitterProfiles"), stored);
    EXPECT_EQ(manager.allProfiles(), TransmitterProfile::defaults());

    // Neither a text in place of data nor an entry missing a key is read.
    QSettings().setValue(QStringLiteral("customTransmitterProfiles"), QString::fromUtf8(encodeTransmitterProfiles(
                                                                          {txaccessOverride(ix14, "/t")})));
    EXPECT_EQ(manager.allProfiles(), TransmitterProfile::defaults());
    // The telemetryPath key is missing here; in the next text it is present but holds a number,
    // and either one makes the whole list unreadable.
    EXPECT_EQ(decodeTransmitterProfiles(R"([{"id":"a","displayName":"b","vendor":"c","accessMethod":"adb","setupPath":"/s"}])"),
              std::nullopt);
    EXPECT_EQ(decodeTransmitterProfiles(R"([{"id":"a","displayName":"b","vendor":"c","accessMethod":"usbMount",)"
                                        R"("telemetryPath":7,"setupPath":"/s"}])"),
              std::nullopt);
}

TEST(TransmitterProfiles, EqualityAndHashUseEveryField)
{
    TransmitterProfile a = TransmitterProfile::defaults().at(0);
    TransmitterProfile b = a;
    EXPECT_EQ(qHash(a), qHash(b));
    // Changing a single field must be enough to make the two profiles differ.
    b.accessMethod = TransmitterAccessMethod::usbMount;
    EXPECT_NE(a, b);
    // The second `a` is found as a duplicate, which needs equal profiles to have equal hashes; `b`
    // stays as its own element.
    EXPECT_EQ((QSet<TransmitterProfile>{a, b, a}).size(), 2);
    EXPECT_EQ(decodeTransmitterProfiles(encodeTransmitterProfiles({a, b})), (QList<TransmitterProfile>{a, b}));
}

}  // namespace
}  // namespace veltrana::app
