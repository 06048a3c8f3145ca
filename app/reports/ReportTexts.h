#pragma once
// The texts of the reports: number formats, the captions that follow the
// edition, the click-rate type and the repetitive-igniter mode, and the
// report header of the settings.
#include <QString>
#include <cstdint>

namespace tarvex {

class cMeasSettings;

// The five header texts of every report.
struct ReportHeader {
    QString company, device, operatorName, opCond, comment;
    bool operator==(const ReportHeader&) const = default;
};
// InitHeader / GetHeader: the header of the settings, and back (unchanged:
// no trimming, no check for the prompt texts).
ReportHeader HeaderOf(const cMeasSettings& settings);
void StoreHeader(const ReportHeader& header, cMeasSettings& settings);

// A millisecond figure with one decimal, cut (not rounded) after the first
// digit behind the point: 12.36 gives "12.3", 7 gives "7". The value is first
// written in the shortest form that reads back as the same float, so 12.4f is
// "12.4" and not "12.3999996".
QString FormatMs1(float value);

// The disturbance type of a type code (0..4) as the disturbance pages print
// it; Ed. 5 (m_FDType 1) writes the first two classes differently. Other
// codes give an empty text.
QString DisturbanceTypeText(int32_t typeCode, int32_t fdType);

// Captions of the first two click classes: Ed. 5 "< 10 ms" / "10 ms, <= 20 ms",
// the later editions "<= 10 ms" / "> 10 ms, <= 20 ms". The summary report
// writes the second without the comma.
QString ShortClicksCaption(int32_t fdType);
QString MidClicksCaption(int32_t fdType, bool summary = false);

// The click rate caption of the detailed report by N_Type.
QString ClickRateCaption(int32_t nType);

// "N", "L1", "L2", "L3" for a LISN phase when a LISN type is set, else "-".
QString LisnPhaseText(int32_t lisnType, int32_t lisnPhase);

// A figure with fixed decimals and a point whatever the locale, negative
// numbers with a minus sign, no grouping.
QString Decimals(double value, int decimals);

// The upper-quartile figure as the detailed report shows it: the general
// number text, "100" when that reads above 100.
QString PercentText(double percent);

}  // namespace tarvex
