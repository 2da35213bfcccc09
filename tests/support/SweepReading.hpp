#pragma once

#include <cstdint>
#include <vector>

#include "DamageSweep.hpp"
#include "support/TestSupport.hpp"
#include "synth/SyntheticLog.hpp"

namespace veltrana::test {

// How the command line reads `bytes` as a log, as the damage sweep holds
// the reading: for fixtures made in a test rather than read from a file.
inline sweep::ReadLog sweepReadingOf(const std::vector<std::uint8_t>& bytes) {
    TempDir dir;
    synth::writeBytes(dir.file("log.TLM"), bytes);
    return sweep::readLog(dir.file("log.TLM"));
}

}  // namespace veltrana::test
