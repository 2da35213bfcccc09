/*
 * Shows one mix curve as a caption row, a chart and a table of points, and lets the Y% values of
 * an editable curve be changed in place. setState stores a new panel state and redraws the three
 * parts from it. Clicking a Y% cell runs beginEdit, which moves the single shared line edit into
 * that row; Return or loss of focus leads to commit, Escape to cancel. The editor holds which
 * point is open and its text, and writes through the manager.
 */
#include "MixCurveView.hpp"

#include "CurveCharts.hpp"
#include "SetupPageParts.hpp"
#include "StatusBarControls.hpp"
#include "model/setup/ISPMManager.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltrana::app {
namespace {

// Widths of Point, X, Y and Y%. Headers, cells and the edit field share them, and since the grid
// has no horizontal spacing they alone keep the columns aligned.
constexpr int kColumnWidths[] = {40, 60, 60, 70};

QString badgeStyle(const QColor& text, const QColor& background)
{
    // The alpha of 38 out of 255 tints the background at about 15 percent. Orange (255, 149, 0)
    // gives "rgba(255,149,0,38)"; HexArgb keeps the text colour's own alpha, which a plain name()
    // would drop.
    return QStringLiteral("color: %1; background: rgba(%2,%3,%4,38); border: none; border-radius: 3px;"
                          " padding: 1px 5px;")
        .arg(text.name(QColor::HexArgb))
        .arg(background.red())
        .arg(background.green())
        .arg(background.blue());
}

QLabel* cellLabel(const QString& text, Qt::Alignment alignment, int width, QWidget* parent)
{
    QLabel* label = makeSetupLabel(text, setup_fonts::monospaced(setup_fonts::caption2()), false, parent);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setFixedWidth(width);
    return label;
}

}  // namespace

