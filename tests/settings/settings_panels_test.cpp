// The rules of the main window's settings pages, without a window.
#include <gtest/gtest.h>

#include <vector>

#include "ScriptedMessages.h"
#include "base/UserInterface.h"
#include "settings/MeasSettings.h"
#include "settings/SettingsPanels.h"

using namespace tarvex;
using tarvex::test::ScriptedMessages;

namespace {

struct Receiver : IReceiverAttenuation {
    double reply = -1;
    // Each value passed to SetReceiverAttenuation, in call order, so a test can check both what
    // was asked and that nothing was asked.
    std::vector<double> sent;
    double SetReceiverAttenuation(double a) override {
        sent.push_back(a);
        return reply < 0 ? a : reply;
    }
};

// A page that passes every check (2:00:00, 40 clicks, manual attenuation 10, correction 0.00), so
// a test that changes one field knows any refusal comes from that field.
MeasPageFields ValidMeasPage() {
    MeasPageFields f;
    f.hours = "2";
    f.minutes = "00";
    f.seconds = "00";
    f.numberOfClicks = "40";
    f.manualAttenuation = true;
    f.attenuation = "10";
    f.correction = "0.00";
    return f;
}

QString TextFor(const PanelOutcome& out, PanelField field) {
    for (const auto& [f, t] : out.texts) {
        if (f == field) return t;
    }
    return "<none>";
}

}  // namespace

// A duration is taken only between zero and 4:00:00 with minutes in 0 to 59, and clicks only from
// 1 to 1000. The two kinds of refusal differ: a time error shows an OK-only box and sets the
// working duration to the maximum, while a click error shows an exclamation box, rewrites the
// clicks field to "40" and puts the focus there.
TEST(MeasPage, DurationAndClickCountLimits) {
    const struct {
        const char *h, *m, *s, *clicks;
        bool ok;
        const char* title;  // of the message, when refused
    } cases[] = {
        {"4", "00", "00", "40", true, ""},
        {"4", "00", "01", "40", false, "Error in time declaration"},
        {"0", "00", "00", "40", false, "Error in time declaration"},
        {"0", "60", "00", "40", false, "Error in time declaration"},
        {"5", "00", "00", "40", false, "Error in time declaration"},
        {"x", "10", "00", "40", false, "Error in time declaration"},
        {"0", "-1", "30", "40", false, "Error in time declaration"},
        {"1", "00", "00", "1000", true, ""},
        {"1", "00", "00", "1001", false, "Error"},
        {"1", "00", "00", "0", false, "Error"},
        {"1", "00", "00", "many", false, "Error"},
    };
    // Each case starts from fresh default settings, so a refusal in one case cannot leave a value
    // behind for the next.
    for (const auto& c : cases) {
        cMeasSettings tmp;
        tmp.MCM = false;
        tmp.SetToDefault();
        ScriptedMessages messages;
        MeasPageFields f = ValidMeasPage();
        f.hours = c.h;
        f.minutes = c.m;
        f.seconds = c.s;
        f.numberOfClicks = c.clicks;
        const PanelOutcome out = UpdateTmpMeasSettings(f, tmp, messages);
        SCOPED_TRACE(std::string(c.h) + ":" + c.m + ":" + c.s + " clicks " + c.clicks);
        EXPECT_EQ(out.ok, c.ok);
        if (c.ok) {
            EXPECT_TRUE(messages.shown.empty());
            continue;
        }
        // One refused entry gives exactly one message box.
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].title, c.title);
        // The title alone tells which of the two refusals happened.
        if (QString(c.title) == "Error") {
            EXPECT_EQ(messages.shown[0].text, "Invalid value for clicks!\r\nValid values: 1 - 1000");
            EXPECT_EQ(messages.shown[0].style, kMsgExclamation);
            EXPECT_EQ(TextFor(out, PanelField::NumberOfClicks), "40");
            EXPECT_EQ(out.focus, PanelField::NumberOfClicks);
        } else {
            EXPECT_EQ(messages.shown[0].text,
                      "Invalid entry for meas duration!\r\nMaximum meas duration: 4:00:00");
            EXPECT_EQ(messages.shown[0].style, kMsgOkOnly);
            // The working duration becomes 4:00:00; the fields keep their text.
            EXPECT_EQ(tmp.GetMeasDuration_s(), 14400);
            EXPECT_TRUE(out.texts.empty());
        }
    }
}

