/*
 * Exercises ISPMDocument, which parses a setup file into header fields and lists and edits its
 * JSON tree in place. Most edit tests build a document from a small tree, make one edit and
 * compare the saved text with the original as a JSON patch, so an unintended change elsewhere
 * fails as well. Header fields keep what was loaded, whereas switch reports are read from the
 * current tree. An edit that finds no place to go must leave both the tree and the unsaved flag
 * untouched.
 */
#include "model/setup/ISPMDocument.hpp"

#include "support/ISPMFixtures.hpp"

#include "Core/Configuration/JsonDecoding.hpp"
#include "Core/Support/DomainError.hpp"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace veltrana::app {
namespace {

using J = SetupJson;
using apptest::ISPMFixture;

// Loads from text in memory; the URL only gives the document a name and is not read. The document
// is a QObject, which cannot be copied or moved, so the tests hold it by pointer.
std::unique_ptr<ISPMDocument> documentOfSetup(const J& setup)
{
    return std::make_unique<ISPMDocument>(apptest::ispmFixtureText(setup), QUrl::fromLocalFile("/models/MyModel.ispm"));
}

// What the manager would write, read back as a plain (key-sorted) tree.
nlohmann::json savedTreeOf(const ISPMDocument& document) { return nlohmann::json::parse(document.jsonText()); }

// The saved tree differs from `original` exactly by `patch`.
void expectOnlyChange(const ISPMDocument& document, const J& original, const nlohmann::json& patch)
{
    // The diff lists the steps from the original to the saved tree, and an empty list means
    // nothing changed. Both sides are key-sorted, so member order does not count. JSON equality
    // treats 1 and 1.0 as the same, which is why tests that care about the number form check it
    // separately.
    EXPECT_EQ(nlohmann::json::diff(toSortedJson(original), savedTreeOf(document)), patch);
}

TEST(ISPMDocument, LoadsTheFullSetupFromAFile)
{
    apptest::ISPMFixtureFolder folder;
    const QString path = folder.write(ISPMFixture::full);
    const ISPMDocument document(QUrl::fromLocalFile(path));

    EXPECT_EQ(document.sourceURL(), QUrl::fromLocalFile(path));
    EXPECT_EQ(document.fileName(), QStringLiteral("MyModel.ispm"));
    EXPECT_FALSE(document.hasUnsavedChanges());
    EXPECT_EQ(document.version(), 3);
    EXPECT_EQ(document.generator(), QStringLiteral("iX Setup 2.1"));
    EXPECT_EQ(document.modelName(), QStringLiteral("Stratus 450"));
    EXPECT_EQ(document.displayName(), QStringLiteral("Stratus 450"));
    EXPECT_EQ(document.category(), 1);
    EXPECT_EQ(document.categoryName(), QStringLiteral("Helicopter"));
    EXPECT_EQ(document.sortOrder(), 4);
    EXPECT_EQ(document.modelImage(), QStringLiteral("stratus.png"));
    EXPECT_EQ(document.monitorChannelCount(), QStringLiteral("8"));
    EXPECT_EQ(document.modelNoteText(), QStringLiteral("Check blade grips\n"));
    EXPECT_EQ(document.aircraftType(), 2);
    EXPECT_EQ(document.stickMode(), 2);
    EXPECT_EQ(document.stickModeDescription(), QStringLiteral("Mode 2 (Throttle Left)"));
    EXPECT_EQ(document.outputChannelCount(), 8);
    EXPECT_EQ(document.servoCount(), 6);
    EXPECT_EQ(document.mixCount(), 3);
    EXPECT_EQ(document.drExpoCount(), 4);
    EXPECT_EQ(document.sensorCount(), 3);
    EXPECT_EQ(document.timerCount(), 1);
    EXPECT_EQ(document.flightModeNames(), (QStringList{"Normal", "Idle Up", "Hold"}));
    EXPECT_EQ(document.flightModeCount(), 3);
    // A servo is identified by its position in the list counted from 1, not by its index. The
    // second name checks that text outside ASCII survives loading.
    EXPECT_EQ(document.namedServos(), (std::vector<NamedServo>{{1, "THR", "Throttle servo"}, {6, "HÖH", "Höhenruder ✈"}}));
    ASSERT_NE(document.audioEventRaw(), nullptr);
    // The full setup has a section for each of the 13 audio tabs, listed in tab order. Index 8 is
    // therefore the model start section, and the line break of the tab caption has become a space
    // in the title.
    EXPECT_EQ(document.audioEventSummary().size(), 13u);
    EXPECT_EQ(document.audioEventSummary().front(), (AudioEventSummaryEntry{"SwitchReports", "Switch Change", 1}));
    EXPECT_EQ(document.audioEventSummary()[8], (AudioEventSummaryEntry{"ModelStartWarningList", "Model Start Alerts", 1}));
}

TEST(ISPMDocument, EmptyObjectTakesEveryDefault)
{
    const auto document = documentOfSetup(J::object());
    EXPECT_EQ(document->version(), 0);
    EXPECT_EQ(document->generator(), QStringLiteral("Unknown"));
    EXPECT_EQ(document->modelName(), QStringLiteral("Unnamed Model"));
    EXPECT_EQ(document->modelId(), QString());
    // A missing category reads as -1, which keeps it apart from 0, the valid code for an airplane.
    EXPECT_EQ(document->category(), -1);
    EXPECT_EQ(document->categoryName(), QStringLiteral("Unknown (-1)"));
    EXPECT_EQ(document->monitorChannelCount(), QStringLiteral("0"));
    EXPECT_EQ(document->stickModeDescription(), QStringLiteral("Unknown"));
    // These stay empty instead of reading 0, so a caller can tell a missing value from a real
    // zero.
    EXPECT_FALSE(document->aircraftType().has_value());
    EXPECT_FALSE(document->outputChannelCount().has_value());
    for (int count : {document->servoCount(), document->mixCount(), document->drExpoCount(), document->sensorCount(),
                      document->timerCount(), document->flightModeCount()}) {
        EXPECT_EQ(count, 0);
    }
    // The raw section comes back as a pointer, and null means there is none. Callers have to test
    // it before use.
    EXPECT_EQ(document->audioEventRaw(), nullptr);
    EXPECT_TRUE(document->audioEventSummary().empty());
    EXPECT_TRUE(document->namedServos().empty());
}

TEST(ISPMDocument, WrongTypesTakeDefaultsWithoutFailing)
{
    // CPCache is an array here, so everything read from below it falls back to its default, while
    // the flight modes, which are kept outside it, still load.
    const auto cacheArray = documentOfSetup(apptest::ispmFixtureJson(ISPMFixture::cpCacheArray));
    EXPECT_EQ(cacheArray->servoCount(), 0);
    EXPECT_EQ(cacheArray->mixCount(), 0);
    EXPECT_FALSE(cacheArray->stickMode().has_value());
    EXPECT_TRUE(cacheArray->namedServos().empty());
    EXPECT_EQ(cacheArray->flightModeCount(), 3);

    const auto audioArray = documentOfSetup(apptest::ispmFixtureJson(ISPMFixture::audioEventArray));
    EXPECT_EQ(audioArray->audioEventRaw(), nullptr);
    EXPECT_TRUE(audioArray->audioEventSummary().empty());
    // Timers are counted inside the audio section and vanish with it; the servos come from CPCache
    // and remain.
    EXPECT_EQ(audioArray->timerCount(), 0);
    EXPECT_EQ(audioArray->servoCount(), 6);
    for (const SwitchReport& report : audioArray->switchReports()) EXPECT_FALSE(report.configured);

    const auto wrong = documentOfSetup(apptest::ispmFixtureJson(ISPMFixture::wrongTypes));
    EXPECT_EQ(wrong->version(), 0);
    EXPECT_EQ(wrong->generator(), QStringLiteral("Unknown"));
    EXPECT_EQ(wrong->modelName(), QStringLiteral("Unnamed Model"));
    EXPECT_EQ(wrong->category(), -1);
    EXPECT_EQ(wrong->sortOrder(), 0);
    EXPECT_EQ(wrong->monitorChannelCount(), QStringLiteral("0"));
    EXPECT_EQ(wrong->modelNoteText(), QString());
    EXPECT_TRUE(wrong->flightModeNames().isEmpty());  // one value that is no text
    EXPECT_FALSE(wrong->stickMode().has_value());
    EXPECT_FALSE(wrong->outputChannelCount().has_value());  // 8.5 is no integer
    EXPECT_EQ(wrong->sensorCount(), 0);
    // Sections of the wrong kind are still present: objects count 1, anything else 0.
    const auto summary = wrong->audioEventSummary();
    ASSERT_EQ(summary.size(), 13u);
    EXPECT_EQ(summary[0].count, 0);  // an array with a number among its objects
    EXPECT_EQ(summary[1].count, 1);
    EXPECT_EQ(summary[6].count, 1);  // an array holding one object
    // The list of reports comes from the fixed table of controls, so unreadable sections leave 19
    // unconfigured entries and not an empty list.
    EXPECT_EQ(wrong->switchReports().size(), 19u);
    for (const SwitchReport& report : wrong->switchReports()) EXPECT_FALSE(report.configured);
}

TEST(ISPMDocument, RefusesWhatIsNoSetup)
{
    // Caught by hand so that kind, payload and message can all be checked. The FAIL keeps the test
    // from passing when nothing is thrown.
    try {
        documentOfSetup(J::array());
        FAIL() << "a top-level array was accepted";
    } catch (const ISPMError& error) {
        EXPECT_EQ(error.kind(), ISPMError::Kind::invalidFormat);
        EXPECT_EQ(error.payload(), QStringLiteral("File is not a JSON dictionary"));
        EXPECT_STREQ(error.what(), "Invalid ISPM format: File is not a JSON dictionary");
    }
    const QUrl url = QUrl::fromLocalFile("/models/x.ispm");
    // Broken JSON and invalid UTF-8, here the byte 0xff, are decoding errors. JSON that parses but
    // is no object, such as a bare string, is an ISPMError.
    EXPECT_THROW(ISPMDocument("{\"Name\": ", url), DecodingError);
    EXPECT_THROW(ISPMDocument("\"text\"", url), ISPMError);
    EXPECT_THROW(ISPMDocument("{\"Name\": \"\xff\"}", url), DecodingError);
    // Deep nesting is refused before it reaches any recursive reader.
    const std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_THROW(ISPMDocument(deep, url), DecodingError);
    // 400 nested arrays must still load, so the depth limit has to lie between this and the 100000
    // refused above.
    const std::string allowed = "{\"a\":" + std::string(400, '[') + std::string(400, ']') + "}";
    EXPECT_NO_THROW(ISPMDocument(allowed, url));

    apptest::ISPMFixtureFolder folder;
    // A missing file surfaces as the file system's own error and not as ISPMError with the kind
    // fileNotFound.
    EXPECT_THROW(ISPMDocument(QUrl::fromLocalFile(folder.path() + "/absent.ispm")), FileSystemError);

    EXPECT_EQ(ISPMError(ISPMError::Kind::fileNotFound, "a").description(), QStringLiteral("File not found: a"));
    EXPECT_EQ(ISPMError(ISPMError::Kind::saveFailed, "b").description(), QStringLiteral("Save failed: b"));
}

TEST(ISPMDocument, HeaderTextsReadByType)
{
    // This field is text in the setup. The number 8 is not converted and gives the default "0".
    EXPECT_EQ(documentOfSetup(J{{"MonitorChannelCount", 8}})->monitorChannelCount(), QStringLiteral("0"));
    EXPECT_EQ(documentOfSetup(J{{"MonitorChannelCount", "8"}})->monitorChannelCount(), QStringLiteral("8"));
    // Leading whitespace is removed but the trailing line break stays. A note of nothing but
    // whitespace becomes empty.
    EXPECT_EQ(documentOfSetup(J{{"ModelNoteText", "  Note\n"}})->modelNoteText(), QStringLiteral("Note\n"));
    EXPECT_EQ(documentOfSetup(J{{"ModelNoteText", " \t "}})->modelNoteText(), QString());
    EXPECT_EQ(documentOfSetup(J{{"Category", 0}})->categoryName(), QStringLiteral("Airplane"));
    EXPECT_EQ(documentOfSetup(J{{"Category", 7}})->categoryName(), QStringLiteral("Unknown (7)"));
    // A number written as 4.0 is whole and accepted as 4, while 4.5 and a boolean count as the
    // wrong type and give 0.
    EXPECT_EQ(documentOfSetup(J{{"Version", 4.0}})->version(), 4);
    EXPECT_EQ(documentOfSetup(J{{"Version", 4.5}})->version(), 0);
    EXPECT_EQ(documentOfSetup(J{{"Version", true}})->version(), 0);
    // Only modes 1 and 2 name the throttle side. Other numbers appear as they are, so even 9 is
    // not reported as unknown.
    const std::pair<int, const char*> stickModes[] = {
        {1, "Mode 1 (Throttle Right)"}, {2, "Mode 2 (Throttle Left)"}, {3, "Mode 3"}, {4, "Mode 4"}, {9, "Mode 9"}};
    for (const auto& [mode, text] : stickModes) {
        EXPECT_EQ(documentOfSetup(J{{"CPCache", J{{"StickMode", mode}}}})->stickModeDescription(), QString::fromLatin1(text));
    }
}

TEST(ISPMDocument, FlightModesOrderedByTheirNumericKeys)
{
    // Compared as text, "10" would come before "2"; as numbers the order is 2, 10. The key "x" is
    // no number and counts as 0, which puts Launch first.
    const auto document = documentOfSetup(J{{"FlightModeDisplayName", J{{"10", "Land"}, {"2", "Cruise"}, {"x", "Launch"}}}});
    EXPECT_EQ(document->flightModeNames(), (QStringList{"Launch", "Cruise", "Land"}));
    // Signs are understood, so -1 sorts before 0 and +3 sorts as 3.
    const auto signs = documentOfSetup(J{{"FlightModeDisplayName", J{{"+3", "C"}, {"-1", "A"}, {"1", "B"}, {" 2", "Z"}}}});
    EXPECT_EQ(signs->flightModeNames(), (QStringList{"A", "Z", "B", "C"}));  // " 2" is no number: 0
}

TEST(ISPMDocument, AudioSummaryCountsSectionsInTabOrder)
{
    // The timer section is given first but listed last, because the order follows the tabs. An
    // array counts its objects, a single object counts 1, and an empty array or a text counts 0;
    // absent sections are left out.
    const auto document = documentOfSetup(J{{"AudioEvent", J{{"TimerReportList", J::object()},
                                                              {"SwitchReports", J::array({J::object(), J::object(), J::object()})},
                                                              {"CenterTones", J::array()},
                                                              {"BindingAlerts", "none"}}}});
    EXPECT_EQ(document->audioEventSummary(), (std::vector<AudioEventSummaryEntry>{{"SwitchReports", "Switch Change", 3},
                                                                                  {"CenterTones", "Center Tone", 0},
                                                                                  {"BindingAlerts", "Binding Alerts", 0},
                                                                                  {"TimerReportList", "Timer Reports", 1}}));
    EXPECT_EQ(document->timerCount(), 0);  // not an array
}

TEST(ISPMDocument, NamedServosNeedAManualNameAndAShortName)
{
    // Going through the list: the first servo has a blank short name, the third does not use its
    // manual name, the fourth has no long name at all and the fifth is empty. That leaves the
    // second and the sixth. An empty long name is accepted where a missing one is not, and both
    // names are trimmed.
    const auto document = documentOfSetup(J{{"CPCache", J{{"Servo", J::array({
        J{{"UseManualName", 1}, {"NameShort", "  "}, {"NameLong", "Left aileron"}},
        J{{"UseManualName", 1}, {"NameShort", "LAIL"}, {"NameLong", " Left aileron\t"}},
        J{{"UseManualName", 0}, {"NameShort", "RAIL"}, {"NameLong", "Right aileron"}},
        J{{"UseManualName", 1}, {"NameShort", "FLP"}},
        J::object(),
        J{{"UseManualName", 1}, {"NameShort", "GEAR"}, {"NameLong", ""}},
    })}}}});
    EXPECT_EQ(document->namedServos(), (std::vector<NamedServo>{{2, "LAIL", "Left aileron"}, {6, "GEAR", ""}}));
}

TEST(ISPMDocument, SwitchReportsCoverEveryControl)
{
    // Without any audio section every control still gets a report, so a page can show and edit
    // controls the setup never mentions.
    const auto none = documentOfSetup(J::object())->switchReports();
    ASSERT_EQ(none.size(), 19u);
    for (const SwitchReport& report : none) {
        EXPECT_FALSE(report.configured);
        EXPECT_FALSE(report.enabled);
        // Controls 120, 127 and 130 have two positions and the others three.
        const int expected = (report.eventId == 120 || report.eventId == 127 || report.eventId == 130) ? 2 : 3;
        EXPECT_EQ(report.positions.size(), static_cast<std::size_t>(expected)) << report.eventId;
        for (const SwitchPositionReport& position : report.positions) {
            EXPECT_EQ(position.announcementType, AnnouncementType::none);
            // A volume of -1 stands for one that was never set.
            EXPECT_EQ(position.volume, -1.0);
        }
    }

    const auto full = documentOfSetup(apptest::ispmFixtureJson(ISPMFixture::full))->switchReports();
    // Reports follow the controls table, where index 1 is event id 121.
    const SwitchReport& switchB = full[1];
    EXPECT_TRUE(switchB.configured);
    EXPECT_TRUE(switchB.enabled);
    EXPECT_EQ(switchB.positions, (std::vector<SwitchPositionReport>{{0, "Gear down", AnnouncementType::voice, 100.0},
                                                                   {1, "", AnnouncementType::none, -1.0},
                                                                   {2, "Gear up", AnnouncementType::tone, 80.5}}));
}

TEST(ISPMDocument, LaterEntryOfAControlIsShownAndEdited)
{
    // Two entries claim control 121, and the later one, at array index 1, must win for display and
    // editing alike. The entry for the unlisted id 999 and the one without a switch are ignored,
    // yet have to survive the save.
    const J original{{"AudioEvent", J{{"SwitchReports", J::array({
        J{{"AssociatedSwitch", J{{"EventId", 121}}}, {"Enable", false}, {"Reports", J::array({J{{"data", "first"}}})}},
        J{{"AssociatedSwitch", J{{"EventId", 121}}}, {"Enable", true}, {"Reports", J::array({J{{"data", "second"}, {"type", 2}}, J::object()})}},
        J{{"AssociatedSwitch", J{{"EventId", 999}}}},
        J{{"Enable", true}},
    })}}}};
    const auto document = documentOfSetup(original);
    const SwitchReport shown = document->switchReports()[1];
    EXPECT_TRUE(shown.enabled);
    // The entry lists two positions, so two are shown although control 121 has three. An existing
    // entry overrides the number in the controls table.
    ASSERT_EQ(shown.positions.size(), 2u);
    EXPECT_EQ(shown.positions[0].text, QStringLiteral("second"));
    EXPECT_EQ(shown.positions[1], (SwitchPositionReport{1, "", AnnouncementType::none, -1.0}));

    document->updateSpeechText(121, 1, QStringLiteral("Flaps"));
    EXPECT_TRUE(document->hasUnsavedChanges());
    EXPECT_EQ(document->switchReports()[1].positions[1].text, QStringLiteral("Flaps"));
    // The path points to array entry 1, so the earlier duplicate stays as it was. The position had
    // no type, and none is added along with the text.
    expectOnlyChange(*document, original,
                     nlohmann::json::parse(R"([{"op":"add","path":"/AudioEvent/SwitchReports/1/Reports/1/data","value":"Flaps"}])"));
}

TEST(ISPMDocument, SpeechEditCreatesAMissingEntry)
{
    const J original = J::object();
    const auto document = documentOfSetup(original);
    // Nothing exists yet, so the edit has to create the audio section, the list and an enabled
    // entry. Control 130 has two positions: the untouched one gets type 12 and no text, and the
    // edited one gets type 2 and the text.
    document->updateSpeechText(130, 1, QStringLiteral("Gear up"));
    EXPECT_TRUE(document->hasUnsavedChanges());
    EXPECT_EQ(savedTreeOf(*document), nlohmann::json::parse(R"({"AudioEvent":{"SwitchReports":[
        {"AssociatedSwitch":{"EventId":130},"Enable":true,"Reports":[
            {"Volume":-1,"data":"","type":12},{"Volume":-1,"data":"Gear up","type":2}]}]}})"));
    // Shown at once: the reports are read from the current tree.
    const SwitchReport switchI = document->switchReports()[10];
    EXPECT_TRUE(switchI.configured);
    EXPECT_EQ(switchI.positions[1].text, QStringLiteral("Gear up"));

    // Position beyond the control's positions: nothing carries the text.
    const auto other = documentOfSetup(original);
    // A new entry has exactly the positions of its control, so index 5 on the two-position control
    // 120 matches none. The entry is created all the same.
    other->updateSpeechText(120, 5, QStringLiteral("Lost"));
    EXPECT_EQ(savedTreeOf(*other)["AudioEvent"]["SwitchReports"][0]["Reports"],
              nlohmann::json::parse(R"([{"Volume":-1,"data":"","type":12},{"Volume":-1,"data":"","type":12}])"));
    // An id outside the controls table gets an entry without positions.
    const auto unknown = documentOfSetup(original);
    unknown->updateSpeechText(150, 0, QStringLiteral("x"));
    EXPECT_TRUE(savedTreeOf(*unknown)["AudioEvent"]["SwitchReports"][0]["Reports"].empty());
}

