/*
 * Lays out a static page: a title row in the status bar, a divider, and a centred block of symbol,
 * heading and "Coming soon". Everything happens in the constructor; the page keeps no members and
 * connects no signals.
 */
#include "SessionSettingsView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "SettingsStyle.hpp"
#include "StatusBarControls.hpp"

namespace veltrana::app {

using namespace settings_style;

SessionSettingsView::SessionSettingsView(TelemetryViewModel& /*viewModel*/, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Made without a parent, as it is passed to the PageStatusBar below.
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("Session Settings"), row);
    title->setFont(headlineFont(title));
    rowLayout->addWidget(title);
    rowLayout->addStretch(1);
    layout->addWidget(new PageStatusBar(row, this));
    layout->addWidget(makeDivider(this));

    auto* body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body);
    // This stretch and the equal one at the end keep the block vertically centred, while the body
    // itself takes the height left under the divider.
    bodyLayout->addStretch(1);
    bodyLayout->addWidget(makeSymbolLabel(QStringLiteral("slider.horizontal.3"), 60, body), 0, Qt::AlignHCenter);
    auto* heading = new QLabel(QStringLiteral("Session Settings"), body);
    heading->setObjectName(QStringLiteral("sessionTitle"));
    heading->setFont(scaledFont(heading, 1.6));
    bodyLayout->addWidget(heading, 0, Qt::AlignHCenter);
    auto* soon = new QLabel(QStringLiteral("Coming soon"), body);
    soon->setObjectName(QStringLiteral("sessionComingSoon"));
    makeSecondary(soon);
    bodyLayout->addWidget(soon, 0, Qt::AlignHCenter);
    bodyLayout->addStretch(1);
    layout->addWidget(body, 1);
}

}  // namespace veltrana::app
