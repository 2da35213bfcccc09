#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace veltrana::app {
class ISPMDocument;
}

namespace veltrana::apptest {

using ISPMFixtureJson = nlohmann::ordered_json;

// Model setups built from the keys the setup document, its extractors and the
// setup pages read. There is no real setup file to test with, so every test
// builds its input here; later pages add keys and variants to this one place.
enum class ISPMFixture {
    // Every key the readers use, with values that make every summary box,
    // mix kind, rate axis, throttle slot and audio section show something,
    // plus members no reader knows at several depths (see ispmUnknownMembers).
    full,
    emptyObject,      // {}
    topLevelArray,    // []
    cpCacheArray,     // the full setup with "CPCache" as an array
    audioEventArray,  // the full setup with "AudioEvent" as an array
    // Every known member with a value of the wrong JSON type: header texts as
    // numbers and the reverse, CPCache and AudioEvent sections of the wrong
    // kind, arrays with one element of another kind.
    wrongTypes,
    // The full setup with audio sections that hold the cases the audio tabs
    // tell apart: every announcement type, missing and ill-typed members,
    // file orders that differ from display orders, the 64-bit limit, and
    // members no reader knows inside entries, speech items and timers.
    audioCases,
    // The full setup with every audio list holding one element that is no
    // object (the model start analog list only), and the trainer state and
    // checklist sections as empty objects.
    audioBadElements,
    // The full setup with the curve pages' cases: one programmable mix on
    // the elevator stick (flight-mode condition, positions 1 and 2, speed
    // 10, one 3-point Standard curve at -2048, 1023, 2047) and an empty slot;
    // no built-in mixes; an aileron axis on Switch B (rates 100 and 75, expo
    // 0 and 30) and an axis without input; three 5-point throttle slots of
    // modes 0, 1 and 1, only the last off the diagonal; members no reader
    // knows inside a mix, a curve object and CPCache.
    curves,
    // The same with the built-in mixes ("Acro") as well.
    curvesWithAcro,
    // The full setup with channels at factory settings, a reversed one,
    // manual and blank names, source 195, "Balance" as a list and members
    // no reader knows inside a channel.
    channels,
    // "Servo": [{"Name": 1}, {"Name": 2, "Reverse": 1}, {"Name": 3}].
    channelsSmall,
    channelsNonObject,     // "Servo" holding one element that is no object
    cpCacheWithoutServo,   // the full setup without "Servo"
};

// The setup as a JSON tree (members in the order written here).
ISPMFixtureJson ispmFixtureJson(ISPMFixture fixture);

// Members of the full setup that no reader knows, as (JSON pointer, value):
// objects, arrays, integers beyond 2^53 and 2^63, floats, non-ASCII texts.
std::vector<std::pair<std::string, ISPMFixtureJson>> ispmUnknownMembers();

// Bytes as the manager's Save writes them (sorted keys, pretty-printed).
std::string ispmFixtureText(const ISPMFixtureJson& setup);

// The setup opened as a document from "/models/MyModel.ispm" (nothing is
// written to disk).
std::unique_ptr<app::ISPMDocument> ispmFixtureDocument(const ISPMFixtureJson& setup);
std::unique_ptr<app::ISPMDocument> ispmFixtureDocument(ISPMFixture fixture);

// A temporary folder that holds written setups; removed with the object.
class ISPMFixtureFolder {
public:
    ISPMFixtureFolder();
    QString path() const { return folder_.path(); }
    // Writes the setup as `fileName` ("MyModel.ispm", a name that matches no
    // model name, so a save keeps the file's "Name") and returns its path.
    QString write(const ISPMFixtureJson& setup, const QString& fileName = QStringLiteral("MyModel.ispm")) const;
    QString write(ISPMFixture fixture, const QString& fileName = QStringLiteral("MyModel.ispm")) const;

private:
    QTemporaryDir folder_;
};

}  // namespace veltrana::apptest