TEST(ISPMDocument, NewSpeechPositionsWriteTheVolumeInTheFilesNumberForm)
{
    // The form of -1 in new positions follows a volume already present in the file: with 75.5 or
    // -1.0 there it is written as -1.0, with an integer there as -1. The value is the same, but
    // the saved text should keep one number style.
    const struct {
        const char* name;
        J volume;
        bool fraction;
    } cases[] = {{"fraction", J(-1.0), true}, {"integer", J(-1), false}, {"loud fraction", J(75.5), true}};
    for (const auto& c : cases) {
        const J original{{"AudioEvent", J{{"SwitchReports", J::array({J{
            {"AssociatedSwitch", J{{"EventId", 120}}},
            {"Reports", J::array({J{{"data", "a"}, {"type", 2}, {"Volume", c.volume}}})}}})}}}};
        const auto document = documentOfSetup(original);
        // Control 121 has no entry yet, so one is appended at index 1. The edit after it extends
        // the single position of control 120 up to index 2, which covers both ways in which new
        // volumes arise.
        document->updateSpeechText(121, 0, QStringLiteral("Up"));  // a new entry
        document->updateSpeechText(120, 2, QStringLiteral("Far"));  // padding an existing one
        const std::string text = document->jsonText();
        const auto saved = nlohmann::json::parse(text);
        for (const auto& position : saved["AudioEvent"]["SwitchReports"][1]["Reports"]) {
            // The form is asked for directly, because comparing the values alone would let -1 pass
            // for -1.0.
            EXPECT_EQ(position["Volume"].is_number_float(), c.fraction) << c.name;
            EXPECT_EQ(position["Volume"].get<double>(), -1.0) << c.name;
        }
        EXPECT_EQ(saved["AudioEvent"]["SwitchReports"][0]["Reports"][1]["Volume"].is_number_float(), c.fraction) << c.name;
    }
}

