// Arbitrary bytes as a model setup file: the document, then everything the
// Spektrum Setup and audio pages compute from it, and the edits they make.
// Nothing may crash, hang or read out of bounds whatever the JSON holds.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <QUrl>

#include "model/audio/AudioAlertTabs.hpp"
#include "model/audio/AudioListTabs.hpp"
#include "model/audio/AudioReportTabs.hpp"
#include "model/audio/AudioSwitchChange.hpp"
#include "model/audio/AudioTableModel.hpp"
#include "model/radio-setup/RadioSetupHomeState.hpp"
#include "model/setup/ISPMDocument.hpp"
#include "model/setup/MixExtractor.hpp"
#include "model/setup/RatesExpoExtractor.hpp"

namespace {

using namespace veltrana::app;

// Every cell and caption of a table, as the page reads them.
template <typename Entry>
void readWholeTable(std::vector<Entry> rows, const AudioColumnSet<Entry>& columns)
{
    AudioTableModel model;
    model.setRows(std::move(rows), columns);
    for (int c = 0; c < model.columnCount(); ++c) {
        (void)model.headerData(c, Qt::Horizontal, Qt::DisplayRole);
        (void)model.headerData(c, Qt::Horizontal, AudioTableModel::ColumnWidthRole);
        for (int r = 0; r < model.rowCount(); ++r) {
            const QModelIndex index = model.index(r, c);
            for (int role : {int(Qt::DisplayRole), int(AudioTableModel::SymbolNameRole),
                             int(AudioTableModel::RowBackgroundRole), int(AudioTableModel::IndentRole)}) {
                (void)model.data(index, role);
            }
        }
    }
}

void computeEveryPage(const ISPMDocument& document)
{
    (void)ispmInfoBoxes(document, {QStringLiteral("/History/MyModel_20260101_000000.ispm")});
    (void)MixExtractor::extractMixes(document.rawJSON());
    (void)RatesExpoExtractor::extractAxes(document.rawJSON());
    (void)RatesExpoExtractor::extractThrCurve(document.rawJSON());

    AudioSwitchChangeState switchChange;
    switchChange.refresh(&document);
    for (const SwitchSectionState& section : switchChange.sections()) {
        for (const SwitchControlRowState& control : section.controls) switchChange.toggle(control.eventId);
    }

    readWholeTable(parseCustomReports(document), customReportColumns());
    readWholeTable(parseTouchReports(document), touchReportColumns());
    readWholeTable(parseSteppingReports(document), steppingColumns());
    readWholeTable(parseTrimReports(document), trimReportColumns());
    readWholeTable(parseCenterTones(document), centerToneColumns());
    readWholeTable(parseWarnings(document), telemetryWarningColumns());
    if (const auto trainer = parseTrainerState(document)) readWholeTable(trainer->rows, trainerStateColumns());
    readWholeTable(parseFlightModes(document), flightModeColumns());
    readWholeTable(parseBindingAlerts(document), bindingAlertColumns());
    readWholeTable(parseModelStartAlerts(document), modelStartColumns());
    if (const auto checklist = parsePreflight(document)) {
        readWholeTable(std::vector<QString>(checklist->items.begin(), checklist->items.end()),
                       preflightItemColumns());
    }
    for (const TimerEntry& timer : parseTimerReports(document)) readWholeTable(timer.events, timerEventColumns());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        ISPMDocument document(bytes, QUrl::fromLocalFile(QStringLiteral("/models/MyModel.ispm")));
        computeEveryPage(document);
        // The edits the pages make, then everything again over the result.
        AudioSwitchChangeState::commitEdit(document, 130, 1, QStringLiteral("  Gear up  "));
        document.updateSpeechText(121, 5, QStringLiteral("Flaps"));
        document.updateMixCurveYValue(QStringLiteral("pmix_0"), 0, 1, 4000);
        document.updateMixCurveCurveMode(QStringLiteral("acro_FlapSys"), 0, 80);
        computeEveryPage(document);
        (void)document.jsonText();
    } catch (const std::exception&) {
        // Not JSON, not an object, nested too deeply: the open fails cleanly.
    }
    return 0;
}
