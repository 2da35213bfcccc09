#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veltrana::tlmx {

// Where a long TLMX document can be read as two halves side by side.

// The elements around the document's first sensor element, outermost
// first; none when the document is not plain UTF-8 without a document type
// or has no sensor near its start.
std::optional<std::vector<std::string>> enclosingFirstSensor(int fd, std::uint64_t toRead);

// Where a sensor element starts a line, at or past `share` of the
// document's first `toRead` bytes.
std::optional<std::uint64_t> recordStartPast(int fd, std::uint64_t toRead, double share);

}  // namespace veltrana::tlmx
