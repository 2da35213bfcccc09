#pragma once

#include <cstdint>
#include <string>

namespace veltrana {

// Number texts of the files we write. None of them depends on the process
// locale, and all append to a buffer so that documents of millions of lines
// are built without a temporary string per number.

// The shortest decimal that reads back as the same double, whole values
// keeping ".0": 35.0, 47.3769, -8.5, 100000.0. Magnitudes from 1e-4 up to
// (not including) 1e16 are written in fixed notation; outside that range an
// exponent is used ("1e-05", "1.5e+16"). "nan", "inf" and "-inf" for the
// values that have no decimal.
void appendShortestDecimal(std::string& out, double value);
std::string shortestDecimal(double value);

// The same text printf's "%.<decimals>f" gives in the C locale (correctly
// rounded, ties to even), without going through printf.
void appendFixed(std::string& out, double value, int decimals);
std::string fixedDecimal(double value, int decimals);
// The same, also for a NaN with its sign bit set, which printf writes as
// "-nan": the texts the program prints keep exactly what printf gave.
void appendFixedAsPrinted(std::string& out, double value, int decimals);

// Plain decimal integers.
void appendInteger(std::string& out, std::int64_t value);
void appendUnsigned(std::string& out, std::uint64_t value);

}  // namespace veltrana