MixCurveView::MixCurveView(const MixCurvePanelState& state, ISPMManager& manager, QWidget* parent)
    : QFrame(parent), state_(state), manager_(manager)
{
    setObjectName(QStringLiteral("mixCurvePanel"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, controlBackground(this, 0.15));
    setPalette(palette);
    setFrameShape(QFrame::StyledPanel);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    column->addLayout(buildCaptionRow());

    auto* body = new QHBoxLayout;
    body->setSpacing(16);
    chart_ = new MixCurveChart(state_.curve, this);
    chart_->setFixedSize(200, 150);
    // The chart paints no background itself, so the palette's Window colour shows only with
    // auto-fill on.
    chart_->setAutoFillBackground(true);
    QPalette chartPalette = chart_->palette();
    chartPalette.setColor(QPalette::Window, controlBackground(this, 0.3));
    chart_->setPalette(chartPalette);
    body->addWidget(chart_, 0, Qt::AlignVCenter);

    body->addWidget(buildPointTable(palette.color(QPalette::Highlight)), 0, Qt::AlignVCenter);
    body->addStretch(1);
    column->addLayout(body);

    speed_ = makeSetupLabel(QString(), setup_fonts::caption(), true, this);
    column->addWidget(speed_);

    // Must come last: it writes to the labels, chart, table and field created above. Until then
    // the labels are empty and the table has no point rows.
    setState(state);
}

QHBoxLayout* MixCurveView::buildCaptionRow()
{
    auto* captionRow = new QHBoxLayout;
    captionRow->setSpacing(6);
    QFont subheadline = subheadlineFont();
    subheadline.setWeight(QFont::Medium);
    caption_ = makeSetupLabel(QString(), subheadline, false, this);
    points_ = makeSetupLabel(QString(), setup_fonts::caption(), true, this);
    mode_ = makeSetupLabel(QString(), setup_fonts::caption(), true, this);
    QFont badgeFont = setup_fonts::caption2();
    badgeFont.setWeight(QFont::Medium);
    badgeButton_ = new QPushButton(this);
    badgeButton_->setFont(badgeFont);
    badgeButton_->setFlat(true);
    badgeButton_->setCursor(Qt::PointingHandCursor);
    badgeButton_->setFocusPolicy(Qt::NoFocus);
    badgeButton_->setToolTip(MixCurvePanelState::badgeTooltip());
    // Reads state_ at the time of the click, so the toggle applies to the state last given to
    // setState.
    connect(badgeButton_, &QPushButton::clicked, this, [this] { MixCurveEditor::toggleExpo(manager_, state_); });
    badgeLabel_ = makeSetupLabel(QString(), badgeFont, false, this);
    captionRow->addWidget(caption_);
    captionRow->addWidget(makeSetupLabel(QStringLiteral("\u00b7"), QFont(), true, this));
    captionRow->addWidget(points_);
    captionRow->addWidget(makeSetupLabel(QStringLiteral("\u00b7"), QFont(), true, this));
    captionRow->addWidget(mode_);
    // Button and label occupy neighbouring places in the row; showCaption makes at most one of
    // them visible.
    captionRow->addWidget(badgeButton_);
    captionRow->addWidget(badgeLabel_);
    captionRow->addStretch(1);
    return captionRow;
}

// The curve's points; the Y% cell of a point being edited is `field_`.
QWidget* MixCurveView::buildPointTable(const QColor& accent)
{
    auto* tableHolder = new QWidget(this);
    table_ = new QGridLayout(tableHolder);
    table_->setContentsMargins(0, 0, 0, 0);
    table_->setHorizontalSpacing(0);
    table_->setVerticalSpacing(2);
    const QString headers[] = {QStringLiteral("Point"), QStringLiteral("X"), QStringLiteral("Y"),
                               QStringLiteral("Y%")};
    for (int c = 0; c < 4; ++c) {
        QLabel* header = makeSetupLabel(headers[c], setup_fonts::caption2(), true, tableHolder);
        header->setFixedWidth(kColumnWidths[c]);
        header->setAlignment((c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
        table_->addWidget(header, 0, c);
    }
    // The header is grid row 0 and this divider row 1, so the points start at row 2, the offset
    // rebuildTable adds.
    table_->addWidget(makeDivider(tableHolder), 1, 0, 1, 4);
    field_ = new QLineEdit(tableHolder);
    field_->setPlaceholderText(MixCurvePanelState::percentFieldPlaceholder());
    field_->setFont(setup_fonts::monospaced(setup_fonts::caption2()));
    field_->setAlignment(Qt::AlignRight);
    field_->setFixedWidth(kColumnWidths[3]);
    field_->setFrame(false);
    field_->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,26); border-radius: 3px; padding: 0 2px;")
                              .arg(accent.red())
                              .arg(accent.green())
                              .arg(accent.blue()));
    // Stays hidden until a point is edited. The same field serves every row and lives as long as
    // the table, so its connections and event filter are set up once.
    field_->hide();
    field_->installEventFilter(this);
    // textEdited fires for the user's typing but not for setText, so filling the field in
    // beginEdit does not come back here.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) { editor_.setEditText(text); });
    connect(field_, &QLineEdit::returnPressed, this, &MixCurveView::commit);
    return tableHolder;
}

void MixCurveView::setState(const MixCurvePanelState& state)
{
    state_ = state;
    showCaption();
    chart_->setCurve(state_.curve);
    // The editor keeps its point index across a new state, so an edit in progress gets its field
    // back in the same row, with the typed text intact.
    rebuildTable();
}

void MixCurveView::showCaption()
{
    caption_->setText(state_.label);
    points_->setText(state_.pointsText);
    mode_->setText(state_.modeLabel);
    // Orange marks the on state, for both text and tint; otherwise the badge uses the secondary
    // text colour over a tint of the normal text colour.
    const bool on = state_.badge == MixCurvePanelState::ExpoBadge::on;
    const QColor text = on ? QColor(255, 149, 0) : secondaryTextColor(this);
    const QColor background = on ? QColor(255, 149, 0) : palette().color(QPalette::WindowText);
    const bool hasBadge = state_.badge != MixCurvePanelState::ExpoBadge::none;
    // The flap system's badge is shown but takes no clicks.
    badgeButton_->setVisible(hasBadge && state_.editable);
    badgeLabel_->setVisible(hasBadge && !state_.editable);
    badgeButton_->setText(state_.badgeText());
    badgeLabel_->setText(state_.badgeText());
    badgeButton_->setStyleSheet(badgeStyle(text, background));
    badgeLabel_->setStyleSheet(badgeStyle(text, background));
    speed_->setText(state_.speedText);
    // Hidden when empty, so the layout reserves no line for it.
    speed_->setVisible(!state_.speedText.isEmpty());
}

void MixCurveView::rebuildTable()
{
    // Removed cells go once control returns to the loop: the click that
    // got here may come from one of them.
    for (const RowCells& cells : rowCells_) {
        for (QWidget* widget : {static_cast<QWidget*>(cells.number), static_cast<QWidget*>(cells.x),
                                static_cast<QWidget*>(cells.y), cells.percent}) {
            // The shared field may be one of the row's cells; deleting it would leave field_
            // dangling.
            if (widget == field_) continue;
            table_->removeWidget(widget);
            // Deletion waits for the event loop, and until then a visible old cell would be
            // painted over the new ones.
            widget->hide();
            widget->deleteLater();
        }
    }
    rowCells_.clear();
    // Taken out of its old grid cell before it is placed again, possibly in another row.
    table_->removeWidget(field_);

    QWidget* holder = table_->parentWidget();
    const std::optional<int> editing = editor_.editingPointIndex();
    for (std::size_t i = 0; i < state_.rows.size(); ++i) {
        const MixCurvePointRow& row = state_.rows[i];
        // Point 0 goes to grid row 2, below the header and the divider.
        const int gridRow = static_cast<int>(i) + 2;
        RowCells cells{cellLabel(row.number, Qt::AlignLeft, kColumnWidths[0], holder),
                       cellLabel(row.x, Qt::AlignRight, kColumnWidths[1], holder),
                       cellLabel(row.y, Qt::AlignRight, kColumnWidths[2], holder), nullptr};
        if (editing && *editing == static_cast<int>(i)) {
            // The row being edited gets the field in place of a button or label. The other rows
            // get a button if the curve is editable and a plain label if not.
            cells.percent = field_;
        } else if (state_.editable) {
            auto* button = new QPushButton(row.yPercent, holder);
            button->setFlat(true);
            button->setFocusPolicy(Qt::NoFocus);
            button->setCursor(Qt::PointingHandCursor);
            button->setToolTip(MixCurvePanelState::percentCellTooltip());
            button->setFont(setup_fonts::monospaced(setup_fonts::caption2()));
            button->setFixedWidth(kColumnWidths[3]);
            button->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-align: right; border: none;"
                                                 " padding: 0; }")
                                      .arg(palette().color(QPalette::Highlight).name()));
            const int index = static_cast<int>(i);
            // Captures the index, not the row: state_.rows may be replaced while the button
            // exists.
            connect(button, &QPushButton::clicked, this, [this, index] { beginEdit(index); });
            cells.percent = button;
        } else {
            cells.percent = cellLabel(row.yPercent, Qt::AlignRight, kColumnWidths[3], holder);
        }
        table_->addWidget(cells.number, gridRow, 0);
        table_->addWidget(cells.x, gridRow, 1);
        table_->addWidget(cells.y, gridRow, 2);
        table_->addWidget(cells.percent, gridRow, 3);
        rowCells_.push_back(cells);
    }
    // A new state can have fewer points than before. With point 4 open and only 3 rows left, no
    // row took the field above, so it is hidden here.
    field_->setVisible(editing.has_value() && static_cast<std::size_t>(*editing) < state_.rows.size());
}

