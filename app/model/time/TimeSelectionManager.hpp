#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace veltrana::app {

// The one selected instant of the graph, grid and map pages: the page that
// picks a time stores it here with its session and itself as the source;
// the other pages follow. The selection outlives page switches and files;
// pages compare the session with their own before showing it.
// Main thread only.
class TimeSelectionManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<double> selectedTimestamp READ selectedTimestamp WRITE setSelectedTimestamp NOTIFY
                   selectedTimestampChanged)
    Q_PROPERTY(std::optional<int> selectedSessionNumber READ selectedSessionNumber WRITE setSelectedSessionNumber
                   NOTIFY selectedSessionNumberChanged)
    Q_PROPERTY(veltrana::app::TimeSelectionManager::SelectionSource selectionSource READ selectionSource WRITE
                   setSelectionSource NOTIFY selectionSourceChanged)

public:
    enum class SelectionSource { none, graph, grid, map };
    Q_ENUM(SelectionSource)

    static TimeSelectionManager& shared();

    std::optional<double> selectedTimestamp() const { return selectedTimestamp_; }
    void setSelectedTimestamp(std::optional<double> value);
    std::optional<int> selectedSessionNumber() const { return selectedSessionNumber_; }
    void setSelectedSessionNumber(std::optional<int> value);
    SelectionSource selectionSource() const { return selectionSource_; }
    void setSelectionSource(SelectionSource value);

    // Stores time, session and source in that order and prints one
    // "[TimeSelection] " line.
    void selectTime(double seconds, int session, SelectionSource source);
    void clearSelection();

    static QString sourceName(SelectionSource source);
    // The standard-output line of a selection, without its newline.
    static QString selectionLine(double seconds, int session, SelectionSource source);

signals:
    void selectedTimestampChanged();
    void selectedSessionNumberChanged();
    void selectionSourceChanged();
    // After every selectTime, also when it repeats the current selection: a
    // page that scrolled away re-centres when the same time is picked again.
    void timeSelected();

private:
    TimeSelectionManager() = default;

    std::optional<double> selectedTimestamp_;
    std::optional<int> selectedSessionNumber_;
    SelectionSource selectionSource_ = SelectionSource::none;
};

}  // namespace veltrana::app
