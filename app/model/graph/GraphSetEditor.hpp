#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "model/support/HexColor.hpp"

namespace veltrana::app {

class TelemetryViewModel;

// The editor's display copy of one Y-axis parameter.
struct GraphEditorParameterRow {
    QString id;
    QString systemName;  // empty: none chosen
    RgbaComponents color;
    bool enabled = true;
    bool scaleSync = false;
    std::optional<double> yMinOverride;
    std::optional<double> yMaxOverride;
};

struct GraphEditorSetRow {
    QString id;
    QString name;
    QString xAxis;
    std::vector<GraphEditorParameterRow> parameters;
};

struct GraphParameterChoice {
    QString systemName;
    QString displayName;
};
struct GraphParameterGroup {
    QString category;
    std::vector<GraphParameterChoice> parameters;
};

struct GraphNamedColor {
    const char* name;
    const char* hex;
};

inline constexpr int kGraphSetMaxParameters = 6;
// What a new parameter takes: entry (parameters before it) modulo 6.
inline constexpr std::array<const char*, 6> kGraphParameterPalette{"#0000FF", "#FF0000", "#00FF00",
                                                                   "#FFA500", "#800080", "#FFC0CB"};
// The colour menu's twelve named colours.
inline constexpr std::array<GraphNamedColor, 12> kGraphCommonColors{{{"Blue", "#007AFF"},
                                                                     {"Red", "#FF3B30"},
                                                                     {"Green", "#34C759"},
                                                                     {"Orange", "#FF9500"},
                                                                     {"Purple", "#AF52DE"},
                                                                     {"Pink", "#FF2D55"},
                                                                     {"Yellow", "#FFCC00"},
                                                                     {"Cyan", "#32ADE6"},
                                                                     {"Mint", "#00C7BE"},
                                                                     {"Indigo", "#5856D6"},
                                                                     {"Teal", "#30B0C7"},
                                                                     {"Brown", "#A2845E"}}};
// Shown for a stored colour text that cannot be read.
inline constexpr const char* kGraphFallbackColorHex = "#007AFF";

QString graphPaletteColor(std::size_t parametersBefore);
// "<n> parameter", with "s" unless n is 1.
QString graphParameterBadge(std::size_t count);
QString graphColorHex(const RgbaComponents& color);
// A whole text that is one finite number in the C locale; anything else
// (blanks around it, a decimal comma, "inf", "nan", an overflow) is none.
std::optional<double> parseGraphAxisBound(const QString& text);
// The field text of a stored bound: 100 gives "100.0".
QString graphAxisBoundText(std::optional<double> value);

// The graph-set editor of the settings: a display copy of the resolved graph
// sets, reloaded after every edit it hands to the view model. Main thread.
class GraphSetEditor : public QObject {
    Q_OBJECT

public:
    explicit GraphSetEditor(TelemetryViewModel& viewModel, QObject* parent = nullptr);
    ~GraphSetEditor() override;

    const std::vector<GraphEditorSetRow>& graphSets() const { return graphSets_; }
    void loadGraphSets();

    bool isExpanded(const QString& setId) const { return expandedSetIds_.count(setId) > 0; }
    void toggleExpanded(const QString& setId);

    const std::optional<QString>& editingSetId() const { return editingSetId_; }
    void startRenaming(const QString& setId);
    // An empty name keeps the old one; renaming ends in every case.
    void finishRenaming(const QString& setId, const QString& name);

    void addNewGraphSet();
    void deleteGraphSet(const QString& setId);
    void updateXAxis(const QString& setId, const QString& xAxis);
    void addYAxisParameter(const QString& setId);
    void deleteYAxisParameter(const QString& setId, const QString& parameterId);
    // A row's change (its override values are not part of it): saves the
    // whole list with the parameter replaced; a set or parameter no longer
    // resolved saves nothing.
    void updateParameter(const QString& setId, const GraphEditorParameterRow& row);
    // A colour change from the colour dialog: saved 250 ms after the last
    // one, the last colour winning, so a drag writes the file once.
    void updateParameterColorSoon(const QString& setId, const GraphEditorParameterRow& row);
    void flushPendingColorSave();
    bool hasPendingColorSave() const { return pendingColor_.has_value(); }
    // Min and max field texts on Return; false when nothing was saved
    // (maximum not above the minimum).
    bool commitOverrides(const QString& parameterId, const QString& minText, const QString& maxText);

    std::vector<QString> availableXAxisOptions() const;
    std::set<QString> systemNamesWithData() const;
    std::vector<GraphParameterGroup> groupedParameters(const QString& xAxis) const;
    // The user's name of a system name, else its formatted name.
    QString displayName(const QString& systemName) const;

    TelemetryViewModel& viewModel() const { return viewModel_; }

signals:
    void graphSetsChanged();
    void editingChanged();

private:
    TelemetryViewModel& viewModel_;
    std::vector<GraphEditorSetRow> graphSets_;
    std::set<QString> expandedSetIds_;
    std::optional<QString> editingSetId_;
    QTimer colorSaveTimer_;
    std::optional<std::pair<QString, GraphEditorParameterRow>> pendingColor_;
};

}  // namespace veltrana::app
