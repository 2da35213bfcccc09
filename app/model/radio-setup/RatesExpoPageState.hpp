#pragma once

#include "model/radio-setup/RadioSetupTexts.hpp"
#include "model/setup/RatesExpoExtractor.hpp"

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

namespace veltrana::app {

class ISPMDocument;

// One line of the Rates & Expo list: an axis, or the throttle curve last.
struct RatesExpoListItem {
    std::variant<DrExpoAxis, ThrCurveInfo> entry;

    QString id() const;      // "drexpo_<i>" or "throttle"
    QString text() const;    // the axis name or "Throttle"
    QString symbol() const;  // the list icon's symbol name

    bool operator==(const RatesExpoListItem&) const = default;
};

struct RateTableState {
    QStringList columns;            // "Position", then the value columns
    std::vector<QStringList> rows;  // "Pos <n>", then "<value>%"
    std::vector<bool> shaded;       // odd position ids

    bool operator==(const RateTableState&) const = default;
};

struct ExpoCardState {
    std::int64_t rate = 100;  // the chart's inputs: the high rate and expo
    std::int64_t expo = 0;
    QString caption;          // "Pos 1: Rate 100%, Expo 0%"

    bool operator==(const ExpoCardState&) const = default;
};

// The detail of one axis.
struct DrExpoDetailState {
    QString title;        // the axis name
    QString switchLabel;  // "Switch: <name>", empty without a condition
    QString positionsText;
    RateTableState rateTable;
    std::vector<ExpoCardState> expoCards;

    static DrExpoDetailState make(const DrExpoAxis& axis);
    static QString positionLabel(int positionIndex);

    bool operator==(const DrExpoDetailState&) const = default;
};

struct ThrottleCardState {
    int slotId = 0;
    QString title;                  // "Flight Mode <n>"
    std::vector<QStringList> rows;  // point number, stick %, output %
    ThrCurveSlot slot;              // for the chart, unchanged

    bool operator==(const ThrottleCardState&) const = default;
};

struct ThrottleSummaryRow {
    int slotId = 0;
    QString flightMode;  // "FM <n>"
    QString points;
    QString type;        // "Custom" or "Linear"
    bool custom = false;

    bool operator==(const ThrottleSummaryRow&) const = default;
};

// The throttle curve's detail.
struct ThrottleCurveDetailState {
    QString switchLabel;  // "Switch: <name>", empty without a condition
    QString countText;    // "<c> custom of <m> curves"
    std::vector<ThrottleCardState> cards;
    QString linearText;   // shown instead of cards when there are none
    std::vector<ThrottleSummaryRow> summary;

    static ThrottleCurveDetailState make(const ThrCurveInfo& curve);

    bool operator==(const ThrottleCurveDetailState&) const = default;
};

// What the Rates & Expo page shows, recomputed from the document at every
// refresh; the selection lives as long as the page.
class RatesExpoPageState {
public:
    enum class Content { noDocument, empty, list };

    void refresh(const ISPMDocument* document);
    void select(const QString& itemId);

    const std::optional<QString>& selectedAxisId() const { return selectedAxisId_; }
    Content content() const;
    // "<n> axes" for any n from 1; empty without active axes.
    QString axisCountText() const;
    radio_setup::PagePlaceholder placeholder() const;
    const std::vector<RatesExpoListItem>& listItems() const { return items_; }
    const RatesExpoListItem* selectedItem() const;
    static QString noSelectionText();

private:
    bool hasDocument_ = false;
    std::size_t axisCount_ = 0;
    std::vector<RatesExpoListItem> items_;
    std::optional<QString> selectedAxisId_;
};

}  // namespace veltrana::app