TEST(ISPMDocument, SpeechEditPadsPositionsAndKeepsChosenTypes)
{
    const J original{{"AudioEvent", J{{"SwitchReports", J::array({J{
        {"AssociatedSwitch", J{{"EventId", 122}}},
        {"Reports", J::array({J{{"data", "a"}, {"type", 2}, {"Volume", 50}}, J{{"data", "b"}, {"type", 0}}})}}})}}}};

    const auto padded = documentOfSetup(original);
    // An existing entry grows to fit the index, unlike a newly created one. Two positions are
    // present, so indexes 2 and 3 are added as empty ones and index 4 takes the text, even though
    // control 122 has only three positions.
    padded->updateSpeechText(122, 4, QStringLiteral("Far"));
    expectOnlyChange(*padded, original, nlohmann::json::parse(R"([
        {"op":"add","path":"/AudioEvent/SwitchReports/0/Reports/-","value":{"Volume":-1,"data":"","type":12}},
        {"op":"add","path":"/AudioEvent/SwitchReports/0/Reports/-","value":{"Volume":-1,"data":"","type":12}},
        {"op":"add","path":"/AudioEvent/SwitchReports/0/Reports/-","value":{"Volume":-1,"data":"Far","type":2}}])"));

    const auto emptied = documentOfSetup(original);
    // Clearing the text leaves type 2 in place, so the choice of announcement survives an empty
    // text.
    emptied->updateSpeechText(122, 0, QString());
    expectOnlyChange(*emptied, original,
                     nlohmann::json::parse(R"([{"op":"replace","path":"/AudioEvent/SwitchReports/0/Reports/0/data","value":""}])"));

    const auto typed = documentOfSetup(original);
    // Type 0 would not go with the new text, so a non-empty text also sets the type to 2.
    typed->updateSpeechText(122, 1, QStringLiteral("c"));
    expectOnlyChange(*typed, original, nlohmann::json::parse(R"([
        {"op":"replace","path":"/AudioEvent/SwitchReports/0/Reports/1/data","value":"c"},
        {"op":"replace","path":"/AudioEvent/SwitchReports/0/Reports/1/type","value":2}])"));

    // The same text still counts as an edit.
    const auto same = documentOfSetup(original);
    same->updateSpeechText(122, 0, QStringLiteral("a"));
    EXPECT_TRUE(same->hasUnsavedChanges());
    expectOnlyChange(*same, original, nlohmann::json::array());
}

