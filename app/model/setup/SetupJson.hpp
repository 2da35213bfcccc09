#pragma once

#include "model/support/JsonReads.hpp"

namespace veltrana::app {

// A setup file is kept as the JSON tree it was read as, members in file order;
// writers sort the keys.
using SetupJson = OrderedJson;

}  // namespace veltrana::app
