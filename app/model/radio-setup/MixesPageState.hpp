#pragma once

#include "model/radio-setup/MixCurvePanel.hpp"
#include "model/radio-setup/RadioSetupTexts.hpp"
#include "model/setup/MixExtractor.hpp"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace veltrana::app {

class ISPMDocument;

struct MixListRowState {
    QString id;
    QString name;
    QString categoryLabel;
    bool active = false;  // medium weight, primary colour; otherwise the "Off" badge

    bool operator==(const MixListRowState&) const = default;
};

// "Programmable Mixes" or "Built-in Mixes"; a section without mixes is left out.
struct MixListSection {
    QString title;
    std::vector<MixListRowState> rows;

    bool operator==(const MixListSection&) const = default;
};

struct MixDetailState {
    QString id;
    QString name;
    QString categoryLabel;
    QString categorySymbol;
    QString statusText;    // "Active" or "Inactive"
    QString statusSymbol;  // "checkmark.circle.fill" or "minus.circle"
    std::vector<std::pair<QString, QString>> properties;            // label, value
    std::vector<std::pair<QString, QString>> additionalProperties;  // under "Details"
    bool hasCurvesSection = false;
    std::vector<MixCurvePanelState> curvePanels;  // the active curves

    bool operator==(const MixDetailState&) const = default;
};

// What the Mixes page shows, recomputed from the document at every refresh.
// The selection and the "Show Inactive" toggle live as long as the page.
class MixesPageState {
public:
    enum class Content { noDocument, empty, list };

    void refresh(const ISPMDocument* document);
    void setShowInactiveMixes(bool show);
    void select(const QString& mixId);

    bool showInactiveMixes() const { return showInactive_; }
    const std::optional<QString>& selectedMixId() const { return selectedMixId_; }
    Content content() const;
    // "<n> active mix(es)" over all mixes; empty when the file yields none.
    QString activeCountText() const;
    // The checkbox is shown exactly when the count is.
    bool showsInactiveToggle() const { return !allMixes_.empty(); }
    radio_setup::PagePlaceholder placeholder() const;
    const std::vector<MixInfo>& displayedMixes() const { return displayed_; }
    std::vector<MixListSection> sections() const;
    // The selected mix's detail; none shows "Select a mix from the list".
    std::optional<MixDetailState> selectedDetail() const;

    static QString listSectionTitle(MixInfo::MixCategory category);
    static QString categorySymbol(MixInfo::MixCategory category);
    static MixDetailState detail(const MixInfo& mix);
    static QString activePositionsDescription(const MixInfo& mix);
    static QString activePositionsLabel(const MixInfo& mix);
    static QString noSelectionText();
    // Under "Curves" when the mix has curves but none is on.
    static QString noActiveCurvesText();
    static QString inactiveToggleLabel();
    static QString inactiveToggleTooltip();

private:
    void updateDisplayed();

    bool hasDocument_ = false;
    bool showInactive_ = false;
    std::vector<MixInfo> allMixes_;
    std::vector<MixInfo> displayed_;
    std::optional<QString> selectedMixId_;
};

}  // namespace veltrana::app
