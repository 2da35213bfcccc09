/*
 * Derives the Channels page from the setup document and exports it as CSV. The channel list is
 * read from the document, filtered to the channels to display, then combined with the row
 * definitions into either the table or the CSV text. Both take their cell texts from the same
 * extraction functions. The methods are static and keep nothing between calls, so a caller who
 * wants the export to match the screen must pass the same channels and rows to both. The export
 * methods take finished CSV text and report success as a bool.
 */
#include "model/radio-setup/ServosPageState.hpp"

#include "model/logging/ConsoleLogger.hpp"
#include "model/services/ApplicationServices.hpp"
#include "model/setup/ISPMDocument.hpp"

#include "Core/Support/AtomicFileWriter.hpp"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <exception>

#include <nlohmann/json.hpp>

namespace veltrana::app {
namespace {

using namespace json_reads;

QString cellText(const ServoRowDef& row, const DisplayedServo& servo, const SetupJson& rawJSON)
{
    // The index is the channel's place in the full list, not its column, so it stays right when
    // unused channels are left out.
    return row.extract(servo.servo, servo.index, rawJSON);
}

QString quotedCell(const QString& text)
{
    QString escaped = text;
    // The text 5" prop becomes "5"" prop" with its outer quotes.
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Writes the export or reports why not, in an alert and on the console.
bool writeExport(const QString& path, const QString& csv, ApplicationServices& services, ConsoleLogger* logger)
{
    try {
        // The path is converted to the system's file name encoding, while the contents are always
        // UTF-8.
        AtomicFileWriter::write(QFile::encodeName(path).toStdString(), csv.toUtf8().toStdString());
        if (logger) logger->log(QStringLiteral("[Channels] Exported channel data to ") + path, LogCategory::success);
        return true;
    } catch (const std::exception& error) {
        // Exceptions end here, so callers only need to check the bool.
        const QString reason = QString::fromStdString(error.what());
        if (logger) {
            logger->log(QStringLiteral("[Channels] Could not write ") + path + QStringLiteral(": ") + reason,
                        LogCategory::error);
        }
        // No buttons are named, so the alert shows one "OK" and its answer is ignored. The call
        // returns once the user has dismissed it.
        services.runAlert({QStringLiteral("Could not export the channel data"),
                           QStringLiteral("The file \"%1\" could not be written: %2").arg(path, reason),
                           {},
                           AlertRequest::Style::warning});
        return false;
    }
}

}  // namespace

QString ServoTableState::cornerCaption() { return QStringLiteral("Property"); }

std::vector<SetupJson> ServosPageState::servos(const ISPMDocument* document)
{
    if (!document) return {};
    const SetupJson* cache = objectMember(document->rawJSON(), "CPCache");
    const SetupJson* list = cache ? objectArrayMember(*cache, "Servo") : nullptr;
    // No document, no "CPCache" object and no usable "Servo" list all look the same to callers: an
    // empty result.
    if (!list) return {};
    // The channels are copied, so the result does not depend on the document staying alive or
    // unchanged.
    return std::vector<SetupJson>(list->begin(), list->end());
}

std::vector<DisplayedServo> ServosPageState::displayedServos(const std::vector<SetupJson>& servos, bool showUnused)
{
    std::vector<DisplayedServo> displayed;
    for (std::size_t i = 0; i < servos.size(); ++i) {
        // The original position is kept with each channel: if only the first and third are in use,
        // the indexes are 0 and 2 and the headers read "Ch 1" and "Ch 3".
        const auto index = static_cast<std::int64_t>(i);
        if (showUnused || !ServoRowDef::isDefault(servos[i], index)) displayed.push_back({index, servos[i]});
    }
    return displayed;
}

QString ServosPageState::counterText(const std::vector<SetupJson>& servos)
{
    if (servos.empty()) return {};
    // Active means not default, whatever the page currently displays: with 3 changed channels out
    // of 8 this reads "3 of 8 channels active".
    return QStringLiteral("%1 of %2 channels active").arg(displayedServos(servos, false).size()).arg(servos.size());
}

ServosPageState::Content ServosPageState::content(const ISPMDocument* document)
{
    // This must be asked first, since servos() gives an empty list for a missing document too.
    if (!document) return Content::noDocument;
    return servos(document).empty() ? Content::noChannels : Content::table;
}

radio_setup::PagePlaceholder ServosPageState::placeholder(Content content)
{
    if (content == Content::noDocument) {
        return {QStringLiteral("dial.medium.fill"), QStringLiteral("No Setup File Loaded"),
                QStringLiteral("Open or select an .ispm file to view channel assignments.")};
    }
    // Every content other than noDocument gets this text.
    return {{}, QStringLiteral("No channel data in this file."), {}};
}

QString ServosPageState::columnHeader(const DisplayedServo& servo)
{
    const QString channel = QStringLiteral("Ch %1").arg(servo.index + 1);
    const auto shortName = stringMember(servo.servo, "NameShort");
    // The short name is used only when "UseManualName" is the integer 1; an absent flag compares
    // unequal. The name row of the table shows a short name regardless of this flag.
    if (integerMember(servo.servo, "UseManualName") == 1 && shortName) {
        const QString trimmed = trimmedSpacesAndTabs(*shortName);
        if (!trimmed.isEmpty()) return channel + QLatin1Char('\n') + trimmed;
    }
    // Reached also when the manual name is blank. With no derived name either, the header is the
    // channel number alone, without a line feed.
    const QString derived = ServoRowDef::derivedName(servo.servo, true);
    return derived.isEmpty() ? channel : channel + QLatin1Char('\n') + derived;
}

ServoTableState ServosPageState::table(const std::vector<DisplayedServo>& servos, const std::vector<ServoRowDef>& rows,
                                       const SetupJson& rawJSON)
{
    ServoTableState table;
    // Headers and cells are filled from the same list in the same order, so cells[r][c] belongs to
    // rowIds[r] and columnHeaders[c].
    for (const DisplayedServo& servo : servos) table.columnHeaders.push_back(columnHeader(servo));
    for (const ServoRowDef& row : rows) {
        table.rowLabels.push_back(row.label);
        table.rowIds.push_back(row.id);
        std::vector<ServoTableCell> cells;
        for (const DisplayedServo& servo : servos) {
            const QString text = cellText(row, servo, rawJSON);
            // An extraction function can report no value as the dash or as an empty text, such as
            // an empty derived name. Both become a dash drawn as missing.
            const bool missing = text.isEmpty() || text == ServoRowDef::missingValue();
            cells.push_back({missing ? ServoRowDef::missingValue() : text, missing});
        }
        table.cells.push_back(std::move(cells));
    }
    return table;
}

QString ServosPageState::buildCSV(const std::vector<DisplayedServo>& servos, const std::vector<ServoRowDef>& rows,
                                  const SetupJson& rawJSON)
{
    // The empty text is what the export methods test for to stop before doing anything.
    if (servos.empty() || rows.empty()) return {};
    QStringList lines;
    QStringList header{quotedCell(ServoTableState::cornerCaption())};
    // The header holds the channel number only, without the name line of the on-screen header. For
    // channels 1 and 3 the first line is "Property","Ch 1","Ch 3", each cell in quotes.
    for (const DisplayedServo& servo : servos) header.push_back(quotedCell(QStringLiteral("Ch %1").arg(servo.index + 1)));
    lines.push_back(header.join(QLatin1Char(',')));
    for (const ServoRowDef& row : rows) {
        QStringList line{quotedCell(row.label)};
        for (const DisplayedServo& servo : servos) line.push_back(quotedCell(cellText(row, servo, rawJSON)));
        lines.push_back(line.join(QLatin1Char(',')));
    }
    return lines.join(QLatin1Char('\n'));
}

QString ServosPageState::exportFileName(const ISPMDocument& document)
{
    return document.fileName() + QStringLiteral("_channels.csv");
}

// These are macOS bundle identifiers, passed on to openWithApplication.
QString ServosPageState::numbersApplicationId() { return QStringLiteral("com.apple.iWork.Numbers"); }
QString ServosPageState::excelApplicationId() { return QStringLiteral("com.microsoft.Excel"); }

std::vector<ServoExportMenuItem> ServosPageState::exportMenuItems(bool numbersAvailable, bool excelAvailable)
{
    // Saving to a file is always offered; its empty application id tells it from the entries that
    // open an application.
    std::vector<ServoExportMenuItem> items{{QStringLiteral("Save as CSV File"), QStringLiteral("doc.text"), {}}};
    if (numbersAvailable) {
        items.push_back({QStringLiteral("Open in Numbers"), QStringLiteral("tablecells"), numbersApplicationId()});
    }
    if (excelAvailable) {
        items.push_back({QStringLiteral("Open in Excel"), QStringLiteral("tablecells"), excelApplicationId()});
    }
    return items;
}

bool ServosPageState::exportCSV(const QString& csv, const QString& fileName, ApplicationServices& services,
                                ConsoleLogger* logger)
{
    // With nothing to export, no panel is opened.
    if (csv.isEmpty()) return false;
    SavePanelRequest request;
    request.message = QStringLiteral("Save Channel Data to CSV");
    request.suggestedName = fileName;
    request.allowedExtensions = {QStringLiteral("csv")};
    const std::optional<QString> destination = services.runSavePanel(request);
    // A cancelled panel gives false like a failed write, but without an alert or a log entry.
    if (!destination) return false;
    return writeExport(*destination, csv, services, logger);
}

bool ServosPageState::exportToApp(const QString& csv, const QString& fileName, const QString& applicationId,
                                  ApplicationServices& services, ConsoleLogger* logger)
{
    if (csv.isEmpty()) return false;
    const QString path = QDir(QDir::tempPath()).filePath(fileName);
    if (!writeExport(path, csv, services, logger)) return false;
    // The file is left in the temporary folder, since the application may still be reading it
    // after this call returns. False here means the application did not open, although the file
    // was written.
    return services.openWithApplication(path, applicationId);
}

}  // namespace veltrana::app
