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
#include "base/UserInterface.h"
#include "data/ResultBuffer.h"
#include "evaluation/ClickCheckEnd.h"
#include "evaluation/ResultGrid.h"
#include "state/ProgramState.h"

namespace {

using namespace tarvex;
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

// Four-hour recordings: a noise floor, a click of 1 to 60 ms every 4 s (about
// 3600), every tenth followed 120 ms later by a second one, a 300 ms
// continuous disturbance every ten minutes; a QP trace that charges fast and
// discharges slowly. With `flatQP` the QP floor settles on one value, so the
// QP peak search follows it from each disturbance to the next (the most QP
// the analysis ever reads); otherwise the floor carries the receiver's noise.
struct Recording {
    explicit Recording(int32_t channels, bool flatQP = false) : flat(flatQP) {
        state.TempFolder = dir.path();
        auto& s = state.g_MeasSettings;
        s.MCM = channels == 4;
        s.SetToDefault();
        s.SetExactMeasTime_us(500);
        s.Duration_h = 4;
        s.Duration_m = 0;
        state.ElapsedSeconds = 4 * 3600;
        state.CreateResultBuffers();
        for (int32_t n = 1; n <= 4; ++n)
            state.g_ResultBuffer[n]->InitBuffer(n, 150);
        const int64_t samples = SamplesPerTrace();
        for (int32_t n = 1; n <= channels; ++n)
            Record(*state.g_ResultBuffer[n], samples, n);
    }

    void Record(cResultBuffer& b, int64_t samples, uint32_t seed) {
        std::mt19937 rng(seed);
        std::normal_distribution<float> noise(32.0f, 2.0f);
        std::uniform_int_distribution<int> clickLength(2, 120);  // samples: 1..60 ms
        float qp = 32;
        int64_t burstEnd = -1;
        int64_t clickNo = 0;
        for (int64_t k = 0; k < samples; ++k) {
            if (k % 8000 == 4000) {  // every 4 s
                burstEnd = k + clickLength(rng);
                ++clickNo;
            } else if (k % 8000 == 4240 && clickNo % 10 == 0) {
                burstEnd = k + 20;  // the second click of a pair
            } else if (k % 1200000 == 600000) {
                burstEnd = k + 600;  // 300 ms
            }
            float pk = noise(rng);
            if (k < burstEnd) pk += 50;
            const float target = pk - 8;
            qp = target > qp ? qp + (target - qp) * 0.25f : qp + (32 - qp) * 0.0005f;
            b.AppendPK(pk);
            b.AppendQP(flat ? qp : qp + 0.05f * (pk - 32));
        }
        b.SeekPK(1);  // flushes the appends
        b.SeekQP(1);
    }

    bool flat;
    QTemporaryDir dir;
    cProgramState state;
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
