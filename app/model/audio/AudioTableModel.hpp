#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace veltrana::app {

enum class AudioColumnAlignment { leading, center, trailing };

// The text style of a column's cells; the page maps each to its fonts and
// colours.
enum class AudioCellStyle {
    subheadline,
    captionSecondary,
    captionMonospacedDigitsSecondary,  // counts and intervals ("#", "Repeat")
    captionMonospaced,                 // thresholds
    captionOrange,                     // the delta mark
};

// The background of a whole row.
enum class AudioRowBackground {
    clear,
    accentTint,  // the accent colour at 4 % opacity
};

// One column of a read-only audio table.
template <typename Entry>
struct ColumnDef {
    QString label;              // header caption, shown verbatim
    std::optional<int> width;   // points; none: the column takes the remaining width
    AudioColumnAlignment alignment = AudioColumnAlignment::leading;
    std::function<QString(const Entry&)> value;
    // Makes the cell an enabled/disabled icon; wins over `value`.
    std::function<bool(const Entry&)> isEnabled;
    // With neither function: the row's position counted from 1.
    bool rowNumber = false;
    // Leading indent of caption and text cells; none: 8 for a stretching
    // column, 0 for a fixed one (icon cells are never indented).
    std::optional<int> indent;
    AudioCellStyle style = AudioCellStyle::subheadline;
    bool singleLine = false;
};

// The columns of one table, left to right, and which rows are tinted.
template <typename Entry>
struct AudioColumnSet {
    std::vector<ColumnDef<Entry>> columns;
    std::function<bool(const Entry&)> tintedRow;  // none: every row clear
};

// The one table model behind every read-only audio table: rows of any entry
// type, cells computed by the column set. QtCore only: icons are symbol
// names, colours and fonts are named roles the page maps.
class AudioTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Role {
        EnabledRole = Qt::UserRole + 1,  // bool, icon cells only
        SymbolNameRole,                  // QString, icon cells only
        RowBackgroundRole,               // int, AudioRowBackground
        CellStyleRole,                   // int, AudioCellStyle
        SingleLineRole,                  // bool
        IndentRole,                      // int, points (data and header)
        ColumnWidthRole,                 // header: int points, invalid when stretching
    };

    explicit AudioTableModel(QObject* parent = nullptr);

    // Replaces rows and columns (a model reset).
    template <typename Entry>
    void setRows(std::vector<Entry> rows, const AudioColumnSet<Entry>& columnSet);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    struct Column {
        QString label;
        std::optional<int> width;
        AudioColumnAlignment alignment = AudioColumnAlignment::leading;
        std::function<QString(int)> value;
        std::function<bool(int)> isEnabled;
        bool rowNumber = false;
        std::optional<int> indent;
        AudioCellStyle style = AudioCellStyle::subheadline;
        bool singleLine = false;
    };
    struct Table {
        int rows = 0;
        std::vector<Column> columns;
        std::function<bool(int)> tintedRow;
    };

    void replace(Table table);
    static int headerIndent(const Column& column);

    Table table_;
};

template <typename Entry>
void AudioTableModel::setRows(std::vector<Entry> rows, const AudioColumnSet<Entry>& columnSet)
{
    // The cell functions share the rows, so the table owns its entries.
    const auto entries = std::make_shared<const std::vector<Entry>>(std::move(rows));
    Table table;
    table.rows = static_cast<int>(entries->size());
    for (const ColumnDef<Entry>& def : columnSet.columns) {
        Column column{def.label, def.width, def.alignment, {}, {}, def.rowNumber, def.indent, def.style,
                      def.singleLine};
        if (def.value) column.value = [entries, f = def.value](int row) { return f((*entries)[row]); };
        if (def.isEnabled) column.isEnabled = [entries, f = def.isEnabled](int row) { return f((*entries)[row]); };
        table.columns.push_back(std::move(column));
    }
    if (columnSet.tintedRow) {
        table.tintedRow = [entries, f = columnSet.tintedRow](int row) { return f((*entries)[row]); };
    }
    replace(std::move(table));
}

// Ready columns the tables share.
template <typename Entry>
ColumnDef<Entry> audioTextColumn(QString caption, std::optional<int> width, AudioColumnAlignment alignment,
                                 std::function<QString(const Entry&)> value,
                                 AudioCellStyle style = AudioCellStyle::subheadline)
{
    ColumnDef<Entry> column;
    column.label = std::move(caption);
    column.width = width;
    column.alignment = alignment;
    column.value = std::move(value);
    column.style = style;
    return column;
}

template <typename Entry>
AudioColumnSet<Entry> audioColumns(std::vector<ColumnDef<Entry>> columns)
{
    AudioColumnSet<Entry> set;
    set.columns = std::move(columns);
    return set;
}

// "#" (30, centred): `value`, or the row's position from 1 without one.
template <typename Entry>
ColumnDef<Entry> audioNumberColumn(std::function<QString(const Entry&)> value = {})
{
    ColumnDef<Entry> column = audioTextColumn<Entry>(QStringLiteral("#"), 30, AudioColumnAlignment::center,
                                                     std::move(value),
                                                     AudioCellStyle::captionMonospacedDigitsSecondary);
    column.rowNumber = !column.value;
    return column;
}

// "Enabled" (60, centred): the enabled/disabled icon.
template <typename Entry>
ColumnDef<Entry> audioEnabledColumn(std::function<bool(const Entry&)> isEnabled)
{
    ColumnDef<Entry> column;
    column.label = QStringLiteral("Enabled");
    column.width = 60;
    column.alignment = AudioColumnAlignment::center;
    column.isEnabled = std::move(isEnabled);
    return column;
}

// A stretching text column (indented 8), "Speech Text" unless named.
template <typename Entry>
ColumnDef<Entry> audioSpeechColumn(std::function<QString(const Entry&)> value,
                                   QString caption = QStringLiteral("Speech Text"))
{
    return audioTextColumn<Entry>(std::move(caption), std::nullopt, AudioColumnAlignment::leading, std::move(value));
}

// The four-column report row: a name of the given width, the enabled icon
// (60, centred), the announcement type (56) and the speech text over the
// remaining width.
struct AudioReportRowCaptions {
    QString name;
    QString speech;
};

// The four text and flag fields are members of the entry.
template <typename Entry>
AudioColumnSet<Entry> reportRowColumns(const AudioReportRowCaptions& captions, int nameWidth, QString Entry::*name,
                                       bool Entry::*enabled, QString Entry::*type, QString Entry::*speech)
{
    auto text = [](QString Entry::*field) { return [field](const Entry& entry) { return entry.*field; }; };
    return audioColumns<Entry>(
        {audioTextColumn<Entry>(captions.name, nameWidth, AudioColumnAlignment::leading, text(name)),
         audioEnabledColumn<Entry>([enabled](const Entry& entry) { return entry.*enabled; }),
         audioTextColumn<Entry>(QStringLiteral("Type"), 56, AudioColumnAlignment::leading, text(type),
                                AudioCellStyle::captionSecondary),
         audioSpeechColumn<Entry>(text(speech), captions.speech)});
}

}  // namespace veltrana::app
