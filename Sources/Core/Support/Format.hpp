#pragma once

#include <cstdarg>
#include <string>

namespace veltrana {

// printf-style formatting that always uses the C locale, whatever the process
// locale is: the application runs under Qt, which sets the C library locale
// from the environment, and every number we print or write must use a dot.
std::string cformat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string vcformat(const char* format, std::va_list args);

// Appends to an existing buffer; used on hot paths to avoid a temporary.
void cformatAppend(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Upper-case hexadecimal without padding ("%llX").
std::string hexUpper(unsigned long long value);

}  // namespace veltrana
