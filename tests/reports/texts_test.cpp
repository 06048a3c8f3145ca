// The texts of the reports: number formats, the disturbance types, the
// detailed report's fields as CreateReport fills them, the summary report's
// columns, and the page drag of the summary window.
#include <gtest/gtest.h>

#include "PrintQString.h"
#include "TempEnv.h"
#include "TestResultsBuilder.h"
#include "data/TestResults.h"
#include "evaluation/DisturbanceList.h"
#include "reports/DetailedReport.h"
#include "reports/ReportTexts.h"
#include "reports/SummaryReport.h"
#include "settings/MeasSettings.h"
#include "state/ProgramState.h"

using namespace tarvex;

// Rounded as the disturbance table rounds (half to even, 12.25 exactly is a
// tie), never cut: a 24-sample click of 11.9993 ms reads 12 in both.
TEST(ReportTexts, FormatMs1RoundsToOneDecimalAsTheDisturbanceTable) {
    // Each value is checked through FormatMs1 and through a disturbance row's duration cell. Both
    // are compared as numbers, so only the rounding must agree. Examples: 10.99 gives "11" with
    // the ".0" dropped, and 1.44e7 prints in full, without an exponent.
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {12.36f, "12.4"}, {7.0f, "7"},      {12.4f, "12.4"},  {10.99f, "11"},
        {0.04f, "0"},     {450.0f, "450"},  {439.99f, "440"}, {1.44e7f, "14400000"},
        {0.0f, "0"},      {12.25f, "12.2"}, {11.9993f, "12"}, {14.9991f, "15"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatMs1(c.value), QString::fromLatin1(c.text)) << c.value;
        DisturbanceRow row;
        row.duration_ms = c.value;
        // Zero is checked only through FormatMs1; the table cell is compared only for positive
        // durations.
        if (c.value > 0) {
            EXPECT_EQ(DisturbanceCell(row, kDistDuration).toDouble(), FormatMs1(c.value).toDouble())
                << c.value;
        }
    }
}

TEST(ReportTexts, DisturbanceTypesAndClickCaptionsFollowTheEdition) {
    // m_FDType: 0 Ed. 6, 1 Ed. 5, 2 Ed. 7.
    EXPECT_EQ(DisturbanceTypeText(0, 1), "Click (< 10ms)");
    // Only edition 5 (m_FDType 1) uses "< 10ms" and "10ms, <= 20ms". Type 5 has no text. The
    // second argument of MidClicksCaption selects the form without the comma.
    EXPECT_EQ(DisturbanceTypeText(1, 1), "Click (10ms, <= 20ms)");
    for (int32_t fd : {0, 2}) {
        EXPECT_EQ(DisturbanceTypeText(0, fd), "Click (<= 10ms)");
        EXPECT_EQ(DisturbanceTypeText(1, fd), "Click (> 10ms, <= 20ms)");
    }
    EXPECT_EQ(DisturbanceTypeText(2, 1), "Click (> 20ms, <= 200ms)");
    EXPECT_EQ(DisturbanceTypeText(3, 0), "Continuous Dist.");
    EXPECT_EQ(DisturbanceTypeText(4, 2), "Click > 20ms");
    EXPECT_EQ(DisturbanceTypeText(5, 2), "");
    EXPECT_EQ(ShortClicksCaption(1), "Clicks ( < 10 ms )");
    EXPECT_EQ(MidClicksCaption(1), "Clicks ( 10 ms, <= 20 ms )");
    EXPECT_EQ(MidClicksCaption(1, true), "Clicks ( 10 ms <= 20 ms )");
    EXPECT_EQ(ShortClicksCaption(2), "Clicks ( <= 10 ms )");
    EXPECT_EQ(MidClicksCaption(0), "Clicks ( > 10 ms, <= 20 ms )");
    EXPECT_EQ(MidClicksCaption(0, true), "Clicks ( > 10 ms <= 20 ms )");
}

