#pragma once
// What the detailed report of a channel shows: the report window's header,
// captions and values, filled from the channel's test results and the
// settings (CreateReport), and the copy that page 1 of the print carries
// (FillPrintWindow). The window shows it, the results page painter draws it.
#include <QString>
#include <cstdint>
#include <vector>

#include "reports/ReportTexts.h"

namespace tarvex {

class cMeasSettings;
class cTestResults;

struct cDetailedReport {
    int32_t m_lngResultIndex = 0;  // the channel; 0 when the window is unloaded
    ReportHeader header;
    QString DateLab;                             // the print page's date and time of the start
    QString PageLab = QStringLiteral("Page 1");  // the print page's number (see PageNumbering)

    // Left column captions, top to bottom.
    QString RepWinSClab = QStringLiteral("Clicks ( <= 10 ms )");
    QString RepWinMClab = QStringLiteral("Clicks ( > 10 ms <= 20 ms )");
    QString RepWinLCLab = QStringLiteral("Clicks ( > 20 ms, <= 200 ms )");
    QString Label2 = QStringLiteral("Clicks  > Lq (Number)");
    QString Label3 = QStringLiteral("Clicks  > Lq (Percent)");
    QString RepWinCDlab = QStringLiteral("Continuous Disturbances");
    QString Overload_Label = QStringLiteral("Overload Occurred?");
    QString Overlaod2_label = QStringLiteral("Misrepresented due to Overload?");  // hidden
    QString lblCorrectionText = QStringLiteral("Overall Correction");
    QString lblFactorfText = QStringLiteral("Factor f");
    QString lblAttenuationText = QStringLiteral("Attenuation");
    // Right column captions.
    QString RepWinFreqlab = QStringLiteral("Frequency");
    QString RepWinDurlab = QStringLiteral("Test Duration (h:mm:ss)");
    QString RepWinCRlab = QStringLiteral("Click Rate per Minute");
    QString LimitLabel = QStringLiteral("L (dBuV) ");
    QString Label4 = QStringLiteral("Lq (dBuV) ");
    QString Exc600msRuleUsedLabel = QStringLiteral("600 ms Rule used");
    QString RefRuleLabel = QStringLiteral("Number of Refrigerator Rules Used");
    QString lblLisnPhase = QStringLiteral("LISN Phase");
    QString lblPkMargin = QStringLiteral("Margin for PK Detector");

    // Values.
    QString Print_short, Print_mid, Print_long, Print_Lq, Print_LqPer, print_cont;
    QString Overload_YesNo, Overload_New, lblCorrection, lblFactorf, lblAttenuation;
    QString MeasFrequ, Duration, ClickRate, Limit, Lq, Ex600YesNo, RefRule_Number, lblLisnPhase_,
        lblPkMargin_;
    uint32_t shpFreqColor = 0;  // border of the frequency value, 0x00BBGGRR

    // What the reader must know about the data behind the verdict (a short
    // run, what cut it short); empty when there is nothing to say.
    QString dataWarning;

    // The result frame: "PASSED" in green or "FAILED" in red.
    QString RepWinResultLabel;
    bool Passed() const { return RepWinResultLabel == QLatin1String("PASSED"); }

    // Repetitive-igniter mode: print option (1) reads "Critical Clicks",
    // option (2) and "Flow Diagram" are hidden.
    bool repetitiveIgniters = false;
};

// The print options' captions.
QString ExceptionsOptionCaption(bool repetitiveIgniters);

// CreateReport's filling for channel `n` from its test results `t` (with
// their stored channel settings) and the settings `s` as they are now, with
// the captions the window takes on activation (edition, repetitive igniters).
cDetailedReport FillDetailedReport(const cTestResults& t, int32_t n, const cMeasSettings& s);

// The window's captions that follow the settings whenever it is activated.
void ApplyActivationCaptions(cDetailedReport& report, const cMeasSettings& settings);

// ShowVerdictLabel / ShowStatusLabel.
void ShowVerdict(cDetailedReport& report, bool passed);

// FillPrintWindow: page 1 of the print. The duration is the elapsed measuring
// time, the date the start text; the verdict is "PASSED" only when the
// window's label reads exactly that.
cDetailedReport PrintPageOf(const cDetailedReport& window, int32_t elapsedSeconds,
                            const QString& measStartText);

// One row of the result table: caption and value on the left and right.
struct ResultRow {
    QString leftCaption, leftValue, rightCaption, rightValue;
    bool framed = false;  // the right value carries the channel's colour frame (frequency)
};
// The visible rows, top to bottom (the hidden misrepresentation row left out).
std::vector<ResultRow> ResultRows(const cDetailedReport& report);

}  // namespace tarvex
