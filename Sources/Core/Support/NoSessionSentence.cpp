/*
 * Puts the caller's file text, unchanged, before a fixed English ending.
 */
#include "Core/Support/NoSessionSentence.hpp"

namespace veltrana {

std::string noSessionSentence(const std::string& file) {
    return file + " holds no telemetry session this program can read";
}

}  // namespace veltrana