namespace {

// Four channels, m_FDType 2 and interpretation 1. Channel 1's results: clicks of 3, 2, 1 and 0 by
// class, click rate 1.005, Lq 76.25, 4 clicks above Lq (25 percent), 3725 s and a failed verdict.
// FillDetailedReport builds a report for one channel from these results and the settings.
class DetailedFill : public ::testing::Test {
protected:
    void SetUp() override {
        s.MCM = s.MCM_av = true;
        s.SetToDefault();
        s.ResizeChannels(4);
        s.m_FDType = 2;
        s.m_Interpretation = 1;
        t.initialize(1);
        test::Results(t)
            .Settings(s.GetChannelMeasSetting(1))
            .Clicks(3, 2, 1, 0)
            .ClickRate(1.005)
            .Lq(76.25)
            .AboveLq(4, 25)
            .Duration(3725)
            .Verdict(kStatusFailed)
            .Valid();
    }
    cDetailedReport Fill(int32_t channel = 1) { return FillDetailedReport(t, channel, s); }
    cMeasSettings s;
    cTestResults t;
};

}  // namespace

TEST_F(DetailedFill, ValuesAndCaptionsOfTheResultTable) {
    // The correction shown is the global value plus the channel's: 1.5 + 0.25 gives "1.75".
    s.Correction = 1.5;
    s.GetChannelMeasSetting(1).dblChannelCorrection = 0.25;
    t.m_ChannelMeasSettings.dblChannelCorrection = 0.25;
    t.m_ChannelMeasSettings.dblPkMargin = 3;
    s.m_eLisnType = 1;
    s.m_eLisnPhase = 2;
    s.m_strRH_CompanyName = QStringLiteral("Lab");
    const cDetailedReport r = Fill();
    EXPECT_EQ(r.header.company, "Lab");
    EXPECT_EQ(r.m_lngResultIndex, 1);
    EXPECT_EQ(r.MeasFrequ, "150 kHz");
    EXPECT_EQ(r.shpFreqColor, s.GetChannelMeasSetting(1).Color());
    // 3725 s are 1 h 2 min 5 s, shown as "1:02:05".
    EXPECT_EQ(r.Duration, "1:02:05");
    EXPECT_EQ(r.Print_short, "3");
    EXPECT_EQ(r.Print_mid, "2");
    EXPECT_EQ(r.Print_long, "1");
    EXPECT_EQ(r.print_cont, "0");
    EXPECT_EQ(r.ClickRate, "1.00");  // half to even
    EXPECT_EQ(r.Limit, "66");
    EXPECT_EQ(r.Lq, "76.2");
    EXPECT_EQ(r.Print_Lq, "4");
    EXPECT_EQ(r.Print_LqPer, "25");
    EXPECT_EQ(r.Label3, "Clicks > Lq (Percent)");
    EXPECT_EQ(r.lblLisnPhase_, "L2");
    EXPECT_EQ(r.lblCorrection, "1.75");
    EXPECT_EQ(r.lblPkMargin_, "3.00");
    EXPECT_EQ(r.lblFactorf, "-");
    EXPECT_EQ(r.Overload_YesNo, "No");
    EXPECT_EQ(r.Ex600YesNo, "No");
    EXPECT_EQ(r.RefRule_Number, "0");
    EXPECT_EQ(r.RepWinResultLabel, "FAILED");
    EXPECT_EQ(r.RepWinSClab, "Clicks ( <= 10 ms )");
    EXPECT_EQ(r.RepWinMClab, "Clicks ( > 10 ms, <= 20 ms )");
    // The verdict label and the click captions are taken again on each fill. Changing the status
    // or m_FDType between fills changes them.
    t.m_eTestStatus = kStatusPassed;
    EXPECT_EQ(Fill().RepWinResultLabel, "PASSED");
    s.m_FDType = 1;
    EXPECT_EQ(Fill().RepWinSClab, "Clicks ( < 10 ms )");
    EXPECT_EQ(Fill().RepWinMClab, "Clicks ( 10 ms, <= 20 ms )");
}

