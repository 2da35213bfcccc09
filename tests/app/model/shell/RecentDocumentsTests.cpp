/*
 * Covers the list of recently opened documents: its order, limit and storage, the menu texts made
 * from it, and how a path's extension decides the kind of document. The list lives in QSettings,
 * and each newly built RecentDocuments reads it from there. The tests use this to check storage by
 * building a second object beside the first, or by writing the key by hand before building one.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>

#include "model/shell/RecentDocuments.hpp"
#include "model/support/SettingsWrites.hpp"

namespace veltrana::app {
namespace {

// Cleaned so that it equals the form the list hands back; the expectations compare whole strings.
QString recentPath(int n) { return QDir::cleanPath(QDir::tempPath() + QStringLiteral("/recent/log%1.TLM").arg(n)); }

TEST(RecentDocuments, NewestFirstOnceEachAtMostTenAndKeptInTheSettings)
{
    // Starts from what the settings hold, so the key has to be unset for the list to be empty
    // here.
    RecentDocuments recent;
    EXPECT_TRUE(recent.paths().isEmpty());
    int changes = 0;
    QObject::connect(&recent, &RecentDocuments::changed, [&changes] { ++changes; });
    // Twelve adds with room for ten leave 12 down to 3. Adding 5 again then gives 5, 12, 11, 10,
    // 9, 8, 7, 6, 4, 3.
    for (int n = 1; n <= 12; ++n) recent.add(recentPath(n));
    recent.add(recentPath(5));  // listed already: moves up, not in twice
    ASSERT_EQ(recent.paths().size(), RecentDocuments::kLimit);
    EXPECT_EQ(recent.paths().front(), recentPath(5));
    EXPECT_EQ(recent.paths()[1], recentPath(12));
    EXPECT_EQ(recent.paths().back(), recentPath(3)) << "the two oldest, 1 and 2, are gone; 5 moved up";
    EXPECT_EQ(recent.paths().count(recentPath(5)), 1);
    // One signal for each of the twelve adds and one for the move of 5 to the front.
    EXPECT_EQ(changes, 13);
    recent.add(recentPath(5));  // already first: nothing changes
    EXPECT_EQ(changes, 13);

    // Another window (or the next start) reads the same list.
    EXPECT_EQ(RecentDocuments().paths(), recent.paths());

    recent.remove(recentPath(12));
    EXPECT_FALSE(recent.paths().contains(recentPath(12)));
    // Read through a new object, so the removal must have reached the settings and not just this
    // list.
    EXPECT_EQ(RecentDocuments().paths().size(), RecentDocuments::kLimit - 1);
    recent.clear();
    EXPECT_TRUE(recent.paths().isEmpty());
    EXPECT_TRUE(RecentDocuments().paths().isEmpty());
    // Has to come before the plain QSettings is asked. Clearing must remove the key itself; a
    // stored empty list would fail the check.
    finishSettingsChanges();
    EXPECT_FALSE(QSettings().contains(QLatin1String(RecentDocuments::kSettingsKey)));
}

// Logs of one name from different cards: each item names as many of its
// last folders as tell it apart; a name listed once stays bare.
TEST(RecentDocuments, SameNamedFilesAreToldApartByTheirFolders)
{
    // The folder name "recent" matters: it turns up in the expected text of the third Flight.TLM.
    const QString root = QDir::cleanPath(QDir::tempPath() + QStringLiteral("/recent"));
    // Other.TLM shares the folder Card A with a POST_429.TLM but stays bare, because only equal
    // file names call for folders.
    const QStringList paths{root + QStringLiteral("/Card A/POST_429.TLM"), root + QStringLiteral("/Card B/POST_429.TLM"),
                            root + QStringLiteral("/2024/logs/Flight.TLM"), root + QStringLiteral("/2025/logs/Flight.TLM"),
                            root + QStringLiteral("/logs/Flight.TLM"), root + QStringLiteral("/Card A/Other.TLM")};
    const QString dash = QStringLiteral(" \u2014 ");
    // Texts come back in the order of the paths, with the folders joined by the platform's own
    // separator.
    EXPECT_EQ(recentMenuTexts(paths),
              (QStringList{QStringLiteral("POST_429.TLM") + dash + QStringLiteral("Card A"),
                           QStringLiteral("POST_429.TLM") + dash + QStringLiteral("Card B"),
                           QStringLiteral("Flight.TLM") + dash + QDir::toNativeSeparators(QStringLiteral("2024/logs")),
                           QStringLiteral("Flight.TLM") + dash + QDir::toNativeSeparators(QStringLiteral("2025/logs")),
                           // "logs" ends the other two folders: one more is named.
                           QStringLiteral("Flight.TLM") + dash + QDir::toNativeSeparators(QStringLiteral("recent/logs")),
                           QStringLiteral("Other.TLM")}));
}

TEST(RecentDocuments, AStoredListIsTidiedWhenRead)
{
    // Sixteen entries in all once the loop has run: an empty one, a repeat of 1 and an uncleaned
    // spelling of 2 among them. Reading drops the first two and cleans the third, which leaves 1
    // to 14 in stored order; the limit then keeps 1 to 10.
    QStringList stored{recentPath(1), QString(), recentPath(1), QDir::tempPath() + QStringLiteral("/recent/../recent/log2.TLM")};
    for (int n = 3; n <= 14; ++n) stored << recentPath(n);
    QSettings().setValue(QLatin1String(RecentDocuments::kSettingsKey), stored);
    const QStringList paths = RecentDocuments().paths();
    ASSERT_EQ(paths.size(), RecentDocuments::kLimit);
    EXPECT_EQ(paths[0], recentPath(1));
    EXPECT_EQ(paths[1], recentPath(2));
    EXPECT_EQ(paths.back(), recentPath(10));
}

TEST(RecentDocuments, TheKindOfADocumentComesFromItsExtension)
{
    struct Case {
        const char* path;
        std::optional<DocumentKind> kind;
    };
    // Upper and lower case count alike. A file named just "TLM" has no extension, so it has no
    // kind, like the text file.
    const std::vector<Case> cases{
        {"/logs/POST_429.TLM", DocumentKind::telemetryLog}, {"/logs/a.tlm", DocumentKind::telemetryLog},
        {"/logs/frsky.CSV", DocumentKind::telemetryLog},    {"/logs/b.tlmx", DocumentKind::telemetryLog},
        {"/setups/Cub.ispm", DocumentKind::modelSetup},     {"/setups/Cub.ISPM", DocumentKind::modelSetup},
        {"/logs/readme.txt", std::nullopt},                 {"/logs/TLM", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(documentKindOf(QString::fromLatin1(c.path)), c.kind) << c.path;
}

}  // namespace
}  // namespace veltrana::app
