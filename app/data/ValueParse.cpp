#include "data/ValueParse.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "base/Numbers.h"
#include "data/WordBytes.h"

namespace tarvex {

namespace {

// [-]w / 10^decimals, correctly rounded: an exact integer (w < 10^15) divided
// by an exact power of ten, as the general reader gives it.
double ExactDecimal(uint64_t w, int decimals, bool negative) {
    static constexpr double kPow10[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double v = static_cast<double>(w) / kPow10[decimals];
    return negative ? -v : v;
}

// The run of decimal digits at `p` (8 readable bytes): its length, 8 when
// there are 8 or more (`value` then unset), else its value in `value`.
int DigitRun(const char* p, uint64_t& value) {
    const uint64_t t = LoadWord(p) - 0x3030303030303030u;
    // A byte that is no digit has t >= 10 (or wrapped below 0): the high bit
    // of t or of t + 0x76 is set. Bytes behind it may be garbled by borrows
    // and carries; only the first counts.
    const uint64_t other = (t | (t + 0x7676767676767676u)) & 0x8080808080808080u;
    if (other == 0) return 8;
    const int n = std::countr_zero(other) / 8;
    if (n == 0) {
        value = 0;
        return 0;
    }
    // The n digit values as the last n bytes of a word of 8, zeros ahead, then
    // combined pairwise: 8 digits to 4 of 2, to 2 of 4, to one number.
    uint64_t d = t << (8 * (8 - n));
    d = (d * 10 + (d >> 8)) & 0x00FF00FF00FF00FFu;
    d = (d * 100 + (d >> 16)) & 0x0000FFFF0000FFFFu;
    value = (d * 10000 + (d >> 32)) & 0xFFFFFFFFu;
    return n;
}

// A value line in its common form (see ReadCommonValueLines) from `s` (32
// readable bytes) to the "\n" at `nl`: true and its value in `v`.
bool CommonValue(const char* s, const char* nl, double& v) {
    static constexpr uint64_t kPow10Int[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    std::size_t j = 0;
    while (s[j] == ' ' || s[j] == '\t') {
        if (++j > 8) return false;
    }
    const bool negative = s[j] == '-';
    j += negative ? 1 : 0;
    // Integer and fraction digits, up to 7 each, eight bytes at a time.
    uint64_t integer = 0, fraction = 0;
    const int intDigits = DigitRun(s + j, integer);
    if (intDigits == 0 || intDigits == 8) return false;
    j += static_cast<std::size_t>(intDigits);
    int decimals = 0;
    if (s[j] == '.' || s[j] == ',') {
        decimals = DigitRun(s + j + 1, fraction);
        if (decimals == 8) return false;
        j += 1 + static_cast<std::size_t>(decimals);
    }
    if (s[j] == ' ') ++j;
    if (s[j] == '\r') ++j;
    if (s + j != nl) return false;
    v = ExactDecimal(integer * kPow10Int[decimals] + fraction, decimals, negative);
    return true;
}

// The shape the program itself writes: a blank or "-", then integer digits, a
// point or comma and fraction digits that together fit the next 8 bytes, then
// the line end with or without one blank ahead. Gives what CommonValue gives
// for such a line, in one pass over one word; false for any other shape (the
// caller then asks CommonValue). `s` has 32 readable bytes.
bool WrittenValue(const char* s, const char* nl, double& v) {
    constexpr uint64_t kHigh = 0x8080808080808080u;
    const bool negative = s[0] == '-';
    if (s[0] != ' ' && !negative) return false;
    const uint64_t x = LoadWord(s + 1);
    // The high bit of each byte that is an ASCII digit, exactly: the sums
    // stay inside their bytes.
    const uint64_t low7 = x & 0x7F7F7F7F7F7F7F7Fu;
    const uint64_t atLeast0 = low7 + 0x5050505050505050u;  // high bit: >= '0'
    const uint64_t above9 = low7 + 0x4646464646464646u;    // high bit: > '9'
    const uint64_t digit = atLeast0 & ~above9 & ~x & kHigh;
    const uint64_t other = ~digit & kHigh;
    // 1 to 7 integer digits, then a point or comma.
    if (other == 0 || (other & 0x80) != 0) return false;
    const int intDigits = std::countr_zero(other) / 8;
    const char point = static_cast<char>(x >> (8 * intDigits));
    if ((point | 2) != '.') return false;  // '.' or ','
    // The fraction digits run up to the next byte that is no digit, or to the
    // end of the word: a digit after that makes the line end check fail.
    const uint64_t afterPoint = other & (other - 1);
    const int end = std::countr_zero(afterPoint) / 8;  // 8 when none
    std::size_t j = 1 + static_cast<std::size_t>(end);
    if (s[j] == ' ') ++j;
    if (s[j] == '\r') ++j;
    if (s + j != nl) return false;
    // The digit values with the point taken out, the last one in the top
    // byte (the bytes from `end` on are shifted out).
    const uint64_t values = x & 0x0F0F0F0F0F0F0F0Fu;
    const uint64_t throughPoint = other ^ (other - 1);  // every bit up to the point's high bit
    const uint64_t joined = ((values & (throughPoint >> 8)) << 8) | (values & ~throughPoint);
    uint64_t d = joined << (64 - 8 * end);
    d = (d * 10 + (d >> 8)) & 0x00FF00FF00FF00FFu;
    d = (d * 100 + (d >> 16)) & 0x0000FFFF0000FFFFu;
    const uint64_t w = (d * 10000 + (d >> 32)) & 0xFFFFFFFFu;
    const int decimals = end - intDigits - 1;
    v = ExactDecimal(w, decimals, negative);
    return true;
}

// The value lines themselves, [-]digits[.digits] with up to 15 digits and then
// a blank or the end, without the general reader: an exact integer divided by
// an exact power of ten is the correctly rounded double, the number
// ReadLeadingNumber gives for the same text. False for any other shape.
bool ShortDecimal(std::string_view text, double& v) {
    std::size_t j = 0;
    const bool negative = j < text.size() && text[j] == '-';
    if (negative) ++j;
    uint64_t w = 0;
    int digits = 0, decimals = 0;
    bool point = false;
    for (; j < text.size(); ++j) {
        const char c = text[j];
        if (c >= '0' && c <= '9') {
            w = w * 10 + static_cast<uint64_t>(c - '0');
            ++digits;
            if (point) ++decimals;
        } else if ((c == '.' || c == ',') && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0 || digits > 15 || (j < text.size() && text[j] != ' ')) return false;
    v = ExactDecimal(w, decimals, negative);
    return true;
}

}  // namespace

std::size_t ReadCommonValueLines(std::string_view text, float* out, std::size_t max, std::size_t& taken) {
    // Line ends are found 8 bytes at a time, apart from the parsing, so that
    // lines do not wait for each other's parse. The parser reads up to 32
    // bytes from a line start, which is at most 8 bytes past a scan position.
    taken = 0;
    if (text.size() < 64) return 0;
    const char* const begin = text.data();
    const char* const limit = begin + text.size() - 40;
    const char* line = begin;
    std::size_t n = 0;
    for (const char* scan = line; n < max && scan < limit; scan += 8) {
        const uint64_t x = LoadWord(scan) ^ 0x0A0A0A0A0A0A0A0Au;
        // The high bit of each "\n" byte, exactly (no carries between bytes).
        uint64_t ends = ~(((x & 0x7F7F7F7F7F7F7F7Fu) + 0x7F7F7F7F7F7F7F7Fu) | x) & 0x8080808080808080u;
        while (ends != 0) {
            const char* const nl = scan + std::countr_zero(ends) / 8;
            ends &= ends - 1;
            double v = 0;
            if (!WrittenValue(line, nl, v) && !CommonValue(line, nl, v)) {
                taken = static_cast<std::size_t>(line - begin);
                return n;
            }
            out[n++] = static_cast<float>(v);
            line = nl + 1;
            if (n == max) break;
        }
    }
    taken = static_cast<std::size_t>(line - begin);
    return n;
}

double LeadingValue(std::string_view line, bool& ok) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    line.remove_prefix(i);
    double v = 0;
    if (ShortDecimal(line, v)) return v;
    // The characters a number may have, the first comma read as a point.
    char token[64];
    std::size_t n = 0;
    bool comma = false;
    for (char c : line) {
        if (c == ',') {
            if (comma) break;
            comma = true;
            c = '.';
        } else if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) {
            break;
        }
        if (n == sizeof token) {
            ok = false;  // more characters than any float needs
            return 0;
        }
        token[n++] = c;
    }
    const LeadingNumber number = ReadLeadingNumber(std::string_view(token, n));
    if (number.range == LeadingNumber::kTooSmall) return 0;  // too small to tell from 0
    if (number.range == LeadingNumber::kTooLarge || std::fabs(number.value) > FLT_MAX) {
        ok = false;
        return 0;
    }
    return number.value;
}

}  // namespace tarvex
