/*
 * Holds the shared look of the settings pages: fonts derived from a widget's own font, secondary
 * text colour, tinted symbols and the empty state that combines them. Each function works from the
 * widget it is given and keeps nothing between calls.
 */
#include "SettingsStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

#include "StatusBarControls.hpp"
#include "SymbolIcon.hpp"

namespace veltrana::app::settings_style {

QFont headlineFont(const QWidget* widget)
{
    QFont font = widget->font();
    font.setBold(true);
    return font;
}

// A 10 pt font at 1.25 gives 12.5 pt. Bold is set either way, so a false `bold` also turns off a
// weight the widget already had.
QFont scaledFont(const QWidget* widget, double scale, bool bold)
{
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    return font;
}

// Changes one role in a copy of the palette and leaves the others. The colour is read at the time
// of the call.
void makeSecondary(QLabel* label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, secondaryTextColor(label));
    label->setPalette(palette);
}

QLabel* makeSymbolLabel(const QString& symbol, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    const QIcon icon = symbolIcon(symbol);
    // Without an icon the label stays blank, but the minimum size below still reserves its space.
    if (!icon.isNull()) {
        // The symbol is drawn as a silhouette in the secondary colour.
        QPixmap pixmap = icon.pixmap(size, size);
        // Style icons may come smaller than asked; the empty states want
        // the symbol at its full size.
        if (pixmap.width() < size && pixmap.height() < size) {
            // Enlarges only if both sides are short: 24 by 24 asked at 48 is scaled up, while 24
            // by 48 already fills the box and is left alone.
            pixmap = pixmap.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        QPainter painter(&pixmap);
        // SourceIn keeps the pixmap's alpha and replaces its colour, which turns the filled
        // rectangle into the symbol's shape.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), secondaryTextColor(label));
        // The painter must let go of the pixmap before it is handed to the label.
        painter.end();
        label->setPixmap(pixmap);
    }
    label->setMinimumSize(size, size);
    return label;
}

QWidget* makeEmptyState(const QString& symbol, int iconSize, const QString& title, double titleScale,
                        const QString& explanation, QWidget* parent)
{
    auto* state = new QWidget(parent);
    state->setObjectName(QStringLiteral("emptyState"));
    auto* layout = new QVBoxLayout(state);
    layout->setSpacing(12);
    // Paired with the stretch at the end, this centres the content vertically.
    layout->addStretch(1);
    layout->addWidget(makeSymbolLabel(symbol, iconSize, state), 0, Qt::AlignHCenter);
    auto* titleLabel = new QLabel(title, state);
    titleLabel->setObjectName(QStringLiteral("emptyStateTitle"));
    titleLabel->setFont(scaledFont(titleLabel, titleScale));
    titleLabel->setAlignment(Qt::AlignCenter);
    makeSecondary(titleLabel);
    layout->addWidget(titleLabel, 0, Qt::AlignHCenter);
    if (!explanation.isEmpty()) {
        auto* text = new QLabel(explanation, state);
        text->setObjectName(QStringLiteral("emptyStateExplanation"));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        text->setMaximumWidth(400);
        makeSecondary(text);
        // Between stretches rather than aligned, so that the wrapped text
        // gets its full width and the height that width needs.
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        // At 100 against 1 and 1 the text takes nearly all the width until its 400 px maximum;
        // beyond that the outer stretches share the rest.
        row->addWidget(text, 100);
        row->addStretch(1);
        layout->addLayout(row);
    }
    layout->addStretch(1);
    return state;
}

}  // namespace veltrana::app::settings_style
