// The ranges the settings pages accept and the checks at the start of a
// run, shared with tarvex-cli.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "base/MsgStyle.h"
#include "settings/EntryRules.h"
#include "settings/MeasSettings.h"

using namespace tarvex;

namespace {

// These refusal texts come back both from RefuseEntry and from the start checks on typed entries,
// so the same wording is pinned along both paths.
const char* const kFrequencyRange = "Invalid value for frequency!\r\nValid values: 9 - 3000000 (whole kHz)";
const char* const kCorrectionRange = "Invalid value for Correction!\r\nValid values: -50 - +50";

// MCM is set before SetToDefault because it decides whether the defaults build one channel or
// four.
void SetDefaults(cMeasSettings& s, bool fourChannel) {
    s.MCM = fourChannel;
    s.SetToDefault();
}

// What a user types for the default settings.
StartEntries DefaultEntries(bool fourChannel) {
    // TypedEntriesOf turns settings into the strings the start form would hold, e.g. an
    // attenuation of 5 becomes "05".
    cMeasSettings s;
    SetDefaults(s, fourChannel);
    return TypedEntriesOf(s);
}

}  // namespace

TEST(EntryRules, RangesAndTheirMessages) {
    // Both bounds are inclusive: Limit accepts 0 and 200 but refuses 200.5. Frequency also has to
    // be whole kHz, so 150.5 and 0.001 are refused. NaN is refused for Limit and Correction with
    // the normal range message.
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
        {SettingEntry::Frequency, 9, nullptr},
        {SettingEntry::Frequency, 3000000, nullptr},
        {SettingEntry::Frequency, 0, kFrequencyRange},
        {SettingEntry::Frequency, 0.001, kFrequencyRange},
        {SettingEntry::Frequency, 8, kFrequencyRange},
        {SettingEntry::Frequency, 3000001, kFrequencyRange},
        {SettingEntry::Frequency, 150.5, kFrequencyRange},
        {SettingEntry::Correction, -50, nullptr},
        {SettingEntry::Correction, 50, nullptr},
        {SettingEntry::Correction, 50.01, kCorrectionRange},
        {SettingEntry::Correction, 500, kCorrectionRange},
        {SettingEntry::Limit, NAN, "Invalid value for limit!\r\nValid values: 0 - 200"},
        {SettingEntry::Correction, NAN, kCorrectionRange},
    };
    // value_or("accepted") makes a value that was wrongly accepted show up as "accepted" in the
    // failure, instead of reading an empty optional.
    for (const auto& c : cases) {
        const auto refusal = RefuseEntry(c.entry, c.value);
        if (c.refusal == nullptr) {
            EXPECT_FALSE(refusal) << c.value;
        } else {
            EXPECT_EQ(refusal.value_or("accepted"), QString(c.refusal)) << c.value;
        }
    }
}

// Read as hours, minutes, seconds, 4:00:00 is the longest duration accepted and 4:00:01 is
// refused. A zero duration and a minutes part of 60 are refused, while 0:02:00 passes.
TEST(EntryRules, DurationAndEdition) {
    EXPECT_TRUE(DurationValid(4, 0, 0));
    EXPECT_FALSE(DurationValid(4, 0, 1));
    EXPECT_FALSE(DurationValid(0, 0, 0));
    EXPECT_FALSE(DurationValid(0, 60, 0));
    EXPECT_TRUE(DurationValid(0, 2, 0));
    // DurationPart parses one box: a leading zero is fine, and text or an empty box gives -1.
    EXPECT_EQ(DurationPart("5"), 5);
    EXPECT_EQ(DurationPart("05"), 5);
    EXPECT_EQ(DurationPart("x"), -1);
    EXPECT_EQ(DurationPart(""), -1);
    // The codes do not follow the digits' order: "6" gives 0, "5" gives 1 and "7" gives 2. "6.5"
    // gives a false result.
    EXPECT_EQ(EditionCode("5"), 1);
    EXPECT_EQ(EditionCode("6"), 0);
    EXPECT_EQ(EditionCode("7"), 2);
    EXPECT_FALSE(EditionCode("6.5"));
}