TEST(ISPMDocument, SpeechEditNeverOverwritesWhatItCannotRead)
{
    // In turn: the audio section is an array, the list holds a number ahead of a matching entry,
    // the list is a text, and the positions are an object. Each time the edit must give up
    // entirely instead of replacing the odd value, since that would destroy the user's data.
    const J cases[] = {
        J{{"AudioEvent", J::array({1, 2})}},
        J{{"AudioEvent", J{{"SwitchReports", J::array({5, J{{"AssociatedSwitch", J{{"EventId", 121}}}}})}}}},
        J{{"AudioEvent", J{{"SwitchReports", "none"}}}},
        J{{"AudioEvent", J{{"SwitchReports", J::array({J{{"AssociatedSwitch", J{{"EventId", 121}}}, {"Reports", J{{"0", "x"}}}}})}}}},
    };
    for (const J& original : cases) {
        const auto document = documentOfSetup(original);
        document->updateSpeechText(121, 0, QStringLiteral("Gear"));
        EXPECT_FALSE(document->hasUnsavedChanges()) << original.dump();
        EXPECT_EQ(savedTreeOf(*document), toSortedJson(original));
    }
    // The section could be created here, so it is the negative position alone that stops the edit,
    // and it must do so before any entry is added.
    const auto negative = documentOfSetup(J::object());
    negative->updateSpeechText(121, -1, QStringLiteral("Gear"));
    EXPECT_FALSE(negative->hasUnsavedChanges());
}

