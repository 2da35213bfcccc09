#pragma once

#include <array>
#include <string>
#include <string_view>

#include "Core/Configuration/JsonDecoding.hpp"

namespace veltrana {

class OutputLogger;

// The keys of the seven sections the configuration levels (per-log file,
// model file, user file, defaults) resolve from the most specific level
// that really holds them, in the level manager's order.
inline constexpr std::array<std::string_view, 7> levelSectionKeys{
    "gridDisplay", "userNames", "graphConfig", "mapSettings", "outputSettings", "flightDetection", "modelParameters"};

// Whether a section says it is not set at its level and is taken from the
// next one: an object whose "_inherit" holds true.
bool isMarkedInherited(const OrderedJson& section);

// Sets each of the seven sections of `root` (a JSON object) to
// {"_inherit": true}, replacing whatever it held; other members stay.
void markSectionsAsInherited(OrderedJson& root);

// A newly created per-log file takes every level section from the levels
// above it: marks the file at `tcfPath` as markSectionsAsInherited does and
// writes it back atomically. An existing file (wasNewlyCreated false) is
// never marked, and a file that is missing, unreadable, not JSON or not a
// JSON object is left alone. A failed write leaves the file as it was and is
// logged to `output` when given. Returns whether the file was marked.
bool markPilotSectionsAsInherited(const std::string& tcfPath, bool wasNewlyCreated, OutputLogger* output = nullptr);

}  // namespace veltrana
