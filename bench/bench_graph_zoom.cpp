// Redrawing the zoomed end graph of a four-hour channel at full resolution
// (28.8 million samples per trace): every pixel column shows the extremes of
// all the samples it covers, read through the sample files' block table.
//
// Benchmarks (each iteration is one complete redraw of a 1000 × 353 picture,
// PK and QP of one channel with grid and limit line, as a wheel notch or a
// drag step redraws it):
// - ZoomRedraw/<span_s>: a span of that many seconds from the middle of the
//   test (14400: the whole test through the zoom path, the worst case).
// Baseline in the same run: the whole test's redraw from the display traces
// (the end graph as it is shown unzoomed). Counters: baseline_ms,
// x_baseline, table_ms (building the block table once, on the first zoom
// after a run or a load).
#include <benchmark/benchmark.h>

#include <chrono>

#include "FourHourRecording.h"
#include "graphs/GraphCanvas.h"
#include "graphs/GraphZoom.h"
#include "graphs/Graphs.h"
#include "graphs/TraceBoxes.h"

namespace {

using namespace tarvex;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct OneChannel {
    OneChannel() : recording(1), picture(cGraphGeometry{QSize(1000, 353), 593}) {
        graphs = std::make_unique<cGraphs>(recording.state, expected, picture, boxes);
        zoom = std::make_unique<cGraphZoom>(*graphs);
        const auto start = Clock::now();
        float pk = 0, qp = 0;
        zoom->Levels(1, 0, 1, pk, qp);  // builds the tables
        table_s = Seconds(Clock::now() - start);
    }
    bench::Recording recording;
    int32_t expected = 0;
    AllTracesShown boxes;
    cGraphPicture picture;
    std::unique_ptr<cGraphs> graphs;
    std::unique_ptr<cGraphZoom> zoom;
    double table_s = 0;
};

OneChannel& Shared() {
    static OneChannel c;
    return c;
}

void BM_ZoomRedraw(benchmark::State& st) {
    OneChannel& c = Shared();
    const double period = c.zoom->Period_s();
    const double span = static_cast<double>(st.range(0)) / period;
    const cGraphSpan whole = c.zoom->Whole();
    const cGraphSpan shown = c.zoom->Clamp({whole.count / 2 - span / 2, span});
    double drawn = 0;
    for (auto _ : st) {
        const auto start = Clock::now();
        c.zoom->Compose(shown, {});
        c.picture.Image();  // the drawing is complete
        const double d = Seconds(Clock::now() - start);
        st.SetIterationTime(d);
        drawn += d;
    }
    double base = 0;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        c.graphs->ComposeEnd();
        c.picture.Image();
        base += Seconds(Clock::now() - start);
    }
    base /= 5;
    const double mean = drawn / static_cast<double>(st.iterations());
    st.counters["baseline_ms"] = base * 1e3;
    st.counters["x_baseline"] = base > 0 ? mean / base : 0;
    st.counters["table_ms"] = c.table_s * 1e3;
}

}  // namespace

BENCHMARK(BM_ZoomRedraw)
    ->Arg(14400)
    ->Arg(3600)
    ->Arg(60)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
