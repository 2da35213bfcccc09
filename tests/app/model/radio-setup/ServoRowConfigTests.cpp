/*
 * Tests how the choice and order of servo rows is read from QSettings, changed and written back,
 * and how the settings sections present it. ServoRowConfig reads the stored JSON when it is built,
 * fills in missing catalogue rows, and stores and signals on a change. ServoSettingsSections
 * splits the rows into enabled and disabled and passes drops on to the config. The stored value
 * outlives a config object, so a test that expects the defaults needs the key to be absent at its
 * start.
 */
#include "model/radio-setup/ServoRowConfig.hpp"
#include "model/radio-setup/ServoSettingsSections.hpp"

#include <QSettings>

#include <gtest/gtest.h>

namespace veltrana::app {
namespace {

QByteArray storedServoRowValue() { return QSettings().value("ServoRowConfig").toByteArray(); }

void storeServoRowValue(const QByteArray& bytes) { QSettings().setValue("ServoRowConfig", bytes); }

// Lists the ids in order and marks hidden rows with a trailing "-", so one comparison covers both
// order and visibility.
QStringList servoRowIds(const ServoRowConfig& config)
{
    QStringList ids;
    for (const ServoRowEntry& entry : config.rows()) ids.push_back(entry.id + (entry.enabled ? "" : "-"));
    return ids;
}

std::vector<ServoRowEntry> servoRowLetters(const QString& letters)
{
    // "A x B C": upper case shown, lower case hidden.
    std::vector<ServoRowEntry> rows;
    for (const QString& id : letters.split(' ')) rows.push_back({id.toUpper(), id == id.toUpper()});
    return rows;
}

TEST(ServoRowConfig, WithoutAStoredValueEveryRowIsShownInCatalogueOrderAndNothingIsWritten)
{
    ServoRowConfig config;
    ASSERT_EQ(config.rows().size(), 20u);
    EXPECT_EQ(config.rows().front(), (ServoRowEntry{"NameLong", true}));
    EXPECT_EQ(config.rows().back(), (ServoRowEntry{"Balance.CurveMode", true}));
    EXPECT_EQ(config.activeRowDefs().size(), 20u);
    EXPECT_FALSE(QSettings().contains("ServoRowConfig"));
}

TEST(ServoRowConfig, StoredValues)
{
    struct Case {
        const char* stored;
        QStringList firstIds;  // the rows' first ids ("-" marks hidden)
        std::size_t count;
    };
    // Stored entries come first in their order, then the missing catalogue rows, shown. An unknown
    // or repeated id is kept as an extra row, hence 21 instead of 20. From the object with two
    // members just Speed counts, so NameLong returns as shown. Content of the wrong shape gives
    // the defaults.
    const std::vector<Case> cases{
        {R"([{"Speed":false},{"NameLong":true}])", {"Speed-", "NameLong", "NameShort", "SourceId"}, 20},
        {R"([{"Unknown":true},{"NameLong":true}])", {"Unknown", "NameLong", "NameShort"}, 21},
        {R"([{"Speed":1},{"NameLong":true}])", {"NameLong", "NameShort"}, 20},  // numbers are not flags
        {R"([{},{"Speed":false,"NameLong":false}])", {"Speed-", "NameLong"}, 20},
        {R"([{"Speed":false},{"Speed":true}])", {"Speed-", "Speed", "NameLong"}, 21},
        {R"({"Speed":false})", {"NameLong", "NameShort"}, 20},
        {R"([["Speed"]])", {"NameLong"}, 20},
        {"not json", {"NameLong"}, 20},
    };
    for (const Case& c : cases) {
        storeServoRowValue(c.stored);
        ServoRowConfig config;
        const QStringList ids = servoRowIds(config);
        // Compares just the leading ids; the count below covers the rest of the list.
        EXPECT_EQ(ids.mid(0, c.firstIds.size()), c.firstIds) << c.stored;
        EXPECT_EQ(config.rows().size(), c.count) << c.stored;
        EXPECT_EQ(storedServoRowValue(), QByteArray(c.stored)) << "reading writes nothing: " << c.stored;
    }
}

TEST(ServoRowConfig, UnknownIdsAreKeptAndWrittenBackButShowNoRow)
{
    storeServoRowValue(R"([{"Unknown":true},{"NameLong":true}])");
    ServoRowConfig config;
    // The config holds 21 rows, but Unknown has no definition, so 20 are active.
    EXPECT_EQ(config.activeRowDefs().size(), 20u);
    EXPECT_EQ(config.activeRowDefs().front().label, "Name (Long)");
    config.setEnabled("Speed", false);
    // The first change writes the complete list, including NameShort, which was missing from the
    // stored value.
    EXPECT_TRUE(storedServoRowValue().startsWith(R"([{"Unknown":true},{"NameLong":true},{"NameShort":true},)"));
}

TEST(ServoRowConfig, SetEnabledStoresCompactJsonAtTheRowsPlaceAndSignals)
{
    ServoRowConfig config;
    int notices = 0;
    QObject::connect(&config, &ServoRowConfig::rowsChanged, [&] { ++notices; });
    config.setEnabled("SubTrim", false);
    EXPECT_EQ(notices, 1);
    const QByteArray stored = storedServoRowValue();
    EXPECT_TRUE(stored.startsWith(R"([{"NameLong":true},{"NameShort":true},{"SourceId":true},)"));
    EXPECT_TRUE(stored.contains(R"({"SpeedDown":true},{"SubTrim":false},{"InhPosition":true})"));
    EXPECT_FALSE(stored.contains(' '));
    const auto active = config.activeRowDefs();
    EXPECT_EQ(active.size(), 19u);
    EXPECT_TRUE(std::none_of(active.begin(), active.end(), [](const ServoRowDef& d) { return d.id == "SubTrim"; }));

    config.setEnabled("SubTrim", false);  // unchanged, still stored and signalled
    EXPECT_EQ(notices, 2);
    // An id that isn't among the rows is ignored without a signal.
    config.setEnabled("NoSuchRow", true);
    EXPECT_EQ(notices, 2);
    // A second config built from the settings must equal the first, which shows that the change
    // was stored in full.
    EXPECT_EQ(ServoRowConfig().rows(), config.rows());
}

TEST(ServoRowConfig, MovingRows)
{
    struct Case {
        const char* rows;
        // A set is sorted and free of duplicates, so the source positions come in ascending order.
        std::set<int> source;
        int destination;
        const char* expected;
    };
    // Positions count shown rows alone, and the destination is the gap before the move. In "A B C
    // D", moving 0 to 3 puts A before D and gives "B C A D". In "A x B C", position 2 is C, not B,
    // because the hidden x isn't counted. A destination equal to the number of shown rows means
    // the end.
    const std::vector<Case> table{
        {"A B C D", {0}, 3, "B C A D"},
        {"A B C D", {1}, 4, "A C D B"},
        {"A B C D", {0, 2}, 1, "A C B D"},
        {"A x B C", {2}, 0, "C A x B"},
        {"A x B C", {0}, 3, "x B C A"},
        {"A x B C", {0}, 2, "x B A C"},
        {"A x B C", {1, 2}, 0, "B C A x"},
        // A destination among the moved rows sends them after the last shown row.
        {"A x B C", {0}, 0, "x B C A"},
        {"A B x C y", {0, 1}, 1, "x C A B y"},
        // Positions outside the shown rows are ignored.
        {"A x B C", {1, 7}, 0, "B A x C"},
        {"A x B C", {-1, 3}, 0, "A x B C"},
        {"a x", {0}, 0, "a x"},
    };
    for (const Case& c : table) {
        ServoRowConfig config;
        config.setRows(servoRowLetters(c.rows));
        config.moveRows(c.source, c.destination);
        QStringList got;
        for (const ServoRowEntry& entry : config.rows()) got.push_back(entry.enabled ? entry.id : entry.id.toLower());
        EXPECT_EQ(got.join(' '), QString::fromLatin1(c.expected)) << c.rows << " to " << c.destination;
        EXPECT_EQ(storedServoRowValue(), ServoRowConfig::encode(config.rows()));
    }
}

TEST(ServoSettingsSections, SectionsTogglesAndDrops)
{
    ServoRowConfig config;
    config.setRows({{"NameLong", true}, {"Mystery", false}, {"SubTrim", true}, {"Reverse", true}});
    ServoSettingsSections sections = ServoSettingsSections::make(config.rows());
    EXPECT_EQ(sections.enabledTitle(), "Enabled (3)");
    EXPECT_EQ(sections.disabledTitle(), "Disabled (1)");
    // Mystery has no catalogue entry, so its id serves as the label.
    EXPECT_EQ(sections.disabled[0], (ServoSettingsRowState{"Mystery", "Mystery", false}));
    EXPECT_EQ(sections.enabled[1].label, "Sub Trim");

    config.setEnabled("SubTrim", false);
    config.setEnabled("Mystery", true);
    sections = ServoSettingsSections::make(config.rows());
    ASSERT_EQ(sections.enabled.size(), 3u);
    // Toggling leaves a row at its place in the full list, so Mystery appears between NameLong and
    // Reverse.
    EXPECT_EQ(sections.enabled[1].id, "Mystery");
    EXPECT_EQ(sections.disabled[0].id, "SubTrim");

    // A drop onto the dragged rows themselves changes nothing (and stores nothing).
    int notices = 0;
    // Connected after the toggles above, so it counts the drops alone.
    QObject::connect(&config, &ServoRowConfig::rowsChanged, [&] { ++notices; });
    const auto before = config.rows();
    // Passing this to moveRows() would send both rows after the last shown one, so drop() has to
    // catch the case itself.
    ServoSettingsSections::drop(config, {0, 1}, 1);
    EXPECT_EQ(config.rows(), before);
    EXPECT_EQ(notices, 0);
    ServoSettingsSections::drop(config, {2}, 0);
    EXPECT_EQ(config.rows().front().id, "Reverse");
    EXPECT_EQ(notices, 1);
}

}  // namespace
}  // namespace veltrana::app
