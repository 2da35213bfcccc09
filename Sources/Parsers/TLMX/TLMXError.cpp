/*
 * Builds each error from its case, a readable description and, except for a missing file, the bare
 * message.
 */
#include "Parsers/TLMX/TLMXError.hpp"

namespace veltrana {

TLMXError TLMXError::parseError(std::string message) {
    // Made before the call, since the message is moved away there.
    std::string description = "XML parsing error: " + message;
    return TLMXError(Case::parseError, description, std::move(message));
}

TLMXError TLMXError::invalidFormat(std::string message) {
    std::string description = "Invalid TLMX format: " + message;
    return TLMXError(Case::invalidFormat, description, std::move(message));
}

TLMXError TLMXError::fileNotFound() { return TLMXError(Case::fileNotFound, "TLMX file not found", std::nullopt); }

}  // namespace veltrana