// Provides one complete curve under PMix, an AilRudMix curve without Y values and a FlapSys whose
// curve is an object where a list is expected. Each call parses afresh, so the result can also
// serve as the untouched original in a comparison.
J curveSetup()
{
    return J::parse(R"({"CPCache": {
        "PMix": [{"Curve": [{"Points": 3, "YValues": [0, 10, 20]}]}],
        "Acro": {"AilRudMix": {"Curve": [{"Points": 2}]},
                 "FlapSys": {"Curve": {"YValues": [0, 1]}}}}})");
}

TEST(ISPMDocument, CurveYValueEditClampsAndChangesOnlyThatPoint)
{
    // Stored values stay between -2048 and 2047. 3000 ends at the upper limit and -5000 at the
    // lower, while -7 is inside the range and passes unchanged.
    const std::pair<std::int64_t, std::int64_t> clamps[] = {{3000, 2047}, {-5000, -2048}, {-7, -7}};
    for (const auto& [entered, stored] : clamps) {
        const auto document = documentOfSetup(curveSetup());
        // The mix id is a path in disguise: "pmix_" is followed by an index into PMix, and "acro_"
        // by a member name under Acro.
        document->updateMixCurveYValue(QStringLiteral("pmix_0"), 0, 2, entered);
        EXPECT_TRUE(document->hasUnsavedChanges());
        expectOnlyChange(*document, curveSetup(), nlohmann::json::array({{{"op", "replace"},
                                                                          {"path", "/CPCache/PMix/0/Curve/0/YValues/2"},
                                                                          {"value", stored}}}));
    }
}

