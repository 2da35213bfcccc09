#pragma once

#include "AudioTabView.hpp"
#include "AudioTableView.hpp"
#include "model/audio/AudioAlertTabs.hpp"
#include "model/audio/AudioListTabs.hpp"
#include "model/audio/AudioReportTabs.hpp"
#include "model/audio/AudioTableModel.hpp"

#include <utility>
#include <vector>

class QLabel;
class QScrollArea;

namespace veltrana::app {

// A read-only tab that is one table: the entries its parse function reads
// from the document, under the tab's column set.
template <typename Entry>
class AudioListTabView : public AudioTabView {
public:
    using Parse = std::vector<Entry> (*)(const ISPMDocument&);

    AudioListTabView(ISPMManager& manager, AudioTab tab, Parse parse, AudioColumnSet<Entry> columns,
                     QWidget* parent = nullptr)
        : AudioTabView(manager, tab, parent), parse_(parse), columns_(std::move(columns)), table_(new AudioTableView)
    {
        setContent(table_);
        refresh();
    }

    AudioTableView* table() const { return table_; }

protected:
    bool showDocument(const ISPMDocument& document) override
    {
        std::vector<Entry> entries = parse_(document);
        if (entries.empty()) return false;
        table_->model()->setRows(std::move(entries), columns_);
        return true;
    }

private:
    Parse parse_;
    AudioColumnSet<Entry> columns_;
    AudioTableView* table_;
};

// The trainer state: the master row "Trainer Audio Reports" between the
// header and the three state rows.
class AudioTrainerStateView : public AudioTabView {
    Q_OBJECT

public:
    explicit AudioTrainerStateView(ISPMManager& manager, QWidget* parent = nullptr);
    AudioTableView* table() const { return table_; }
    QLabel* masterStatus() const { return masterStatus_; }

protected:
    bool showDocument(const ISPMDocument& document) override;

private:
    AudioTableView* table_;
    QLabel* masterStatus_;
};

// The pre-flight checklist: a status line, then the items or a note that
// there are none.
class AudioPreflightChecklistView : public AudioTabView {
    Q_OBJECT

public:
    explicit AudioPreflightChecklistView(ISPMManager& manager, QWidget* parent = nullptr);
    QLabel* statusText() const { return statusText_; }
    QLabel* statusIcon() const { return statusIcon_; }
    QLabel* noItemsText() const { return noItems_; }
    AudioTableView* table() const { return table_; }

protected:
    bool showDocument(const ISPMDocument& document) override;

private:
    QLabel* statusIcon_;
    QLabel* statusText_;
    QLabel* noItems_;
    AudioTableView* table_;
};

// The timer reports: one titled table per timer, in a scrolling column.
class AudioTimerReportsView : public AudioTabView {
    Q_OBJECT

public:
    explicit AudioTimerReportsView(ISPMManager& manager, QWidget* parent = nullptr);
    QScrollArea* scrollArea() const { return scroll_; }

protected:
    bool showDocument(const ISPMDocument& document) override;

private:
    QScrollArea* scroll_;
};

}  // namespace veltrana::app
