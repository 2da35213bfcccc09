#include "model/gridrows/GridColumns.hpp"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "model/support/SummaryFormatting.hpp"

namespace veltrana::app {

const std::array<std::pair<const char*, const char*>, 53> kGridColumnCatalogue{{
    {"GPS_LOC", "latitude"},
    {"GPS_LOC", "longitude"},
    {"GPS_LOC", "altitude"},
    {"GPS_LOC", "course"},
    {"GPS_STATS", "speed"},
    {"GPS_STATS", "distance"},
    {"GPS_STATS", "numSats"},
    {"VARIO_ALTIMETER", "altitude"},
    {"VARIO_ALTIMETER", "climbRate"},
    {"ESC", "RPM"},
    {"ESC", "voltage"},
    {"ESC", "current"},
    {"ESC", "temperatureFET"},
    {"ESC", "throttle"},
    {"SMART_BATTERY", "voltage"},
    {"SMART_BATTERY", "current"},
    {"SMART_BATTERY", "capacity"},
    {"SMART_BATTERY", "remainingCapacity"},
    {"SMART_BATTERY", "cell1"},
    {"SMART_BATTERY", "cell2"},
    {"SMART_BATTERY", "cell3"},
    {"SMART_BATTERY", "cell4"},
    {"SMART_BATTERY", "cell5"},
    {"SMART_BATTERY", "cell6"},
    {"SMART_BATTERY", "cell7"},
    {"SMART_BATTERY", "cell8"},
    {"ESC", "fuelPercent"},
    {"RX_TELEM", "rxVoltage"},
    {"RX_TELEM", "holds"},
    {"RX_TELEM", "rx1_frameloss"},
    {"RX_TELEM", "rx2_frameloss"},
    {"RX_TELEM", "rx3_frameloss"},
    {"RX_TELEM", "rx4_frameloss"},
    {"RX_TELEM", "rxCombined_frameloss"},
    {"STANDARD_TELEM", "dBm_A"},
    {"STANDARD_TELEM", "RSSI"},
    {"STANDARD_TELEM", "voltage"},
    {"STANDARD_TELEM", "temperature"},
    {"STANDARD_TELEM", "rfPower"},
    {"STANDARD_TELEM", "linkQuality"},
    {"STANDARD_TELEM", "linkSNR"},
    {"STANDARD_TELEM", "rfMode"},
    {"STANDARD_TELEM", "downlinkRSSI"},
    {"STANDARD_TELEM", "downlinkQuality"},
    {"STANDARD_TELEM", "downlinkSNR"},
    {"STANDARD_TELEM", "antenna"},
    {"ACCELEROMETER", "gForceX"},
    {"ACCELEROMETER", "gForceY"},
    {"ACCELEROMETER", "gForceZ"},
    {"GYRO", "gyroX"},
    {"GYRO", "gyroY"},
    {"GYRO", "gyroZ"},
    {"COMPUTED", "gpsHeadingToModel"},
}};

namespace {

GridColumnSpec namedGridColumn(const QString& sensor, const QString& field, bool enabled,
                               const std::map<QString, QString>& userNames, const SystemNameLookup& systemName)
{
    GridColumnSpec column;
    column.id = sensor + QLatin1Char('.') + field;
    column.systemName = (systemName ? systemName(column.id) : std::nullopt).value_or(column.id);
    column.sensorName = sensor;
    column.fieldName = field;
    auto userName = userNames.find(column.systemName);
    column.displayName = userName != userNames.end() ? userName->second : formatSystemName(column.systemName);
    column.enabled = enabled;
    return column;
}

}  // namespace

bool gridColumnSortsBefore(const GridColumnSpec& a, const GridColumnSpec& b)
{
    // QString's operator< compares UTF-16 code units, i.e. character codes.
    if (a.sensorName != b.sensorName) return a.sensorName < b.sensorName;
    return a.fieldName < b.fieldName;
}

GridColumnList buildGridColumns(const std::optional<config::GridDisplay>& gridDisplay,
                                const std::map<QString, QString>& userNames, const SystemNameLookup& systemName)
{
    GridColumnList columns;
    std::set<QString> configured;
    if (gridDisplay) {
        for (const auto& item : gridDisplay->columns) {
            const QString sensor = QString::fromStdString(item.sensor);
            for (const std::string& field : item.fieldOrder) {
                columns.push_back(namedGridColumn(sensor, QString::fromStdString(field), true, userNames, systemName));
                configured.insert(columns.back().id);
            }
        }
    }
    GridColumnList disabled;
    for (const auto& [sensor, field] : kGridColumnCatalogue) {
        const QString id = QLatin1String(sensor) + QLatin1Char('.') + QLatin1String(field);
        if (configured.count(id)) continue;
        disabled.push_back(namedGridColumn(QLatin1String(sensor), QLatin1String(field), false, userNames, systemName));
    }
    std::stable_sort(disabled.begin(), disabled.end(), gridColumnSortsBefore);
    columns.insert(columns.end(), disabled.begin(), disabled.end());
    return columns;
}

OrderedJson gridDisplayJSON(const GridColumnList& columns)
{
    OrderedJson groups = OrderedJson::array();
    QString sensor;
    std::vector<std::string> fields;
    auto closeGroup = [&] {
        if (fields.empty()) return;
        OrderedJson fieldMap = OrderedJson::object();
        for (const std::string& field : fields) fieldMap[field] = "last";
        groups.push_back({{"sensor", sensor.toStdString()}, {"fields", fieldMap}, {"fieldOrder", fields}});
        fields.clear();
    };
    for (const GridColumnSpec& column : columns) {
        if (!column.enabled) continue;
        if (fields.empty() || column.sensorName != sensor) {
            closeGroup();
            sensor = column.sensorName;
        }
        fields.push_back(column.fieldName.toStdString());
    }
    closeGroup();
    return OrderedJson{{"columns", groups}};
}

OrderedJson userNamesJSON(const GridColumnList& columns)
{
    OrderedJson names = OrderedJson::object();
    for (const GridColumnSpec& column : columns) names[column.systemName.toStdString()] = column.displayName.toStdString();
    return names;
}

std::map<QString, QString> textUserNames(const std::optional<OrderedJson>& section)
{
    std::map<QString, QString> names;
    if (!section || !section->is_object()) return names;
    for (auto entry = section->begin(); entry != section->end(); ++entry) {
        if (entry.value().is_string()) {
            names[QString::fromStdString(entry.key())] = QString::fromStdString(entry.value().get<std::string>());
        }
    }
    return names;
}

GridColumnList gridColumnsInCatalogueOrder(const GridColumnList& columns)
{
    GridColumnList ordered;
    for (const auto& [sensor, field] : kGridColumnCatalogue) {
        const QString id = QLatin1String(sensor) + QLatin1Char('.') + QLatin1String(field);
        auto found = std::find_if(columns.begin(), columns.end(), [&id](const GridColumnSpec& c) { return c.id == id; });
        if (found != columns.end()) ordered.push_back(*found);
    }
    return ordered;
}

GridColumnList gridColumnsEnabling(const GridColumnList& columns, const std::vector<QString>& ids)
{
    GridColumnList enabled;
    for (const QString& id : ids) {
        auto found = std::find_if(columns.begin(), columns.end(), [&id](const GridColumnSpec& c) { return c.id == id; });
        if (found == columns.end()) continue;
        enabled.push_back(*found);
        enabled.back().enabled = true;
    }
    GridColumnList disabled;
    for (const GridColumnSpec& column : columns) {
        if (std::find(ids.begin(), ids.end(), column.id) != ids.end()) continue;
        disabled.push_back(column);
        disabled.back().enabled = false;
    }
    std::stable_sort(disabled.begin(), disabled.end(), gridColumnSortsBefore);
    enabled.insert(enabled.end(), disabled.begin(), disabled.end());
    return enabled;
}

bool gridShowsEverySensor(const GridColumnList& columns, ConfigLevel source)
{
    return source == ConfigLevel::defaultConfig &&
           std::none_of(columns.begin(), columns.end(), [](const GridColumnSpec& column) { return column.enabled; });
}

}  // namespace veltrana::app