// In automatic mode the page asks the receiver for an attenuation and shows what the receiver
// reports back, not what was asked. The entries are also stored in working settings set up for
// four channels.
TEST(MeasPage, StoresTheEntriesAndShowsTheAttenuationTaken) {
    Receiver rx;
    // The receiver takes 35 whatever it is asked for.
    rx.reply = 35;
    cMeasSettings tmp;
    tmp.MCM = true;
    tmp.SetToDefault();
    tmp.SetReceiver(&rx);
    ScriptedMessages messages;
    MeasPageFields f = ValidMeasPage();
    f.byTime = false;
    f.minutes = "05";
    f.numberOfClicks = "12";
    f.clicksEnd = 0;
    // A decimal comma is accepted. The second call below repeats the page with a point to show
    // that both give 2.5.
    f.correction = "2,5";
    f.manualAttenuation = false;  // automatic: the receiver says what it took
    f.input1 = false;
    const PanelOutcome out = UpdateTmpMeasSettings(f, tmp, messages);
    ASSERT_TRUE(out.ok);
    EXPECT_FALSE(tmp.TestDurationType);
    // The hours field stays "2" from ValidMeasPage, so 2 × 3600 + 5 × 60 = 7500 seconds.
    EXPECT_EQ(tmp.GetMeasDuration_s(), 2 * 3600 + 300);
    EXPECT_EQ(tmp.TestDurationNoClicks, 12);
    EXPECT_EQ(tmp.Correction, 2.5);
    EXPECT_EQ(tmp.m_ClicksEnd, 0);
    // An unchecked input1 is stored as input 2.
    EXPECT_EQ(tmp.Input_, 2);
    // The field shows the receiver's 35, not the value requested.
    EXPECT_EQ(TextFor(out, PanelField::Attenuation), "35");
    ASSERT_EQ(rx.sent.size(), 1u);
    // The request is 56 − 2.5 − 20 = 33.5, with the typed correction taken off.
    EXPECT_EQ(rx.sent[0], 56 - 2.5 - 20);
    f.correction = "2.5";
    UpdateTmpMeasSettings(f, tmp, messages);
    EXPECT_EQ(tmp.Correction, 2.5);
}

// The correction is added to every level: letters and values that take the
// traces out of the picture are refused, never read as a leading number.
TEST(MeasPage, CorrectionOutsideItsRangeIsRefused) {
    // The allowed range is −50 to +50 inclusive. "−50.01" lies just outside it, "50,0" is the
    // upper bound written with a comma, and empty or letter entries are refused outright.
    const struct {
        const char* typed;
        bool ok;
    } cases[] = {{"500", false},    {"abc", false}, {"", false},
                 {"-50.01", false}, {"-50", true},  {"50,0", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        cMeasSettings tmp;
        tmp.MCM = false;
        tmp.SetToDefault();
        // A value that no case types, so any change to it after a refusal would show.
        tmp.Correction = 1.5;
        ScriptedMessages messages;
        MeasPageFields f = ValidMeasPage();
        // With 30 minutes the page would store 2:30:00. Reading 7200 afterwards proves the
        // duration was not stored either.
        f.minutes = "30";
        f.correction = c.typed;
        const PanelOutcome out = UpdateTmpMeasSettings(f, tmp, messages);
        EXPECT_EQ(out.ok, c.ok);
        if (c.ok) {
            // Compared through ReadEntry, the same parsing of comma or point that the page uses.
            EXPECT_EQ(tmp.Correction, ReadEntry(c.typed).value());
            continue;
        }
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, "Invalid value for Correction!\r\nValid values: -50 - +50");
        EXPECT_EQ(messages.shown[0].title, "Error");
        EXPECT_EQ(out.focus, PanelField::Correction);
        EXPECT_TRUE(out.texts.empty()) << "the entry stays as typed";
        EXPECT_EQ(tmp.Correction, 1.5);
        EXPECT_EQ(tmp.GetMeasDuration_s(), 7200) << "nothing of the page is stored";
    }
}

// A duration taken is shown as the fields show every duration, so what the
// start checks reads the same as what was stored.
TEST(MeasPage, TheDurationTakenIsRewrittenWithTwoDigitMinutesAndSeconds) {
    // Unpadded entries are accepted and rewritten: 0 × 3600 + 5 × 60 + 7 = 307 seconds. Minutes
    // and seconds come back as "05" and "07", while the hours field stays "0" without padding.
    cMeasSettings tmp;
    tmp.MCM = false;
    tmp.SetToDefault();
    ScriptedMessages messages;
    MeasPageFields f = ValidMeasPage();
    f.hours = "0";
    f.minutes = "5";
    f.seconds = "7";
    const PanelOutcome out = UpdateTmpMeasSettings(f, tmp, messages);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(tmp.GetMeasDuration_s(), 307);
    EXPECT_EQ(TextFor(out, PanelField::Hours), "0");
    EXPECT_EQ(TextFor(out, PanelField::Minutes), "05");
    EXPECT_EQ(TextFor(out, PanelField::Seconds), "07");
}

