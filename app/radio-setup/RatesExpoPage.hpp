#pragma once

#include "model/radio-setup/RatesExpoPageState.hpp"

#include <QScrollArea>
#include <QWidget>

class QFont;
class QFrame;
class QGridLayout;
class QLabel;
class QListWidget;
class QSplitter;
class QStackedWidget;
class QVBoxLayout;

namespace veltrana::app {

class ISPMManager;
class ISPMFileLabel;
class SetupPlaceholderView;

// The detail of one rate axis: header, rate table, one expo chart per position.
class DrExpoDetailView : public QScrollArea {
    Q_OBJECT

public:
    explicit DrExpoDetailView(const DrExpoDetailState& state, QWidget* parent = nullptr);
    const DrExpoDetailState& state() const { return state_; }
    QLabel* switchLabel() const { return switch_; }
    QLabel* positionsLabel() const { return positions_; }
    // The rate table's texts: the header row, then the rows.
    std::vector<QStringList> rateTableTexts() const;
    QStringList chartCaptions() const;

private:
    DrExpoDetailState state_;
    QLabel* switch_;
    QLabel* positions_;
    QGridLayout* table_;
    QStringList captions_;
};

// The throttle curve's detail: header, one card per custom curve, summary.
class ThrottleCurveDetailView : public QScrollArea {
    Q_OBJECT

public:
    explicit ThrottleCurveDetailView(const ThrottleCurveDetailState& state, QWidget* parent = nullptr);
    const ThrottleCurveDetailState& state() const { return state_; }
    QLabel* countLabel() const { return count_; }
    QLabel* switchLabel() const { return switch_; }
    QStringList cardTitles() const;
    std::vector<QStringList> summaryTexts() const;

private:
    QFrame* makeThrottleCard(const ThrottleCardState& card, const QFont& mono, QWidget* content);
    QVBoxLayout* makeSummary(QWidget* content);

    ThrottleCurveDetailState state_;
    QLabel* count_;
    QLabel* switch_;
    QStringList cardTitles_;
    QGridLayout* summary_;
};

// The Rates & Expo sub-page: the axes and the throttle curve beside the
// selected entry's detail.
class RatesExpoPage : public QWidget {
    Q_OBJECT

public:
    explicit RatesExpoPage(ISPMManager& manager, QWidget* parent = nullptr);

    const RatesExpoPageState& state() const { return state_; }
    void refresh();
    void selectItem(const QString& itemId);

    QLabel* countLabel() const { return count_; }
    ISPMFileLabel* fileLabel() const { return fileLabel_; }
    SetupPlaceholderView* placeholder() const { return placeholder_; }
    QStackedWidget* content() const { return content_; }
    QSplitter* splitter() const { return splitter_; }
    QListWidget* list() const { return list_; }
    QWidget* detail() const { return detail_; }  // the no-selection label or a detail view

private:
    void rebuildList();
    void showSelection();

    ISPMManager& manager_;
    RatesExpoPageState state_;
    std::vector<RatesExpoListItem> shownItems_;
    QLabel* count_;
    ISPMFileLabel* fileLabel_;
    QStackedWidget* content_;
    SetupPlaceholderView* placeholder_;
    QSplitter* splitter_;
    QListWidget* list_;
    QWidget* detailPane_;
    QWidget* detail_ = nullptr;
};

}  // namespace veltrana::app
