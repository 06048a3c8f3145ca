#pragma once
// Printing the reports onto a print document: the detailed report of a
// channel (results page, disturbance pages, flow diagram) and the summary
// report. The windows and tarvex-cli prepare the output (ReportOutput.h) and
// make the document; these draw the pages.
#include <QString>
#include <cstdint>

#include "reports/DetailedReport.h"
#include "reports/SummaryReport.h"

namespace tarvex {

class cMeasurementData;
class IReportDocument;
class IWaitWindow;

// The print options of the detailed report window.
struct DetailedPrintOptions {
    bool testResults = true;   // "  Test   Results " (on at design)
    int32_t mode = 0;          // 0 no disturbance pages, 1 all, 2 exceptions only
    bool flowDiagram = false;  // " Flow  Diagram"
    PageNumbering numbering;   // the report's own, unless several share a document
    // With every option off nothing is printed, not even an empty document.
    bool Anything() const { return testResults || mode > 0 || flowDiagram; }
};

// EnableReportButtons: "Report (detailed)" when every configured channel
// holds a valid result, "Report (summary)" also only in four-channel mode;
// neither while a measurement runs.
struct ReportButtonStates {
    bool detailed = false;
    bool summary = false;
};
ReportButtonStates ReportButtons(const cMeasurementData& data, bool measurementRunning);

// The mode of "Print report": 1 with "All Clicks", else 2 with "Exceptions
// Only", else 0.
int32_t PrintMode(bool allClicks, bool exceptionsOnly);

// PrintDetailedReport after the output is prepared: the pages of channel
// `window.m_lngResultIndex` as the window shows them (its header edits
// included) onto `doc`, whose current page is empty. The flow diagram is the
// chart of the settings' edition with the channel's route. Progress and
// Abort in `wait` (may be null); false when aborted.
bool PaintDetailedReport(IReportDocument& doc, const cDetailedReport& window, cMeasurementData& data,
                         const DetailedPrintOptions& options, IWaitWindow* wait = nullptr);

// The pages PaintDetailedReport draws for the channel with these options
// (0 for a channel without a result), for numbering a whole document.
int32_t DetailedReportPageCount(const cDetailedReport& window, const cMeasurementData& data,
                                const DetailedPrintOptions& options);

// The summary page onto `doc`.
void PaintSummaryReport(IReportDocument& doc, const cSummaryReport& report);

// The flow diagram page: the chart with the route at (1000, 1000) twips, a
// chart pixel for a form pixel.
// `pageLabel`, when given, goes at the top as on the other pages.
void PaintFlowDiagramPage(IReportDocument& doc, int32_t fdType, const cTestResults& results,
                          const QString& pageLabel = QString());

}  // namespace tarvex
