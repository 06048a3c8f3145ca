#pragma once
// Reading the sample values of a measurement file. ReadValueLine is the rule;
// ReadCommonValueLines is the fast path for the shapes the program writes,
// takes no line that ReadValueLine refuses and gives exactly what it gives.
#include <cstddef>
#include <string_view>

namespace tarvex {

// The leading number of a value line: blanks skipped, the first "," read as a
// point, then the program's number (ReadLeadingNumber of base/Numbers.h).
// Nothing numeric gives 0; `ok` is false when the number does not fit a float
// (1e999) or has more characters than any float needs.
double LeadingValue(std::string_view line, bool& ok);

// A value line read whole: optional blanks (spaces, tabs), one number, optional
// blanks, and nothing else. True with the number LeadingValue gives in
// `value`; false for a line without a number, with anything after its number
// (" 8x5 ", " 85junk ", a NUL byte, a second number " 33.5 34.1 ") or with a
// number that does not fit a float. The line comes without its line end (LF,
// or CR LF).
bool ReadValueLine(std::string_view line, double& value);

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
