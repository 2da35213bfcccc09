#pragma once

#include "model/radio-setup/RadioSetupTexts.hpp"

#include <QString>
#include <QStringList>

#include <vector>

namespace veltrana::app {

class ISPMDocument;
class ISPMManager;

// The file label of every radio setup page: the file name, with
// " (modified)" (and orange) while the document has unsaved changes.
struct ISPMFileLabelState {
    QString text;
    bool modified = false;

    static ISPMFileLabelState make(const QString& fileName, bool modified);

    bool operator==(const ISPMFileLabelState&) const = default;
};

// What the setup home page shows for the manager's state.
struct RadioSetupHomeState {
    enum class MainArea { loading, summary, empty };

    // "Save", "Save As…", "Close" and the file label exist only while a
    // document is open; "Open .ispm" always does.
    bool showsDocumentCommands = false;
    bool saveEnabled = false;
    MainArea mainArea = MainArea::empty;
    ISPMFileLabelState fileLabel;  // empty while no document is open
    QString errorBanner;           // the manager's message; empty: no banner

    static RadioSetupHomeState make(const ISPMManager& manager);
    static radio_setup::PagePlaceholder emptyState();

    bool operator==(const RadioSetupHomeState&) const = default;
};

// One titled box of the model summary.
struct ISPMInfoBox {
    enum class Kind { identity, configuration, flightModes, namedChannels, audioEvents, versionHistory };

    Kind kind = Kind::identity;
    QString title;
    QString symbol;
    int contentSpacing = 4;
    // identity and configuration: "<label>:", value; flight modes: position
    // from 0, name; named channels: "Ch <n>", short name, long name; audio
    // events: label, "<n> entry"/"<n> entries"; history: file name, path.
    std::vector<QStringList> rows;

    bool operator==(const ISPMInfoBox&) const = default;
};

// The summary boxes in order; boxes with nothing to show are left out.
std::vector<ISPMInfoBox> ispmInfoBoxes(const ISPMDocument& document, const QStringList& historyFiles);

// The Timers page's notice, the same with and without a document.
radio_setup::PagePlaceholder timersPageNotice();

}  // namespace veltrana::app
