#pragma once
// Reading the sample values of a measurement file. LeadingValue is the rule;
// ReadCommonValueLines is the fast path for the shapes the program writes,
// and gives exactly what LeadingValue gives for those lines.
#include <cstddef>
#include <string_view>

namespace tarvex {

// The leading number of a value line: blanks skipped, the first "," read as a
// point, then the program's number (ReadLeadingNumber of base/Numbers.h).
// Nothing numeric gives 0; `ok` is false when the number does not fit a float
// (1e999) or has more characters than any float needs.
double LeadingValue(std::string_view line, bool& ok);

// Value lines in their common form read from the start of `text`, up to
// `max` of them into `out`: up to 8 blanks or tabs, an optional "-", 1 to 7
// digits, optionally a point or comma and up to 7 digits, then the line end
// (LF, or CR LF) with or without one blank ahead. Each value is what
// LeadingValue gives for its line. Stops ahead of any other line and near the
// end of `text`, where a line may be cut (a line reader takes those); `taken`
// gets the bytes of the lines read. Returns how many were read.
// On x86-64 processors with AVX2, a vector path reads the lines the program
// writes; it gives what the portable path gives, value for value and line for
// line.
std::size_t ReadCommonValueLines(std::string_view text, float* out, std::size_t max, std::size_t& taken);

// The portable path on any processor, and whether ReadCommonValueLines takes
// the vector path here: for the tests that hold the two paths to each other.
std::size_t ReadCommonValueLinesPortable(std::string_view text, float* out, std::size_t max,
                                         std::size_t& taken);
bool ValueLinesVectorised();

}  // namespace tarvex
