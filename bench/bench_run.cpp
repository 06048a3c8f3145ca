// The whole measurement pipeline at speed: tarvex-sim produces data at its
// highest speed factor (1000 times real time), and the run ticks back to back
// over the built-in VISA layer on loopback: acquisition, correction, the
// result buffers' sample files and display traces, and the live click check
// of every active channel. One channel in the time-domain scan, four in the
// click mode; every channel sees a 5 ms click every two seconds.
//
// Counters:
// - x_real_time: seconds of data acquired per second of wall clock (the
//   simulator delivers at most 1000; both programs share the machine);
// - cpu_x_real_time: seconds of data per second of this thread's CPU time,
//   what the pipeline alone could sustain;
// - cpu_ms_per_tick: CPU time of the pipeline per 100 ms of real-time data,
//   the load of one timer tick of a run at the receiver's own pace;
// - raw_x_real_time and x_raw: the baseline measured in the same iterations,
//   the same blocks fetched over the same session and thrown away (the
//   query, the header and the bytes, nothing decoded), and the pipeline's
//   time per second of data against it.
#include <benchmark/benchmark.h>
#include <time.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <vector>

#include "BenchCpuTime.h"
#include "BenchSimulator.h"
#include "base/UserInterface.h"
#include "data/ResultBuffer.h"
#include "evaluation/ResultGrid.h"
#include "receiver/Connect.h"
#include "receiver/ReceiverSetup.h"
#include "receiver/ScpiCommands.h"
#include "receiver/VisaIO.h"
#include "receiver/visa/VisaLibrary.h"
#include "run/MeasurementRun.h"
#include "state/ProgramState.h"

namespace {

using namespace tarvex;
using Clock = std::chrono::steady_clock;

// Real time, but the run's settling waits pass at once.
class NoWaitClock final : public IRunClock {
public:
    int64_t NowMs() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
                   .count() +
               m_offset;
    }
    void WaitMs(int32_t ms) override { m_offset += ms; }

private:
    int64_t m_offset = 0;
};

class Panels final : public IRunPanels {
public:
    bool UpdateTmpMeassettingsAll() override { return true; }
    cMeasSettings& TmpMeasSettings() override { return tmp; }
    void UpdateForm() override {}
    void ShowGraphPage() override {}
    // Entries the start takes; the run itself measures the settings' longer
    // duration, so that it never ends inside the benchmark.
    StartEntries TypedStartEntries() const override {
        StartEntries e;
        e.frequency = QStringLiteral("150");
        e.hours = QStringLiteral("4");
        e.minutes = e.seconds = QStringLiteral("00");
        e.correction = QStringLiteral("0.00");
        e.factor = QStringLiteral("1");
        return e;
    }
    cMeasSettings tmp;
};

// One block fetched and thrown away: the query, the header and the bytes.
// Returns the number of values per trace it held.
int64_t RawFetch(cProgramState& state, bool click, std::vector<uint8_t>& buffer) {
    if (click) {
        VisaWrite(state, scpi::kOperationEventQuery);
        uint8_t reply[100];
        VisaReadBytes(state, reply, sizeof reply, 4);
        VisaWrite(state, scpi::kClickModeDataQuery);
    } else {
        VisaWrite(state, scpi::kScanTraceQuery);
    }
    uint8_t head[11] = {};
    if (VisaReadBytes(state, head, 2, 2) < 2 || head[1] < '1' || head[1] > '9') return 0;
    const int32_t digits = head[1] - '0';
    if (VisaReadBytes(state, head + 2, 9, digits) < static_cast<uint32_t>(digits)) return 0;
    int64_t length = 0;
    for (int32_t i = 0; i < digits; ++i)
        length = length * 10 + (head[2 + i] - '0');
    if (length > static_cast<int64_t>(buffer.size())) return 0;
    const uint32_t got = VisaReadBytes(state, buffer.data(), static_cast<uint32_t>(buffer.size()),
                                       static_cast<int32_t>(length));
    if (got < 8) return 0;
    int32_t n = 0;
    std::memcpy(&n, buffer.data() + 4, 4);
    return click ? n / 4 : n;
}

void Pipeline(benchmark::State& st, bool click) {
    BenchSimulator sim(kClicksEveryTwoSeconds, 1000);
    if (sim.resource.isEmpty()) {
        st.SkipWithError("tarvex-sim did not start");
        return;
    }
    QTemporaryDir dir;
    cProgramState state;
    state.TempFolder = dir.path();
    state.Visa = CreateBuiltinVisaLibrary();
    ConsoleMessages messages;
    messages.quiet = true;
    Connect(state, state.g_MeasSettings, messages, sim.resource);
    cReceiverAttenuation attenuation(state);
    cMeasSettings& s = state.g_MeasSettings;
    s.SetReceiver(&attenuation);
    s.MCM = s.MCM_av && click;
    if (s.MCM != click) {
        st.SkipWithError("the simulated receiver does not offer the click mode");
        return;
    }
    s.SetToDefault();
    s.Duration_h = 9;
    s.Duration_m = 59;
    s.Duration_s = 59;
    state.CreateResultBuffers();
    Panels panels;
    panels.tmp.CopyFrom(s);
    RecordingResultGrid grid;
    NoWaitClock clock;
    SilentWaitWindow wait;
    RunEnvironment env;
    env.messages = &messages;
    env.panels = &panels;
    env.grid = &grid;
    env.wait = &wait;
    env.clock = &clock;
    cMeasurementRun run(state, env);
    if (!run.Start()) {
        st.SkipWithError("the run did not start");
        return;
    }
    const double period_s = s.ExactMeasTime_us() / 1e6;
    std::vector<uint8_t> raw(click ? 3250004 : 80001);
    double wall = 0, cpu = 0, rawWall = 0, data = 0, rawData = 0;
    for (auto _ : st) {
        const int64_t before = state.g_ResultBuffer[1]->PKFileLength() / 4;
        const double c0 = bench::ThreadCpuSeconds();
        const auto t0 = Clock::now();
        run.Tick();
        const auto t1 = Clock::now();
        cpu += bench::ThreadCpuSeconds() - c0;
        const int64_t values = RawFetch(state, click, raw);
        const auto t2 = Clock::now();
        const double w = std::chrono::duration<double>(t1 - t0).count();
        wall += w;
        rawWall += std::chrono::duration<double>(t2 - t1).count();
        data += static_cast<double>(state.g_ResultBuffer[1]->PKFileLength() / 4 - before) * period_s;
        rawData += static_cast<double>(values) * period_s;
        st.SetIterationTime(w);
        if (!run.View().timerEnabled) {
            st.SkipWithError("the run ended");
            break;
        }
    }
    run.Stop();
    st.counters["x_real_time"] = data / wall;
    st.counters["cpu_x_real_time"] = data / cpu;
    st.counters["cpu_ms_per_tick"] = cpu / data * 0.1 * 1000;
    st.counters["raw_x_real_time"] = rawData / rawWall;
    st.counters["x_raw"] = (wall / data) / (rawWall / rawData);
    st.counters["data_s"] = data;
    st.counters["clicks_ch1"] = grid.ClicksText(1).toDouble();
}

void BM_RunOneChannelTimeDomain(benchmark::State& st) {
    Pipeline(st, false);
}
void BM_RunFourChannelsClickMode(benchmark::State& st) {
    Pipeline(st, true);
}

}  // namespace

BENCHMARK(BM_RunOneChannelTimeDomain)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_RunFourChannelsClickMode)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // QProcess wants an application object
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
