#pragma once

#include <string>
#include <vector>

#include "Core/Support/Instant.hpp"
#include "Parsers/FrSky/FrSkyLinkScales.hpp"
#include "Parsers/FrSky/FrSkyRows.hpp"

namespace veltrana {

// One session of a FrSky CSV log as read: a run of rows without a pause of
// the session gap or more, numbered from 1 in file order.
struct FrSkySession {
    int sessionNumber = 0;
    std::string modelName;
    Instant baseTimestamp;              // the first record's instant
    FrSkyRows records;                  // file order; instants never decrease
    frsky::LinkScales linkScales;       // how its signal columns read, by their titles
};

}  // namespace veltrana
