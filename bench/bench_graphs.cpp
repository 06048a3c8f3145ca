// Live graph drawing per 100 ms tick (200 samples per channel, four channels),
// to explain the window's tick time. A test of 90 s or more (a four-hour run)
// redraws every channel's whole traces once per new QP display column of
// channel 1 and only counts samples otherwise; a shorter test draws each
// sample's column at once.
//
// Benchmarks (each iteration is one tick's drawing, into a 353-pixel-high
// picture as wide as the argument):
// - FourHoursQuietTick: a tick of a four-hour run without a new column, the
//   median tick of such a run;
// - FourHoursRedrawTick: the tick that starts a new column with the picture
//   full of columns (PK and QP of four channels): the worst tick of the run;
// - ShortTestTick: a tick of a 60 s test, every sample drawn.
// Baseline in the same run: appending the same tick's samples to the four
// result buffers, which every tick does anyway. Counters: baseline_us (that
// append per tick), x_baseline (the drawing against it), redraw_every_ticks
// (ticks between two redraws in a four-hour run at this width),
// run_mean_us (a four-hour run's mean drawing per tick: quiet ticks with one
// redraw at full picture every redraw_every_ticks, an upper bound).
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <vector>

#include "data/ResultBuffer.h"
#include "graphs/GraphCanvas.h"
#include "graphs/Graphs.h"
#include "state/ProgramState.h"

namespace {

using namespace tarvex;
using Clock = std::chrono::steady_clock;

constexpr int32_t kChannels = 4;
constexpr int32_t kSamplesPerTick = 200;
constexpr int32_t kFourHours_s = 4 * 3600;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Four channels whose buffers hold `columns` display columns of a varying
// trace, drawn on a picture `width` pixels wide.
struct Bench {
    Bench(int32_t width, int32_t seconds, int32_t fillColumns)
        : picture(cGraphGeometry{QSize(width, 353), width}) {
        state.TempFolder = temp.path();
        cMeasSettings& s = state.g_MeasSettings;
        s.MCM = true;
        s.SetToDefault();
        s.SetExactMeasTime_us(500);
        state.GraphPictureWidth = width;
        state.CreateResultBuffers();
        // The columns are filled with a short decimation; how many samples
        // made a column does not change the cost of drawing it.
        SetDuration(fillColumns > 0 ? 90 : seconds);
        for (int32_t n = 1; n <= kChannels; ++n)
            Buffer(n).InitBuffer(n, s.GetChannelMeasSetting(n).Frequency_kHz());
        if (fillColumns > 0) {
            const int64_t samples = int64_t{Buffer(1).Decimation()} * fillColumns;
            std::vector<float> pk(static_cast<size_t>(samples)), qp(pk.size());
            for (size_t i = 0; i < pk.size(); ++i) {
                pk[i] = 30.0f + static_cast<float>((i * 7919) % 400) / 10.0f;
                qp[i] = 25.0f + static_cast<float>((i * 104729) % 300) / 10.0f;
            }
            for (int32_t n = 1; n <= kChannels; ++n) {
                Buffer(n).AppendBlock(cResultBuffer::Trace::PK, pk.data(), samples);
                Buffer(n).AppendBlock(cResultBuffer::Trace::QP, qp.data(), samples);
            }
        }
        SetDuration(seconds);
        graphs = std::make_unique<cGraphs>(state, state.ExpectedSampleCount, picture, boxes);
        graphs->ComposeStartBackground();
        for (int32_t n = 1; n <= kChannels; ++n)
            graphs->LiveGraph(n).InitGraphLive(n);
        tickPK.resize(kSamplesPerTick);
        tickQP.resize(kSamplesPerTick);
        for (int32_t i = 0; i < kSamplesPerTick; ++i) {
            tickPK[static_cast<size_t>(i)] = 40.0f + static_cast<float>(i % 13);
            tickQP[static_cast<size_t>(i)] = 35.0f + static_cast<float>(i % 5);
        }
    }
    void SetDuration(int32_t seconds) {
        cMeasSettings& s = state.g_MeasSettings;
        s.Duration_h = seconds / 3600;
        s.Duration_m = seconds / 60 % 60;
        s.Duration_s = seconds % 60;
    }
    cResultBuffer& Buffer(int32_t n) { return *state.g_ResultBuffer[static_cast<size_t>(n)]; }
    // What acquisition does with a tick's samples besides drawing them.
    Clock::duration AppendTick() {
        const auto t0 = Clock::now();
        for (int32_t n = 1; n <= kChannels; ++n) {
            Buffer(n).AppendBlock(cResultBuffer::Trace::PK, tickPK.data(), kSamplesPerTick);
            Buffer(n).AppendBlock(cResultBuffer::Trace::QP, tickQP.data(), kSamplesPerTick);
        }
        return Clock::now() - t0;
    }
    // A tick's drawing, sample by sample and channel by channel as acquisition hands them on.
    // `everySample`: each sample marks a new PK value, as its append does.
    Clock::duration DrawTick(bool everySample = false) {
        const auto t0 = Clock::now();
        for (int32_t i = 0; i < kSamplesPerTick; ++i) {
            for (int32_t n = 1; n <= kChannels; ++n) {
                if (everySample) Buffer(n).m_blnNewPK = true;
                graphs->LiveGraph(n).AddSampleLive(tickPK[static_cast<size_t>(i)],
                                                   tickQP[static_cast<size_t>(i)]);
            }
        }
        picture.Image();  // the window shows the picture once per tick
        return Clock::now() - t0;
    }

