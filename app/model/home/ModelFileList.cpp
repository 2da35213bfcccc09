/*
 * Prepares the texts and lists behind choosing a model and browsing its files, as plain functions
 * that keep no state between calls. A model is picked from the favourites or the whole library;
 * its logs are then sorted, filtered and counted into one content value, whose section sizes a
 * separate function shares out by row count. The instruction lines form a second group: a link
 * text becomes an action URL when the line is rendered, and the URL is turned back into an action
 * through the same table.
 */
#include "model/home/ModelFileList.hpp"
#include "model/support/RawValueLookup.hpp"

#include <QLocale>

#include <algorithm>

namespace veltrana::app {

QString telemetryFileFilterRawValue(TelemetryFileFilter filter)
{
    // Without a default case, a compiler that checks enum switches can point out a newly added
    // filter that has no text here.
    switch (filter) {
    case TelemetryFileFilter::all: return QStringLiteral("All");
    case TelemetryFileFilter::transmitter: return QStringLiteral("Transmitter");
    case TelemetryFileFilter::tlmx: return QStringLiteral("Veltrana TLMX");
    }
    return {};
}

std::optional<TelemetryFileFilter> telemetryFileFilterFromRawValue(const QString& rawValue)
{
    // The lookup is given the function that writes the texts, so both directions stay in step. A
    // new filter also has to join the array to be found.
    return enumFromRawValue(allTelemetryFileFilters, telemetryFileFilterRawValue, rawValue);
}

bool telemetryFileFilterKeeps(TelemetryFileFilter filter, LibraryFileType type)
{
    switch (filter) {
    case TelemetryFileFilter::all: return true;
    case TelemetryFileFilter::transmitter: return type == LibraryFileType::tlm || type == LibraryFileType::csv;
    case TelemetryFileFilter::tlmx: return type == LibraryFileType::tlmx;
    }
    return false;
}

QList<LibraryModel> favoriteModels(const QList<LibraryModel>& models, const QSet<QString>& favorites)
{
    QList<LibraryModel> favourites;
    for (const LibraryModel& model : models) {
        if (favorites.contains(model.name)) favourites.append(model);
    }
    return favourites;
}

QString noFavoritesText()
{
    return QStringLiteral("No favorites yet: star a model in the Full Library's list");
}

QList<LibraryModel> displayedModels(const QList<LibraryModel>& models, const QSet<QString>& favorites,
                                    bool showAllModels)
{
    if (showAllModels) return models;
    QList<LibraryModel> favourites = favoriteModels(models, favorites);
    // With favourites that name only models since removed from the library, the filtered list is
    // empty and the picker offers every model instead of none.
    return favourites.isEmpty() ? models : favourites;
}

std::optional<LibraryModel> modelNamed(const QList<LibraryModel>& models, const std::optional<QString>& name)
{
    if (!name) return std::nullopt;
    const auto found = std::find_if(models.begin(), models.end(),
                                    [&](const LibraryModel& model) { return model.name == *name; });
    // Names are compared case-sensitively; if two models share a name, the first in the list is
    // returned, as a copy.
    if (found == models.end()) return std::nullopt;
    return *found;
}

bool needsFullLibraryFor(const std::optional<QString>& name, const QList<LibraryModel>& displayed)
{
    // With only "Foo" displayed, choosing "Bar" gives true, while "Foo" or no name at all gives
    // false.
    return name && !modelNamed(displayed, name);
}

std::vector<LibraryFile> sortedNewestFirst(std::vector<LibraryFile> files)
{
    // The parameter is taken by value, so the sort reorders a copy and the model keeps its library
    // order.
    sortNewestFileDateFirst(files);
    return files;
}

std::vector<LibraryFile> filteredTelemetryFiles(const std::vector<LibraryFile>& sorted, TelemetryFileFilter filter)
{
    if (filter == TelemetryFileFilter::all) return sorted;
    std::vector<LibraryFile> kept;
    // Copying keeps the relative order, so a sorted input needs no second sort after filtering.
    std::copy_if(sorted.begin(), sorted.end(), std::back_inserter(kept),
                 [filter](const LibraryFile& file) { return telemetryFileFilterKeeps(filter, file.fileType); });
    return kept;
}

FileListHeights fileListHeights(double paneHeight, qsizetype telemetryCount, qsizetype setupCount)
{
    const double height = std::max(paneHeight, 0.0);
    if (telemetryCount > 0 && setupCount > 0) {
        // One unit is set aside for the divider before sharing. A height of 101 with 3 logs and 1
        // setup leaves 100, split into 75 and 25. Below a height of 1 both shares are 0 rather
        // than negative.
        const double shared = std::max(height - 1, 0.0);
        const double total = static_cast<double>(telemetryCount + setupCount);
        return {shared * static_cast<double>(telemetryCount) / total, shared * static_cast<double>(setupCount) / total,
                true};
    }
    if (telemetryCount > 0) return {height, 0, false};
    if (setupCount > 0) return {0, height, false};
    return {};
}

QString modelFileCountText(qsizetype count) { return QStringLiteral("%1 file(s)").arg(count); }

QString latestDateText(const QDateTime& date)
{
    return QStringLiteral("Latest: ") + QLocale().toString(date.date(), QLocale::ShortFormat);
}

QString telemetrySectionTitle(qsizetype count) { return QStringLiteral("Telemetry Files (%1)").arg(count); }

QString setupSectionTitle(qsizetype count) { return QStringLiteral("Setup Files (%1)").arg(count); }

ModelFileListContent modelFileListContent(const LibraryModel& model, TelemetryFileFilter filter)
{
    ModelFileListContent content;
    content.modelName = model.name;
    content.telemetryFiles = filteredTelemetryFiles(sortedNewestFirst(model.telemetryFiles), filter);
    content.setupFiles = model.setupFiles;
    // The header counts every file of the model, whatever the filter hides.
    content.fileCountText = modelFileCountText(static_cast<qsizetype>(model.telemetryFiles.size() +
                                                                      model.setupFiles.size()));
    if (const std::optional<QDateTime> latest = model.latestDate()) content.latestText = latestDateText(*latest);
    // Counts what the filter left, unlike the header. A model with 2 TLM logs, 3 TLMX logs and 2
    // setups shows "Telemetry Files (2)" under the transmitter filter, but still "7 file(s)"
    // above.
    content.telemetryTitle = telemetrySectionTitle(static_cast<qsizetype>(content.telemetryFiles.size()));
    content.setupTitle = setupSectionTitle(static_cast<qsizetype>(content.setupFiles.size()));
    return content;
}

// ---- Instruction lines ----

namespace {

constexpr const char* kActionScheme = "action://";

struct LinkSlug {
    const char* linkText;
    const char* slug;
    InstructionLinkAction action;
};

// Read in both directions: link text to slug when a line is rendered, URL to action when a link is
// followed. A link text used in the instruction lines needs an entry here, spelled identically, or
// its URL carries no slug and leads to no action.
constexpr LinkSlug kLinkSlugs[] = {
    {"File Transfer", "fileTransfer", InstructionLinkAction::fileTransfer},
    {"Model", "model", InstructionLinkAction::model},
    {"Telemetry", "telemetry", InstructionLinkAction::telemetry},
    {"Spektrum Setup", "radioSetup", InstructionLinkAction::radioSetup},
};

}  // namespace

QString instructionLinkSlug(const QString& linkText)
{
    for (const LinkSlug& entry : kLinkSlugs) {
        if (linkText == QLatin1String(entry.linkText)) return QLatin1String(entry.slug);
    }
    return {};
}

QString instructionLinkURL(const QString& linkText)
{
    return QLatin1String(kActionScheme) + instructionLinkSlug(linkText);
}

std::optional<InstructionLinkAction> instructionLinkAction(const QString& url)
{
    for (const LinkSlug& entry : kLinkSlugs) {
        // The whole URL must match, including case. The bare scheme that an unknown link text
        // produces matches no entry, because every slug has at least one character.
        if (url == QLatin1String(kActionScheme) + QLatin1String(entry.slug)) return entry.action;
    }
    return std::nullopt;
}

QString instructionLine(const QString& leading, const QString& link, const QString& trailing,
                        const QString& secondaryColor, const QString& accentColor)
{
    // All six values go in through a single arg call, which replaces the markers in one pass, so a
    // "%1" inside a text stays as written; chained calls would substitute it. Marker 1 appears
    // twice, giving both outer spans the same colour.
    return QStringLiteral("<span style=\"color:%1\">%2</span>"
                          "<a href=\"%3\" style=\"color:%4; text-decoration:underline\">%5</a>"
                          "<span style=\"color:%1\">%6</span>")
        .arg(secondaryColor, leading.toHtmlEscaped(), instructionLinkURL(link).toHtmlEscaped(), accentColor,
             link.toHtmlEscaped(), trailing.toHtmlEscaped());
}

const std::vector<InstructionLineText>& homeInstructionLines()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference.
    static const std::vector<InstructionLineText> lines{
        {QStringLiteral("\u2022 To import or export files to a transmitter go to the "), QStringLiteral("File Transfer"),
         QStringLiteral(" page")},
        {QStringLiteral("\u2022 To select files for a model in your collection use the "), QStringLiteral("Model"),
         QStringLiteral(" selector")},
        {QStringLiteral("\u2022 With a model selected choose a telemetry or transmitter setup file from the lists to "
                        "the left"),
         std::nullopt, QString()},
        {QStringLiteral("\u2022 With a telemetry file selected go to the "), QStringLiteral("Telemetry"),
         QStringLiteral(" page")},
        {QStringLiteral("\u2022 With a Spektrum Transmitter Setup file selected go to the "),
         QStringLiteral("Spektrum Setup"), QStringLiteral(" page")},
    };
    return lines;
}

}  // namespace veltrana::app
