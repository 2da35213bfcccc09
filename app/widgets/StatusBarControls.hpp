#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QVBoxLayout;

namespace veltrana::app {

// The status strip most pages open with: its content with the style's
// margins left and right and 8 px above and below, on the control
// background. Pages put it first, followed by a divider (makeDivider).
class PageStatusBar : public QFrame {
    Q_OBJECT

public:
    explicit PageStatusBar(QWidget* content = nullptr, QWidget* parent = nullptr);
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

private:
    QHBoxLayout* layout_;
    QWidget* content_ = nullptr;
};

QFrame* makeDivider(QWidget* parent = nullptr);

// A status strip of two centre rows at the left, two right rows midway and
// trailing actions at the right edge. In a narrow window the two spacers (at
// least 16 px each) give way first; then, when the second centre row is
// empty, the first row's last controls move down into it, so the strip fits
// the default window instead of pushing the page wider than its area. When
// even that is too wide, the right rows go below the centre rows, so the
// trailing actions stay inside the smallest window.
class StatusBarLayout : public PageStatusBar {
    Q_OBJECT

public:
    StatusBarLayout(QWidget* centerRow1, QWidget* centerRow2, QWidget* rightRow1, QWidget* rightRow2,
                    const std::vector<QWidget*>& trailingActions, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    // How many controls of the first centre row moved down into the second.
    int centerControlsMovedDown() const { return movedDown_; }
    // Whether the right rows stand below the centre rows.
    bool rightRowsBelow() const { return stacked_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The first row's controls in order (those moved down included), read
    // from the rows each time: pages rebuild their controls. Empty when the
    // rows hold anything this strip did not put there.
    std::vector<QWidget*> centerControls() const;
    // Width of the centre column with the first `count` controls on row 1.
    int centerWidthWith(const std::vector<QWidget*>& controls, std::size_t count) const;
    // The split with the narrowest centre column.
    std::size_t narrowestSplit(const std::vector<QWidget*>& controls) const;
    // The strip's width with a centre column this wide, the right rows
    // beside it or below it.
    int widthWith(int centerWidth, bool stacked) const;
    void moveDown(const std::vector<QWidget*>& controls, std::size_t keptOnFirstRow);
    void setStacked(bool stacked);
    void wrapToWidth(int width);

    QWidget* centerColumn_ = nullptr;
    QWidget* rightColumn_ = nullptr;
    QWidget* actions_ = nullptr;
    QHBoxLayout* rowLayout_ = nullptr;
    QVBoxLayout* leftStack_ = nullptr;
    bool stacked_ = false;
    QHBoxLayout* centerRow1Layout_ = nullptr;
    QHBoxLayout* centerRow2Layout_ = nullptr;  // only when the second row came empty
    int movedDown_ = 0;
};

// A small checkbox for status strips; its text is taken as it is.
class StatusBarCheckbox : public QCheckBox {
    Q_OBJECT

public:
    StatusBarCheckbox(const QString& label, bool isOn, const QString& helpText, bool isDisabled,
                      QWidget* parent = nullptr);
};

// "Session N" items in list order, optionally after a label. The selection
// is written (selectionChosen) only when the user picks an item; a
// selection not among the sessions shows no item and stays as it is.
class SessionPicker : public QWidget {
    Q_OBJECT

public:
    SessionPicker(const std::vector<int>& sessions, int selection, int width,
                  const std::optional<QString>& label = std::nullopt, QWidget* parent = nullptr);
    void setSessions(const std::vector<int>& sessions, int selection);
    void setSelection(int selection);
    QComboBox* comboBox() const { return combo_; }

signals:
    void selectionChosen(int session);

private:
    QComboBox* combo_;
};

// "Start:  <start>  Selected: <selected>  Time Trimmer: [x]"; absent times
// show an em dash in the secondary colour; a selected time is drawn in the
// accent colour.
class SessionTimeRow1 : public QWidget {
    Q_OBJECT

public:
    SessionTimeRow1(const std::optional<QString>& startTime, const std::optional<QString>& selectedTime,
                    bool trimEnabled, bool trimDisabled, QWidget* parent = nullptr);
    void setTimes(const std::optional<QString>& startTime, const std::optional<QString>& selectedTime);
    QLabel* startLabel() const { return start_; }
    QLabel* selectedLabel() const { return selected_; }
    QCheckBox* trimmer() const { return trimmer_; }

signals:
    void trimEnabledToggled(bool enabled);

private:
    QLabel* start_;
    QLabel* selected_;
    QCheckBox* trimmer_;
};

// "End:  <end>  Duration: <duration>" and, with two or more sessions, a
// 112 px session picker.
class SessionTimeRow2 : public QWidget {
    Q_OBJECT

public:
    SessionTimeRow2(const std::optional<QString>& endTime, const std::optional<QString>& duration,
                    const std::vector<int>& sessions, int selectedSession, QWidget* parent = nullptr);
    QLabel* endLabel() const { return end_; }
    QLabel* durationLabel() const { return duration_; }
    // Null with fewer than two sessions.
    SessionPicker* picker() const { return picker_; }

signals:
    void selectedSessionChosen(int session);

private:
    QLabel* end_;
    QLabel* duration_;
    SessionPicker* picker_ = nullptr;
};

// One line of text shortened where it does not fit (in the middle by
// default: long folder paths keep both ends); its minimum width does not
// follow the text, so it never widens its page.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr, Qt::TextElideMode mode = Qt::ElideMiddle);
    void setFullText(const QString& text);
    QString fullText() const { return fullText_; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    Qt::TextElideMode mode_;
    QString fullText_;
};

// Shared text styling of the strips.
QFont subheadlineFont();
QString absentValueText();  // the em dash
// Shows the text, or the em dash when absent, in the secondary colour
// unless an emphasis colour is given for a present value.
void showOptionalText(QLabel* label, const std::optional<QString>& text, const QColor& presentColor);
QColor secondaryTextColor(const QWidget* widget);

}  // namespace veltrana::app
