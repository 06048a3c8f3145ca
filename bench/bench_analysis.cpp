// The final click analysis of a four-hour channel (28.8 million samples per
// trace, a few thousand disturbances) against a plain sequential read of the
// same two sample files in the same iteration, and the private memory peak of
// a four-hour four-channel analysis.
// Counters: op_s (the analysis), raw_s (the read), x_raw = op_s / raw_s;
// peak_private_MB (RssAnon of the process at its highest during the analysis),
// added_private_MB (that peak less RssAnon before it started).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "BenchSamples.h"
#include "FourHourRecording.h"
#include "base/UserInterface.h"
#include "data/ResultBuffer.h"
#include "evaluation/ClickCheckEnd.h"
#include "evaluation/ResultGrid.h"
#include "state/ProgramState.h"

namespace {

using namespace tarvex;
using bench::Recording;
using bench::SamplesPerTrace;

// Private (anonymous) resident memory of this process in kB.
int64_t RssAnonKb() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return 0;
    char line[256];
    long long kb = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::sscanf(line, "RssAnon: %lld kB", &kb) == 1) break;
    }
    std::fclose(f);
    return kb;
}

// The wait window of the analysis; samples the private memory each time the
// analysis lets events run.
struct MemoryWatch : IWaitWindow {
    void Show(const QString&) override { Sample(); }
    void SetMessage(const QString&) override {}
    void SetProgress(int32_t) override { Sample(); }
    bool AbortRequested() const override { return false; }
    void ProcessEvents() override { Sample(); }
    void Hide() override { Sample(); }
    void Sample() { peakKb = std::max(peakKb, RssAnonKb()); }
    int64_t peakKb = 0;
};

// A plain sequential read of both sample files of a buffer.
double ReadBothFiles(const cResultBuffer& b, std::vector<char>& chunk) {
    double sum = 0;
    for (const QString& path : {b.PKFilePath(), b.QPFilePath()}) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) continue;
        for (;;) {
            const qint64 got = f.read(chunk.data(), static_cast<qint64>(chunk.size()));
            if (got <= 0) break;
            float v;
            std::memcpy(&v, chunk.data() + got - 4, 4);  // keep the read from being optimised away
            sum += v;
        }
    }
    return sum;
}

void AnalyseAgainstRead(benchmark::State& st, Recording& rec) {
    MemoryWatch wait;
    RecordingResultGrid grid;
    AnalysisHooks hooks;
    hooks.wait = &wait;
    hooks.grid = &grid;
    std::vector<char> chunk(1 << 20);
    double opTotal = 0, rawTotal = 0;
    for (auto _ : st) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(ReadBothFiles(*rec.state.g_ResultBuffer[1], chunk));
        const double raw = t.nsecsElapsed() / 1e9;
        t.restart();
        AnalyseAllChannels(rec.state, hooks);
        const double op = t.nsecsElapsed() / 1e9;
        st.SetIterationTime(op);
        opTotal += op;
        rawTotal += raw;
    }
    const cTestResults& r = rec.state.g_ResultBuffer[1]->m_TestResults;
    st.counters["op_s"] = opTotal / st.iterations();
    st.counters["raw_s"] = rawTotal / st.iterations();
    st.counters["x_raw"] = opTotal / rawTotal;
    st.counters["disturbances"] = rec.state.g_ResultBuffer[1]->intClickPosCnt();
    st.counters["clicks"] = r.m_lng_Clicks10ms + r.m_lng_Clicks10_20ms + r.m_lng_Clicks20ms;
}

void BM_AnalyseFourHourChannel(benchmark::State& st) {
    static Recording rec(1);
    AnalyseAgainstRead(st, rec);
}
BENCHMARK(BM_AnalyseFourHourChannel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AnalyseFourHourChannelFlatQP(benchmark::State& st) {
    static Recording rec(1, true);
    AnalyseAgainstRead(st, rec);
}
BENCHMARK(BM_AnalyseFourHourChannelFlatQP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FourChannelPrivateMemory(benchmark::State& st) {
    static Recording rec(4);
    MemoryWatch wait;
    RecordingResultGrid grid;
    AnalysisHooks hooks;
    hooks.wait = &wait;
    hooks.grid = &grid;
    int64_t before = 0;
    for (auto _ : st) {
        before = RssAnonKb();
        wait.peakKb = before;
        AnalyseAllChannels(rec.state, hooks);
        wait.Sample();
    }
    st.counters["peak_private_MB"] = wait.peakKb / 1024.0;
    st.counters["added_private_MB"] = (wait.peakKb - before) / 1024.0;
}
BENCHMARK(BM_FourChannelPrivateMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