// The result may be the field, a button or a label, depending on the row's mode. It is valid only
// until the next rebuildTable, and null for a row outside the table.
QWidget* MixCurveView::percentCell(int row) const
{
    if (row < 0 || row >= tableRowCount()) return nullptr;
    return rowCells_[static_cast<std::size_t>(row)].percent;
}

QLabel* MixCurveView::tableCell(int row, int column) const
{
    if (row < 0 || row >= tableRowCount()) return nullptr;
    const RowCells& cells = rowCells_[static_cast<std::size_t>(row)];
    switch (column) {
    case 0: return cells.number;
    case 1: return cells.x;
    case 2: return cells.y;
    // The Y% column ends up here, as its cell need not be a QLabel; percentCell returns it.
    default: return nullptr;
    }
}

void MixCurveView::beginEdit(int row)
{
    editor_.beginEdit(state_, row);
    // If the editor did not open this row, nothing changes on screen. An empty optional compares
    // unequal to any row number.
    if (editor_.editingPointIndex() != row) return;
    field_->setText(editor_.editText());
    rebuildTable();
    // Focus comes after the rebuild, which puts the field in its row and shows it. Selecting the
    // text lets the first key typed replace the old percentage.
    field_->setFocus(Qt::OtherFocusReason);
    field_->selectAll();
}

void MixCurveView::commit()
{
    const std::optional<int> row = editor_.editingPointIndex();
    // With no edit open there is nothing to write, so a late FocusOut after the edit has ended
    // stops here.
    if (!row) return;
    // Hands over the field's content as it stands, including text set by code, which textEdited
    // does not report.
    editor_.setEditText(field_->text());
    // A write makes the page refresh this panel through setState; the field
    // closes either way.
    editor_.commitYPercentEdit(manager_, state_, *row);
    rebuildTable();
}

// Ends the edit without passing the manager anything; the rebuild then brings back the cell with
// the value in state_.
void MixCurveView::cancel()
{
    if (!editor_.editingPointIndex()) return;
    editor_.cancelEdit();
    rebuildTable();
}

bool MixCurveView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_) {
        // Escape is consumed, so it ends only the edit and does not travel on to a parent such as
        // a dialog, which would close on it.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            cancel();
            return true;
        }
        // Leaving the field any other way keeps what was typed, as Return does.
        if (event->type() == QEvent::FocusOut && field_->isVisible()) commit();
    }
    // FocusOut is passed on even after a commit, because the line edit must still handle it
    // itself.
    return QFrame::eventFilter(watched, event);
}

}  // namespace veltrana::app