TEST(ISPMDocument, CurveYValueEditOfTheSameValueStillMarksTheDocument)
{
    const auto document = documentOfSetup(curveSetup());
    // Point 2 already holds 20. The flag records that an edit took place, not that the tree
    // differs.
    document->updateMixCurveYValue(QStringLiteral("pmix_0"), 0, 2, 20);
    EXPECT_TRUE(document->hasUnsavedChanges());
    expectOnlyChange(*document, curveSetup(), nlohmann::json::array());
}

TEST(ISPMDocument, CurveEditsWithoutAPathChangeNothing)
{
    struct Case {
        const char* mixId;
        std::int64_t curveIndex;
        std::int64_t pointIndex;
    };
    // The first five ids have a suffix that is no index or an index without a mix. The pmix_0
    // cases go one past the end or below zero, for the curve and then for the point; the one curve
    // has points 0 to 2. The remaining ids name an unknown mix, a curve or list of the wrong
    // shape, and an unknown prefix.
    const Case cases[] = {
        {"pmix_a", 0, 0}, {"pmix_", 0, 0}, {"pmix_1", 0, 0}, {"pmix_-1", 0, 0}, {"pmix_ 0", 0, 0},
        {"pmix_0", 1, 0}, {"pmix_0", 0, 3}, {"pmix_0", -1, 0}, {"pmix_0", 0, -1}, {"acro_RaeMix", 0, 0},
        {"acro_AilRudMix", 0, 0},  // a curve without Y values
        {"acro_FlapSys", 0, 0},    // its curves are objects, not a list
        {"mix_0", 0, 0},
    };
    for (const Case& c : cases) {
        const auto document = documentOfSetup(curveSetup());
        document->updateMixCurveYValue(QString::fromLatin1(c.mixId), c.curveIndex, c.pointIndex, 100);
        // Adding 5 moves the curve index past every curve present; even -1 becomes 4. Without it
        // the mode edit would succeed for acro_AilRudMix, whose curve 0 can take a mode without
        // having Y values.
        if (c.pointIndex >= 0) document->updateMixCurveCurveMode(QString::fromLatin1(c.mixId), c.curveIndex + 5, 80);
        EXPECT_FALSE(document->hasUnsavedChanges()) << c.mixId << " " << c.curveIndex << " " << c.pointIndex;
        EXPECT_EQ(savedTreeOf(*document), toSortedJson(curveSetup())) << c.mixId;
    }
    // The edited point is an integer, but the 1.5 beside it makes the whole list unreadable as
    // integers, so the edit is refused.
    const auto mistyped = documentOfSetup(J{{"CPCache", J{{"PMix", J::array({J{{"Curve", J::array({J{{"YValues", J::array({0, 1.5})}}})}}})}}}});
    mistyped->updateMixCurveYValue(QStringLiteral("pmix_0"), 0, 0, 5);
    EXPECT_FALSE(mistyped->hasUnsavedChanges());
}

