#pragma once

#include "model/setup/SetupJson.hpp"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace veltrana::app {

// One property row of the channel table: the channel member it shows and how
// a channel's dictionary becomes the cell text.
struct ServoRowDef {
    using Extract = std::function<QString(const SetupJson& servo, std::int64_t channelIndex, const SetupJson& rawJSON)>;

    QString id;     // the channel member ("Balance.Points" for a member of "Balance")
    QString label;  // the row's caption
    Extract extract;

    // The 20 rows in catalogue order, which is also the default table order.
    static std::vector<ServoRowDef> allRows();
    // True while the channel is as the transmitter creates it: no source,
    // function n on channel n, no names, no sub trim, not reversed.
    static bool isDefault(const SetupJson& servo, std::int64_t channelIndex);
    // A name from the channel's function, else from its source; may be empty.
    static QString derivedName(const SetupJson& servo, bool shortForm);
    // The text of an absent or unusable value: "—".
    static QString missingValue();
};

}  // namespace veltrana::app
