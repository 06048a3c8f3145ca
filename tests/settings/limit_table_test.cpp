// The predefined-limit logic: what the dialog opens with and what OK writes.
#include <gtest/gtest.h>

#include "settings/LimitTable.h"
#include "settings/MeasSettings.h"

using namespace tarvex;

namespace {

// The limits fill channels in order from channel 1, and any channel not named keeps its default.
// The frequency is set only in one-channel mode, so four channels keep their default frequencies.
void Channels(cMeasSettings& s, bool four, std::initializer_list<double> limits, double frequency = 150) {
    s.MCM = four;
    s.SetToDefault();
    int n = 1;
    for (double l : limits)
        s.GetChannelMeasSetting(n++).Limit_dBuV = l;
    if (!four) s.GetChannelMeasSetting(1).SetFrequency_kHz(frequency);
}

}  // namespace

// Limits that match a row exactly select that category. A single channel off by 1 dB, 61 instead
// of 60, gives kUserDefinedLimit.
TEST(LimitTable, FourChannelsOpenWithTheMatchingCategory) {
    const struct {
        std::initializer_list<double> limits;
        int32_t category;
    } cases[] = {{{66, 56, 56, 60}, 0},
                 {{70, 63, 63, 68}, 3},
                 {{76, 69, 69, 74}, 4},
                 {{66, 56, 56, 61}, kUserDefinedLimit}};
    for (const auto& c : cases) {
        cMeasSettings s;
        Channels(s, true, c.limits);
        const LimitTableState st = OpenLimitTable(s);
        EXPECT_TRUE(st.fourChannel);
        EXPECT_EQ(st.category, c.category);
    }
}

// At 150 kHz the frequency row is fixed at 0 and cannot be changed, and a limit of 80 matches
// category 1. Choosing category 4 and applying writes 76. At 1400 kHz the row is 2 and 56 matches
// category 0.
TEST(LimitTable, OneChannelFixesAKnownFrequency) {
    cMeasSettings s;
    Channels(s, false, {80}, 150);
    LimitTableState st = OpenLimitTable(s);
    EXPECT_EQ(st.frequencyRow, 0);
    EXPECT_FALSE(st.frequencyEnabled);
    EXPECT_EQ(st.category, 1);  // "Additional Terminals"
    EXPECT_EQ(OneChannelLimitText(st, s), QString::fromUtf8("80 dB\u00B5V"));
    st.category = 4;
    ApplyLimitTable(st, s);
    EXPECT_EQ(s.GetChannelMeasSetting(1).Limit_dBuV, 76);

    Channels(s, false, {56}, 1400);
    st = OpenLimitTable(s);
    EXPECT_EQ(st.frequencyRow, 2);
    EXPECT_EQ(st.category, 0);
}

// 200 kHz has no row, so the row stays editable and the category is user-defined. Applying without
// a category keeps 61.5, while category 2 at row 1 shows and writes 59.
TEST(LimitTable, OneChannelAtAnotherFrequencyStaysUserDefined) {
    cMeasSettings s;
    Channels(s, false, {61.5}, 200);
    LimitTableState st = OpenLimitTable(s);
    EXPECT_TRUE(st.frequencyEnabled);
    EXPECT_EQ(st.frequencyRow, 0);
    EXPECT_EQ(st.category, kUserDefinedLimit);
    EXPECT_EQ(OneChannelLimitText(st, s), QString::fromUtf8("61.5 dB\u00B5V"));
    ApplyLimitTable(st, s);  // OK without a category: nothing changes
    EXPECT_EQ(s.GetChannelMeasSetting(1).Limit_dBuV, 61.5);
    st.category = 2;
    st.frequencyRow = 1;
    EXPECT_EQ(OneChannelLimitText(st, s), QString::fromUtf8("59 dB\u00B5V"));
    ApplyLimitTable(st, s);
    EXPECT_EQ(s.GetChannelMeasSetting(1).Limit_dBuV, 59);
}

// The four-channel texts write "dBuV", where one channel uses the micro sign. Category 1 writes 80
// to channel 1 and 74 to the other three.
TEST(LimitTable, FourChannelTextsAndOk) {
    cMeasSettings s;
    Channels(s, true, {66, 56, 57.5, 60});
    LimitTableState st = OpenLimitTable(s);
    ASSERT_EQ(st.category, kUserDefinedLimit);
    EXPECT_EQ(FourChannelLimitTexts(st, s)[2], "57.5 dBuV");
    st.category = 1;
    const auto texts = FourChannelLimitTexts(st, s);
    EXPECT_EQ(texts[0], "80 dBuV");
    EXPECT_EQ(texts[3], "74 dBuV");
    ApplyLimitTable(st, s);
    const double expected[] = {80, 74, 74, 74};
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(s.GetChannelMeasSetting(n).Limit_dBuV, expected[n - 1]);
}
