#pragma once
// Writing numbers into a measurement file: the print-a-number rule. A blank or
// "-", the number (samples with at most 7 significant digits, counts as
// integers), one trailing blank; a decimal point whatever the locale.
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvex {

void AppendPrintNumber(std::string& out, float value);
void AppendPrintNumber(std::string& out, int64_t value);

// The print-a-number form of a sample at `out`, which has kPrintNumberRoom
// bytes; returns the end. The form AppendPrintNumber appends, without a copy.
inline constexpr std::size_t kPrintNumberRoom = 32;
char* PrintNumber(char* out, float value);

}  // namespace tarvex
