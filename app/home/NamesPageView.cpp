/*
 * Fills the page with a single centred notice made of a symbol, a title and one sentence, in a
 * layout without margins. Nothing is connected or refreshed after construction, and sizeHint()
 * gives a preferred size, not a minimum.
 */
#include "NamesPageView.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "CenteredNotice.hpp"
#include "TextStyles.hpp"

namespace veltrana::app {

NamesPageView::NamesPageView(TelemetryViewModel&, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("namesPage"));
    setWindowTitle(QStringLiteral("Names"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new CenteredNotice(QStringLiteral("textformat.abc"), QStringLiteral("Names"),
                                         QStringLiteral("This page will be filled in later"),
                                         {60, titleFont(), 8}, this));
}

// Like the other telemetry pages it would like 800 × 600 but shrinks with
// the window.
QSize NamesPageView::sizeHint() const { return {800, 600}; }

}  // namespace veltrana::app
