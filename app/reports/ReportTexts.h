#pragma once
// The texts of the reports: number formats, the captions that follow the
// edition, the click-rate type and the repetitive-igniter mode, and the
// report header of the settings.
#include <QString>
#include <cstdint>

namespace tarvex {

class cMeasSettings;

// How a report's pages are numbered: on their own (channel 0: "Page 1",
// "Page 2", ...), as a window prints one channel's report; or through a
// document of several channels' reports, naming the channel:
// "Channel 2 · page 5 of 12".
struct PageNumbering {
    int32_t channel = 0;
    int32_t first = 1;  // the document's number of the report's page 1
    int32_t total = 0;  // the document's pages
    QString Label(int32_t pageOfReport) const;
};

// The five header texts of every report.
struct ReportHeader {
    QString company, device, operatorName, opCond, comment;
    bool operator==(const ReportHeader&) const = default;
};
// InitHeader / GetHeader: the header of the settings, and back (unchanged:
// no trimming, no check for the prompt texts).
ReportHeader HeaderOf(const cMeasSettings& settings);
void StoreHeader(const ReportHeader& header, cMeasSettings& settings);

// A millisecond figure to one decimal, rounded half to even as every
// duration the program shows (the disturbance table, tarvex-cli list):
// 12.36 gives "12.4", 11.9993 "12", 7 "7"; no trailing ".0", and 12.4f is
// "12.4", not "12.3999996".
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
