/*
 * Builds a page that shows just its name: equal stretches above and below keep the enlarged, bold
 * label at mid-height, and the page comes back without a parent, so the caller must take
 * ownership.
 */
#include "PlaceholderPage.hpp"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace veltrana::app {

QWidget* makePlaceholderPage(const QString& name)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("placeholderPage"));
    auto* layout = new QVBoxLayout(page);
    auto* title = new QLabel(name, page);
    title->setObjectName(QStringLiteral("placeholderTitle"));
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    layout->addStretch(1);
    layout->addWidget(title);
    layout->addStretch(1);
    return page;
}

}  // namespace veltrana::app