// While a receiver session is on, the typed attenuation is sent to the receiver. It is accepted
// only when the receiver takes that value; otherwise the box shows the receiver's value instead.
TEST(AttenuationBox, ReceiverReadBackOrEntryAsTyped) {
    Receiver rx;
    rx.reply = 20;
    // 16 is asked for and 20 is taken, so the entry is refused and rewritten to "20".
    const AttenuationCheck differs = CheckAttenuationEntry("16", true, rx);
    EXPECT_FALSE(differs.accepted);
    EXPECT_EQ(differs.text, "20");
    rx.reply = -1;
    // A reply of −1 echoes the 20 back, so it matches the entry.
    EXPECT_TRUE(CheckAttenuationEntry("20", true, rx).accepted);
    // No receiver session: taken as typed, nobody asked.
    rx.sent.clear();
    const AttenuationCheck alone = CheckAttenuationEntry("16", false, rx);
    EXPECT_TRUE(alone.accepted);
    EXPECT_EQ(alone.text, "16");
    EXPECT_TRUE(rx.sent.empty());
}

// The limit must be 0 to 200, the PK margin −100 to +100 and the channel correction 0 to 100. A
// refusal rewrites that field to the given reset text, focuses it and stores nothing after the
// frequency.
TEST(ChannelPage, RangesMessagesAndResets) {
    const struct {
        const char *limit, *margin, *correction;
        PanelField refused;  // None: accepted
        const char* text;
        // The text the refused field is set back to.
        const char* reset;
    } cases[] = {
        {"200", "-100", "100", PanelField::None, "", ""},
        {"0", "100", "0", PanelField::None, "", ""},
        {"200.5", "0", "0", PanelField::Limit, "Invalid value for limit!\r\nValid values: 0 - 200", "66"},
        {"", "0", "0", PanelField::Limit, "Invalid value for limit!\r\nValid values: 0 - 200", "66"},
        {"60", "-100.1", "0", PanelField::PkMargin,
         "Invalid value for Margin of PK Detector!\r\nValid values: -100 - +100", "0"},
        {"60", "0", "-1", PanelField::ChannelCorrection,
         "Invalid value for Channel Correction!\r\nValid values: 0 - 100", "0"},
        {"60", "0", "1e", PanelField::ChannelCorrection,
         "Invalid value for Channel Correction!\r\nValid values: 0 - 100", "0"},
    };
    for (const auto& c : cases) {
        cMeasSettings tmp;
        tmp.MCM = false;
        tmp.SetToDefault();
        ScriptedMessages messages;
        ChannelPageFields f;
        // 200 kHz lies inside 9 to 3000000, so the frequency itself is never what is refused here.
        f.frequency = "200";
        f.active = false;
        f.limit = c.limit;
        f.pkMargin = c.margin;
        f.channelCorrection = c.correction;
        // Stored into the settings only when the whole page is accepted.
        f.interpretation2 = "3";
        // Channels are numbered from 1.
        const PanelOutcome out = UpdateTmpChannelSettings(f, 1, tmp, messages);
        const auto& ch = tmp.GetChannelMeasSetting(1);
        SCOPED_TRACE(std::string(c.limit) + " / " + c.margin + " / " + c.correction);
        // Frequency and active flag are taken whatever follows.
        EXPECT_EQ(ch.Frequency_kHz(), 200);
        EXPECT_FALSE(ch.blnActive);
        if (c.refused == PanelField::None) {
            EXPECT_TRUE(out.ok);
            EXPECT_EQ(ch.Limit_dBuV, ReadEntry(c.limit).value());
            EXPECT_EQ(tmp.m_lngInterpretation2, 3);
            continue;
        }
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.focus, c.refused);
        EXPECT_EQ(TextFor(out, c.refused), c.reset);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, c.text);
        EXPECT_EQ(messages.shown[0].title, "Error");
        EXPECT_EQ(messages.shown[0].style, kMsgExclamation);
        EXPECT_EQ(ch.Limit_dBuV, 66) << "nothing after the frequency is stored";
    }
}