// With four-channel defaults nothing is refused. Each later step adds a fault that is reported
// ahead of, or in place of, the earlier one.
TEST(EntryRules, SettingsAreCheckedCorrectionThenChannelByChannelThenTheClickRate) {
    cMeasSettings s;
    SetDefaults(s, true);
    EXPECT_FALSE(RefuseSettings(s));
    // A channel fault is prefixed with "Channel 3: ", its one-based index.
    s.GetChannelMeasSetting(3).dblChannelCorrection = 101;
    EXPECT_EQ(RefuseSettings(s).value_or(""),
              "Channel 3: Invalid value for Channel Correction!\r\nValid values: 0 - 100");
    // Correction is checked before the channels, so its message replaces channel 3's while both
    // are wrong.
    s.Correction = 500;
    EXPECT_EQ(RefuseSettings(s).value_or(""), kCorrectionRange);
    s.Correction = 0;
    s.GetChannelMeasSetting(3).dblChannelCorrection = 0;
    // With N_Type at its default the click rate of 5000 passes. After N_Type is set to 1 it is
    // refused.
    s.SetdblUserDefinedClickRate(5000);
    EXPECT_FALSE(RefuseSettings(s)) << "not checked while N is measured";
    s.N_Type = 1;
    EXPECT_TRUE(RefuseSettings(s));
}

// Each case changes one entry of what a user types for the default settings.
TEST(StartEntries, TheFirstRefusalWithItsTitle) {
    // Frequency has two refusals: a malformed entry (text, empty, non-whole) gets an OK-only box
    // with its own title. A whole number out of range gets the range text under "Error" with an
    // exclamation style.
    const char* const kFrequencyForm = "Please enter the frequency in the correct form";
    const char* const kAttenuation =
        "Please enter the level of the HF Attenuation in a correct form (e.g. 20) from 0 to 75";
    const char* const kDuration = "Invalid entry for meas duration!\r\nMaximum meas duration: 4:00:00";
    const char* const kRate = "Invalid value for click rate!\r\nValid values: 0 to below 30";
    // name feeds SCOPED_TRACE, type edits a fresh copy of the default entries, and a null message
    // means the run may start, with title and style unused.
    const struct {
        const char* name;
        std::function<void(StartEntries&)> type;
        const char* message;  // nullptr: the run may start
        const char* title;
        int32_t style;
    } cases[] = {
        {"as shown", [](StartEntries&) {}, nullptr, nullptr, 0},
        {"frequency abc", [](StartEntries& e) { e.frequency = "abc"; }, kFrequencyForm,
         "Error in frequency declaration", kMsgOkOnly},
        {"frequency empty", [](StartEntries& e) { e.frequency = ""; }, kFrequencyForm,
         "Error in frequency declaration", kMsgOkOnly},
        {"frequency 150.5", [](StartEntries& e) { e.frequency = "150.5"; }, kFrequencyForm,
         "Error in frequency declaration", kMsgOkOnly},
        {"frequency 0", [](StartEntries& e) { e.frequency = "0"; }, kFrequencyRange, "Error",
         kMsgExclamation},
        {"frequency 3000001", [](StartEntries& e) { e.frequency = "3000001"; }, kFrequencyRange, "Error",
         kMsgExclamation},
        {"frequency 30000", [](StartEntries& e) { e.frequency = "30000"; }, nullptr, nullptr, 0},
        {"attenuation 16",
         [](StartEntries& e) {
             // The typed attenuation is checked only when manualAttenuation is set. 16 and 5 are
             // refused although the message names 0 to 75, while 75 passes.
             e.manualAttenuation = true;
             e.attenuation = "16";
         },
         kAttenuation, "Error in HF attenuation declaration", kMsgOkOnly},
        {"attenuation 5",
         [](StartEntries& e) {
             e.manualAttenuation = true;
             e.attenuation = "5";
         },
         kAttenuation, "Error in HF attenuation declaration", kMsgOkOnly},
        {"attenuation 76",
         [](StartEntries& e) {
             e.manualAttenuation = true;
             e.attenuation = "76";
         },
         kAttenuation, "Error in HF attenuation declaration", kMsgOkOnly},
        {"attenuation 75",
         [](StartEntries& e) {
             e.manualAttenuation = true;
             e.attenuation = "75";
         },
         nullptr, nullptr, 0},
        {"automatic attenuation is not typed", [](StartEntries& e) { e.attenuation = "16"; }, nullptr,
         nullptr, 0},
        {"factor 0.50 counted",
         [](StartEntries& e) {
             // The factor is checked only when nType is 2: "0.50" is refused and "0.66" passes.
             // With the default nType, "0.50" is not looked at.
             e.nType = 2;
             e.factor = "0.50";
         },
         "Please enter factor f in a correct form (e.g. 0.5)", "Error in factor f declaration", kMsgOkOnly},
        {"factor 0.66 counted",
         [](StartEntries& e) {
             e.nType = 2;
             e.factor = "0.66";
         },
         nullptr, nullptr, 0},
        {"factor 0.50 while N is measured", [](StartEntries& e) { e.factor = "0.50"; }, nullptr, nullptr, 0},
        {"correction 500", [](StartEntries& e) { e.correction = "500"; }, kCorrectionRange, "Error",
         kMsgExclamation},
        {"correction abc", [](StartEntries& e) { e.correction = "abc"; }, kCorrectionRange, "Error",
         kMsgExclamation},
        {"correction -50,00", [](StartEntries& e) { e.correction = "-50,00"; }, nullptr, nullptr, 0},
        {"offered rate abc", [](StartEntries& e) { e.manualRate = "abc"; }, kRate, "Error", kMsgExclamation},
        {"offered rate -1", [](StartEntries& e) { e.manualRate = "-1"; }, kRate, "Error", kMsgExclamation},
        {"offered rate 30", [](StartEntries& e) { e.manualRate = "30"; }, "Please select a value < 30",
         "Error", kMsgExclamation},
        {"offered rate 29,9", [](StartEntries& e) { e.manualRate = "29,9"; }, nullptr, nullptr, 0},
        {"minutes 5",
         [](StartEntries& e) {
             // The one-channel defaults are 7200 s, so setting hours to 0 leaves a short duration
             // of minutes or seconds, and both are accepted.
             e.hours = "0";
             e.minutes = "5";
         },
         nullptr, nullptr, 0},
        {"seconds 7",
         [](StartEntries& e) {
             e.hours = "0";
             e.seconds = "7";
         },
         nullptr, nullptr, 0},
        {"hours 5", [](StartEntries& e) { e.hours = "5"; }, kDuration, "Error in time declaration",
         kMsgOkOnly},
        {"minutes 60", [](StartEntries& e) { e.minutes = "60"; }, kDuration, "Error in time declaration",
         kMsgOkOnly},
        {"minutes empty", [](StartEntries& e) { e.minutes = ""; }, kDuration, "Error in time declaration",
         kMsgOkOnly},
        {"0:00:00",
         [](StartEntries& e) {
             // 0:00:00 is refused as a duration, with the same message that names the 4:00:00
             // maximum.
             e.hours = "0";
             e.minutes = e.seconds = "00";
         },
         kDuration, "Error in time declaration", kMsgOkOnly},
        {"frequency before attenuation",
         [](StartEntries& e) {
             // Frequency is checked before attenuation, so with both wrong only the frequency
             // refusal comes back.
             e.frequency = "x";
             e.manualAttenuation = true;
             e.attenuation = "16";
         },
         kFrequencyForm, "Error in frequency declaration", kMsgOkOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from fresh one-channel defaults, so exactly one entry differs from
        // them.
        StartEntries e = DefaultEntries(false);
        c.type(e);
        const std::optional<EntryRefusal> refusal = CheckStartEntries(e);
        if (c.message == nullptr) {
            // On an unexpected refusal, its message is printed. value_or supplies an empty refusal
            // only so the expression compiles when there is none.
            EXPECT_FALSE(refusal) << refusal.value_or(EntryRefusal{}).message.toStdString();
            continue;
        }
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->message, c.message);
        EXPECT_EQ(refusal->title, c.title);
        EXPECT_EQ(refusal->style, c.style);
    }
}

