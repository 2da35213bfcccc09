#pragma once

#include <QFont>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace veltrana::app {

// A centred notice in place of a page's or tab's content: a large symbol,
// a title and a one-line hint in the secondary colour, between flexible
// space above and below. Callers may add a widget under the hint.
class CenteredNotice : public QWidget {
    Q_OBJECT

public:
    struct Look {
        int symbolSize = 60;
        QFont titleFont;
        int hintTopPadding = 4;
    };

    CenteredNotice(const QString& symbol, const QString& title, const QString& hint, const Look& look,
                   QWidget* parent = nullptr);

    // Adds a widget under the hint, centred, `topPadding` below it.
    void addBelow(QWidget* widget, int topPadding);

    QLabel* symbolLabel() const { return symbol_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* hintLabel() const { return hint_; }

private:
    QVBoxLayout* column_;
    QLabel* symbol_;
    QLabel* title_;
    QLabel* hint_;
};

}  // namespace veltrana::app
