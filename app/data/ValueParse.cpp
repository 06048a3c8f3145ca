#include "data/ValueParse.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/Numbers.h"
#include "data/WordBytes.h"

// x86-64 with GCC or clang: a vector path for the lines the program writes,
// chosen at run time on processors with AVX2.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TARVEX_VECTOR_VALUE_LINES 1
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>
#endif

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

// The bytes at the end of a text whose lines are left to the caller.
constexpr std::size_t kEndRoom = 40;

// The rule, eight bytes at a time: any processor.
std::size_t PortableValueLines(std::string_view text, float* out, std::size_t max, std::size_t& taken) {
    // Line ends are found 8 bytes at a time, apart from the parsing, so that
    // lines do not wait for each other's parse. A line is taken when its
    // "\n" is more than 40 bytes from the end: the parser reads up to 32
    // bytes from a line start. (The vector path stops at the same line.)
    taken = 0;
    if (text.size() <= kEndRoom) return 0;
    const char* const begin = text.data();
    const char* const limit = begin + text.size() - kEndRoom;
    const char* line = begin;
    std::size_t n = 0;
    for (const char* scan = line; n < max && scan < limit; scan += 8) {
        const uint64_t x = LoadWord(scan) ^ 0x0A0A0A0A0A0A0A0Au;
        // The high bit of each "\n" byte, exactly (no carries between bytes).
        uint64_t ends = ~(((x & 0x7F7F7F7F7F7F7F7Fu) + 0x7F7F7F7F7F7F7F7Fu) | x) & 0x8080808080808080u;
        while (ends != 0) {
            const char* const nl = scan + std::countr_zero(ends) / 8;
            ends &= ends - 1;
            if (nl >= limit) break;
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

#ifdef TARVEX_VECTOR_VALUE_LINES

// The vector path takes the lines the program writes, in a few dozen
// instructions each instead of about 140: one 16-byte load per line is
// classified, the shape looked up in a table, the line compared with the
// shape's bytes, and its digits gathered and combined by multiply-adds. A
// line of any other shape goes to WrittenValue and CommonValue, so the
// values are the portable path's, bit for bit.

// One line shape: a blank or "-", 1 to 7 integer digits, a point, fraction
// digits (at most 7 digits in all), then "", " ", "\r" or " \r" and "\n".
// Each 16-byte pattern stands twice, for a line in each half of a 32-byte
// register (two lines at once).
struct alignas(64) LineShape {
    uint8_t expect[32];     // the bytes that are no digits, the point as "."
    uint8_t care[32];       // the bits of each byte compared (none for digits and past the "\n")
    uint8_t gather[32];     // the digit values to bytes 0..7, the last in byte 7, zeros ahead
    double divisor;         // 10^fraction digits, negative after a "-"
    unsigned length = ~0u;  // the position of the "\n"; no line's for no shape
    unsigned digits = 0;    // bit k: byte k is a digit
};

// Key of a line: bits 0..8 the digits among its first 9 bytes, bit 9 a "\r"
// (or "-") as its last byte before the "\n", bit 10 a "-" (or "\r") first,
// bits 11..14 the position of its "\n". The table compare settles the rest.
constexpr unsigned kKeyBits = 15;

struct ShapeTable {
    std::array<uint8_t, std::size_t{1} << kKeyBits> index{};  // 0: no shape
    std::vector<LineShape> shapes;
    ShapeTable() {
        shapes.push_back({});
        for (const bool negative : {false, true}) {
            for (int intDigits = 1; intDigits <= 7; ++intDigits) {
                for (int fraction = 0; intDigits + fraction <= 7; ++fraction) {
                    for (const std::string_view tail : {"", " ", "\r", " \r"})
                        Add(negative, intDigits, fraction, tail);
                }
            }
        }
    }
    void Add(bool negative, int intDigits, int fraction, std::string_view tail) {
        LineShape s{};
        std::string line(1, negative ? '-' : ' ');
        line += std::string(static_cast<std::size_t>(intDigits), '0') + '.' +
                std::string(static_cast<std::size_t>(fraction), '0') + std::string(tail) + '\n';
        unsigned digits = 0;
        int nextDigit = 8 - intDigits - fraction;
        std::fill(std::begin(s.gather), std::begin(s.gather) + 16, uint8_t{0x80});
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '0') {
                digits |= 1u << i;
                s.gather[nextDigit++] = static_cast<uint8_t>(i);
                continue;
            }
            s.expect[i] = static_cast<uint8_t>(line[i]);
            s.care[i] = line[i] == '.' ? 0xFD : 0xFF;  // "." 0x2E or "," 0x2C
        }
        const std::size_t nl = line.size() - 1;
        const unsigned last = line[nl - 1] == '\r' ? 1u : 0u;
        const unsigned key =
            digits | last << 9 | (negative ? 1u : 0u) << 10 | static_cast<unsigned>(nl) << 11;
        static constexpr double kPow10[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
        s.divisor = negative ? -kPow10[fraction] : kPow10[fraction];
        s.length = static_cast<unsigned>(nl);
        s.digits = digits;
        for (uint8_t* pattern : {s.expect, s.care, s.gather})
            std::copy(pattern, pattern + 16, pattern + 16);
        index[key] = static_cast<uint8_t>(shapes.size());
        shapes.push_back(s);
    }
};

// A line the table does not take: WrittenValue's and CommonValue's shapes.
// Out of the vector loop, which keeps its constants in registers.
[[gnu::noinline]] bool OtherValueLine(const char* line, const char* nl, float& out) {
    double v = 0;
    if (!WrittenValue(line, nl, v) && !CommonValue(line, nl, v)) return false;
    out = static_cast<float>(v);
    return true;
}

const ShapeTable& Shapes() {
    static const ShapeTable table;
    return table;
}

__attribute__((target("avx2,bmi,bmi2"))) std::size_t VectorValueLines(std::string_view text, float* out,
                                                                      std::size_t max, std::size_t& taken) {
    const ShapeTable& table = Shapes();
    const LineShape* last = &table.shapes[0];  // the usual shape
    const LineShape* candidate = last;         // the shape of the last line that was not the usual one
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* line = begin;
    std::size_t n = 0;
    const __m256i newline = _mm256_set1_epi8('\n');
    __m256i zeros = _mm256_set1_epi8('0'), nines = _mm256_set1_epi8(9);
    __m128i cr = _mm_set1_epi8('\r'), minus = _mm_set1_epi8('-');
    // Opaque to the compiler, so that it keeps them in registers instead of
    // building each again in the loop after every call.
    asm("" : "+x"(zeros), "+x"(nines), "+x"(cr), "+x"(minus));
    const __m128i zero = _mm256_castsi256_si128(zeros), nine = _mm256_castsi256_si128(nines);
    const __m256i tens2 = _mm256_set1_epi16(0x010A);              // bytes 10, 1
    const __m256i hundreds2 = _mm256_set1_epi32(0x00010064);      // words 100, 1
    const __m256i tenThousands2 = _mm256_set1_epi32(0x00012710);  // words 10000, 1
    const __m128i tens = _mm256_castsi256_si128(tens2), hundreds = _mm256_castsi256_si128(hundreds2);
    const __m128i tenThousands = _mm256_castsi256_si128(tenThousands2);
    // Line ends 64 bytes at a time, in blocks that end more than kEndRoom
    // bytes ahead of the end (each line start then has the 32 readable bytes
    // CommonValue needs); the portable path takes the lines after them.
    for (const char* scan = begin; n < max && end - scan > static_cast<std::ptrdiff_t>(64 + kEndRoom);
         scan += 64) {
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(scan));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(scan + 32));
        uint64_t ends =
            static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, newline))) |
            static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, newline))))
                << 32;
        // No more lines than `max` leaves room for: the lowest line ends only.
        if (const std::size_t room = max - n;
            room < 64 && static_cast<std::size_t>(std::popcount(ends)) > room)
            ends = _pdep_u64((uint64_t{1} << room) - 1, ends);
        while (ends != 0) {
            // Two lines at once, both of the usual shape, in the halves of
            // one register; a division of two lanes is two divisions.
            if (const uint64_t rest = _blsr_u64(ends); rest != 0) {
                const char* const nl1 = scan + _tzcnt_u64(ends);
                const char* const nl2 = scan + _tzcnt_u64(rest);
                const LineShape* const s = last;
                if (static_cast<unsigned>(nl1 - line) == s->length &&
                    static_cast<unsigned>(nl2 - nl1 - 1) == s->length) {
                    const __m256i x = _mm256_inserti128_si256(
                        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line))),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(nl1 + 1)), 1);
                    const __m256i d = _mm256_sub_epi8(x, zeros);
                    const auto digitBytes = static_cast<uint32_t>(
                        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(d, nines), d)));
                    if (_bzhi_u32(digitBytes, s->length) == s->digits &&
                        _bzhi_u32(digitBytes >> 16, s->length) == s->digits &&
                        _mm256_testz_si256(
                            _mm256_xor_si256(x,
                                             _mm256_load_si256(reinterpret_cast<const __m256i*>(s->expect))),
                            _mm256_load_si256(reinterpret_cast<const __m256i*>(s->care)))) {
                        const __m256i g = _mm256_shuffle_epi8(
                            d, _mm256_load_si256(reinterpret_cast<const __m256i*>(s->gather)));
                        const __m256i quads = _mm256_madd_epi16(_mm256_maddubs_epi16(g, tens2), hundreds2);
                        const __m256i eights =
                            _mm256_madd_epi16(_mm256_packus_epi32(quads, quads), tenThousands2);
                        const __m128i both = _mm_unpacklo_epi32(_mm256_castsi256_si128(eights),
                                                                _mm256_extracti128_si256(eights, 1));
                        const __m128d values = _mm_div_pd(_mm_cvtepi32_pd(both), _mm_set1_pd(s->divisor));
                        _mm_storel_pi(reinterpret_cast<__m64*>(out + n), _mm_cvtpd_ps(values));
                        n += 2;
                        line = nl2 + 1;
                        ends = _blsr_u64(rest);
                        continue;
                    }
                }
            }
            const char* const nl = scan + _tzcnt_u64(ends);
            ends = _blsr_u64(ends);
            const auto length = static_cast<unsigned>(nl - line);
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line));
            const __m128i d = _mm_sub_epi8(x, zero);
            const auto digitBytes =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, nine), d)));
            // Most lines have the usual shape; the table is asked only when
            // that does not fit. A shape becomes the usual one when two lines
            // in a row have it, so that a line shorter by a trailing zero now
            // and then does not cost its successor.
            const LineShape* s = last;
            if (length != s->length || _bzhi_u32(digitBytes, length) != s->digits) {
                s = &table.shapes[0];
                if (length >= 3 && length <= 12) {
                    const auto marks = static_cast<unsigned>(
                        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, minus))));
                    const unsigned key = (_bzhi_u32(digitBytes, length) & 0x1FFu) |
                                         ((marks >> (length - 1)) & 1u) << 9 | (marks & 1u) << 10 |
                                         length << 11;
                    s = &table.shapes[table.index[key]];
                    if (s == candidate) last = s;
                    candidate = s;
                }
            }
            if (s->length == length &&
                _mm_testz_si128(_mm_xor_si128(x, _mm_load_si128(reinterpret_cast<const __m128i*>(s->expect))),
                                _mm_load_si128(reinterpret_cast<const __m128i*>(s->care)))) {
                const __m128i g =
                    _mm_shuffle_epi8(d, _mm_load_si128(reinterpret_cast<const __m128i*>(s->gather)));
                const __m128i pairs = _mm_maddubs_epi16(g, tens);
                const __m128i quads = _mm_madd_epi16(pairs, hundreds);
                const __m128i eight = _mm_madd_epi16(_mm_packus_epi32(quads, quads), tenThousands);
                out[n++] = static_cast<float>(static_cast<double>(_mm_cvtsi128_si32(eight)) / s->divisor);
            } else if (OtherValueLine(line, nl, out[n])) {
                ++n;
            } else {
                taken = static_cast<std::size_t>(line - begin);
                return n;
            }
            line = nl + 1;
        }
    }
    // The last lines as the portable path reads them: both stop at the same line.
    std::size_t rest = 0;
    n += PortableValueLines(std::string_view(line, static_cast<std::size_t>(end - line)), out + n, max - n,
                            rest);
    taken = static_cast<std::size_t>(line - begin) + rest;
    return n;
}

