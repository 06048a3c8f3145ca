/*
 * Implements the program's number conventions: half-to-even rounding through the default
 * floating-point rounding mode, locale-free text through QString::number, and one leading-number
 * scanner shared by every reader. ReadLeadingNumber finds the extent of the sign, mantissa and
 * exponent by hand and lets std::from_chars convert it, so the C locale plays no part.
 * ParseDecimal and the strict readers first turn commas into points and then differ only in how
 * much of the text must be consumed and what an out-of-range value gives.
 */
#include "base/Numbers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tarvex {

double RoundHalfEven(double value) {
    // nearbyint follows the current rounding mode; the default mode is
    // round-to-nearest-even, and nothing in the program changes it.
    return std::nearbyint(value);
}

double RoundHalfEven(double value, int decimals) {
    // Infinite or NaN values, and values whose scaled product overflows, come back unchanged; 1.25
    // with one decimal scales to 12.5, rounds to 12 and gives 1.2.
    if (!std::isfinite(value)) return value;
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    if (!std::isfinite(scaled)) return value;
    return std::nearbyint(scaled) / scale;
}

int32_t ToInt32HalfEven(double value) {
    // NaN has no integer and gives 0; values at or beyond the int32 limits clamp, so 3e9 gives
    // 2147483647.
    if (std::isnan(value)) return 0;
    const double r = RoundHalfEven(value);
    if (r >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (r <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

QString FormatShortest(double value) {
    if (value == 0.0) return QStringLiteral("0");  // also turns -0 into 0
    // QString::number never uses the locale, so a point it is.
    QString s = QString::number(value, 'g', 15);
    return s;
}

QString FormatFixed(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

LeadingNumber ReadLeadingNumber(std::string_view text) {
    // Independent of the C locale, which Qt sets from the environment (strtod
    // would want a comma under a German locale).
    const char* const begin = text.data();
    const char* const last = begin + text.size();
    const char* p = begin;
    bool negative = false;
    if (p < last && (*p == '+' || *p == '-')) negative = *p++ == '-';
    const char* const mantissa = p;
    bool digits = false;
    while (p < last && *p >= '0' && *p <= '9')
        ++p, digits = true;
    if (p < last && *p == '.') {
        ++p;
        while (p < last && *p >= '0' && *p <= '9')
            ++p, digits = true;
    }
    LeadingNumber n;
    // Without a digit, a lone "." or "-" is no number and the length stays 0.
    if (!digits) return n;
    bool negativeExponent = false;
    // An exponent counts only when a digit follows its optional sign, so "5e" and "5e+x" read as 5
    // with length 1.
    if (p < last && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        if (q < last && (*q == '+' || *q == '-')) negativeExponent = *q++ == '-';
        if (q < last && *q >= '0' && *q <= '9') {
            while (q < last && *q >= '0' && *q <= '9')
                ++q;
            p = q;
        }
    }
    // from_chars takes no leading '+'; the sign is applied here.
    double v = 0;
    const auto r = std::from_chars(mantissa, p, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // When from_chars reports the value out of range, a negative exponent marks it kTooSmall
        // and anything else kTooLarge; the value stays 0 but the length still covers the text.
        n.range = negativeExponent ? LeadingNumber::kTooSmall : LeadingNumber::kTooLarge;
    } else if (r.ec != std::errc() || r.ptr != p) {
        return n;
    } else {
        n.value = negative ? -v : v;
    }
    n.length = static_cast<std::size_t>(p - begin);
    return n;
}

double ParseDecimal(const QString& text) {
    QByteArray s = text.toLatin1();
    // Every comma becomes a point, so "1,5" reads as 1.5, but "1,000" reads as 1.
    s.replace(',', '.');
    qsizetype i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    const LeadingNumber n =
        ReadLeadingNumber(std::string_view(s.constData(), static_cast<std::size_t>(s.size())).substr(i));
    // Beyond a double counts as nothing numeric.
    return n.range == LeadingNumber::kFits ? n.value : 0;
}

std::optional<double> ToDoubleStrict(const QString& text) {
    QByteArray s = text.trimmed().toLatin1();
    if (s.isEmpty()) return std::nullopt;
    s.replace(',', '.');
    const LeadingNumber n =
        ReadLeadingNumber(std::string_view(s.constData(), static_cast<std::size_t>(s.size())));
    // The number must consume the whole trimmed text: "12,5 dB" gives nullopt here, whereas
    // ParseDecimal reads it as 12.5.
    if (n.length != static_cast<std::size_t>(s.size()) || n.range != LeadingNumber::kFits)
        return std::nullopt;
    return n.value;
}

std::optional<int32_t> ToInt32Strict(const QString& text) {
    const auto v = ToDoubleStrict(text);
    if (!v) return std::nullopt;
    const double r = RoundHalfEven(*v);
    // Rounding comes before the range check, so "2.5" gives 2 and "2147483647.6" is refused.
    if (r > std::numeric_limits<int32_t>::max() || r < std::numeric_limits<int32_t>::min())
        return std::nullopt;
    return static_cast<int32_t>(r);
}

std::optional<bool> ToBoolStrict(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    const auto v = ToDoubleStrict(t);
    if (!v) return std::nullopt;
    // "0,0" is false and "2" is true; text such as "yes" gives nullopt.
    return *v != 0.0;
}

}  // namespace tarvex
