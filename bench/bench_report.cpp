// The detailed report of a four-hour channel (about 3,500 disturbances,
// 1,200 pages) written as a PDF with every disturbance page, against a plain
// PDF of the same traces (computed beforehand, drawn without text, grid or
// sample reading) in the same iteration; and a results-only report against
// an empty one-page PDF.
// Counters: op_s (the report), raw_s (the baseline), x_raw = op_s / raw_s;
// MB (the report's file size), pages, disturbances.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPolygonF>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "FourHourRecording.h"
#include "base/UserInterface.h"
#include "evaluation/ClickCheckEnd.h"
#include "reports/DetailedReport.h"
#include "reports/ReportPage.h"
#include "reports/ReportPrint.h"

namespace {

using namespace tarvex;
using bench::Recording;

// The four-hour channel, analysed once.
Recording& AnalysedChannel() {
    static Recording rec(1);
    static const bool analysed = [] {
        SilentWaitWindow wait;
        AnalysisHooks hooks;
        hooks.wait = &wait;
        AnalyseAllChannels(rec.state, hooks);
        return true;
    }();
    (void)analysed;
    return rec;
}

// The two traces of every disturbance as the report draws them (1001 points
// on whole twips each), computed beforehand from the sample files.
std::vector<QPolygonF> TracesOf(cResultBuffer& b) {
    std::vector<QPolygonF> traces;
    std::vector<float> block(2002);
    for (int32_t i = 0; i < b.intClickPosCnt(); ++i) {
        const int32_t pos = b.lngClickPos(i);
        const int64_t start = pos > 100 ? pos - 100 : pos;
        const bool longForm = b.bytClickType(i) >= 3 || b.UsedRule(i) == 2;
        const double bottom = 2100 + 3600 * (i % 3) + 3000;
        for (const auto trace : {cResultBuffer::Trace::PK, cResultBuffer::Trace::QP}) {
            const int64_t got = std::max<int64_t>(1, b.ReadBlock(trace, start, block.data(), 2002));
            auto at = [&](int64_t k) { return block[static_cast<size_t>(std::min(k, got - 1))]; };
            QPolygonF line;
            for (int n = 0; n <= 1000; ++n) {
                const float level = longForm ? std::max(at(2 * n), at(2 * n + 1)) : at(n);
                line.append(QPointF(std::round(2400 + 7.6 * n), std::round(bottom - level * 30)));
            }
            traces.push_back(line);
        }
    }
    return traces;
}

// Those traces alone, three disturbances to a page: what any PDF of them costs.
void PlainPdf(const QString& path, const std::vector<QPolygonF>& traces) {
    auto writer = NewPdfWriter(path, QStringLiteral("baseline"));
    PagedReportDocument doc(*writer);
    QPainter& p = doc.Painter();
    p.setPen(QPen(Qt::blue, 10));
    for (std::size_t t = 0; t < traces.size(); ++t) {
        if (t > 0 && t % 6 == 0) doc.NewPage();
        p.drawPolyline(traces[t]);
    }
}

void BM_DetailedReportAllPages(benchmark::State& st) {
    Recording& rec = AnalysedChannel();
    cResultBuffer& b = *rec.state.g_ResultBuffer[1];
    const cDetailedReport report = FillDetailedReport(b.m_TestResults, 1, rec.state.g_MeasSettings);
    DetailedPrintOptions options;
    options.mode = 1;
    options.flowDiagram = true;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    SilentWaitWindow wait;
    const std::vector<QPolygonF> traces = TracesOf(b);
    double opTotal = 0, rawTotal = 0;
    for (auto _ : st) {
        QElapsedTimer t;
        t.start();
        PlainPdf(plain, traces);
        const double raw = t.nsecsElapsed() / 1e9;
        t.restart();
        {
            auto writer = NewPdfWriter(path, QStringLiteral("Test report"));
            PagedReportDocument doc(*writer);
            PaintDetailedReport(doc, report, rec.state, options, &wait);
        }
        const double op = t.nsecsElapsed() / 1e9;
        st.SetIterationTime(op);
        opTotal += op;
        rawTotal += raw;
    }
    st.counters["op_s"] = opTotal / st.iterations();
    st.counters["raw_s"] = rawTotal / st.iterations();
    st.counters["x_raw"] = opTotal / rawTotal;
    st.counters["MB"] = QFileInfo(path).size() / 1e6;
    st.counters["baseline_MB"] = QFileInfo(plain).size() / 1e6;
    st.counters["disturbances"] = b.intClickPosCnt();
    // Results page, the disturbance pages (a page follows every third), flow diagram.
    st.counters["pages"] = 1 + (b.intClickPosCnt() / 3 + 1) + 1;
}
BENCHMARK(BM_DetailedReportAllPages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ResultsOnlyReport(benchmark::State& st) {
    Recording& rec = AnalysedChannel();
    const cDetailedReport report =
        FillDetailedReport(rec.state.g_ResultBuffer[1]->m_TestResults, 1, rec.state.g_MeasSettings);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("results.pdf"));
    const QString empty = dir.filePath(QStringLiteral("empty.pdf"));
    double opTotal = 0, rawTotal = 0;
    for (auto _ : st) {
        QElapsedTimer t;
        t.start();
        {
            auto writer = NewPdfWriter(empty, QStringLiteral("empty"));
            PagedReportDocument doc(*writer);
        }
        const double raw = t.nsecsElapsed() / 1e9;
        t.restart();
        {
            auto writer = NewPdfWriter(path, QStringLiteral("Test report"));
            PagedReportDocument doc(*writer);
            PaintDetailedReport(doc, report, rec.state, DetailedPrintOptions{});
        }
        const double op = t.nsecsElapsed() / 1e9;
        st.SetIterationTime(op);
        opTotal += op;
        rawTotal += raw;
    }
    st.counters["op_s"] = opTotal / st.iterations();
    st.counters["raw_s"] = rawTotal / st.iterations();
    st.counters["x_raw"] = opTotal / rawTotal;
    st.counters["kB"] = QFileInfo(path).size() / 1e3;
}
BENCHMARK(BM_ResultsOnlyReport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    // Fonts need Qt's GUI side; no window is opened.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