TEST(ISPMDocument, CurveModeEditAddsTheKey)
{
    const auto document = documentOfSetup(curveSetup());
    // The curve mode needs no Y values, so a curve that refuses point edits accepts this one. The
    // missing key is added.
    document->updateMixCurveCurveMode(QStringLiteral("acro_AilRudMix"), 0, 80);
    EXPECT_TRUE(document->hasUnsavedChanges());
    expectOnlyChange(*document, curveSetup(),
                     nlohmann::json::parse(R"([{"op":"add","path":"/CPCache/Acro/AilRudMix/Curve/0/CurveMode","value":80}])"));
    // An index with a plus sign is accepted, unlike the one with a leading space above. The mode
    // is stored as given, without the limits that apply to Y values.
    document->updateMixCurveCurveMode(QStringLiteral("pmix_+0"), 0, 123456);
    EXPECT_EQ(savedTreeOf(*document)["CPCache"]["PMix"][0]["Curve"][0]["CurveMode"], 123456);
}

TEST(ISPMDocument, RoundTripKeepsUnknownMembersWithTheirTypes)
{
    apptest::ISPMFixtureFolder folder;
    const J original = apptest::ispmFixtureJson(ISPMFixture::full);
    const QString path = folder.write(original);
    ISPMDocument document{QUrl::fromLocalFile(path)};

    // Unchanged, the document writes the very bytes it was read from.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(document.jsonText(), file.readAll().toStdString());

    document.updateSpeechText(121, 1, QStringLiteral("Gear middle"));
    document.updateMixCurveYValue(QStringLiteral("pmix_0"), 1, 2, 99);
    // Read back from the saved text and not from the file, which still holds the original. The URL
    // merely names the document.
    const ISPMDocument reread{document.jsonText(), QUrl::fromLocalFile(path)};
    expectOnlyChange(reread, original, nlohmann::json::parse(R"([
        {"op":"replace","path":"/AudioEvent/SwitchReports/0/Reports/1/data","value":"Gear middle"},
        {"op":"replace","path":"/AudioEvent/SwitchReports/0/Reports/1/type","value":2},
        {"op":"replace","path":"/CPCache/PMix/0/Curve/1/YValues/2","value":99}])"));

    // The value alone is not enough: 2 and 2.0 compare equal in JSON, so the stored type is
    // checked as well to catch an integer that turned into a fraction.
    for (const auto& [pointer, value] : apptest::ispmUnknownMembers()) {
        const J& kept = reread.rawJSON().at(J::json_pointer(pointer));
        EXPECT_EQ(toSortedJson(kept), toSortedJson(value)) << pointer;
        EXPECT_EQ(kept.type(), value.type()) << pointer;
    }
    const J& blob = reread.rawJSON().at(J::json_pointer("/VendorBlob/nested/1/deep"));
    EXPECT_TRUE(blob["big"].is_number_unsigned());
    // The largest unsigned 64-bit value fits neither a signed integer nor a double exactly, so it
    // survives only if the tree keeps it as unsigned.
    EXPECT_EQ(blob["big"].get<std::uint64_t>(), 18446744073709551615ULL);
    EXPECT_TRUE(blob["float"].is_number_float());
    // This is 2^53 + 1, the first whole number a double cannot hold. A detour through floating
    // point would yield 9007199254740992.
    EXPECT_EQ(reread.rawJSON().at(J::json_pointer("/CPCache/UnknownCacheCounter")).get<std::uint64_t>(),
              9007199254740993ULL);
}

