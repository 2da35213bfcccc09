/*
 * Formats printf-style text in the C locale. Every public function ends in vappend, which switches
 * the calling thread to one shared locale object, formats, and appends to the caller's string. The
 * others only set up the argument list or the string it fills.
 */
#include "Core/Support/Format.hpp"

#include <clocale>
#include <cstdio>
#include <locale.h>

namespace veltrana {
namespace {

// A C locale object created once; uselocale() switches only the calling
// thread, so formatting stays correct while another thread changes its own.
locale_t cLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// The destructor puts the thread's previous locale back on every way out of the scope, early
// returns included.
class ScopedCLocale {
public:
    ScopedCLocale() : previous_(uselocale(cLocale())) {}
    ~ScopedCLocale() { uselocale(previous_); }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t previous_;
};

void vappend(std::string& out, const char* format, std::va_list args) {
    ScopedCLocale scoped;
    char stackBuffer[256];
    std::va_list copy;
    // vsnprintf uses up the list it is given, so the first pass takes a copy and `args` stays good
    // for a second.
    va_copy(copy, args);
    int n = std::vsnprintf(stackBuffer, sizeof stackBuffer, format, copy);
    va_end(copy);
    if (n < 0) return;
    // `n` leaves out the terminating null: 255 characters fit the buffer, 256 need the second
    // pass.
    if (static_cast<size_t>(n) < sizeof stackBuffer) {
        out.append(stackBuffer, static_cast<size_t>(n));
        return;
    }
    size_t old = out.size();
    // The extra byte takes vsnprintf's terminating null and is cut off again below.
    out.resize(old + static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data() + old, static_cast<size_t>(n) + 1, format, args);
    out.resize(old + static_cast<size_t>(n));
}

}  // namespace

std::string vcformat(const char* format, std::va_list args) {
    std::string out;
    vappend(out, format, args);
    return out;
}

std::string cformat(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::string out;
    vappend(out, format, args);
    va_end(args);
    return out;
}

void cformatAppend(std::string& out, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    vappend(out, format, args);
    va_end(args);
}

std::string hexUpper(unsigned long long value) { return cformat("%llX", value); }

}  // namespace veltrana
