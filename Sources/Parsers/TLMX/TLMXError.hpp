#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace veltrana {

// The errors of the TLMX reader. what() is the user-facing description of
// the case.
class TLMXError : public std::runtime_error {
public:
    enum class Case : std::uint8_t {
        parseError,     // the document is not well-formed XML (or could not be read)
        invalidFormat,  // kept for callers that validate a document themselves; the reader never raises it
        fileNotFound,   // the file cannot be opened
    };

    // "XML parsing error: " + message
    static TLMXError parseError(std::string message);
    // "Invalid TLMX format: " + message
    static TLMXError invalidFormat(std::string message);
    // "TLMX file not found"
    static TLMXError fileNotFound();

    Case errorCase() const { return case_; }
    // The message the case carries, when it carries one.
    const std::optional<std::string>& message() const { return message_; }
    std::string description() const { return what(); }

private:
    TLMXError(Case c, const std::string& description, std::optional<std::string> message)
        : std::runtime_error(description), case_(c), message_(std::move(message)) {}

    Case case_;
    std::optional<std::string> message_;
};

}  // namespace veltrana