TEST_F(DetailedFill, ClickRateCaptionFollowsTheSettingsAtReportTime) {
    const char* captions[] = {"Click Rate per Minute", "Click Rate per Minute (user-defined)",
                              "Switching Operations per Minute (user-defined)",
                              "Switching Operations per Minute", "Click Rate per Minute"};
    // N_Type 0 to 4 selects the caption in that order. Factor f is shown only for types 2 and 3,
    // as "0.5"; the others show "-".
    for (int32_t type = 0; type <= 4; ++type) {
        s.N_Type = type;
        s.FactorF = 0.5;
        const cDetailedReport r = Fill();
        EXPECT_EQ(r.RepWinCRlab, captions[type]) << type;
        EXPECT_EQ(r.lblFactorf, type == 2 || type == 3 ? "0.5" : "-") << type;
    }
}

TEST_F(DetailedFill, UpperQuartileCaptionAndFigure) {
    // Interpretation 2: the maximum allowed number for channels 3 and 4, and
    // in one-channel mode when N is not measured or the frequency is above 500 kHz.
    const struct {
        bool mcm;
        int32_t channel;
        int32_t nType;
        double frequency;
        bool maximum;
    } cases[] = {
        {true, 1, 0, 150, false},  {true, 2, 1, 500, false}, {true, 3, 0, 1400, true},
        {true, 4, 0, 30000, true}, {false, 1, 1, 150, true}, {false, 1, 0, 150, false},
        {false, 1, 0, 1400, true},
    };
    // Only channel 1's frequency is set, so in MCM the rows for channels 3 and 4 follow the
    // channel number alone. In one-channel mode, N_Type 1 and 1400 kHz give the maximum caption,
    // and N_Type 0 at 150 kHz keeps the percent caption.
    s.m_Interpretation = 2;
    for (const auto& c : cases) {
        s.MCM = c.mcm;
        s.N_Type = c.nType;
        s.GetChannelMeasSetting(1).SetFrequency_kHz(c.frequency);
        EXPECT_EQ(Fill(c.channel).Label3,
                  c.maximum ? "Max. allowed Nr. of clicks > Lq" : "Clicks > Lq (Percent)")
            << c.mcm << " " << c.channel;
    }
    // Under interpretation 1, channel 3 in one-channel mode keeps the percent caption.
    s.m_Interpretation = 1;
    s.MCM = false;
    EXPECT_EQ(Fill(3).Label3, "Clicks > Lq (Percent)");

    // A percentage above 100 reads 100; a maximum allowed number keeps its value.
    t.m_dblClicksLqPrcnt = 150;
    EXPECT_EQ(Fill().Print_LqPer, "100");
    t.m_dblClicksLqPrcnt = 100;
    EXPECT_EQ(Fill().Print_LqPer, "100");
    t.m_dblClicksLqPrcnt = 33.25;
    EXPECT_EQ(Fill().Print_LqPer, "33.25");
    t.m_dblClicksLqPrcnt = 150;
    t.m_blnClicksLqIsMaximum = true;
    EXPECT_EQ(Fill().Print_LqPer, "150");
}

TEST_F(DetailedFill, RepetitiveIgnitersShowTheCriticalDurations) {
    // With repetitive igniters, the row for fridge rules shows the longest disturbance, 12.25 as
    // "12.2". The row for the 600 ms rule shows the shortest sequence. Without them, these rows
    // show the number of fridge rules and Yes or No for the 600 ms rule.
    s.m_blnRepetitiveIgniters = true;
    t.m_dblLongestDurationOfClick = 12.25;
    t.m_dblShortestDurationOfSeparation = 230.25;  // half to even
    t.m_lngNumFridgeRules = 2;
    const cDetailedReport r = Fill();
    EXPECT_TRUE(r.repetitiveIgniters);
    EXPECT_EQ(r.RefRuleLabel, "Longest Disturbance (ms)");
    EXPECT_EQ(r.RefRule_Number, "12.2");
    EXPECT_EQ(r.Exc600msRuleUsedLabel, "Shortest Disturbance Sequence (ms)");
    EXPECT_EQ(r.Ex600YesNo, "230.2");
    EXPECT_EQ(ExceptionsOptionCaption(true), "Critical Clicks");
    s.m_blnRepetitiveIgniters = false;
    t.m_blnRule600Used = true;
    const cDetailedReport plain = Fill();
    EXPECT_EQ(plain.RefRuleLabel, "Number of Refrigerator Rules Used");
    EXPECT_EQ(plain.RefRule_Number, "2");
    EXPECT_EQ(plain.Ex600YesNo, "Yes");
}

