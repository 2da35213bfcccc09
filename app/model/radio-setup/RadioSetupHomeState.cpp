/*
 * Builds the setup home page's state and the boxes of the model summary as plain values. The page
 * state takes the document, the loading flag and the error message from the manager one by one, so
 * commands, main area and banner are decided independently. The boxes are read from an open
 * document and hold rows of strings, whose number of columns depends on the kind of box. Nothing
 * is kept between calls, so both must be built again after a change.
 */
#include "model/radio-setup/RadioSetupHomeState.hpp"

#include "model/setup/ISPMDocument.hpp"
#include "model/setup/ISPMManager.hpp"

#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace veltrana::app {
namespace {

// Adds the colon itself, so labels are passed without one: "Category" becomes "Category:".
QStringList infoRow(const QString& label, const QString& value) { return {label + QLatin1Char(':'), value}; }

}  // namespace

ISPMFileLabelState ISPMFileLabelState::make(const QString& fileName, bool modified)
{
    return {modified ? fileName + QStringLiteral(" (modified)") : fileName, modified};
}

RadioSetupHomeState RadioSetupHomeState::make(const ISPMManager& manager)
{
    RadioSetupHomeState state;
    const ISPMDocument* document = manager.document();
    if (document) {
        state.showsDocumentCommands = true;
        state.saveEnabled = document->hasUnsavedChanges();
        state.fileLabel = ISPMFileLabelState::make(document->fileName(), document->hasUnsavedChanges());
    }
    // Loading takes precedence over an open document in the main area, while the document commands
    // set above stay as they are.
    if (manager.isLoading()) {
        state.mainArea = MainArea::loading;
    } else {
        state.mainArea = document ? MainArea::summary : MainArea::empty;
    }
    // Copied whatever the main area is, so a message can appear above a summary as well as above
    // the empty page.
    state.errorBanner = manager.errorMessage();
    return state;
}

radio_setup::PagePlaceholder RadioSetupHomeState::emptyState()
{
    return {QStringLiteral("doc.badge.gearshape"), QStringLiteral("No Model Setup Loaded"),
            QStringLiteral("Open a Spektrum .ispm file to view and edit radio setup parameters.")};
}

// The order of the push_back calls is the order of the boxes. Identity and configuration are added
// unconditionally; the others depend on having content.
std::vector<ISPMInfoBox> ispmInfoBoxes(const ISPMDocument& document, const QStringList& historyFiles)
{
    std::vector<ISPMInfoBox> boxes;
    ISPMInfoBox identity{ISPMInfoBox::Kind::identity, QStringLiteral("Model Identity"), QStringLiteral("airplane"), 6, {}};
    identity.rows = {infoRow("Model Name", document.modelName()), infoRow("Category", document.categoryName()),
                     infoRow("Generator", document.generator()),
                     infoRow("File Version", QString::number(document.version())),
                     infoRow("Model ID", document.modelId())};
    // The only optional identity row, so the box has five or six rows.
    if (!document.modelNoteText().isEmpty()) identity.rows.push_back(infoRow("Notes", document.modelNoteText()));
    boxes.push_back(identity);

    boxes.push_back({ISPMInfoBox::Kind::configuration,
                     QStringLiteral("Configuration Summary"),
                     QStringLiteral("gearshape.2"),
                     6,
                     {infoRow("Stick Mode", document.stickModeDescription()),
                      infoRow("Output Channels", document.monitorChannelCount()),
                      infoRow("Channels", QString::number(document.servoCount())),
                      infoRow("Mixes (PMix)", QString::number(document.mixCount())),
                      infoRow("DR/Expo Axes", QString::number(document.drExpoCount())),
                      infoRow("Telemetry Sensors", QString::number(document.sensorCount())),
                      infoRow("Timers", QString::number(document.timerCount()))}});

    const QStringList modes = document.flightModeNames();
    if (!modes.isEmpty()) {
        ISPMInfoBox box{ISPMInfoBox::Kind::flightModes, QStringLiteral("Flight Modes (%1)").arg(modes.size()),
                        QStringLiteral("slider.horizontal.below.rectangle"), 4, {}};
        // Numbered from 0, unlike the "Pos" and "FM" labels of other pages: three modes give the
        // title "Flight Modes (3)" and rows 0, 1 and 2.
        for (qsizetype k = 0; k < modes.size(); ++k) box.rows.push_back({QString::number(k), modes[k]});
        boxes.push_back(box);
    }
    const auto named = document.namedServos();
    if (!named.empty()) {
        ISPMInfoBox box{ISPMInfoBox::Kind::namedChannels, QStringLiteral("Named Channels"),
                        QStringLiteral("dial.medium.fill"), 4, {}};
        for (const NamedServo& servo : named) {
            box.rows.push_back({QStringLiteral("Ch %1").arg(servo.channel), servo.shortName, servo.longName});
        }
        boxes.push_back(box);
    }
    const auto audio = document.audioEventSummary();
    if (!audio.empty()) {
        ISPMInfoBox box{ISPMInfoBox::Kind::audioEvents, QStringLiteral("Audio Events"),
                        QStringLiteral("speaker.wave.2"), 4, {}};
        for (const AudioEventSummaryEntry& entry : audio) {
            box.rows.push_back({entry.label, radio_setup::countText(entry.count, QStringLiteral("entry"),
                                                                    QStringLiteral("entries"))});
        }
        boxes.push_back(box);
    }
    // The history comes from the caller and not from the document, so it must be the list that
    // belongs to this document.
    if (!historyFiles.isEmpty()) {
        ISPMInfoBox box{ISPMInfoBox::Kind::versionHistory, QStringLiteral("Version History (%1)").arg(historyFiles.size()),
                        QStringLiteral("clock.arrow.circlepath"), 4, {}};
        // The full path stays beside the name, which keeps files of the same name in different
        // folders apart. fileName() only splits the path, so the file need not exist.
        for (const QString& path : historyFiles) box.rows.push_back({QFileInfo(path).fileName(), path});
        boxes.push_back(box);
    }
    return boxes;
}

radio_setup::PagePlaceholder timersPageNotice()
{
    return {QStringLiteral("timer"), QStringLiteral("Timers"), QStringLiteral("This page will be filled in later")};
}

}  // namespace veltrana::app
