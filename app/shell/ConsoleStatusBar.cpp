/*
 * Builds a strip of three rows, each a fixed-width label, a value and a button, and fills in the
 * values from the view model. The constructor creates the widgets and connects the log and export
 * signals to refresh, which reads the whole state again on each of them. The buttons run the
 * operations passed in; their effect reaches the strip through those signals.
 */
#include "ConsoleStatusBar.hpp"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "SymbolIcon.hpp"
#include "model/telemetry/TelemetryViewModel.hpp"

namespace veltrana::app {
namespace {

// The same fixed width in each row makes the values line up in a column.
QLabel* rowLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = subheadlineFont();
    font.setWeight(QFont::Medium);
    label->setFont(font);
    label->setFixedWidth(80);
    return label;
}

// The action is copied into the click handler, so the caller's TelemetryOperations need not
// outlive the constructor. The handler is tied to the parent given here, even after makeRow moves
// the button into its row.
QPushButton* rowButton(const QString& title, const std::function<void()>& action, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    QFont font = button->font();
    font.setPointSizeF(font.pointSizeF() - 1);
    button->setFont(font);
    QObject::connect(button, &QPushButton::clicked, parent, [action] { TelemetryOperations::run(action); });
    return button;
}

// Starts from a new subheadlineFont each time, so italics or a size from an earlier refresh do not
// linger. The colour is set for both text roles, whichever of them the label draws with.
void setStyled(QLabel* label, const QString& text, const QColor& color, bool italic)
{
    label->setText(text);
    QFont font = subheadlineFont();
    font.setItalic(italic);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
}

QColor successGreen() { return QColor(0x2e, 0xa0, 0x43); }

}  // namespace

// The base class gets no content at first, since the rows need this object's members; setContent
// hands them over once they are complete.
ConsoleStatusBar::ConsoleStatusBar(TelemetryViewModel& viewModel, const TelemetryOperations& operations,
                                   QWidget* parent)
    : PageStatusBar(nullptr, parent), viewModel_(viewModel)
{
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    // Takes over value and button by giving them the row as parent, so they may be created with
    // another parent or none. It returns the row so that the output row can be hidden as a whole.
    auto makeRow = [content, rows](const QString& label, QWidget* value, QPushButton* button) {
        auto* row = new QWidget(content);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(rowLabel(label, row));
        value->setParent(row);
        h->addWidget(value, 1);
        button->setParent(row);
        h->addWidget(button);
        rows->addWidget(row);
        return row;
    };

    workingValue_ = new ElidedLabel;
    makeRow(QStringLiteral("Working Dir:"), workingValue_,
            rowButton(QString::fromLatin1(kSelectDirectoryLabel), operations.selectWorkingDirectory, content));

    auto* input = new QWidget;
    auto* inputLayout = new QHBoxLayout(input);
    inputLayout->setContentsMargins(0, 0, 0, 0);
    inputLayout->setSpacing(6);
    parsedMark_ = new QLabel(input);
    // The picture is set once; refresh only shows or hides it.
    parsedMark_->setPixmap(symbolIcon(QStringLiteral("checkmark.circle.fill")).pixmap(12, 12));
    // A long log name is shortened so that it never pushes the buttons
    // beside it out of the window.
    inputValue_ = new ElidedLabel(input);
    bullet_ = new QLabel(QStringLiteral("\u2022"), input);
    sessionCount_ = new QLabel(input);
    inputLayout->addWidget(parsedMark_);
    inputLayout->addWidget(inputValue_);
    inputLayout->addWidget(bullet_);
    inputLayout->addWidget(sessionCount_);
    inputLayout->addStretch(1);
    makeRow(QStringLiteral("Input File:"), input,
            rowButton(QString::fromLatin1(kSelectFileLabel), operations.selectFile, content));

    outputValue_ = new ElidedLabel;
    outputRow_ = makeRow(QStringLiteral("Output:"), outputValue_,
                         rowButton(QStringLiteral("Choose Folder..."), operations.selectOutputDirectory, content));
    setContent(content);

    // These signals carry the same signature, so one loop can connect them all to refresh.
    for (auto signal : {&TelemetryLog::workingDirectoryChanged, &TelemetryLog::selectedFileURLChanged,
                        &TelemetryLog::isParsedChanged, &TelemetryLog::sessionsChanged,
                        &TelemetryLog::outputDirectoryURLChanged}) {
        connect(&viewModel_.log(), signal, this, &ConsoleStatusBar::refresh);
    }
    connect(&viewModel_.exports(), &TelemetryExports::outputFormatChanged, this, &ConsoleStatusBar::refresh);
    refresh();
}

// Safe to repeat in any state: each value is set in both of its branches, so nothing from a
// previous file or folder is left showing.
void ConsoleStatusBar::refresh()
{
    const QColor secondary = secondaryTextColor(this);
    if (const auto folder = viewModel_.log().workingDirectory()) {
        setStyled(workingValue_, {}, secondary, false);
        // The cast holds because the constructor makes workingValue_, inputValue_ and outputValue_
        // as ElidedLabel, though the members are declared as QLabel pointers.
        static_cast<ElidedLabel*>(workingValue_)->setFullText(*folder);
    } else {
        // Styled first: the name is shortened for the font it is shown in.
        setStyled(workingValue_, {}, QColor(0xe0, 0x80, 0x00), true);
        static_cast<ElidedLabel*>(workingValue_)->setFullText(QStringLiteral("Not selected"));
    }

    const bool parsed = viewModel_.log().isParsed();
    if (const auto file = viewModel_.log().selectedFileURL()) {
        setStyled(inputValue_, {}, secondary, false);
        static_cast<ElidedLabel*>(inputValue_)->setFullText(QFileInfo(*file).fileName());
        // The mark needs at least one session. A parsed log without any shows the bullet and "0
        // session(s)" but no mark.
        parsedMark_->setVisible(parsed && !viewModel_.log().sessions().empty());
        bullet_->setVisible(parsed);
        sessionCount_->setVisible(parsed);
        QPalette bulletPalette = bullet_->palette();
        bulletPalette.setColor(QPalette::WindowText, secondary);
        bullet_->setPalette(bulletPalette);
        setStyled(sessionCount_, QStringLiteral("%1 session(s)").arg(viewModel_.log().sessions().size()), successGreen(),
                  false);
        // setStyled has just reset the font, so the point taken off here is counted from the same
        // size on each refresh and the text does not keep shrinking.
        QFont caption = sessionCount_->font();
        caption.setPointSizeF(caption.pointSizeF() - 1);
        sessionCount_->setFont(caption);
    } else {
        setStyled(inputValue_, {}, secondary, true);
        static_cast<ElidedLabel*>(inputValue_)->setFullText(QStringLiteral("No file selected"));
        parsedMark_->hide();
        bullet_->hide();
        sessionCount_->hide();
    }

    // The row, button included, is hidden while the format is none, since nothing would be written
    // to an output folder.
    outputRow_->setVisible(viewModel_.exports().outputFormat() != OutputFormat::none);
    auto* output = static_cast<ElidedLabel*>(outputValue_);
    if (const auto folder = viewModel_.log().outputDirectoryURL()) {
        output->setFullText(*folder);
        setStyled(output, output->text(), secondary, false);
    } else {
        output->setFullText(QStringLiteral("Same as input file"));
        setStyled(output, output->text(), secondary, true);
    }
}

}  // namespace veltrana::app
