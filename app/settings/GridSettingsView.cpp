/*
 * Shows the grid's columns as an enabled and a disabled section, and turns toggles, drags and name
 * edits into calls on pageSettings(). The widgets are filled from that column list:
 * gridDisplayColumnsChanged leads back to rebuild(), which reads it again. The list widget reports
 * a toggle by section and position, so this is turned into a column id first. Typing in a name
 * field is the exception to the round trip, as editingName_ holds back the rebuild.
 */
#include "GridSettingsView.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

#include "OrderedRowsList.hpp"
#include "SaveToLevelPicker.hpp"
#include "SettingsPageParts.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {

GridSettingsView::GridSettingsView(TelemetryViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QHBoxLayout* row = nullptr;
    layout->addWidget(settings_parts::makeTitleStrip(QStringLiteral("Grid Display Columns"), &row, this));
    row->addStretch(1);
    row->addWidget(new SaveToLevelPicker(viewModel_.levels(), viewModel_.saves(), &TelemetrySettingsLevels::gridDisplaySourceLevel,
                                         &TelemetrySettingsLevels::setGridDisplaySourceLevel,
                                         &TelemetrySettingsLevels::gridDisplaySourceLevelChanged, this));
    layout->addWidget(settings_parts::makeDivider(this));
    // Under the title rather than beside it: beside the title and the level
    // picker the hint would widen the page past the smallest window.
    const int inset = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    QWidget* hint = settings_parts::makeIndentedCaption(
        QStringLiteral("Drag enabled rows to reorder. Check to enable; uncheck to disable."), inset, this);
    hint->layout()->setContentsMargins(inset, 6, inset, 6);
    layout->addWidget(hint);
    layout->addWidget(settings_parts::makeIgnoredSectionNotice(
        viewModel_.levels().hierarchicalConfig().ignoredSectionNotice(ConfigSection::gridDisplay), this));

    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    list_ = new OrderedRowsList({{QStringLiteral("Friendly Name"), 160, std::nullopt},
                                 {QStringLiteral("Sensor"), 140, mono},
                                 {QStringLiteral("Parameter"), 140, std::nullopt},
                                 {QStringLiteral("Display Name"), 0, std::nullopt}},
                                this);
    layout->addWidget(list_, 1);

    // Finds the column at a position counted within one section only. With A on, B off and C on,
    // position 1 of the enabled section skips B and gives C's id. A position past the section's
    // end gives an empty id, which the toggle handler ignores.
    auto idAt = [this](bool enabledSection, int position) -> QString {
        int seen = 0;
        for (const GridColumnSpec& column : viewModel_.pageSettings().gridDisplayColumns()) {
            if (column.enabled != enabledSection) continue;
            if (seen++ == position) return column.id;
        }
        return {};
    };
    connect(list_, &OrderedRowsList::toggled, this, [this, idAt](bool enabledSection, int position) {
        const QString id = idAt(enabledSection, position);
        if (!id.isEmpty()) viewModel_.pageSettings().setGridColumnEnabled(id, !enabledSection);
    });
    // std::set iterates in ascending order, so the positions reach moveGridColumn sorted and
    // without duplicates.
    connect(list_, &OrderedRowsList::moved, this, [this](const std::set<int>& source, int destination) {
        viewModel_.pageSettings().moveGridColumn(std::vector<int>(source.begin(), source.end()), destination);
    });
    connect(&viewModel_.pageSettings(), &TelemetrySettingsPages::gridDisplayColumnsChanged, this, [this] {
        if (!editingName_) rebuild();
    });
    rebuild();
}

QLineEdit* GridSettingsView::displayNameField(const QString& id) const
{
    auto found = nameFields_.find(id);
    return found == nameFields_.end() ? nullptr : found->second;
}

void GridSettingsView::rebuild()
{
    const GridColumnList& columns = viewModel_.pageSettings().gridDisplayColumns();
    std::vector<OrderedRowsLine> lines;
    lines.reserve(columns.size());
    for (const GridColumnSpec& column : columns) {
        const std::optional<QString> friendly = viewModel_.pageSettings().getFriendlyName(column.id);
        // The fourth text stays empty because a field laid over that cell shows the display name.
        lines.push_back({column.enabled,
                         {friendly.value_or(QString()), column.sensorName, column.fieldName, QString()},
                         {!friendly, true, true, false}});
    }
    list_->setLines(lines);

    // The display names are fields over the last column, one per row in
    // the order of each section.
    nameFields_.clear();
    // A tree column index: one more column stands before the four named in the constructor, so
    // Display Name, the last of them, is 4 and not 3.
    const int nameColumn = 4;
    // These point into the view model's list, which must not change until both sections are
    // filled.
    std::vector<const GridColumnSpec*> enabled;
    std::vector<const GridColumnSpec*> disabled;
    for (const GridColumnSpec& column : columns) (column.enabled ? enabled : disabled).push_back(&column);
    auto fill = [&](QTreeWidgetItem* section, const std::vector<const GridColumnSpec*>& sectionColumns) {
        if (!section) return;
        // Child i is paired with the i-th column of the section, so the tree rows must stand in
        // list order. The loop stops at the shorter of the two.
        for (int i = 0; i < section->childCount() && i < static_cast<int>(sectionColumns.size()); ++i) {
            const GridColumnSpec& column = *sectionColumns[static_cast<std::size_t>(i)];
            auto* field = new QLineEdit(column.displayName);
            field->setPlaceholderText(QString());
            // Copied for the lambda, which outlives this loop: a reference to the column could
            // dangle once the list changes.
            const QString id = column.id;
            connect(field, &QLineEdit::textEdited, this, [this, id](const QString& text) {
                // The flag is up only during the call, so it holds back just a rebuild signalled
                // from within it. textEdited comes from user input, not from setText().
                editingName_ = true;
                viewModel_.pageSettings().setGridColumnDisplayName(id, text);
                editingName_ = false;
            });
            auto* cell = new QWidget;
            auto* cellLayout = new QHBoxLayout(cell);
            cellLayout->setContentsMargins(8, 1, 8, 1);
            cellLayout->addWidget(field);
            // The tree takes ownership of the cell and with it the field; nameFields_ only points
            // at the field.
            list_->tree()->setItemWidget(section->child(i), nameColumn, cell);
            nameFields_.emplace(id, field);
        }
    };
    fill(list_->enabledSection(), enabled);
    fill(list_->disabledSection(), disabled);
}

}  // namespace veltrana::app
