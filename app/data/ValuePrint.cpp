#include "data/ValuePrint.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "data/WordBytes.h"

namespace tarvex {

namespace {

// "%.7g" of a float in [1e-3, 1e7) with exact integer arithmetic: a saved
// four-hour channel has 57.6 million of them and the general formatter costs
// several times more. Writes up to 16 bytes at `out` (some past the number);
// returns the end of the number, or nullptr (use the general formatter)
// outside that range or when rounding carries into the exponent form.
char* SevenDigits(float a, char* out) {
    static constexpr double kPow10[] = {1e-3, 1e-2, 1e-1, 1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
    static constexpr uint64_t kInt10[] = {1,      10,      100,      1000,      10000,
                                          100000, 1000000, 10000000, 100000000, 1000000000};
    if (!(a >= 0.001f && a < 1e7f)) return nullptr;  // 0.001f is the least float >= 1e-3
    // a = M / 2^shift exactly, with the 24-bit significand M (a is normal here).
    const uint32_t bits = std::bit_cast<uint32_t>(a);
    const int biased = static_cast<int>(bits >> 23);
    const int shift = 150 - biased;
    if (shift <= 0) return nullptr;
    const uint64_t M = (bits & 0x7FFFFF) | 0x800000;
    // 10^e <= a < 10^(e+1): 2^p <= a < 2^(p+1) leaves floor(p log10 2) or one more.
    int e = ((biased - 127) * 1233) >> 12;
    if (static_cast<double>(a) >= kPow10[e + 4]) ++e;
    const uint64_t N = M * kInt10[6 - e];  // < 2^24 * 10^9 < 2^54
    uint64_t m = N >> shift;               // a * 10^(6-e): 7 integer digits
    const uint64_t rem = N & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    // Halves to even, as printf; without a branch, which random digits would
    // mispredict half of the time.
    m += static_cast<uint64_t>(rem > half) | (static_cast<uint64_t>(rem == half) & m & 1);
    if (m >= 10000000) return nullptr;  // carries into the exponent form
    // The 7 digits as bytes of one word, first digit lowest, built in
    // registers: lanes of 4, then 2, then 1 digit (m has a leading 0 digit
    // in the top lane, dropped at the end).
    const uint64_t quads = (m / 10000) | ((m % 10000) << 32);
    const uint64_t hundreds = ((quads * 5243) >> 19) & 0x0000007F0000007Fu;  // lane / 100 below 10^4
    const uint64_t pairs = hundreds | ((quads - hundreds * 100) << 16);
    const uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Fu;  // lane / 10 below 100
    const uint64_t digits = (tens | ((pairs - tens * 10) << 8)) >> 8;   // values 0..9, byte 7 zero
    uint64_t text = digits + 0x0030303030303030u;
    // Digits up to the last one that is not 0 (the first never is).
    const int kept = 8 - std::countl_zero(digits) / 8;
    if (e == 6) {
        StoreWord(out, text);  // an integer of 7 digits
        return out + 7;
    }
    if (e >= 0) {
        // Integer digits, ".", fraction digits: 8 bytes.
        const int point = 8 * (e + 1);
        const uint64_t integer = text & ((uint64_t{1} << point) - 1);
        text = integer | (uint64_t{'.'} << point) | ((text >> point) << (point + 8));
        StoreWord(out, text);
        const int fraction = kept - (e + 1);
        return fraction > 0 ? out + e + 2 + fraction : out + e + 1;
    }
    std::memcpy(out, "0.00", 4);  // NOLINT(bugprone-not-null-terminated-result): digits, no C string
    StoreWord(out + 1 - e, text);
    return out + 1 - e + kept;
}

}  // namespace

char* PrintNumber(char* out, float value) {
    *out++ = std::signbit(value) && value != 0 ? '-' : ' ';
    const float a = std::fabs(value);
    char* end = SevenDigits(a, out);
    if (!end) end = std::to_chars(out, out + 24, a, std::chars_format::general, 7).ptr;
    *end++ = ' ';
    return end;
}

void AppendPrintNumber(std::string& out, float value) {
    char buf[kPrintNumberRoom];
    out.append(buf, PrintNumber(buf, value));
}

void AppendPrintNumber(std::string& out, int64_t value) {
    out += value < 0 ? '-' : ' ';
    char buf[32];
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    const auto r = std::to_chars(buf, buf + sizeof buf, magnitude);
    out.append(buf, r.ptr);
    out += ' ';
}

}  // namespace tarvex