// What tarvex-cli hands the start checks for its settings.
TEST(StartEntries, TypedForTheSettings) {
    // Defaults for one and four channels pass, so the command-line tool's unchanged settings
    // always start.
    for (bool four : {false, true}) {
        EXPECT_FALSE(CheckStartEntries(DefaultEntries(four))) << four;
    }
    cMeasSettings s;
    SetDefaults(s, false);
    // Each setting here is typed in the form its box expects: attenuation and minutes as two
    // digits, correction with its decimals, frequency as whole kHz.
    s.blnAttenuation = true;
    s.SetAttenuation(5);
    s.Duration_h = 0;
    s.Duration_m = 5;
    s.Correction = -1.25;
    s.GetChannelMeasSetting(1).SetFrequency_kHz(1400);
    const StartEntries e = TypedEntriesOf(s);
    EXPECT_EQ(e.attenuation, "05") << "the box takes two digits";
    EXPECT_EQ(e.minutes, "05");
    EXPECT_EQ(e.correction, "-1.25");
    EXPECT_EQ(e.frequency, "1400");
    EXPECT_FALSE(CheckStartEntries(e));

    // A stored Correction of 500 reaches the start checks as typed text and gets the same range
    // message as RefuseEntry.
    s.Correction = 500;
    EXPECT_EQ(CheckStartEntries(TypedEntriesOf(s)).value_or(EntryRefusal{}).message, kCorrectionRange);
    s.Correction = 0;
    // 5 hours exceeds the 4:00:00 maximum, so the typed entries are refused.
    s.Duration_h = 5;
    EXPECT_TRUE(CheckStartEntries(TypedEntriesOf(s))) << "at most 4:00:00";
}