    QTemporaryDir temp;
    cProgramState state;
    AllTracesShown boxes;
    cGraphPicture picture;
    std::unique_ptr<cGraphs> graphs;
    std::vector<float> tickPK, tickQP;
};

void Report(benchmark::State& st, double drawn_s, double baseline_s, int64_t ticks) {
    const double draw = drawn_s / static_cast<double>(ticks);
    const double base = baseline_s / static_cast<double>(ticks);
    st.counters["baseline_us"] = base * 1e6;
    st.counters["x_baseline"] = base > 0 ? draw / base : 0;
}

int32_t RedrawEveryTicks(int32_t width) {
    const int64_t decimation = int64_t{kFourHours_s} * 2000 / width;
    return static_cast<int32_t>(decimation / kSamplesPerTick);
}

void BM_FourHoursQuietTick(benchmark::State& st) {
    Bench b(static_cast<int32_t>(st.range(0)), kFourHours_s, 0);
    double drawn = 0, base = 0;
    for (auto _ : st) {
        // No new column in these samples: the buffers' flags say so.
        for (int32_t n = 1; n <= kChannels; ++n)
            b.Buffer(n).m_blnNewQP = false;
        const auto d = b.DrawTick();
        st.SetIterationTime(Seconds(d));
        drawn += Seconds(d);
        base += Seconds(b.AppendTick());
        if (b.Buffer(1).FileLength(cResultBuffer::Trace::PK) > 64 << 20) {
            st.PauseTiming();
            for (int32_t n = 1; n <= kChannels; ++n)
                b.Buffer(n).ResetBuffer();
            st.ResumeTiming();
        }
    }
    Report(st, drawn, base, st.iterations());
}

void BM_FourHoursRedrawTick(benchmark::State& st) {
    const int32_t width = static_cast<int32_t>(st.range(0));
    Bench b(width, kFourHours_s, width);
    double drawn = 0, base = 0;
    Bench quiet(width, kFourHours_s, 0);
    double quietDrawn = 0;
    for (auto _ : st) {
        // The tick in which channel 1 (and with it the others) starts a column.
        for (int32_t n = 1; n <= kChannels; ++n)
            b.Buffer(n).m_blnNewQP = true;
        const auto d = b.DrawTick();
        st.SetIterationTime(Seconds(d));
        drawn += Seconds(d);
        base += Seconds(quiet.AppendTick());
        for (int32_t n = 1; n <= kChannels; ++n)
            quiet.Buffer(n).m_blnNewQP = false;
        quietDrawn += Seconds(quiet.DrawTick());
        if (quiet.Buffer(1).FileLength(cResultBuffer::Trace::PK) > 64 << 20) {
            st.PauseTiming();
            for (int32_t n = 1; n <= kChannels; ++n)
                quiet.Buffer(n).ResetBuffer();
            st.ResumeTiming();
        }
    }
    Report(st, drawn, base, st.iterations());
    const int32_t every = RedrawEveryTicks(width);
    const double ticks = static_cast<double>(st.iterations());
    st.counters["redraw_every_ticks"] = every;
    st.counters["run_mean_us"] = ((every - 1) * quietDrawn / ticks + drawn / ticks) / every * 1e6;
}

void BM_ShortTestTick(benchmark::State& st) {
    Bench b(static_cast<int32_t>(st.range(0)), 60, 0);
    double drawn = 0, base = 0;
    int64_t ticks = 0;
    for (auto _ : st) {
        // Samples go to the buffers first, as acquisition stores them, then to the graphs.
        base += Seconds(b.AppendTick());
        // A 60 s test holds 600 ticks; then the next run starts.
        if (++ticks % 600 == 0) {
            st.PauseTiming();
            for (int32_t n = 1; n <= kChannels; ++n) {
                b.Buffer(n).InitBuffer(n, b.Buffer(n).Frequency_kHz());
                b.Buffer(n).ResetBuffer();
                b.graphs->LiveGraph(n).InitGraphLive(n);
            }
            b.graphs->ComposeStartBackground();
            st.ResumeTiming();
        }
        // The tick's samples were appended as a block; each drawn sample
        // marks its PK value new again, as its own append would have.
        const auto d = b.DrawTick(true);
        st.SetIterationTime(Seconds(d));
        drawn += Seconds(d);
    }
    Report(st, drawn, base, st.iterations());
}

}  // namespace

BENCHMARK(BM_FourHoursQuietTick)->Arg(593)->Arg(1800)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FourHoursRedrawTick)->Arg(593)->Arg(1800)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShortTestTick)->Arg(593)->Arg(1800)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