TEST(ISPMDocument, ChangeSignalsOnlyOnRealChange)
{
    const auto document = documentOfSetup(curveSetup());
    int changed = 0;
    int moved = 0;
    QObject::connect(document.get(), &ISPMDocument::hasUnsavedChangesChanged, [&changed] { ++changed; });
    QObject::connect(document.get(), &ISPMDocument::sourceURLChanged, [&moved] { ++moved; });
    // Two edits follow each other, but the flag goes from false to true only once, so one signal
    // is expected.
    document->updateMixCurveCurveMode(QStringLiteral("pmix_0"), 0, 16);
    document->updateMixCurveCurveMode(QStringLiteral("pmix_0"), 0, 80);
    EXPECT_EQ(changed, 1);
    // The first reset changes the flag and brings the count to 2; the second finds it false
    // already and stays silent.
    document->setHasUnsavedChanges(false);
    document->setHasUnsavedChanges(false);
    EXPECT_EQ(changed, 2);
    // Setting the URL it already has must not announce a move.
    document->setSourceURL(document->sourceURL());
    EXPECT_EQ(moved, 0);
    document->setSourceURL(QUrl::fromLocalFile("/models/MyModel_v20250101-120000.ispm"));
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(document->fileName(), QStringLiteral("MyModel_v20250101-120000.ispm"));
    // Reads the flag by name through Qt's property system, as a binding would, and not through the
    // C++ getter.
    EXPECT_EQ(document->property("hasUnsavedChanges").toBool(), false);
}

TEST(ISPMDocument, ManagerMayReplaceTheTreeButNotWithANonObject)
{
    const auto document = documentOfSetup(J{{"Name", "Old"}});
    // A copy is changed and handed back as a whole, so the document's own tree stays as it was
    // until setRawJSON.
    J renamed = document->rawJSON();
    renamed["Name"] = "New";
    document->setRawJSON(renamed);
    EXPECT_EQ(document->rawJSON()["Name"], "New");
    EXPECT_EQ(document->modelName(), QStringLiteral("Old"));  // header fields keep the load
    // An array is ignored without an exception. Readers and edits can therefore rely on the tree
    // being an object at all times.
    document->setRawJSON(J::array());
    EXPECT_TRUE(document->rawJSON().is_object());
}

}  // namespace
}  // namespace veltrana::app
