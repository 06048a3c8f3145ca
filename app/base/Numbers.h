#pragma once
// Number conventions shared by the whole program: half-to-even rounding, the
// shortest decimal text written to files, the store and the receiver (always a
// decimal point), and the readers that accept a decimal point or comma.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvex {

// Rounds to the nearest integer, halves to even (2.5 -> 2, 3.5 -> 4).
double RoundHalfEven(double value);
// Rounds to `decimals` decimals, halves to even.
double RoundHalfEven(double value, int decimals);
// Half-to-even conversion to a 32-bit integer, clamped to its range.
int32_t ToInt32HalfEven(double value);

// Shortest general form with up to 15 significant digits and a decimal point:
// 10, 1.5, 0.001, 499.973.
QString FormatShortest(double value);
// Fixed decimals with a decimal point whatever the locale.
QString FormatFixed(double value, int decimals);

// The leading number of `text`, with a decimal point (each reader decides
// first which commas become points): an optional sign, digits with an
// optional point, an optional exponent. The one definition of a number that
// every reader of the program shares.
struct LeadingNumber {
    enum Range { kFits, kTooLarge, kTooSmall };  // kTooSmall: a negative exponent beyond a double
    std::size_t length = 0;  // characters taken; 0 when `text` does not start with a number
    double value = 0;        // with its sign; 0 when it does not fit
    Range range = kFits;
};
LeadingNumber ReadLeadingNumber(std::string_view text);

// Every "," becomes "." and the leading number is taken; leading blanks are
// skipped and nothing numeric gives 0. "12,5 dB" -> 12.5.
double ParseDecimal(const QString& text);

// Strict readers for stored values: the whole trimmed text must be a number
// (a decimal point or comma accepted); anything else is nullopt so the caller
// can keep its field.
std::optional<double> ToDoubleStrict(const QString& text);
std::optional<int32_t> ToInt32Strict(const QString& text);
// "1", "0", "-1", "True", "False" (any case) and other numbers (non-zero is true).
std::optional<bool> ToBoolStrict(const QString& text);

}  // namespace tarvex
