// The live click check over a synthetic four-hour four-channel run, fed block
// by block as the acquisition does: 200 samples per channel and block (one
// 100 ms tick) and 8010 (the largest block of the four-channel set-up).
// Baseline in the same run: a plain pass over the same blocks that counts the
// samples above the detection threshold, the least any live detection does.
// Times are the thread's processor time (the machine is shared); the wall
// time of the slowest block is given too.
// Counters: median_block_us, p999_block_us, worst_block_us (one
// CheckClickLive call), worst_wall_block_us, median_x_interval (median block
// against the 100 ms tick), run_s (all CheckClickLive calls of the run),
// x_realtime (run_s against the four hours), scan_s and x_scan (the baseline,
// and run_s against it), last_vs_first_hour (mean time per block of the last
// hour against that of the first), disturbances (live list of channel 1 at
// the end).
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

#include "BenchSamples.h"
#include "evaluation/CheckClickLive.h"
#include "evaluation/ResultGrid.h"
#include "state/ProgramState.h"

namespace {

using namespace tarvex;

constexpr int64_t kSamplesPerSecond = 2000;
constexpr int32_t kChannels = 4;

// One channel's levels, made block by block: a noise floor, a click of 1 to
// 60 ms every 4 s (about 3600 in four hours), every tenth followed 120 ms
// later by a second one, a 300 ms disturbance every ten minutes, and a QP
// trace that charges fast and discharges slowly.
class Source {
public:
    explicit Source(uint32_t seed) : m_rng(seed), m_offset(static_cast<int64_t>(seed) * 977) {}
    void Next(size_t n, std::vector<float>& pk, std::vector<float>& qp) {
        pk.resize(n);
        qp.resize(n);
        for (size_t i = 0; i < n; ++i, ++m_k) {
            const int64_t k = m_k + m_offset;
            if (k % 8000 == 4000) {
                m_burstEnd = m_k + m_length(m_rng);
                ++m_clickNo;
            } else if (k % 8000 == 4240 && m_clickNo % 10 == 0) {
                m_burstEnd = m_k + 20;
            } else if (k % 1200000 == 600000) {
                m_burstEnd = m_k + 600;
            }
            float p = m_noise(m_rng);
            if (m_k < m_burstEnd) p += 50;
            const float target = p - 8;
            m_qp = target > m_qp ? m_qp + (target - m_qp) * 0.25f : m_qp + (32 - m_qp) * 0.0005f;
            pk[i] = p;
            qp[i] = m_qp;
        }
    }

private:
    std::mt19937 m_rng;
    std::normal_distribution<float> m_noise{32.0f, 2.0f};
    std::uniform_int_distribution<int> m_length{2, 120};
    int64_t m_offset;
    int64_t m_k = 0;
    int64_t m_burstEnd = -1;
    int64_t m_clickNo = 0;
    float m_qp = 32;
};

// Wall time and the thread's processor time in ns; the machine is shared, so
// the wall time of a block may include time other processes had.
struct Clock {
    static int64_t Now(clockid_t id) {
        timespec ts{};
        clock_gettime(id, &ts);
        return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
    }
    void Start() {
        wall = Now(CLOCK_MONOTONIC);
        cpu = Now(CLOCK_THREAD_CPUTIME_ID);
    }
    double WallNs() const { return static_cast<double>(Now(CLOCK_MONOTONIC) - wall); }
    double CpuNs() const { return static_cast<double>(Now(CLOCK_THREAD_CPUTIME_ID) - cpu); }
    int64_t wall = 0, cpu = 0;
};

struct Run {
    std::vector<double> blockNs;      // processor time of each CheckClickLive call
    std::vector<double> blockWallNs;  // its wall time
    std::vector<double> hourNs;       // processor time per hour of the run
    std::vector<int64_t> hourBlocks;
    double totalNs = 0;
    double scanNs = 0;
    int64_t scanned = 0;
    int32_t disturbances = 0;
};

Run FeedRun(size_t blockSize) {
    QTemporaryDir dir;
    cProgramState state;
    state.TempFolder = dir.path();
    cMeasSettings& s = state.g_MeasSettings;
    s.MCM = true;
    s.SetToDefault();
    s.SetExactMeasTime_us(500);
    s.Duration_h = 4;
    s.Duration_m = 0;
    state.CreateResultBuffers();
    RecordingResultGrid grid;
    std::array<std::unique_ptr<cCheckClickLive>, kChannels + 1> live;
    std::array<std::unique_ptr<Source>, kChannels + 1> source;
    for (int32_t c = 1; c <= kChannels; ++c) {
        state.g_ResultBuffer[c]->InitBuffer(c, s.GetChannelMeasSetting(c).Frequency_kHz());
        live[c] = std::make_unique<cCheckClickLive>(state, &grid);
        live[c]->initialize(c);
        source[c] = std::make_unique<Source>(static_cast<uint32_t>(c));
    }

    const int64_t samples = bench::SamplesPerTrace();
    const int64_t hour = 3600 * kSamplesPerSecond;
    Run run;
    run.blockNs.reserve(static_cast<size_t>(samples / static_cast<int64_t>(blockSize) + 1) * kChannels);
    std::vector<float> pk, qp;
    Clock t;
    for (int64_t at = 0; at < samples;) {
        const size_t n =
            static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(blockSize), samples - at));
        at += static_cast<int64_t>(n);
        state.ElapsedSeconds = static_cast<int32_t>(at / kSamplesPerSecond);
        const auto h = static_cast<size_t>((at - 1) / hour);
        if (run.hourNs.size() <= h) {
            run.hourNs.resize(h + 1);
            run.hourBlocks.resize(h + 1);
        }
        // Channel 2 before 3 and 4, as the acquisition hands them on.
        for (int32_t c = 1; c <= kChannels; ++c) {
            source[c]->Next(n, pk, qp);

            t.Start();
            const float threshold = static_cast<float>(s.GetChannelMeasSetting(c).Limit_dBuV);
            int64_t above = 0;
            for (float v : pk)
                above += v > threshold ? 1 : 0;
            benchmark::DoNotOptimize(above);
            run.scanNs += t.CpuNs();
            run.scanned += above;

            t.Start();
            live[c]->CheckClickLive(pk, qp);
            const double ns = t.CpuNs();
            run.blockWallNs.push_back(t.WallNs());
            run.blockNs.push_back(ns);
            run.totalNs += ns;
            run.hourNs[h] += ns;
            ++run.hourBlocks[h];
        }
    }
    run.disturbances = UpperBound(live[1]->GetLiveList());
    return run;
}