// The one-channel frequency: refused when the field is left, never stored
// when it is no frequency; while it is being typed, only not stored.
TEST(ChannelPage, FrequencyEntries) {
    // When the field is left, only whole kHz from 9 to 3000000 are taken; anything else is refused
    // with focus on the field. While the field is being typed, nothing is refused, but only a
    // valid frequency is stored: "1" is below 9 and is not stored, while "14" is.
    const struct {
        const char* typed;
        FrequencyEntry entry;
        bool ok;
        double stored;  // the channel's frequency afterwards (150 before)
    } cases[] = {
        {"abc", FrequencyEntry::Finished, false, 150},   {"", FrequencyEntry::Finished, false, 150},
        {"0", FrequencyEntry::Finished, false, 150},     {"8", FrequencyEntry::Finished, false, 150},
        {"150,5", FrequencyEntry::Finished, false, 150}, {"3000001", FrequencyEntry::Finished, false, 150},
        {"9", FrequencyEntry::Finished, true, 9},        {"1400", FrequencyEntry::Finished, true, 1400},
        {"abc", FrequencyEntry::BeingTyped, true, 150},  {"1", FrequencyEntry::BeingTyped, true, 150},
        {"14", FrequencyEntry::BeingTyped, true, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.entry == FrequencyEntry::Finished ? " left" : " typing"));
        cMeasSettings tmp;
        tmp.MCM = false;
        tmp.SetToDefault();
        ScriptedMessages messages;
        ChannelPageFields f;
        f.frequency = c.typed;
        f.limit = "60";
        f.pkMargin = "0";
        f.channelCorrection = "0";
        const PanelOutcome out = UpdateTmpChannelSettings(f, 1, tmp, messages, c.entry);
        EXPECT_EQ(out.ok, c.ok);
        // Every case starts from a frequency of 150, so 150 afterwards means nothing was stored.
        EXPECT_EQ(tmp.GetChannelMeasSetting(1).Frequency_kHz(), c.stored);
        if (c.ok) {
            EXPECT_TRUE(messages.shown.empty());
            // Even a partial frequency that is not stored lets the rest of the page through, so
            // the limit 60 is taken.
            EXPECT_EQ(tmp.GetChannelMeasSetting(1).Limit_dBuV, 60);
            continue;
        }
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text,
                  "Invalid value for frequency!\r\nValid values: 9 - 3000000 (whole kHz)");
        EXPECT_EQ(messages.shown[0].title, "Error");
        EXPECT_EQ(out.focus, PanelField::Frequency);
        EXPECT_TRUE(out.texts.empty()) << "the entry stays as typed";
        EXPECT_EQ(tmp.GetChannelMeasSetting(1).Limit_dBuV, 66);
    }
}

// The click rate is checked only for N types 1 and 2, so type 0 takes "5000" unchecked. The range
// is 0 to 1000 and a refusal rewrites the field to "5". Switching operations are rounded and
// rewritten on every call, whether the page is taken or not.
TEST(ClickRatePage, CheckedOnlyWhenTheRateIsEnteredOrCounted) {
    const struct {
        int32_t nType;
        const char* rate;
        bool ok;
    } cases[] = {{0, "5000", true}, {1, "1000", true}, {1, "1000.01", false},
                 {2, "-1", false},  {2, "", false},    {1, "12,30", true}};
    for (const auto& c : cases) {
        cMeasSettings tmp;
        ScriptedMessages messages;
        ClickRatePageFields f;
        f.nType = c.nType;
        f.switchingOperations = "12.5";
        f.factor = "0.66";
        f.clickRate = c.rate;
        f.clicksEnd = 1;
        const PanelOutcome out = UpdateTmpClickRateSettings(f, tmp, messages);
        SCOPED_TRACE(std::string("N type ") + std::to_string(c.nType) + " rate " + c.rate);
        EXPECT_EQ(out.ok, c.ok);
        // Rewritten as an integer, halves to even, whatever else happens.
        EXPECT_EQ(tmp.lngSwitchingOperations, 12);
        EXPECT_EQ(TextFor(out, PanelField::SwitchingOperations), "12");
        if (c.ok) {
            EXPECT_EQ(tmp.N_Type, c.nType);
            EXPECT_EQ(tmp.FactorF, 0.66);
            EXPECT_EQ(tmp.dblUserDefinedClickRate(), ReadEntry(c.rate).value());
        } else {
            // A refused rate is reset to "5" in the field.
            EXPECT_EQ(TextFor(out, PanelField::ClickRate), "5");
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_EQ(messages.shown[0].text, "Invalid value for click rate!\r\nValid values: 0 - 1000");
        }
    }
}

