#pragma once

#include "model/radio-setup/ServoRowDef.hpp"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>
#include <set>
#include <vector>

namespace veltrana::app {

struct ServoRowEntry {
    QString id;
    bool enabled = true;

    bool operator==(const ServoRowEntry&) const = default;
};

// The channel table's rows and their order, as the user chose them. One per
// window, shared by the channel table and the settings page that edits it.
// Every change of `rows` is written at once to the QSettings value
// "ServoRowConfig": compact JSON bytes, one single-member object per row,
// [{"NameLong":true},{"NameShort":true},{"SourceId":false},…]. Ids the
// catalogue does not know are kept and written back. Main thread only.
class ServoRowConfig : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kSettingsKey = "ServoRowConfig";

    // Reads the stored value; a missing or malformed one gives every
    // catalogue row, shown, in catalogue order. Writes nothing.
    explicit ServoRowConfig(QObject* parent = nullptr);

    const std::vector<ServoRowEntry>& rows() const { return rows_; }
    // Replaces the rows, stores them and signals.
    void setRows(std::vector<ServoRowEntry> rows);

    // The definitions of the shown rows the catalogue knows, in row order.
    std::vector<ServoRowDef> activeRowDefs() const;
    // Shows or hides the first row with that id; an unknown id changes nothing.
    void setEnabled(const QString& id, bool enabled);
    // Moves the shown rows at `source` (positions among the shown rows) to
    // before the shown row at `destination` (the count of shown rows: after
    // the last). A destination among the moved rows puts them after the last
    // remaining shown row. Hidden rows keep their places; positions outside
    // the shown rows are ignored.
    void moveRows(const std::set<int>& source, int destination);

    // The stored form of `rows`, and its reading (none when malformed).
    static QByteArray encode(const std::vector<ServoRowEntry>& rows);
    static std::optional<std::vector<ServoRowEntry>> decode(const QByteArray& bytes);
    static std::vector<ServoRowEntry> defaultRows();

signals:
    void rowsChanged();

private:
    void save() const;

    std::vector<ServoRowEntry> rows_;
};

}  // namespace veltrana::app