TEST_F(DetailedFill, PrintPageTakesTheElapsedTimeAndTheStartText) {
    // PrintPageOf returns a separate report. Its duration is formatted from the elapsed seconds
    // (125 s gives "0:02:05") while the window keeps its own. The date comes from the start text.
    // The verdict reads "FAILED", the results' verdict, rather than the window's edited text.
    cDetailedReport window = Fill();
    const cDetailedReport page = PrintPageOf(window, 125, QStringLiteral("01.02.2025 09:00:00"));
    EXPECT_EQ(page.Duration, "0:02:05");
    EXPECT_EQ(window.Duration, "1:02:05");
    EXPECT_EQ(page.DateLab, "01.02.2025 09:00:00");
    window.RepWinResultLabel = QStringLiteral("passed");
    EXPECT_EQ(PrintPageOf(window, 0, {}).RepWinResultLabel, "FAILED");
}

namespace {

class SummaryFill : public ::testing::Test {
protected:
    // Each channel n has n clicks in the first class, 10n percent, click rate 2.5 and 100 + n
    // seconds. Only channel 2 fails.
    void SetUp() override {
        auto& s = state.g_MeasSettings;
        s.MCM = s.MCM_av = true;
        s.SetToDefault();
        s.ResizeChannels(4);
        state.TempFolder = env.Path();
        test::MakeResultBuffers(state);
        for (int32_t n = 1; n <= 4; ++n) {
            test::Results(state.g_ResultBuffer[static_cast<size_t>(n)]->m_TestResults)
                .Clicks(n, 0, 0)
                .Percent(10 * n)
                .ClickRate(2.5)
                .Duration(100 + n)
                .Verdict(n == 2 ? kStatusFailed : kStatusPassed)
                .Valid();
        }
    }
    test::TempEnv env;
    cProgramState state;
};

}  // namespace

TEST_F(SummaryFill, InterpretationTwoMovesChannelsThreeAndFourToTheMaximumRow) {
    auto& s = state.g_MeasSettings;
    // Interpretation 2 moves the values of channels 3 and 4 (30, 40) from the percent row to the
    // maximum-allowed row and shows "-" in the other row. The summary's mid caption uses the form
    // without the comma.
    s.m_Interpretation = 2;
    s.m_FDType = 0;
    cSummaryReport r = UpdateSummaryReport(state);
    const char* percent[] = {"10", "20", "-", "-"};
    const char* maximum[] = {"-", "-", "30", "40"};
    for (size_t n = 0; n < 4; ++n) {
        EXPECT_EQ(r.columns[n].percent, percent[n]) << n;
        EXPECT_EQ(r.columns[n].maxAllowed, maximum[n]) << n;
        EXPECT_EQ(r.columns[n].result, n == 1 ? "FAILED" : "PASSED");
    }
    EXPECT_EQ(r.duration, "0:01:44");  // channel 4's
    EXPECT_EQ(r.columns[0].clickRate, "2.50");
    EXPECT_EQ(r.shortCaption, "Clicks ( <= 10 ms )");
    EXPECT_EQ(r.midCaption, "Clicks ( > 10 ms <= 20 ms )");

    // Back under interpretation 1, channel 4's 40 returns to the percent row.
    s.m_Interpretation = 1;
    r = UpdateSummaryReport(state);
    EXPECT_EQ(r.columns[3].percent, "40");
    EXPECT_EQ(r.columns[3].maxAllowed, "-");
}

