/*
 * Turns three list sections of the audio setup into table rows, and builds the columns that
 * display each kind of row. The parsers fetch their section through sectionEntries and make one
 * row per element in file order, with a fallback for each field that is missing or of another
 * type. A missing section gives an empty vector, the same result as a section with no elements.
 * The column functions read no document: their lambdas pick fields out of a finished row, so the
 * entry structs are the only link between parsing and display.
 */
#include "model/audio/AudioListTabs.hpp"

#include <nlohmann/json.hpp>

#include "model/audio/AudioReading.hpp"
#include "model/setup/ISPMDocument.hpp"

namespace veltrana::app {

using namespace json_reads;
using namespace audio_reading;

std::vector<TouchReportEntry> parseTouchReports(const ISPMDocument& document)
{
    std::vector<TouchReportEntry> result;
    const SetupJson* entries = sectionEntries(document, "TouchReports");
    if (!entries) return result;
    int index = 0;
    for (const SetupJson& entry : *entries) {
        // The increment runs for disabled elements too, so the number stays the element's place in
        // the file: the first gets 1, the third gets 3. The braces fill the struct in declaration
        // order.
        result.push_back({++index, flagMember(entry, "Enable").value_or(false), speechListText(entry, "Reports")});
    }
    return result;
}

AudioColumnSet<TouchReportEntry> touchReportColumns()
{
    using E = TouchReportEntry;
    return audioColumns<E>({audioNumberColumn<E>([](const E& e) { return QString::number(e.index); }),
                            audioEnabledColumn<E>([](const E& e) { return e.enabled; }),
                            audioSpeechColumn<E>([](const E& e) { return e.speechText; })});
}

std::vector<SteppingEntry> parseSteppingReports(const ISPMDocument& document)
{
    std::vector<SteppingEntry> result;
    const SetupJson* entries = sectionEntries(document, "SteppingReports");
    if (!entries) return result;
    int index = 0;
    for (const SetupJson& entry : *entries) {
        result.push_back({++index, flagMember(entry, "Enable").value_or(false),
                          controlNameOf(entry, "AssociatedStepping"), speechListText(entry, "SteppingReportData")});
    }
    return result;
}

AudioColumnSet<SteppingEntry> steppingColumns()
{
    using E = SteppingEntry;
    return audioColumns<E>({audioNumberColumn<E>([](const E& e) { return QString::number(e.index); }),
                            audioEnabledColumn<E>([](const E& e) { return e.enabled; }),
                            audioTextColumn<E>(QStringLiteral("Input"), 120, AudioColumnAlignment::leading,
                                               [](const E& e) { return e.inputName; }),
                            audioSpeechColumn<E>([](const E& e) { return e.speechText; })});
}

std::vector<CustomReportEntry> parseCustomReports(const ISPMDocument& document)
{
    std::vector<CustomReportEntry> result;
    const SetupJson* entries = sectionEntries(document, "CustomReports");
    if (!entries) return result;
    for (const SetupJson& entry : *entries) {
        // No index is stored here, unlike the other two lists; the number column is created
        // without a getter instead. A missing interval becomes 0 and shows as "0s".
        result.push_back({flagMember(entry, "Enable").value_or(false), controlNameOf(entry, "AssociatedCustomSwitch"),
                          integerMember(entry, "FrequencyWarning").value_or(0), speechListText(entry, "CReports")});
    }
    return result;
}

AudioColumnSet<CustomReportEntry> customReportColumns()
{
    using E = CustomReportEntry;
    // Built apart from the list below because it needs its own cell style; a frequency of 30 reads
    // "30s".
    ColumnDef<E> repeat = audioTextColumn<E>(
        QStringLiteral("Repeat"), 50, AudioColumnAlignment::trailing,
        [](const E& e) { return QStringLiteral("%1s").arg(e.frequency); },
        AudioCellStyle::captionMonospacedDigitsSecondary);
    return audioColumns<E>({audioNumberColumn<E>(), audioEnabledColumn<E>([](const E& e) { return e.enabled; }),
                            audioTextColumn<E>(QStringLiteral("Switch"), 100, AudioColumnAlignment::leading,
                                               [](const E& e) { return e.switchName; }),
                            std::move(repeat), audioSpeechColumn<E>([](const E& e) { return e.speechText; })});
}

}  // namespace veltrana::app