bool HasVectorPath() {
    static const bool has =
        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
    return has;
}

#endif

}  // namespace

std::size_t ReadCommonValueLines(std::string_view text, float* out, std::size_t max, std::size_t& taken) {
#ifdef TARVEX_VECTOR_VALUE_LINES
    if (HasVectorPath()) return VectorValueLines(text, out, max, taken);
#endif
    return PortableValueLines(text, out, max, taken);
}

std::size_t ReadCommonValueLinesPortable(std::string_view text, float* out, std::size_t max,
                                         std::size_t& taken) {
    return PortableValueLines(text, out, max, taken);
}

bool ValueLinesVectorised() {
#ifdef TARVEX_VECTOR_VALUE_LINES
    return HasVectorPath();
#else
    return false;
#endif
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

bool ReadValueLine(std::string_view line, double& value) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return false;
    // The number's characters as LeadingValue takes them (the first comma as
    // a point); the shared reader must take every one of them, and only
    // blanks may follow.
    std::size_t end = first;
    bool comma = false;
    for (; end < line.size(); ++end) {
        const char c = line[end];
        if (c == ',') {
            if (comma) break;
            comma = true;
        } else if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) {
            break;
        }
    }
    if (line.find_first_not_of(" \t", end) != std::string_view::npos) return false;
    std::string_view token = line.substr(first, end - first);
    // Longer than any float needs: LeadingValue refuses it too.
    char copy[64];
    if (token.size() > sizeof copy) return false;
    std::memcpy(copy, token.data(), token.size());
    if (comma) *std::find(copy, copy + token.size(), ',') = '.';
    const LeadingNumber n = ReadLeadingNumber(std::string_view(copy, token.size()));
    if (n.length == 0 || n.length != token.size()) return false;
    bool ok = true;
    value = LeadingValue(line, ok);
    return ok;
}

}  // namespace tarvex
