/*
 * Checks the number helpers: half-to-even rounding, lenient parsing that takes the leading number
 * with a comma or a point, strict converters that return an empty result when text does not
 * convert, duration formatting and parsing, and output that does not change under a decimal-comma
 * locale.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "CommaLocale.h"
#include "base/MainModule.h"
#include "base/Numbers.h"
#include "settings/MeasSettings.h"

using namespace tarvex;

// Exact halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, while 2.5001 gives 3. With
// one decimal, 1.25 gives 1.2. Out-of-range values clamp, with 1e20 giving INT32_MAX, and NaN
// gives 0.
TEST(Rounding, HalvesGoToEven) {
    const struct {
        double in, out;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {2.4999, 2}, {2.5001, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
    EXPECT_DOUBLE_EQ(RoundHalfEven(1.25, 1), 1.2);
    EXPECT_DOUBLE_EQ(RoundHalfEven(1.35, 1), 1.4);
    EXPECT_EQ(ToInt32HalfEven(1e20), INT32_MAX);
    EXPECT_EQ(ToInt32HalfEven(std::nan("")), 0);
}

// Leading spaces are skipped, a comma or a point is the decimal mark, and trailing text is
// ignored. Text that starts with no number, an exponent out of range, nan, inf or a lone sign all
// give 0. In "1e" the incomplete exponent is dropped, giving 1.
TEST(Numbers, ParseDecimalTakesTheLeadingNumber) {
    const struct {
        const char* in;
        double out;
    } cases[] = {{"12,5 dB", 12.5}, {"1.5", 1.5},  {"  -3,25x", -3.25}, {"dB 12", 0},
                 {"", 0},           {"1e3", 1000}, {"1e", 1},           {".5", 0.5},
                 {"1e999", 0},      {"nan", 0},    {"inf", 0},          {"-", 0},
                 {"+7", 7}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ParseDecimal(c.in), c.out) << c.in;
}

// The whole text must convert, though outer spaces are allowed. ToInt32Strict rounds "2.5" to 2
// and refuses values beyond int32. ToBoolStrict takes any nonzero number as true and TRUE or false
// in any case, and refuses other words such as "yes".
TEST(Numbers, StrictReadersRefuseWhatDoesNotConvert) {
    EXPECT_EQ(ToDoubleStrict(" 1,5 "), 1.5);
    EXPECT_EQ(ToDoubleStrict("10"), 10.0);
    for (const char* bad : {"", "abc", "1.5x", "1e999", "nan", "1,5,5"})
        EXPECT_FALSE(ToDoubleStrict(bad)) << bad;
    EXPECT_EQ(ToInt32Strict("2.5"), 2);
    EXPECT_EQ(ToInt32Strict("-7"), -7);
    EXPECT_FALSE(ToInt32Strict("9999999999"));
    const struct {
        const char* in;
        bool out;
    } flags[] = {{"1", true}, {"0", false}, {"-1", true}, {"TRUE", true}, {"false", false}, {"2", true}};
    for (const auto& f : flags)
        EXPECT_EQ(ToBoolStrict(f.in), f.out) << f.in;
    EXPECT_FALSE(ToBoolStrict("yes"));
}

// The length is the number of characters consumed. Unlike ParseDecimal, this reader stops at a
// comma ("1,5" reads 1 character) and takes no leading space (" 1" reads 0). Overflow and
// underflow report value 0 with kTooLarge or kTooSmall.
TEST(Numbers, LeadingNumberTellsLengthAndRange) {
    const struct {
        const char* in;
        std::size_t length;
        double value;
        LeadingNumber::Range range;
    } cases[] = {{"1.5e3x", 5, 1500, LeadingNumber::kFits},  {"+.5 dB", 3, 0.5, LeadingNumber::kFits},
                 {"-7.", 3, -7, LeadingNumber::kFits},       {"1e", 1, 1, LeadingNumber::kFits},
                 {"1,5", 1, 1, LeadingNumber::kFits},        {"-1e999", 6, 0, LeadingNumber::kTooLarge},
                 {"1e-999", 6, 0, LeadingNumber::kTooSmall}, {"e5", 0, 0, LeadingNumber::kFits},
                 {"-.", 0, 0, LeadingNumber::kFits},         {" 1", 0, 0, LeadingNumber::kFits}};
    for (const auto& c : cases) {
        const LeadingNumber n = ReadLeadingNumber(c.in);
        EXPECT_EQ(n.length, c.length) << c.in;
        EXPECT_EQ(n.value, c.value) << c.in;
        EXPECT_EQ(n.range, c.range) << c.in;
    }
}

// The long form is H:MM:SS, so 7325 gives 2:02:05. The short form is MM:SS with unbounded minutes,
// so 1440 seconds gives "24:00". The overload splits 3725 into 1, 2 and 5, checked packed as
// 10205. ParseDuration inverts the long form and reads "" as 0.
TEST(Numbers, DurationsBothWays) {
    const struct {
        int32_t seconds;
        bool shortForm;
        const char* text;
    } cases[] = {{7325, false, "2:02:05"},
                 {0, false, "0:00:00"},
                 {1440, true, "24:00"},
                 {59, true, "00:59"},
                 {14400, false, "4:00:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatDuration(c.seconds, c.shortForm), c.text) << c.seconds;
    int32_t h = 0, m = 0, s = 0;
    FormatDuration(3725, h, m, s, false);
    EXPECT_EQ(h * 10000 + m * 100 + s, 10205);
    EXPECT_EQ(ParseDuration("1:02:05"), 3725);
    EXPECT_EQ(ParseDuration("0:02:00"), 120);
    EXPECT_EQ(ParseDuration(FormatDuration(14399)), 14399);
    EXPECT_EQ(ParseDuration(""), 0);
}

// Under a decimal-comma C locale, formatting still writes a point, and parsing accepts either
// mark. The test is skipped when no such locale can be built, and it puts the C locale back at its
// end.
TEST(Numbers, DecimalCommaLocaleChangesNothingThatLeavesTheProgram) {
    if (!test::UseDecimalCommaLocale()) GTEST_SKIP() << "no German locale can be built here";
    EXPECT_EQ(FormatShortest(1.5), "1.5");
    EXPECT_EQ(FormatFixed(2.25, 2), "2.25");
    EXPECT_DOUBLE_EQ(ParseDecimal("1.5"), 1.5);
    EXPECT_DOUBLE_EQ(ParseDecimal("1,5"), 1.5);
    EXPECT_EQ(ToDoubleStrict("499.973"), 499.973);
    test::RestoreCLocale();
}
