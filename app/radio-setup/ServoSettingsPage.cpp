/*
 * Builds a settings page that lists every table row in two runs, enabled rows first and then
 * disabled ones, and lets the user toggle or drag them. The page keeps no copy of the rows: clicks
 * and drops are written to the shared configuration, whose rowsChanged signal brings control back
 * to refresh(). Because both the handlers and refresh() split the rows with the same
 * ServoSettingsSections::make, a position in the list maps back to the right row id.
 */
#include "ServoSettingsPage.hpp"

#include "OrderedRowsList.hpp"
#include "SetupPageParts.hpp"
#include "StatusBarControls.hpp"
#include "model/radio-setup/ServoRowConfig.hpp"
#include "model/radio-setup/ServoSettingsSections.hpp"

#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

namespace veltrana::app {

ServoSettingsPage::ServoSettingsPage(ServoRowConfig& config, QWidget* parent) : QWidget(parent), config_(config)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* titleStrip = new QWidget(this);
    titleStrip->setObjectName(QStringLiteral("servoSettingsTitle"));
    titleStrip->setAutoFillBackground(true);
    titleStrip->setBackgroundRole(QPalette::Button);
    auto* titleRow = new QHBoxLayout(titleStrip);
    const int inset = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    titleRow->setContentsMargins(inset, 8, inset, 8);
    titleRow->addWidget(makeSetupLabel(ServoSettingsSections::title(), setup_fonts::headline(), false, titleStrip));
    titleRow->addStretch(1);
    titleRow->addWidget(makeSetupLabel(ServoSettingsSections::hint(), setup_fonts::caption(), true, titleStrip));
    layout->addWidget(titleStrip);
    layout->addWidget(makeDivider(this));

    // The first column is 200 wide, and refresh() must supply texts in this order, label before
    // id.
    list_ = new OrderedRowsList({{QStringLiteral("Row Label"), 200, std::nullopt},
                                 {QStringLiteral("JSON Key"), 0, setup_fonts::caption()}},
                                this);
    // The position counts within one section, not the whole list, so the sections are rebuilt here
    // to find the id. Position 2 in the enabled section means the third enabled row, which is then
    // disabled. A position outside the section is ignored.
    connect(list_, &OrderedRowsList::toggled, this, [this](bool enabledSection, int position) {
        const ServoSettingsSections sections = ServoSettingsSections::make(config_.rows());
        const auto& rows = enabledSection ? sections.enabled : sections.disabled;
        if (position < 0 || static_cast<std::size_t>(position) >= rows.size()) return;
        config_.setEnabled(rows[static_cast<std::size_t>(position)].id, !enabledSection);
    });
    connect(list_, &OrderedRowsList::moved, this, [this](const std::set<int>& source, int destination) {
        ServoSettingsSections::drop(config_, source, destination);
    });
    layout->addWidget(list_, 1);

    // Connected before the first fill, so later changes to the configuration from elsewhere also
    // redraw the list.
    connect(&config_, &ServoRowConfig::rowsChanged, this, &ServoSettingsPage::refresh);
    refresh();
}

void ServoSettingsPage::refresh()
{
    const ServoSettingsSections sections = ServoSettingsSections::make(config_.rows());
    std::vector<OrderedRowsLine> lines;
    for (const auto* rows : {&sections.enabled, &sections.disabled}) {
        for (const ServoSettingsRowState& row : *rows) {
            lines.push_back({row.isEnabled, {row.label, row.id}, {!row.isEnabled, true}});
        }
    }
    list_->setLines(lines);
}

}  // namespace veltrana::app
