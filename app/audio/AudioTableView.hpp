#pragma once

#include <QPixmap>
#include <QWidget>

class QLabel;
class QTableView;

namespace veltrana::app {

class AudioTableModel;

// The enabled/disabled mark of the audio tables: a green check in a filled
// circle, or an empty circle in the secondary colour at 40 %.
QPixmap enabledStatusPixmap(bool enabled, const QWidget* widget, int size);
// A label showing that mark, with its symbol name as the "symbolName" property.
QLabel* makeEnabledStatusLabel(bool enabled, QWidget* parent);
void setEnabledStatus(QLabel* label, bool enabled);

// The one table of every read-only audio tab: a header on the control
// background, then one row per entry with a divider after every row, cells
// laid out by the model's column set (widths, alignment, indents, styles,
// enabled icons, tinted rows). Rows grow to their wrapped text.
class AudioTableView : public QWidget {
    Q_OBJECT

public:
    explicit AudioTableView(QWidget* parent = nullptr);

    AudioTableModel* model() const { return model_; }
    QTableView* rows() const { return rows_; }
    QWidget* header() const { return header_; }
    // A widget between the header and the rows (the trainer tab's master row).
    void setBanner(QWidget* banner);
    // Grows to show every row instead of scrolling (tables stacked in a
    // scrolling column).
    void setFitsContent(bool fits);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutColumns();
    void fitHeight();

    AudioTableModel* model_;
    QWidget* header_;
    QWidget* bannerSlot_;
    QTableView* rows_;
    bool fitsContent_ = false;
};

}  // namespace veltrana::app
