/*
 * Turns one channel's test results and the measurement settings into the texts of a detailed
 * report. FillDetailedReport formats every value and picks the captions that depend on the
 * settings. ApplyActivationCaptions switches captions between the repetitive-igniter wording and
 * the normal wording. PrintPageOf copies a filled report for printing, with the start text and
 * elapsed time. ResultRows lays the fields out as ten rows of two caption–value pairs.
 */
#include "reports/DetailedReport.h"

#include "base/MainModule.h"
#include "base/Numbers.h"
#include "data/TestResults.h"
#include "settings/MeasSettings.h"

namespace tarvex {

// The same option is worded for the repetitive-igniter mode or the normal mode.
QString ExceptionsOptionCaption(bool repetitiveIgniters) {
    return repetitiveIgniters ? QStringLiteral("Critical Clicks") : QStringLiteral("Exceptions Only");
}

// Stores the mode flag on the report and renames the two rows that show durations instead of
// counts in igniter mode, matching the values FillDetailedReport writes.
void ApplyActivationCaptions(cDetailedReport& r, const cMeasSettings& s) {
    r.repetitiveIgniters = s.m_blnRepetitiveIgniters;
    if (s.m_blnRepetitiveIgniters) {
        r.Exc600msRuleUsedLabel = QStringLiteral("Shortest Disturbance Sequence (ms)");
        r.RefRuleLabel = QStringLiteral("Longest Disturbance (ms)");
    } else {
        r.Exc600msRuleUsedLabel = QStringLiteral("600 ms Rule used");
        r.RefRuleLabel = QStringLiteral("Number of Refrigerator Rules Used");
    }
    // These two captions follow the FDType setting alone, whatever the mode.
    r.RepWinSClab = ShortClicksCaption(s.m_FDType);
    r.RepWinMClab = MidClicksCaption(s.m_FDType);
}

void ShowVerdict(cDetailedReport& r, bool passed) {
    r.RepWinResultLabel = passed ? QStringLiteral("PASSED") : QStringLiteral("FAILED");
}

namespace {

// Under interpretation 2 the figure is the maximum allowed number of clicks
// above Lq for channels 3 and 4, and in one-channel mode when N is not
// measured or the channel lies above 500 kHz.
bool ShowsMaximumCaption(int32_t channel, const cMeasSettings& s) {
    // For example, with interpretation 2, channel 3 gives true. Channel 1 without MCM, with N_Type
    // 0 and set to 1000 kHz, gives true; the same channel at 150 kHz gives false.
    if (s.m_Interpretation != 2) return false;
    if (channel > 2) return true;
    if (!s.MCM && s.N_Type != 0) return true;
    // The channel count is checked before the first channel's setting is read.
    return !s.MCM && s.ChannelCount() >= 1 && s.GetChannelMeasSetting(1).Frequency_kHz() > 500;
}

}  // namespace

// `n` is stored as the result index and also serves as the channel number for the caption choice.
cDetailedReport FillDetailedReport(const cTestResults& t, int32_t n, const cMeasSettings& s) {
    cDetailedReport r;
    r.header = HeaderOf(s);
    r.m_lngResultIndex = n;
    const cChannelMeasSettings& ch = t.m_ChannelMeasSettings;
    r.MeasFrequ = ch.Frequency_String();
    r.shpFreqColor = ch.Color();
    r.Duration = FormatDuration(t.m_lngDurationInSec);
    r.Print_short = QString::number(t.m_lng_Clicks10ms);
    r.Print_mid = QString::number(t.m_lng_Clicks10_20ms);
    r.Print_long = QString::number(t.m_lng_Clicks20ms);
    r.print_cont = QString::number(t.m_lng_ContDist);
    r.RepWinCRlab = ClickRateCaption(s.N_Type);
    r.ClickRate = Decimals(t.m_dbl_ClickRate, 2);
    r.Limit = FormatShortest(ch.Limit_dBuV);
    r.Print_Lq = QString::number(t.m_lngClicksLqNumber);
    r.Lq = Decimals(t.m_dbl_Lq, 1);
    r.Label3 = ShowsMaximumCaption(n, s) ? QStringLiteral("Max. allowed Nr. of clicks > Lq")
                                         : QStringLiteral("Clicks > Lq (Percent)");
    // A percentage above 100 reads 100; a maximum allowed number is a count
    // and keeps its value.
    r.Print_LqPer =
        t.m_blnClicksLqIsMaximum ? FormatShortest(t.m_dblClicksLqPrcnt) : PercentText(t.m_dblClicksLqPrcnt);
    r.lblLisnPhase_ = LisnPhaseText(s.m_eLisnType, s.m_eLisnPhase);
    r.Overload_YesNo = t.m_blnOverloadOccured ? QStringLiteral("Yes") : QStringLiteral("No");
    r.Overload_New = t.m_blnMisrepresent ? QStringLiteral("Yes") : QStringLiteral("No");
    // In igniter mode these rows hold durations with one decimal; otherwise they hold the rule
    // count and a Yes/No.
    if (s.m_blnRepetitiveIgniters) {
        r.RefRule_Number = Decimals(t.m_dblLongestDurationOfClick, 1);
        r.Ex600YesNo = Decimals(t.m_dblShortestDurationOfSeparation, 1);
    } else {
        r.RefRule_Number = QString::number(t.m_lngNumFridgeRules);
        r.Ex600YesNo = t.m_blnRule600Used ? QStringLiteral("Yes") : QStringLiteral("No");
    }
    // The factor f is shown only for N_Type 2 or 3, and a dash otherwise.
    r.lblFactorf = s.N_Type == 2 || s.N_Type == 3 ? FormatShortest(s.FactorF) : QStringLiteral("-");
    // The attenuation held: a report never asks the receiver.
    r.lblAttenuation = FormatShortest(s.HeldAttenuation());
    // The shown correction is the settings correction plus the channel correction; for example,
    // 1.5 + 0.25 shows as 1.75.
    r.lblCorrection = Decimals(s.Correction + ch.dblChannelCorrection, 2);
    r.lblPkMargin_ = Decimals(ch.dblPkMargin, 2);
    ShowVerdict(r, t.m_eTestStatus == kStatusPassed);
    // What the verdict stands on, one sentence a line.
    r.dataWarning = t.IsQualified() ? t.QualifierNotes().join(QLatin1Char('\n')) : t.m_strDataWarning;
    ApplyActivationCaptions(r, s);
    return r;
}

// Starts from a full copy of the window report. Only the date and duration are replaced, and the
// verdict text is rebuilt from the window's Passed().
cDetailedReport PrintPageOf(const cDetailedReport& window, int32_t elapsedSeconds,
                            const QString& measStartText) {
    cDetailedReport page = window;
    page.DateLab = measStartText;
    page.Duration = FormatDuration(elapsedSeconds);
    ShowVerdict(page, window.Passed());
    return page;
}

// Each row holds a left caption and value, then a right caption and value. The last row has no
// right-hand pair, and only the first row sets the trailing flag.
std::vector<ResultRow> ResultRows(const cDetailedReport& r) {
    return {
        {r.RepWinSClab, r.Print_short, r.RepWinFreqlab, r.MeasFrequ, true},
        {r.RepWinMClab, r.Print_mid, r.RepWinDurlab, r.Duration},
        {r.RepWinLCLab, r.Print_long, r.RepWinCRlab, r.ClickRate},
        {r.Label2, r.Print_Lq, r.LimitLabel, r.Limit},
        {r.Label3, r.Print_LqPer, r.Label4, r.Lq},
        {r.RepWinCDlab, r.print_cont, r.Exc600msRuleUsedLabel, r.Ex600YesNo},
        {r.Overload_Label, r.Overload_YesNo, r.RefRuleLabel, r.RefRule_Number},
        {r.lblCorrectionText, r.lblCorrection, r.lblLisnPhase, r.lblLisnPhase_},
        {r.lblFactorfText, r.lblFactorf, r.lblPkMargin, r.lblPkMargin_},
        {r.lblAttenuationText, r.lblAttenuation, QString(), QString()},
    };
}

}  // namespace tarvex
