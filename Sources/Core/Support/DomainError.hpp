#pragma once

#include <stdexcept>
#include <string>

namespace veltrana {

// An error with a domain and a numeric code (the TLM reader's "TLMParser"
// errors, the configuration loader's "UnifiedConfig" errors). what() is the
// user-facing text.
class DomainError : public std::runtime_error {
public:
    DomainError(std::string domain, int code, const std::string& message)
        : std::runtime_error(message), domain_(std::move(domain)), code_(code) {}

    const std::string& domain() const { return domain_; }
    int code() const { return code_; }
    std::string message() const { return what(); }

private:
    std::string domain_;
    int code_;
};

// A failure the platform reports while reading or writing a file, passed on
// with the platform's own description.
class FileSystemError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace veltrana
