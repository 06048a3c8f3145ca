// The ranges the settings pages accept, shared with tarvex-cli.
#include <gtest/gtest.h>

#include <cmath>

#include "settings/EntryRules.h"
#include "settings/MeasSettings.h"

using namespace tarvex;

TEST(EntryRules, RangesAndTheirMessages) {
    const struct {
        SettingEntry entry;
        double value;
        const char* refusal;  // nullptr: accepted
    } cases[] = {
        {SettingEntry::Limit, 0, nullptr},
        {SettingEntry::Limit, 200, nullptr},
        {SettingEntry::Limit, 200.5, "Invalid value for limit!\r\nValid values: 0 - 200"},
        {SettingEntry::Limit, -0.1, "Invalid value for limit!\r\nValid values: 0 - 200"},
        {SettingEntry::PkMargin, -100, nullptr},
        {SettingEntry::PkMargin, 100.01,
         "Invalid value for Margin of PK Detector!\r\nValid values: -100 - +100"},
        {SettingEntry::ChannelCorrection, -1,
         "Invalid value for Channel Correction!\r\nValid values: 0 - 100"},
        {SettingEntry::ChannelCorrection, 100, nullptr},
        {SettingEntry::ClickRate, 1000, nullptr},
        {SettingEntry::ClickRate, 5000, "Invalid value for click rate!\r\nValid values: 0 - 1000"},
        {SettingEntry::NumberOfClicks, 1000, nullptr},
        {SettingEntry::NumberOfClicks, 1001, "Invalid value for clicks!\r\nValid values: 1 - 1000"},
        {SettingEntry::NumberOfClicks, 0, "Invalid value for clicks!\r\nValid values: 1 - 1000"},
        {SettingEntry::Frequency, 0.001, nullptr},
        {SettingEntry::Frequency, 0, "Invalid value for frequency!\r\nValid values: above 0 kHz"},
        {SettingEntry::Limit, NAN, "Invalid value for limit!\r\nValid values: 0 - 200"},
    };
    for (const auto& c : cases) {
        const auto refusal = RefuseEntry(c.entry, c.value);
        if (c.refusal == nullptr) {
            EXPECT_FALSE(refusal) << c.value;
        } else {
            EXPECT_EQ(refusal.value_or("accepted"), QString(c.refusal)) << c.value;
        }
    }
}

TEST(EntryRules, DurationAndEdition) {
    EXPECT_TRUE(DurationValid(4, 0, 0));
    EXPECT_FALSE(DurationValid(4, 0, 1));
    EXPECT_FALSE(DurationValid(0, 0, 0));
    EXPECT_FALSE(DurationValid(0, 60, 0));
    EXPECT_TRUE(DurationValid(0, 2, 0));
    EXPECT_EQ(EditionCode("5"), 1);
    EXPECT_EQ(EditionCode("6"), 0);
    EXPECT_EQ(EditionCode("7"), 2);
    EXPECT_FALSE(EditionCode("6.5"));
}

TEST(EntryRules, SettingsAreCheckedChannelByChannelThenTheClickRate) {
    cMeasSettings s;
    s.MCM = true;
    s.SetToDefault();
    EXPECT_FALSE(RefuseSettings(s));
    s.GetChannelMeasSetting(3).dblChannelCorrection = 101;
    EXPECT_EQ(RefuseSettings(s).value_or(""),
              "Channel 3: Invalid value for Channel Correction!\r\nValid values: 0 - 100");
    s.GetChannelMeasSetting(3).dblChannelCorrection = 0;
    s.SetdblUserDefinedClickRate(5000);
    EXPECT_FALSE(RefuseSettings(s)) << "not checked while N is measured";
    s.N_Type = 1;
    EXPECT_TRUE(RefuseSettings(s));
}
