/*
 * Decides which report buttons are enabled and draws the detailed and summary reports page by page
 * onto an IReportDocument. PaintDetailedReport checks the channel's result, then draws up to three
 * sections in order: the results page, the disturbance pages and the flow diagram page. A shared
 * pageUsed flag makes every section after the first start a new page, because the first section
 * uses the page the caller left open. DetailedReportPageCount repeats the same tests without
 * drawing, so the two must change together or document-wide page numbers drift.
 */
#include "reports/ReportPrint.h"

#include <QFontMetricsF>
#include <QPainter>

#include "base/ErrorSink.h"
#include "base/UserInterface.h"
#include "data/MeasurementData.h"
#include "flowdiagrams/FlowDiagram.h"
#include "flowdiagrams/FlowPainter.h"
#include "reports/DisturbancePages.h"
#include "reports/ReportPage.h"
#include "reports/ReportPainters.h"

namespace tarvex {

ReportButtonStates ReportButtons(const cMeasurementData& d, bool running) {
    const cMeasSettings& s = d.g_MeasSettings;
    // The summary state is taken from MCM before the checks. Any configured channel among 1..4
    // without a buffer, or whose result is not reportable, turns both buttons off.
    ReportButtonStates b{true, s.MCM};
    for (int32_t n = 1; n <= s.ChannelCount() && n <= 4; ++n) {
        const auto& buffer = d.g_ResultBuffer[static_cast<std::size_t>(n)];
        if (!buffer || !buffer->m_TestResults.IsReportable()) return {};
    }
    // With no configured channel the loop never runs, so this check is what turns both buttons off
    // in that case.
    if (running || s.ChannelCount() < 1) return {};
    return b;
}

int32_t PrintMode(bool allClicks, bool exceptionsOnly) {
    // All Clicks wins when both are set: (true, true) gives 1.
    return allClicks ? 1 : (exceptionsOnly ? 2 : 0);
}

void PaintFlowDiagramPage(IReportDocument& doc, int32_t fdType, const cTestResults& results,
                          const QString& pageLabel) {
    cFlowDiagram diagram(FlowEditionOf(fdType));
    diagram.Draw_Lines(results.GetEvalRoute());
    QPainter& p = doc.Painter();
    p.save();
    if (!pageLabel.isEmpty()) {
        // Where the results and disturbance pages have theirs.
        p.setPen(Qt::black);
        p.setFont(ReportFont(9.75));
        const double width = QFontMetricsF(p.font()).horizontalAdvance(pageLabel);
        // Centred across the page: half the page width minus half the text's width, 300 twips from
        // the top.
        DrawTextAt(p, doc.PageTwips().width() / 2 - width / 2, 300, pageLabel);
    }
    // The label above is drawn in plain twips. Only then is the chart moved 1000 twips in and
    // scaled so one chart pixel spans kTwipsPerPixel twips; save/restore keeps this transform from
    // reaching later pages.
    p.translate(1000, 1000);
    p.scale(kTwipsPerPixel, kTwipsPerPixel);
    PaintFlowChart(p, diagram.Chart(), diagram.ConfigArray());
    p.restore();
}

bool PaintDetailedReport(IReportDocument& doc, const cDetailedReport& window, cMeasurementData& data,
                         const DetailedPrintOptions& o, IWaitWindow* wait) {
    const int32_t n = window.m_lngResultIndex;
    // Returning true means "nothing to draw" is never taken as an abort.
    if (n < 1 || n > 4) return true;
    cResultBuffer* buffer = data.g_ResultBuffer[static_cast<std::size_t>(n)].get();
    // A channel without a result has no report.
    if (!buffer || !buffer->m_TestResults.m_blnValid) return true;
    const cMeasSettings& s = data.g_MeasSettings;

    bool pageUsed = false;
    int32_t pagesDone = 0;
    // The first section draws on the empty page it was handed; each later one calls NewPage first.
    auto startPage = [&] {
        if (pageUsed) doc.NewPage();
        pageUsed = true;
    };
    if (o.testResults) {
        RunStep(ReportPlain, [&] {
            startPage();
            // The page is a separate value holding the run's elapsed time and start text, so
            // setting its label leaves the window's report untouched.
            cDetailedReport page = PrintPageOf(window, data.ElapsedSeconds, data.MeasStartText);
            page.PageLab = o.numbering.Label(1);
            PaintResultsPage(doc.Painter(), page, doc.PageTwips());
        });
        pagesDone = 1;
    }
    if (o.mode > 0) {
        DisturbancePagesInput in;
        in.channel = n;
        in.header = window.header;
        in.measStartText = data.MeasStartText;
        // When the channel is no longer in the settings, the limit stored with the result is used.
        in.limit_dBuV = n <= s.ChannelCount() ? s.GetChannelMeasSetting(n).Limit_dBuV
                                              : buffer->m_TestResults.m_ChannelMeasSettings.Limit_dBuV;
        in.exactMeasTime_us = s.ExactMeasTime_us();
        in.fdType = s.m_FDType;
        in.repetitiveIgniters = s.m_blnRepetitiveIgniters;
        in.exceptionsOnly = o.mode == 2;
        // The disturbance pages count from 2 in the report's own numbering;
        // through a document they follow the pages before them.
        in.numbering = o.numbering;
        // Example: the results page is document page 5 (first 5, pagesDone 1), so first stays 5
        // and the disturbance pages' own page 2 becomes 5 + 2 - 1 = 6. Without a results page,
        // first is 4 and page 2 becomes 5.
        if (o.numbering.channel != 0) in.numbering.first = o.numbering.first + pagesDone - 1;
        // Counted before drawing so the flow diagram's label can follow the disturbance pages.
        pagesDone += DisturbancePageCount(
            PrintedDisturbances(*buffer, in.exceptionsOnly, in.repetitiveIgniters).size());
        bool completed = true;
        RunStep(ReportPlain, [&] {
            startPage();
            completed = PrintDisturbancePages(doc, *buffer, in, wait);
        });
        // An abort stops the report before the flow diagram is drawn.
        if (!completed) return false;
    }
    // The flow diagram option is hidden with repetitive igniters.
    if (o.flowDiagram && !window.repetitiveIgniters) {
        RunStep(ReportPlain, [&] {
            startPage();
            PaintFlowDiagramPage(doc, s.m_FDType, buffer->m_TestResults,
                                 o.numbering.channel != 0 ? o.numbering.Label(pagesDone + 1) : QString());
        });
    }
    return true;
}

int32_t DetailedReportPageCount(const cDetailedReport& window, const cMeasurementData& data,
                                const DetailedPrintOptions& o) {
    const int32_t n = window.m_lngResultIndex;
    if (n < 1 || n > 4) return 0;
    const cResultBuffer* buffer = data.g_ResultBuffer[static_cast<std::size_t>(n)].get();
    if (!buffer || !buffer->m_TestResults.m_blnValid) return 0;
    int32_t pages = o.testResults ? 1 : 0;
    if (o.mode > 0) {
        pages += DisturbancePageCount(
            PrintedDisturbances(*buffer, o.mode == 2, data.g_MeasSettings.m_blnRepetitiveIgniters).size());
    }
    // Same hidden-option rule as in PaintDetailedReport, so the count matches the pages drawn.
    if (o.flowDiagram && !window.repetitiveIgniters) ++pages;
    return pages;
}

void PaintSummaryReport(IReportDocument& doc, const cSummaryReport& report) {
    RunStep(ReportPlain, [&] { PaintSummaryPage(doc.Painter(), report, doc.PageTwips()); });
}

}  // namespace tarvex
