#pragma once

#include "model/radio-setup/RadioSetupTexts.hpp"

#include <QLabel>
#include <QWidget>

#include <vector>

namespace veltrana::app {

class ISPMManager;

// Text styles of the setup pages, relative to the application font.
namespace setup_fonts {
QFont title2();    // large, semibold
QFont headline();  // bold
QFont caption();
QFont caption2();
QFont monospaced(const QFont& base);
}  // namespace setup_fonts

// A label in a style and, when asked, the secondary colour.
QLabel* makeSetupLabel(const QString& text, const QFont& font, bool secondary, QWidget* parent = nullptr);
void setLabelColor(QLabel* label, const QColor& color);
// The control background at the given opacity.
QColor controlBackground(const QWidget* widget, double opacity);

// The centred notice a page shows instead of its content.
class SetupPlaceholderView : public QWidget {
    Q_OBJECT

public:
    explicit SetupPlaceholderView(QWidget* parent = nullptr);
    void show(const radio_setup::PagePlaceholder& placeholder);
    QLabel* titleLabel() const { return title_; }
    QLabel* hintLabel() const { return hint_; }

private:
    QLabel* symbol_;
    QLabel* title_;
    QLabel* hint_;
};

}  // namespace veltrana::app

namespace veltrana::app {

// The first centre row of a page's status strip: the title in the headline
// font, then the given widgets, 8 px apart.
QWidget* makeStatusTitleRow(const QString& title, const std::vector<QWidget*>& widgets);
// An empty slot of the status strip.
QWidget* makeEmptySlot();
// The widest the file label of a page's status strip grows: a longer name is
// shortened in the middle, so the strip's controls stay inside 900 px.
constexpr int kStatusFileLabelMaxWidth = 280;

}  // namespace veltrana::app
