/*
 * Lays out one file's facts as rows of label and value in a dialog and reads the values back by
 * label. The constructor walks the facts once, giving monospaced ones to a wrapping read-only text
 * widget and the others to plain labels. Each value widget carries its row's label as its object
 * name, and valueText() and isValueSelectable() find it by that name, so labels have to be
 * distinct for both to reach each row.
 */
#include "FileInfoView.hpp"

#include "StatusBarControls.hpp"
#include "TextStyles.hpp"
#include "model/home/FileInfoFacts.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace veltrana::app {
namespace {

// A path wraps anywhere instead of widening the sheet past the screen, and
// what the user copies is the path itself (a label would only wrap at
// blanks, and break marks put in for it would be copied too).
class FileInfoPathText : public QTextEdit {
public:
    FileInfoPathText(const QString& text, QWidget* parent) : QTextEdit(parent)
    {
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Tab passes the path by, while a click still gives it the focus.
        setFocusPolicy(Qt::ClickFocus);
        setFrameShape(QFrame::NoFrame);
        // With both scroll bars off, text beyond the widget's height cannot be scrolled to, so the
        // layout has to grant the height from heightForWidth().
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setLineWrapMode(QTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        document()->setDocumentMargin(0);
        // The transparent base and the unfilled viewport let the sheet show through, so the path
        // looks like the labels around it.
        QPalette palette = this->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        setPalette(palette);
        viewport()->setAutoFillBackground(false);
        setPlainText(text);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Announces, together with hasHeightForWidth(), that the height depends on the width, so
        // the grid asks for it once the column width is known.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Measures a copy, because setting a trial width on the live document would lay out the
        // visible text anew.
        const std::unique_ptr<QTextDocument> layout(document()->clone());
        // QTextDocument takes a negative width as no wrapping at all, hence the floor of 1.
        layout->setTextWidth(std::max(1, width - 2 * frameWidth()));
        // Rounded up so that a fraction does not cut the last line: 33.2 becomes 34.
        return static_cast<int>(std::ceil(layout->size().height())) + 2 * frameWidth();
    }
    QSize sizeHint() const override
    {
        // Up to about 60 characters on one line; longer paths wrap.
        const int natural = fontMetrics().horizontalAdvance(toPlainText()) + 4;
        // With an M of 10 px the limit is 600 px: a path 450 px long asks for 454 px and one line,
        // a path 900 px long asks for 600 px and the height of its wrapped lines.
        const int width = std::min(natural, fontMetrics().horizontalAdvance(QLatin1Char('M')) * 60);
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override { return {fontMetrics().horizontalAdvance(QLatin1Char('M')) * 20, 0}; }
};

}  // namespace

FileInfoView::FileInfoView(const LibraryFile& file, QWidget* parent) : QDialog(parent), file_(file)
{
    setWindowTitle(QStringLiteral("File Info"));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(450);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);

    auto* title = new QLabel(QStringLiteral("File Info"), this);
    title->setFont(headlineFont());
    layout->addWidget(title);

    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(8);
    // Only the value column takes up extra width; the label column stays as wide as its texts
    // need.
    grid->setColumnStretch(1, 1);
    int row = 0;
    for (const FileInfoFact& fact : fileInfoFacts(file_)) {
        auto* label = new QLabel(fact.label, this);
        setTextColor(label, secondaryTextColor(this));
        QWidget* value = nullptr;
        if (fact.monospaced) {
            value = new FileInfoPathText(fact.value, this);
            // The font can follow the text because the size hints read the font metrics and the
            // document only when asked.
            value->setFont(monospacedFont(font().pointSizeF()));
        } else {
            auto* text = new QLabel(fact.value, this);
            text->setTextFormat(Qt::PlainText);
            // Only plain labels depend on this flag; a monospaced value can be selected in any
            // case.
            if (fact.selectable) {
                text->setTextInteractionFlags(Qt::TextSelectableByMouse);
                text->setCursor(Qt::IBeamCursor);
            }
            value = text;
        }
        value->setObjectName(fact.label);
        labels_ << fact.label;
        grid->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignTop);
        // Without an alignment the path fills its cell and wraps at the full column width; an
        // aligned widget would be held to its size hint.
        grid->addWidget(value, row, 1, fact.monospaced ? Qt::Alignment() : (Qt::AlignLeft | Qt::AlignTop));
        ++row;
    }
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    doneButton_ = new QPushButton(QStringLiteral("Done"), this);
    doneButton_->setDefault(true);
    // Keyboard focus on a value would show a caret in it; Return and Escape
    // belong to the sheet.
    doneButton_->setFocus();
    connect(doneButton_, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(doneButton_);
    layout->addLayout(buttons);
}

QString FileInfoView::valueText(const QString& label) const
{
    // The label in the first column has no object name, so only the value can match. A path is a
    // QTextEdit and needs the second search; an unknown label gives an empty string.
    if (auto* text = findChild<QLabel*>(label)) return text->text();
    if (auto* text = findChild<QTextEdit*>(label)) return text->toPlainText();
    return {};
}

bool FileInfoView::isValueSelectable(const QString& label) const
{
    // Answers from the widget's own interaction flags, so it reports what the user can really do;
    // an unknown label gives false.
    const QWidget* value = findChild<QWidget*>(label);
    if (auto* text = qobject_cast<const QLabel*>(value)) {
        return text->textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
    }
    if (auto* text = qobject_cast<const QTextEdit*>(value)) {
        return text->textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
    }
    return false;
}

}  // namespace veltrana::app