TEST_F(SummaryFill, CaptionsFollowTheSettings) {
    auto& s = state.g_MeasSettings;
    // With N_Type 2 the factor appears in the click-rate caption with two decimals. Repetitive
    // igniters rename rows 19 and 20, and row 19 shows the shortest separation, 250.25 as "250.2".
    s.N_Type = 2;
    s.FactorF = 0.5;
    s.m_blnRepetitiveIgniters = true;
    s.m_FDType = 1;
    state.g_ResultBuffer[1]->m_TestResults.m_dblShortestDurationOfSeparation = 250.25;
    const cSummaryReport r = UpdateSummaryReport(state);
    EXPECT_EQ(r.clickRateCaption, "Click Rate [1/min] \n(factor f = 0.50) ");
    EXPECT_EQ(r.row19Caption, "Shortest Dist. Seq. (ms)");
    EXPECT_EQ(r.row20Caption, "Longest Dist. (ms)");
    EXPECT_EQ(r.columns[0].row19, "250.2");
    EXPECT_EQ(r.shortCaption, "Clicks ( < 10 ms )");
    EXPECT_EQ(r.midCaption, "Clicks ( 10 ms <= 20 ms )");
    s.N_Type = 1;
    EXPECT_EQ(UpdateSummaryReport(state).clickRateCaption, "Click Rate [1/min] \n(user-defined) ");
}

TEST_F(SummaryFill, AChannelWithoutAResultReadsInvalid) {
    // An invalid result and a released buffer both read "Invalid". The frequency is still shown
    // from the settings while the values read "-". The duration comes from channel 2, 102 s.
    state.g_ResultBuffer[3]->m_TestResults.m_blnValid = false;
    state.g_ResultBuffer[4].reset();
    const cSummaryReport r = UpdateSummaryReport(state);
    EXPECT_EQ(r.columns[2].result, "Invalid");
    EXPECT_EQ(r.columns[2].clicks10, "-");
    EXPECT_EQ(r.columns[2].frequency, "1.4 MHz");
    EXPECT_EQ(r.columns[3].result, "Invalid");
    EXPECT_EQ(r.columns[1].result, "FAILED");
    EXPECT_EQ(r.duration, "0:01:42");  // channel 2's: the last one with a result
}

TEST(PageDrag, MovesWithThePointerSnapsBackAndStopsAtTheBottom) {
    // Form 10000 twips tall, page 16000.
    // The pointer's y is measured on the page, which follows it: a pointer
    // moved by d over the window reads the recorded y + d on the page.
    cPageDrag d;
    // A move of 150 down stays; a position more than 200 below the top snaps back to 0. After
    // Release, moves do nothing.
    d.Press(1000);
    d.Move(900, 10000, 16000);  // up 100
    EXPECT_EQ(d.Top(), -100);
    d.Move(1100, 10000, 16000);  // 100 down again
    EXPECT_EQ(d.Top(), 0);
    d.Move(1150, 10000, 16000);  // 150 down: still within 200
    EXPECT_EQ(d.Top(), 150);
    d.Move(1300, 10000, 16000);  // 300 more: snaps to the top
    EXPECT_EQ(d.Top(), 0);
    d.Release();
    d.Move(0, 10000, 16000);  // not dragging
    EXPECT_EQ(d.Top(), 0);

    // Up until the bottom is 500 above the form's bottom, then no further up.
    d.Press(8000);
    d.Move(1000, 10000, 16000);
    EXPECT_EQ(d.Top(), -7000);
    d.Move(500, 10000, 16000);
    EXPECT_EQ(d.Top(), -7000);
    d.Move(600, 10000, 16000);  // down moves again, from the new recorded y
    EXPECT_EQ(d.Top(), -6900);
}
