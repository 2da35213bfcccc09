/*
 * These tests drive a HierarchicalConfigManager over real files below the test's home folder and
 * check what it returns, the text left in the files and the lines on its console. A section is
 * looked up from the most specific level outwards: the per-log file, the model file, the user
 * file, then the defaults resource. A save goes to one level and makes the levels before it
 * inherit. Each test, or each case of a table, builds its own HierarchyFixture, so recorded
 * sources and console lines start empty. Calling openLog gives the manager a per-log path; without
 * it that level has no file.
 */
#include "model/config/HierarchicalConfigManager.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <optional>
#include <vector>

#include "model/ApplicationPaths.hpp"
#include "Core/Support/AtomicFileWriter.hpp"
#include "Core/Support/ResourceLocator.hpp"
#include "model/logging/ConsoleLogger.hpp"
#include "support/AppTestEnvironment.hpp"

namespace veltrana::app {
namespace {

// Points the resource locator at one folder of the test while it lives.
class HierarchyResourceFolder {
public:
    // The environment variable belongs to the whole process, so its earlier value has to be read
    // before it is overwritten; the destructor needs it to leave later tests the environment they
    // would have had.
    HierarchyResourceFolder() : folder_(apptest::testHome() + QStringLiteral("/resources"))
    {
        QDir().mkpath(folder_);
        // qgetenv gives an empty array both for an unset variable and for an empty one, so this
        // check is what tells the two apart.
        if (qEnvironmentVariableIsSet(ResourceLocator::kOverrideVariable)) {
            saved_ = qgetenv(ResourceLocator::kOverrideVariable);
        }
        qputenv(ResourceLocator::kOverrideVariable, QFile::encodeName(folder_));
    }
    ~HierarchyResourceFolder()
    {
        // An empty optional means the variable did not exist before, and it is then removed rather
        // than left behind as an empty string.
        if (saved_) {
            qputenv(ResourceLocator::kOverrideVariable, *saved_);
        } else {
            qunsetenv(ResourceLocator::kOverrideVariable);
        }
    }
    QString file(const QString& name) const { return folder_ + QLatin1Char('/') + name; }

private:
    QString folder_;
    // Stays without a value when the variable was not set at construction.
    std::optional<QByteArray> saved_;
};

// Creates the parent folders and replaces the whole file with exactly these bytes. ASSERT_TRUE
// returns from the function it stands in, which is why this one returns void; after a failed open
// the calling test still runs on. The QFile is closed on return, so the manager then reads the
// complete text.
void hierarchyWrite(const QString& path, const std::string& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString(text));
}

// A file that cannot be opened reads as an empty string, just like an empty file. Tests that care
// whether a file exists ask QFileInfo::exists instead.
std::string hierarchyRead(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

// Parsing throws on text that is not JSON, including the empty string hierarchyRead gives for a
// missing file, so use this only where a valid file is expected.
OrderedJson hierarchyReadJson(const QString& path) { return OrderedJson::parse(hierarchyRead(path)); }

// A manager with a console that shows every line, a per-log file path in
// the test's working folder and an empty resource folder (no defaults).
struct HierarchyFixture {
    // Declared before the manager so that the override is in place when the manager is constructed
    // and is lifted only after the manager is destroyed, members being destroyed in reverse order.
    HierarchyResourceFolder resources;
    std::shared_ptr<ConsoleLogger> console = std::make_shared<ConsoleLogger>();
    HierarchicalConfigManager manager;
    // Only a path: nothing creates the file until a test writes it. Its name, flight.json, appears
    // in the console lines expected by the save test.
    QString tcf = apptest::testHome() + QStringLiteral("/work/flight.json");

    HierarchyFixture()
    {
        // Many expected lines are [DEBUG] ones, so the filter accepts every category.
        console->setConsoleFilter([](LogCategory) { return true; });
        manager.setConsoleLogger(console);
    }
    // Returns all output since the fixture was built, not just that of the last call. Empty parts
    // are skipped so that a closing line break does not make last() an empty string.
    QStringList lines() const { return console->output().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    void openLog() { manager.setTcfURL(tcf); }
};

const std::string kGridAtUser = R"({"version": "1.0", "gridDisplay": {"columns": [1, 2]}})";

TEST(HierarchicalConfigManager, ResolutionSkipsInheritedSectionsAndStopsAtTheFirstLevelHoldingOne)
{
    HierarchyFixture f;
    f.openLog();
    f.manager.ensureMCFExists(QStringLiteral("Edge"));  // every section inherited
    hierarchyWrite(f.tcf, R"({"gridDisplay": {"_inherit": true}})");
    hierarchyWrite(f.manager.ucfURL(), kGridAtUser);
    // The defaults hold different data from the user file, so a search that ran on past the user
    // level would return {"fromDefaults": 1} and fail below.
    hierarchyWrite(f.resources.file(QStringLiteral("DefaultConfig.json")), R"({"gridDisplay": {"fromDefaults": 1}})");
    // The model file marks the section inherited; without it the model level has no such section.
    OrderedJson model = hierarchyReadJson(*f.manager.mcfURL());
    // With the section erased here and marked in the per-log file, the search meets both reasons
    // for passing a level over: an inherit mark and an absent section.
    model.erase("gridDisplay");
    AtomicFileWriter::writeJson(QFile::encodeName(*f.manager.mcfURL()).toStdString(), model);

    const ResolvedSection resolved = f.manager.resolveSection(ConfigSection::gridDisplay);
    ASSERT_TRUE(resolved.json.has_value());
    EXPECT_EQ(*resolved.json, OrderedJson::parse(R"({"columns": [1, 2]})"));
    EXPECT_EQ(resolved.level, ConfigLevel::ucf);
    EXPECT_EQ(f.manager.resolvedSources().at(ConfigSection::gridDisplay), ConfigLevel::ucf);
    // The whole console is compared, so setTcfURL and ensureMCFExists must have printed nothing,
    // and the missing Defaults line shows that the search ended at the user level.
    EXPECT_EQ(f.lines(), QStringList({
                             QStringLiteral("[DEBUG] [Hierarchy] Resolving gridDisplay..."),
                             QStringLiteral("[DEBUG] [Hierarchy]   Current File: _inherit \u2192 skip"),
                             QStringLiteral("[DEBUG] [Hierarchy]   Current Model: section absent"),
                             QStringLiteral("[DEBUG] [Hierarchy]   User Preferences: FOUND data (keys: columns)"),
                         }));
}

TEST(HierarchicalConfigManager, ASectionThatIsNotMarkedInheritedIsFoundAsItStands)
{
    struct Case {
        const char* name;
        std::string section;
        QString keys;
    };
    // Only the Boolean true marks a section as inherited: false, the number 1 and an empty object
    // all count as data. The second case also fixes the order of the keys in the console line: the
    // file has b before a, yet they are listed sorted, as "_inherit, a, b".
    const std::vector<Case> cases = {
        {"empty object", "{}", QString()},
        {"_inherit false", R"({"_inherit": false, "b": 1, "a": 2})", QStringLiteral("_inherit, a, b")},
        {"_inherit not a Boolean", R"({"_inherit": 1})", QStringLiteral("_inherit")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HierarchyFixture f;
        f.openLog();
        hierarchyWrite(f.tcf, R"({"graphConfig": )" + c.section + "}");
        const ResolvedSection resolved = f.manager.resolveSection(ConfigSection::graphConfig);
        EXPECT_EQ(resolved.level, ConfigLevel::tcf);
        ASSERT_TRUE(resolved.json.has_value());
        // The section comes back whole, with its _inherit key still in it when that key is not
        // true.
        EXPECT_EQ(*resolved.json, OrderedJson::parse(c.section));
        EXPECT_EQ(f.lines().last(),
                  QStringLiteral("[DEBUG] [Hierarchy]   Current File: FOUND data (keys: ") + c.keys + QStringLiteral(")"));
    }
}

TEST(HierarchicalConfigManager, WithNoLevelHoldingTheSectionTheDefaultsLevelIsRecorded)
{
    HierarchyFixture f;  // no log, no model, no user file, no defaults resource
    // The level alone does not tell whether anything was found: the defaults level is reported
    // both for data found there and for no data at all, so callers have to look at json too.
    const ResolvedSection resolved = f.manager.resolveSection(ConfigSection::mapSettings);
    EXPECT_FALSE(resolved.json.has_value());
    EXPECT_EQ(resolved.level, ConfigLevel::defaultConfig);
    EXPECT_EQ(f.manager.resolvedSources().at(ConfigSection::mapSettings), ConfigLevel::defaultConfig);
    // "no URL" stands for a level without a path, "section absent" for one that has a path but
    // yields no such section. The user level always has a path here, so its missing file is
    // reported as an absent section.
    EXPECT_EQ(f.lines(), QStringList({
                             QStringLiteral("[DEBUG] [Hierarchy] Resolving mapSettings..."),
                             QStringLiteral("[DEBUG] [Hierarchy]   Current File: no URL"),
                             QStringLiteral("[DEBUG] [Hierarchy]   Current Model: no URL"),
                             QStringLiteral("[DEBUG] [Hierarchy]   User Preferences: section absent"),
                             QStringLiteral("[DEBUG] [Hierarchy]   Defaults: no URL"),
                             QStringLiteral("[DEBUG] [Hierarchy]   mapSettings: no data at any level"),
                         }));
}

TEST(HierarchicalConfigManager, SavingAtALevelMarksTheMoreSpecificLevelsToInherit)
{
    struct Case {
        ConfigLevel level;
        std::vector<ConfigLevel> marked;
        QStringList markLines;
    };
    // Each case lists the levels that are searched before the saved one. If they kept their own
    // data, the next resolution would stop there and the saved values would not be seen. A per-log
    // save has no level before it and marks nothing.
    const std::vector<Case> cases = {
        {ConfigLevel::tcf, {}, {}},
        {ConfigLevel::mcf,
         {ConfigLevel::tcf},
         {QStringLiteral("[DEBUG] [Hierarchy]   Setting _inherit:true in Current File (flight.json)")}},
        {ConfigLevel::ucf,
         {ConfigLevel::tcf, ConfigLevel::mcf},
         {QStringLiteral("[DEBUG] [Hierarchy]   Setting _inherit:true in Current File (flight.json)"),
          QStringLiteral("[DEBUG] [Hierarchy]   Setting _inherit:true in Current Model (Edge_540.mcf.json)")}},
    };
    const OrderedJson saved = OrderedJson::parse(R"({"zoom": 3, "colour": "red"})");
    // All three files start with the same text. The keys "version" and "other" show that a save
    // replaces one section and keeps the rest of the document.
    const std::string held = R"({"version": "1.0", "other": {"kept": true}, "mapSettings": {"zoom": 1}})";
    for (const Case& c : cases) {
        SCOPED_TRACE(configLevelName(c.level).toStdString());
        HierarchyFixture f;
        f.openLog();
        f.manager.ensureMCFExists(QStringLiteral("Edge 540"));
        // Built after ensureMCFExists, because the model path has no value until a model is set
        // and is dereferenced here.
        const std::map<ConfigLevel, QString> files = {{ConfigLevel::tcf, f.tcf},
                                                      {ConfigLevel::mcf, *f.manager.mcfURL()},
                                                      {ConfigLevel::ucf, f.manager.ucfURL()}};
        // This also overwrites the model file just created, whose sections were all marked
        // inherited, so that every level has data of its own that a mark must replace.
        for (const auto& [level, path] : files) hierarchyWrite(path, held);

        EXPECT_TRUE(f.manager.saveSection(ConfigSection::mapSettings, saved, c.level));

        for (const auto& [level, path] : files) {
            SCOPED_TRACE(configLevelName(level).toStdString());
            const bool marked = std::find(c.marked.begin(), c.marked.end(), level) != c.marked.end();
            // A level that is neither saved nor marked must keep its exact bytes; even writing the
            // same content back in another layout would fail. For a model save that is the user
            // file.
            if (level != c.level && !marked) {
                EXPECT_EQ(hierarchyRead(path), held);  // untouched
                continue;
            }
            OrderedJson expected = OrderedJson::parse(held);
            // A mark replaces the section outright: the old {"zoom": 1} is gone and only
            // {"_inherit": true} remains, with nothing merged. Assigning to an existing key keeps
            // its position, so the text comparison also checks the key order.
            expected["mapSettings"] = marked ? OrderedJson{{"_inherit", true}} : saved;
            EXPECT_EQ(hierarchyRead(path), AtomicFileWriter::jsonText(expected));
        }
        // Saving records the source by itself; no resolution has run in this test.
        EXPECT_EQ(f.manager.resolvedSources().at(ConfigSection::mapSettings), c.level);
        QStringList expectedLines = {
            // A developer's line, as the writing lines below it.
            QStringLiteral("[DEBUG] [Hierarchy] SAVE mapSettings \u2192 ") + configLevelName(c.level) +
                QStringLiteral(" (keys: colour, zoom)"),
            QStringLiteral("[DEBUG] [Hierarchy]   Writing data to: ") + QFileInfo(files.at(c.level)).fileName(),
        };
        expectedLines += c.markLines;
        EXPECT_EQ(f.lines(), expectedLines);
        // Replacing files that could be parsed makes no History copy; that is kept for unreadable
        // ones, as a later test shows.
        EXPECT_FALSE(QFileInfo::exists(apptest::testHome() + QStringLiteral("/work/History")));
    }
}

TEST(HierarchicalConfigManager, ASaveWithoutATargetFileWritesAndMarksNothing)
{
    HierarchyFixture f;
    f.openLog();
    const std::string perLog = R"({"flightDetection": {"method": "esc"}})";
    hierarchyWrite(f.tcf, perLog);
    // No model: the model level has no file.
    EXPECT_FALSE(f.manager.saveSection(ConfigSection::flightDetection, OrderedJson{{"method", "gps"}}, ConfigLevel::mcf));
    EXPECT_EQ(hierarchyRead(f.tcf), perLog);
    EXPECT_TRUE(f.manager.resolvedSources().empty());
    EXPECT_EQ(f.lines().last(), QStringLiteral("\u2717 [Hierarchy]   ERROR: No URL for level Current Model"));
}

TEST(HierarchicalConfigManager, AnUnreadableLevelFileIsKeptInHistoryBeforeItIsStartedAfresh)
{
    HierarchyFixture f;
    const QString user = f.manager.ucfURL();
    hierarchyWrite(user, "{\"gridDisplay\": {\"columns\": [");  // cut short
    EXPECT_TRUE(f.manager.saveSection(ConfigSection::gridDisplay, OrderedJson{{"columns", 2}}, ConfigLevel::ucf));

    // The History copy takes the file's name with _1 before the extension and holds the broken
    // text byte for byte.
    const QString copy = f.manager.appSupportDirectory() + QStringLiteral("/History/UserConfig.ucf_1.json");
    EXPECT_EQ(hierarchyRead(copy), "{\"gridDisplay\": {\"columns\": [");
    // The fresh document starts with the version key, followed by the saved section.
    EXPECT_EQ(hierarchyRead(user),
              AtomicFileWriter::jsonText(OrderedJson::parse(R"({"version": "1.0", "gridDisplay": {"columns": 2}})")));
    // The warning is searched for by its start and the copy's path, which leaves its remaining
    // wording free to change.
    bool warned = false;
    for (const QString& line : f.lines()) {
        warned = warned || (line.startsWith(QStringLiteral("\u26A0 [Hierarchy]")) &&
                            line.contains(QStringLiteral("History/UserConfig.ucf_1.json")));
    }
    EXPECT_TRUE(warned) << f.console->output().toStdString();
}

TEST(HierarchicalConfigManager, AFailedWriteIsReportedAndLeavesTheFileAsItWas)
{
    struct Case {
        const char* name;
        std::string existing;
        FileWriteStage failing;
    };
    // A readable file goes straight to the replacing write, while an unreadable one must first be
    // copied to History. Failing that copy has to stop the save, or the only copy of the old text
    // would be overwritten.
    const std::vector<Case> cases = {
        {"the write of a readable file", R"({"version": "1.0"})", FileWriteStage::replace},
        {"the History copy of an unreadable file", "not json", FileWriteStage::historyCopy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HierarchyFixture f;
        f.openLog();
        hierarchyWrite(f.tcf, c.existing);
        // Returning a message makes that stage fail with it, and returning nullopt lets the stage
        // go on. The object stays in scope over the save below, and the test file was already
        // written, through QFile, before it existed.
        AtomicFileWriter::FailureInjection failure([&](FileWriteStage stage, const std::string&) {
            return stage == c.failing ? std::optional<std::string>("disk full") : std::nullopt;
        });
        EXPECT_FALSE(f.manager.saveSection(ConfigSection::userNames, OrderedJson{{"a", "b"}}, ConfigLevel::tcf));
        EXPECT_EQ(hierarchyRead(f.tcf), c.existing);
        EXPECT_TRUE(f.lines().last().startsWith(QStringLiteral("\u2717 [Hierarchy]   ERROR: "))) << f.lines().last().toStdString();
        EXPECT_TRUE(f.lines().last().contains(QStringLiteral("disk full")));
        // A failed save must not record a source, or the manager would name a level that does not
        // hold the data.
        EXPECT_TRUE(f.manager.resolvedSources().empty());
    }
}

TEST(HierarchicalConfigManager, TheModelFileIsNamedAfterTheSanitisedModelName)
{
    HierarchyFixture f;
    // The outer spaces are trimmed, then the inner space and the slash each become an underscore,
    // which gives Spitfire_Mk_IX.
    const QString name = QStringLiteral("  Spitfire Mk/IX  ");
    f.manager.ensureMCFExists(name);
    EXPECT_EQ(f.manager.modelName(), name);  // stored unchanged
    const QString expectedPath = f.manager.appSupportDirectory() + QStringLiteral("/Models/Spitfire_Mk_IX.mcf.json");
    ASSERT_EQ(f.manager.mcfURL(), expectedPath);
    // The expected file has the version first and then every section in the order of
    // allConfigSections. The comparison is on text, so that order matters.
    OrderedJson expected{{"version", "1.0"}};
    for (ConfigSection section : allConfigSections) {
        expected[configSectionKey(section).toStdString()] = OrderedJson{{"_inherit", true}};
    }
    EXPECT_EQ(hierarchyRead(expectedPath), AtomicFileWriter::jsonText(expected));
    EXPECT_EQ(QDir(f.manager.modelsDirectory()).entryList(QDir::Files), QStringList{QStringLiteral("Spitfire_Mk_IX.mcf.json")});

    // An existing model file is never changed here.
    hierarchyWrite(expectedPath, R"({"mine": 1})");
    f.manager.ensureMCFExists(name);
    EXPECT_EQ(hierarchyRead(expectedPath), R"({"mine": 1})");

    // A name of spaces only still counts as a model: it is stored as given and its file falls back
    // to Unknown. The null name further down is different and leaves the manager with no model
    // file.
    f.manager.ensureMCFExists(QStringLiteral("   "));
    EXPECT_EQ(f.manager.modelName(), QStringLiteral("   "));
    EXPECT_EQ(f.manager.mcfURL(), f.manager.modelsDirectory() + QStringLiteral("/Unknown.mcf.json"));
    EXPECT_TRUE(QFileInfo::exists(*f.manager.mcfURL()));

    f.manager.ensureMCFExists(QString());
    EXPECT_FALSE(f.manager.mcfURL().has_value());
}

TEST(HierarchicalConfigManager, SanitisingModelNames)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("  Spitfire Mk/IX  "), QStringLiteral("Spitfire_Mk_IX")},
        {QStringLiteral("???"), QStringLiteral("Unknown")},
        {QStringLiteral("a\\b:c*d\"e<f>g|h"), QStringLiteral("a_b_c_d_e_f_g_h")},
        {QStringLiteral("Extra 330SC (v2) \u00E9t\u00E9-\u98DB"), QStringLiteral("Extra_330SC_(v2)_\u00E9t\u00E9-\u98DB")},
        {QString(), QStringLiteral("Unknown")},
        {QStringLiteral("Cub") + QChar(0) + QStringLiteral("\tJ3\x7f"), QStringLiteral("Cub__J3")},
    };
    for (const auto& [name, sanitised] : cases) {
        EXPECT_EQ(HierarchicalConfigManager::sanitizeModelName(name), sanitised) << name.toStdString();
    }
}

TEST(HierarchicalConfigManager, TheUserFileIsSeededOnceFromTheDefaultsWithoutSessions)
{
    HierarchyFixture f;
    f.manager.ensureUCFExists();
    EXPECT_FALSE(QFileInfo::exists(f.manager.ucfURL()));  // no defaults resource: nothing created
    EXPECT_TRUE(QFileInfo(f.manager.appSupportDirectory()).isDir());

    // The defaults appear only after the first call, which shows that a call that found none does
    // not prevent seeding later. Of these keys, sessionControl and lastSelectedSession must not
    // reach the user file.
    hierarchyWrite(f.resources.file(QStringLiteral("DefaultConfig.json")),
                   R"({"version": "1.0", "sessionControl": {"1": {}}, "lastSelectedSession": 2, "gridDisplay": {"a": 1}})");
    f.manager.ensureUCFExists();
    EXPECT_EQ(hierarchyRead(f.manager.ucfURL()),
              AtomicFileWriter::jsonText(OrderedJson::parse(R"({"version": "1.0", "gridDisplay": {"a": 1}})")));

    // Text that differs from the defaults, so that a second seeding would show.
    hierarchyWrite(f.manager.ucfURL(), R"({"edited": true})");
    f.manager.ensureUCFExists();
    EXPECT_EQ(hierarchyRead(f.manager.ucfURL()), R"({"edited": true})");
}

TEST(HierarchicalConfigManager, OnlyANewPerLogFileIsMarkedInherited)
{
    HierarchyFixture f;
    const std::string text = R"({"version": "1.0", "gridDisplay": {"a": 1}})";
    hierarchyWrite(f.tcf, text);
    // The flag, not the file's content, decides: false leaves existing data alone. With true, the
    // data in gridDisplay is replaced by the mark and modelParameters, which the file lacked, is
    // added with one. The path is passed in, so no log has to be open.
    f.manager.markPilotSectionsAsInherited(f.tcf, false);
    EXPECT_EQ(hierarchyRead(f.tcf), text);
    f.manager.markPilotSectionsAsInherited(f.tcf, true);
    EXPECT_EQ(hierarchyReadJson(f.tcf)["gridDisplay"], OrderedJson({{"_inherit", true}}));
    EXPECT_EQ(hierarchyReadJson(f.tcf)["modelParameters"], OrderedJson({{"_inherit", true}}));
}

TEST(HierarchicalConfigManager, ResetForgetsTheLogAndTheModelButKeepsTheConsole)
{
    HierarchyFixture f;
    f.openLog();
    f.manager.setWorkingDirectoryURL(apptest::testHome());
    f.manager.ensureMCFExists(QStringLiteral("Edge"));
    // No level holds data for this section, but the resolution still records the defaults level,
    // so reset has an entry to clear.
    f.manager.resolveSection(ConfigSection::userNames);
    f.manager.reset();
    EXPECT_FALSE(f.manager.tcfURL().has_value());
    EXPECT_FALSE(f.manager.workingDirectoryURL().has_value());
    EXPECT_FALSE(f.manager.modelName().has_value());
    EXPECT_TRUE(f.manager.resolvedSources().empty());
    EXPECT_EQ(f.manager.consoleLogger(), f.console);
}

TEST(ConfigLevels, NamesAndKeysMatchOnlyExactly)
{
    // Names and keys must convert back to the value they came from, for every level and section,
    // so two of them can never share a name.
    for (ConfigLevel level : allConfigLevels) EXPECT_EQ(configLevelFromName(configLevelName(level)), level);
    for (ConfigSection section : allConfigSections) EXPECT_EQ(configSectionFromKey(configSectionKey(section)), section);
    EXPECT_EQ(configLevelName(ConfigLevel::ucf), QStringLiteral("User Preferences"));
    // Matching is case-sensitive: a small d here and a capital G in the next line are enough to
    // find nothing.
    EXPECT_EQ(configLevelFromName(QStringLiteral("defaults")), std::nullopt);
    EXPECT_EQ(configSectionFromKey(QStringLiteral("GridDisplay")), std::nullopt);
    EXPECT_EQ(configSectionKey(ConfigSection::modelParameters), QStringLiteral("modelParameters"));
}

// A section of the wrong JSON type is passed over with the command line's
// warning, and the notice stays for the section's settings page.
TEST(HierarchicalConfigManager, AWrongTypedSectionIsIgnoredWithAWarningAndANotice)
{
    HierarchyFixture f;
    f.openLog();
    // A string and an array stand where objects are expected, beside one well-formed section that
    // must not get a notice from its neighbours.
    hierarchyWrite(f.tcf, R"({"mapSettings": "Every 5s", "outputSettings": [1], "gridDisplay": {"columns": [1]}})");
    hierarchyWrite(f.manager.ucfURL(), R"({"mapSettings": {"pointDensity": "All"}})");

    const ResolvedSection map = f.manager.resolveSection(ConfigSection::mapSettings);
    // The wrong-typed section counts as not held by the per-log file, so the search goes on and
    // finds the user's object.
    EXPECT_EQ(map.level, ConfigLevel::ucf);
    const std::optional<QString> notice = f.manager.ignoredSectionNotice(ConfigSection::mapSettings);
    ASSERT_TRUE(notice.has_value());
    EXPECT_TRUE(notice->startsWith(QStringLiteral("Section 'mapSettings' ignored: "))) << notice->toStdString();
    // The console line is the notice with the file's path added. The notice itself does not carry
    // that addition.
    EXPECT_TRUE(f.lines().contains(ConsoleLogger::consolePrefix(LogCategory::warning) + *notice +
                                   QStringLiteral(" (in ") + f.tcf + QStringLiteral(")")))
        << f.console->output().toStdString();

    f.manager.resolveSection(ConfigSection::outputSettings);
    EXPECT_TRUE(f.manager.ignoredSectionNotice(ConfigSection::outputSettings)
                    ->startsWith(QStringLiteral("Section 'outputSettings' ignored: ")));
    f.manager.resolveSection(ConfigSection::gridDisplay);
    EXPECT_EQ(f.manager.ignoredSectionNotice(ConfigSection::gridDisplay), std::nullopt);

    // Mended, the next resolution drops the notice.
    hierarchyWrite(f.tcf, R"({"mapSettings": {"pointDensity": "Every 5s"}})");
    // With an object in place the per-log level wins again over the user file, and the same call
    // clears the old notice.
    EXPECT_EQ(f.manager.resolveSection(ConfigSection::mapSettings).level, ConfigLevel::tcf);
    EXPECT_EQ(f.manager.ignoredSectionNotice(ConfigSection::mapSettings), std::nullopt);
}

// The per-log file's document is reused between sections, never past a
// change: a save by the manager and a rewrite by another program are both
// what the next resolution finds.
TEST(HierarchicalConfigManager, EachResolutionReadsTheLevelFilesAsTheyStandThen)
{
    HierarchyFixture f;
    f.openLog();
    hierarchyWrite(f.tcf, R"({"mapSettings": {"pointDensity": "All"}, "graphConfig": {"a": 1}})");
    // These two calls read different sections of one unchanged file, the case in which the parsed
    // document can be reused.
    EXPECT_EQ(*f.manager.resolveSection(ConfigSection::mapSettings).json, OrderedJson::parse(R"({"pointDensity": "All"})"));
    EXPECT_EQ(*f.manager.resolveSection(ConfigSection::graphConfig).json, OrderedJson::parse(R"({"a": 1})"));

    // The save changes the file between two resolutions, so a document kept from before it would
    // still give 1 for "a".
    ASSERT_TRUE(f.manager.saveSection(ConfigSection::graphConfig, OrderedJson{{"a", 2}}, ConfigLevel::tcf));
    EXPECT_EQ(*f.manager.resolveSection(ConfigSection::graphConfig).json, OrderedJson::parse(R"({"a": 2})"));

    // Rewritten in place by another program.
    const std::string rewritten = R"({"mapSettings": {"pointDensity": "Few"}, "graphConfig": {"a": 3}})";
    // With sh -c the arguments after the script become $0, the path, and $1, the text, so neither
    // needs quoting inside the script. The redirection truncates and refills the existing file
    // instead of putting a new one in its place, and printf '%s' adds no line break. A result of 0
    // means the shell started and succeeded.
    ASSERT_EQ(QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s' \"$1\" > \"$0\""),
                                                           f.tcf, QString::fromStdString(rewritten)}),
              0);
    EXPECT_EQ(*f.manager.resolveSection(ConfigSection::mapSettings).json, OrderedJson::parse(R"({"pointDensity": "Few"})"));
    // The second section is checked as well, because it may be served from the document read for
    // the first and must still be the rewritten one.
    EXPECT_EQ(*f.manager.resolveSection(ConfigSection::graphConfig).json, OrderedJson::parse(R"({"a": 3})"));
}

}  // namespace
}  // namespace veltrana::app
