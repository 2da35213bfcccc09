#pragma once

#include "model/library/LibraryFile.hpp"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace veltrana::app {

// Which telemetry logs a model's list shows. The raw text is the menu text
// and the identity: only an exact raw text gives a filter.
enum class TelemetryFileFilter { all, transmitter, tlmx };

inline constexpr TelemetryFileFilter allTelemetryFileFilters[] = {
    TelemetryFileFilter::all, TelemetryFileFilter::transmitter, TelemetryFileFilter::tlmx};

QString telemetryFileFilterRawValue(TelemetryFileFilter filter);
std::optional<TelemetryFileFilter> telemetryFileFilterFromRawValue(const QString& rawValue);
bool telemetryFileFilterKeeps(TelemetryFileFilter filter, LibraryFileType type);

// The favourite models in library order, and nothing else: the favourites
// menu lists these (an empty list says there are none).
QList<LibraryModel> favoriteModels(const QList<LibraryModel>& models, const QSet<QString>& favorites);
// What the favourites menu says when it has no model to offer.
QString noFavoritesText();
// The models a picker offers: all of them with the full library, else the
// favourites in library order, or all models when no favourite is still in
// the library.
QList<LibraryModel> displayedModels(const QList<LibraryModel>& models, const QSet<QString>& favorites,
                                    bool showAllModels);
// The model of exactly that name ("Foo" and "foo" are two models), looked up
// in the whole library.
std::optional<LibraryModel> modelNamed(const QList<LibraryModel>& models, const std::optional<QString>& name);
// Whether choosing `name` must switch the picker to the full library: a
// present name that the models in use do not hold.
bool needsFullLibraryFor(const std::optional<QString>& name, const QList<LibraryModel>& displayed);

// The telemetry logs newest first; the sort is stable and an undated log
// counts as the earliest, so undated logs end the list in library order.
std::vector<LibraryFile> sortedNewestFirst(std::vector<LibraryFile> files);
std::vector<LibraryFile> filteredTelemetryFiles(const std::vector<LibraryFile>& sorted, TelemetryFileFilter filter);

// How the left pane's height H is shared: in proportion to the rows, the
// divider taking one unit when both sections show. A section not shown
// gets 0.
struct FileListHeights {
    double telemetry = 0;
    double setup = 0;
    bool divider = false;
};
FileListHeights fileListHeights(double paneHeight, qsizetype telemetryCount, qsizetype setupCount);

QString modelFileCountText(qsizetype count);                // "12 file(s)"
QString latestDateText(const QDateTime& date);              // "Latest: " + the locale's short date
QString telemetrySectionTitle(qsizetype count);             // "Telemetry Files (5)"
QString setupSectionTitle(qsizetype count);                 // "Setup Files (2)"
inline constexpr const char* kNoFilesForModelText = "No files for this model";

// Everything the list of one model shows, computed from the scanned model
// and the filter; rebuilt whole after every rescan.
struct ModelFileListContent {
    QString modelName;
    std::vector<LibraryFile> telemetryFiles;  // sorted, then filtered
    std::vector<LibraryFile> setupFiles;      // library order
    QString fileCountText;
    std::optional<QString> latestText;
    QString telemetryTitle;
    QString setupTitle;

    bool showsTelemetrySection() const { return !telemetryFiles.empty(); }
    bool showsSetupSection() const { return !setupFiles.empty(); }
    bool isEmpty() const { return telemetryFiles.empty() && setupFiles.empty(); }
};
ModelFileListContent modelFileListContent(const LibraryModel& model, TelemetryFileFilter filter);

// ---- Instruction lines ----

// What a link of the instruction lines does.
enum class InstructionLinkAction { fileTransfer, model, telemetry, radioSetup };

// "File Transfer" → "fileTransfer", "Model" → "model", "Telemetry" →
// "telemetry", "Spektrum Setup" → "radioSetup"; any other text has none.
QString instructionLinkSlug(const QString& linkText);
// "action://" followed by the slug (alone for an unknown link text).
QString instructionLinkURL(const QString& linkText);
// The action of an exact link text; nothing for anything else, so no other
// address is ever acted on.
std::optional<InstructionLinkAction> instructionLinkAction(const QString& url);

// One instruction line as rich text: the leading and trailing texts in the
// secondary colour around the underlined link in the accent colour. Colours
// are style-sheet colour texts ("#rrggbb", "rgba(…)"); texts are escaped.
QString instructionLine(const QString& leading, const QString& link, const QString& trailing,
                        const QString& secondaryColor, const QString& accentColor);

struct InstructionLineText {
    QString leading;
    std::optional<QString> link;  // none: a plain line
    QString trailing;
};
// The five lines of the right pane, in order.
const std::vector<InstructionLineText>& homeInstructionLines();

// How long the "Model" link keeps the picker highlighted.
inline constexpr int kModelPickerHighlightMs = 1500;

}  // namespace veltrana::app