TEST(ClickRatePage, SwitchingOperationsGiveTheClickRate) {
    // The expected texts fit operations × factor × 60 ÷ third argument, shown to two places: 12 ×
    // 0.5 × 60 ÷ 120 = 3.00, and 7 × 0.66 × 60 ÷ 3600 ≈ 0.077, shown as 0.08. With a zero third
    // argument the text is 1.00.
    EXPECT_EQ(CalcSwitchingClickRate("12", "0.5", 120), "3.00");
    EXPECT_EQ(CalcSwitchingClickRate("7", "0,66", 3600), "0.08");
    EXPECT_EQ(CalcSwitchingClickRate("7", "1", 0), "1.00");
    // A factor is mapped to its list item; 0.66 is item 1.
    EXPECT_EQ(FactorItemFor(0.66), 1);
    EXPECT_EQ(FactorItemFor(0.75), 2) << "an unknown factor shows the last item";
}

// The entry is shown only above 500 kHz (500 itself is not enough), with interpretation 2 and the
// third argument false. With the third argument true it stays hidden even at 30000 kHz. The
// caption follows the same test and is empty in the third case.
TEST(InterpretationEntry, OnlyAbove500kHzWithInterpretation2InOneChannelMode) {
    EXPECT_TRUE(InterpretationEntryVisible(600, 2, false));
    EXPECT_FALSE(InterpretationEntryVisible(500, 2, false));
    EXPECT_FALSE(InterpretationEntryVisible(600, 1, false));
    EXPECT_FALSE(InterpretationEntryVisible(30000, 2, true));
    EXPECT_EQ(PercentRowCaption(600, 2, false), "Max. number of Clicks > Lq");
    EXPECT_EQ(PercentRowCaption(500, 2, false), "Clicks > Lq [%]");
    EXPECT_EQ(PercentRowCaption(500, 2, true), "");
}

// Ending by time gives no help text. Ending by clicks names the count. With the third argument
// true it names both frequencies: end condition 1 gives OR with the later-edition reference, and 0
// gives AND with the earlier one.
TEST(DurationHelp, TextsByEndCondition) {
    EXPECT_EQ(UpdateDurationHelp(true, "40", true, 1).ms, "");
    const DurationHelp one = UpdateDurationHelp(false, "40", false, 1);
    EXPECT_EQ(one.ms, "Measurement stops after detecting 40 clicks.");
    EXPECT_EQ(one.cispr, "");
    const DurationHelp orEnd = UpdateDurationHelp(false, "12", true, 1);
    EXPECT_EQ(orEnd.ms, "Measurement stops after detecting 12 clicks at 150kHz OR 500kHz.");
    EXPECT_EQ(orEnd.cispr, "CISPR 14-1 Ed. 6 (2016), Ed. 7 (2020)");
    const DurationHelp andEnd = UpdateDurationHelp(false, "12", true, 0);
    EXPECT_EQ(andEnd.ms, "Measurement stops after detecting 12 clicks at 150kHz AND 500kHz.");
    EXPECT_EQ(andEnd.cispr, "CISPR 14-1 Ed. 5 (2005)");
}

// Only LISN type 1 enables the filter, the phase frame is enabled for every type except 0, and
// L2/L3 only for types 2 and 3. A phase the type does not offer falls back to index 0, as with
// type 1 and phase 2, or type 4 and phase 3, while type 0 keeps any phase.
TEST(LisnPage, EnableStatesAndPhaseFallback) {
    const struct {
        int32_t type, phase;
        bool filter, phaseFrame, l2l3;
        int32_t phaseAfter;
    } cases[] = {
        {0, 2, false, false, false, 2},  // off: nothing changes the phase
        {1, 2, true, true, false, 0},    // Pelor: L2 is not offered, back to N
        {2, 3, false, true, true, 3},   {3, 2, false, true, true, 2},
        {4, 1, false, true, false, 1},  {4, 3, false, true, false, 0},
    };
    for (const auto& c : cases) {
        const LisnControls l = LisnControlsFor(c.type, c.phase);
        SCOPED_TRACE(c.type);
        EXPECT_EQ(l.filter, c.filter);
        EXPECT_EQ(l.phase, c.phaseFrame);
        EXPECT_EQ(l.l2l3, c.l2l3);
        EXPECT_EQ(l.phaseIndex, c.phaseAfter);
    }
}