void BM_LiveFourHoursFourChannels(benchmark::State& st) {
    const auto blockSize = static_cast<size_t>(st.range(0));
    Run run;
    for (auto _ : st) {
        run = FeedRun(blockSize);
        st.SetIterationTime(run.totalNs / 1e9);
    }
    std::vector<double> sorted = run.blockNs;
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> wall = run.blockWallNs;
    std::sort(wall.begin(), wall.end());
    auto at = [](const std::vector<double>& v, double q) {
        return v.empty() ? 0.0
                         : v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
    };
    const double median = at(sorted, 0.5);
    const double realSeconds = static_cast<double>(bench::SamplesPerTrace()) / kSamplesPerSecond;
    st.counters["median_block_us"] = median / 1e3;
    st.counters["p999_block_us"] = at(sorted, 0.999) / 1e3;
    st.counters["worst_block_us"] = sorted.empty() ? 0 : sorted.back() / 1e3;
    st.counters["worst_wall_block_us"] = wall.empty() ? 0 : wall.back() / 1e3;
    st.counters["median_x_interval"] = median / 100e6;
    st.counters["run_s"] = run.totalNs / 1e9;
    st.counters["x_realtime"] = run.totalNs / 1e9 / realSeconds;
    st.counters["scan_s"] = run.scanNs / 1e9;
    st.counters["x_scan"] = run.scanNs > 0 ? run.totalNs / run.scanNs : 0;
    const size_t hours = run.hourNs.size();
    if (hours >= 2 && run.hourBlocks.front() > 0 && run.hourBlocks.back() > 0) {
        st.counters["last_vs_first_hour"] =
            (run.hourNs.back() / static_cast<double>(run.hourBlocks.back())) /
            (run.hourNs.front() / static_cast<double>(run.hourBlocks.front()));
    }
    st.counters["disturbances"] = run.disturbances;
}
BENCHMARK(BM_LiveFourHoursFourChannels)
    ->Arg(200)
    ->Arg(8010)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
