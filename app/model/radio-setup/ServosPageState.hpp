#pragma once

#include "model/radio-setup/RadioSetupTexts.hpp"
#include "model/radio-setup/ServoRowDef.hpp"
#include "model/setup/SetupJson.hpp"

#include <QString>

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

namespace veltrana::app {

class ApplicationServices;
class ConsoleLogger;
class ISPMDocument;
class ServoRowConfig;

struct DisplayedServo {
    std::int64_t index = 0;  // the channel's place in "Servo", from 0
    SetupJson servo;
};

struct ServoTableCell {
    QString text;          // "—" for an empty or missing value
    bool missing = false;  // drawn in the secondary colour

    bool operator==(const ServoTableCell&) const = default;
};

// The channel table as shown: one column per displayed channel, one row per
// shown row definition.
struct ServoTableState {
    QStringList columnHeaders;  // "Ch <n>", or "Ch <n>\n<short name>"
    QStringList rowLabels;
    QStringList rowIds;
    std::vector<std::vector<ServoTableCell>> cells;  // [row][column]

    static QString cornerCaption();  // "Property"

    bool operator==(const ServoTableState&) const = default;
};

struct ServoExportMenuItem {
    QString title;
    QString symbol;
    QString applicationId;  // empty for the CSV file

    bool operator==(const ServoExportMenuItem&) const = default;
};

// What the Channels page shows and exports, from the document and the row
// configuration. The page only reads: nothing here changes the document.
class ServosPageState {
public:
    enum class Content { noDocument, noChannels, table };

    // The channel list: "CPCache"/"Servo" when every element is an object,
    // else empty.
    static std::vector<SetupJson> servos(const ISPMDocument* document);
    static std::vector<DisplayedServo> displayedServos(const std::vector<SetupJson>& servos, bool showUnused);
    // "<a> of <t> channels active"; empty without channels.
    static QString counterText(const std::vector<SetupJson>& servos);
    static Content content(const ISPMDocument* document);
    static radio_setup::PagePlaceholder placeholder(Content content);
    static QString columnHeader(const DisplayedServo& servo);
    static ServoTableState table(const std::vector<DisplayedServo>& servos, const std::vector<ServoRowDef>& rows,
                                 const SetupJson& rawJSON);
    // The table as CSV: every cell quoted (inner quotes doubled), comma
    // separated, lines joined by a line feed without one at the end. Empty
    // when there is no channel or no row.
    static QString buildCSV(const std::vector<DisplayedServo>& servos, const std::vector<ServoRowDef>& rows,
                            const SetupJson& rawJSON);
    // "<setup file name>_channels.csv".
    static QString exportFileName(const ISPMDocument& document);
    // "Save as CSV File", then the spreadsheets found installed.
    static std::vector<ServoExportMenuItem> exportMenuItems(bool numbersAvailable, bool excelAvailable);
    static QString numbersApplicationId();
    static QString excelApplicationId();

    // Asks where to save and writes the CSV there. A failed write is shown
    // in an alert and logged. False when nothing was written.
    static bool exportCSV(const QString& csv, const QString& fileName, ApplicationServices& services,
                          ConsoleLogger* logger);
    // Writes the CSV into the temporary folder and opens it in the
    // application; stops (with the alert) when the file cannot be written, so
    // no application is handed an older file. False when nothing was opened.
    static bool exportToApp(const QString& csv, const QString& fileName, const QString& applicationId,
                            ApplicationServices& services, ConsoleLogger* logger);
};

}  // namespace veltrana::app
