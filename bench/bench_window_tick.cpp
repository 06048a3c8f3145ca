// The main window's timer tick over a four-hour four-channel run: tarvex-sim
// delivers at its highest speed factor (1000 times real time) and the
// window's tick runs back to back on the offscreen platform: acquisition, the
// sample files, the live graph (PK and QP traces of every channel) with the
// picture's repaint, the live click check and the result grids.
//
// Counters (milliseconds of wall clock):
// - median_ms, worst_ms: one tick of the window, with its repaint;
// - p99_ms, over_50ms, worst_at_s: the 99th percentile, the ticks over
//   50 ms, and where in the run the worst one fell (seconds of data);
// - ms_per_100ms_data: the median tick's time per 100 ms of data it took in
//   (a tick of a run at the receiver's own pace takes in 100 ms);
// - bare_median_ms and x_bare: the baseline measured in the same run, the
//   first hour again with the trace boxes unticked and the live analysis
//   off, and the full tick's median against it;
// - paced_median_ms, paced_worst_ms: 20 s at the receiver's own pace (the
//   simulator at real time, a tick every 100 ms), the fixed costs included;
// - private_mb: the process's private memory at the end of the four hours
//   (Private_Clean + Private_Dirty of /proc/self/smaps_rollup).
// Where the time goes (same four hours):
// - cpu_median_ms, cpu_worst_ms: the tick's CPU time (CLOCK_THREAD_CPUTIME_ID);
//   the wall clock also holds waits for tarvex-sim, which shares the cores;
// - visa_median_ms: wall clock inside the receiver's VISA calls (the wait
//   for the block); own_median_ms, own_worst_ms: the tick less that wait;
// - paint_median_ms: the events run after the tick (the picture's repaint,
//   the labels' relayout);
// - refresh_ticks, refresh_median_ms, refresh_cpu_median_ms: ticks that
//   redraw every channel's whole traces (refresh mode, once per new display
//   column), and plain_median_ms, plain_cpu_median_ms: the other ticks;
// - bare_cpu_median_ms: the baseline's CPU median.
// The ten slowest ticks are listed on stderr with these parts.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

#include "BenchCpuTime.h"
#include "BenchSimulator.h"
#include "base/RegistryStore.h"
#include "base/UserInterface.h"
#include "data/ResultBuffer.h"
#include "graphs/DrawGraphLive.h"
#include "graphs/Graphs.h"
#include "graphs/ui/GraphPanel.h"
#include "receiver/Connect.h"
#include "receiver/ReceiverSetup.h"
#include "receiver/visa/VisaLibrary.h"
#include "run/ui/MeasurementWindow.h"
#include "shell/ReceiverHooks.h"
#include "state/ProgramState.h"

namespace {

using namespace tarvex;
using Clock = std::chrono::steady_clock;

double PrivateMegabytes() {
    QFile f(QStringLiteral("/proc/self/smaps_rollup"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    double kb = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("Private_Clean:") || line.startsWith("Private_Dirty:"))
            kb += line.split(':')[1].trimmed().split(' ')[0].toDouble();
    }
    return kb / 1024.0;
}

double ThreadCpuMs() {
    return bench::ThreadCpuSeconds() * 1e3;
}

// The receiver's VISA calls, timed: what a tick spends in them is mostly
// waiting for tarvex-sim (a process of its own on the same cores) to make
// and send the block, not the window's work.
class TimedVisa final : public VisaLibrary {
public:
    explicit TimedVisa(std::shared_ptr<VisaLibrary> inner) : m_inner(std::move(inner)) {}
    double ms = 0;  // wall clock inside the calls so far

    ViStatus viOpenDefaultRM(ViSession* rm) override { return m_inner->viOpenDefaultRM(rm); }
    ViStatus viOpen(ViSession rm, const char* resource, uint32_t accessMode, uint32_t openTimeout,
                    ViSession* vi) override {
        return m_inner->viOpen(rm, resource, accessMode, openTimeout, vi);
    }
    ViStatus viClose(ViSession object) override { return m_inner->viClose(object); }
    ViStatus viSetAttribute(ViSession vi, ViAttr attribute, ViAttrState value) override {
        return m_inner->viSetAttribute(vi, attribute, value);
    }
    ViStatus viRead(ViSession vi, uint8_t* buffer, uint32_t count, uint32_t* returnCount) override {
        return Timed([&] { return m_inner->viRead(vi, buffer, count, returnCount); });
    }
    ViStatus viWrite(ViSession vi, const uint8_t* buffer, uint32_t count, uint32_t* returnCount) override {
        return Timed([&] { return m_inner->viWrite(vi, buffer, count, returnCount); });
    }
    ViStatus viReadSTB(ViSession vi, uint16_t* status) override {
        return Timed([&] { return m_inner->viReadSTB(vi, status); });
    }
    ViStatus viGpibControlREN(ViSession vi, uint16_t mode) override {
        return m_inner->viGpibControlREN(vi, mode);
    }
    std::string Name() const override { return m_inner->Name(); }

private:
    template <class Call>
    ViStatus Timed(Call&& call) {
        const auto t0 = Clock::now();
        const ViStatus s = call();
        ms += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        return s;
    }
    std::shared_ptr<VisaLibrary> m_inner;
};

struct TickTimes {
    std::vector<double> ms;         // each tick, wall clock, with the repaint
    std::vector<double> cpuMs;      // the same tick's CPU time (this thread)
    std::vector<double> visaMs;     // of `ms`, inside the receiver's VISA calls
    std::vector<double> paintMs;    // of `ms`, the picture's repaint after the tick
    std::vector<double> refreshes;  // whole-trace redraws (refresh mode) in the tick
    std::vector<double> dataMs;     // data each tick took in
    std::vector<double> atS;        // seconds of data held after each tick
    bool ok = false;
};

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// One run of `seconds` through a fresh window; `full`: traces drawn and the
// live analysis on.
// `paced`: the simulator at real time and one tick every 100 ms, as the
// window's timer does.
TickTimes RunWindow(int32_t seconds, bool full, double* privateMb, bool paced = false) {
    TickTimes out;
    BenchSimulator sim(kClicksEveryTwoSeconds, paced ? 1.0 : 1000.0);
    if (sim.resource.isEmpty()) return out;
    QTemporaryDir dir;
    cProgramState state;
    state.TempFolder = dir.path();
    auto visa = std::make_shared<TimedVisa>(CreateBuiltinVisaLibrary());
    state.Visa = visa;
    ConsoleMessages messages;
    messages.quiet = true;
    if (!Connect(state, state.g_MeasSettings, messages, sim.resource) || !state.g_MeasSettings.MCM_av)
        return out;
    cRegistryStore store = cRegistryStore::ForProgramFile(dir.filePath(QStringLiteral("Tarvex.ini")));
    ProgramReceiver receiver(state);
    SilentWaitWindow wait;
    cMeasSettings& s = state.g_MeasSettings;
    s.SetReceiver(&receiver);
    s.DeSerializeMeasSettings(store, state.CommandLine);
    s.MCM = true;
    s.m_NoLiveAnalysis = !full;
    state.CreateResultBuffers();
    {
        ui::DesktopContext context{state, store, messages, wait, receiver};
        context.freeSpace = [](const QString&) { return std::optional<int64_t>(int64_t{1} << 40); };
        ui::MeasurementWindow window(context);
        window.resize(1280, 800);
        window.show();
        QCoreApplication::processEvents();
        window.m_TmpMeasSettings.m_NoLiveAnalysis = !full;
        // A four-hour setting; the loop ends short of its end, so the final
        // analysis is not one of the ticks.
        window.findChild<QLineEdit*>(QStringLiteral("txtHours"))->setText(QStringLiteral("4"));
        window.findChild<QLineEdit*>(QStringLiteral("txtMinutes"))->setText(QStringLiteral("00"));
        window.findChild<QLineEdit*>(QStringLiteral("txtSeconds"))->setText(QStringLiteral("00"));
        for (int32_t c = 1; c <= 4; ++c) {
            window.Graph().PKBox(c)->setChecked(full);
            window.Graph().QPBox(c)->setChecked(full);
        }
        window.cmdStart_Click();
        // The loop below is the timer.
        window.findChild<QTimer*>(QStringLiteral("Timer_Meas"))->blockSignals(true);
        const double period_ms = s.ExactMeasTime_us() / 1000.0;
        int64_t values = 0;
        auto next = Clock::now();
        while (state.ElapsedSeconds < seconds && window.Run().View().timerEnabled) {
            if (paced) {
                next += std::chrono::milliseconds(cMeasurementRun::kTickMs);
                std::this_thread::sleep_until(next);
            }
            const double visa0 = visa->ms;
            const int64_t refreshes0 = window.Graph().Graphs().LiveGraph(1).TraceRefreshes();
            const double cpu0 = ThreadCpuMs();
            const auto t0 = Clock::now();
            window.Timer_Meas_Timer();
            const auto tTick = Clock::now();
            QCoreApplication::processEvents();  // the picture's repaint
            const auto t1 = Clock::now();
            const double cpu1 = ThreadCpuMs();
            const int64_t now = state.g_ResultBuffer[1]->PKFileLength() / 4;
            if (now > values) {
                out.ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
                out.cpuMs.push_back(cpu1 - cpu0);
                out.visaMs.push_back(visa->ms - visa0);
                out.paintMs.push_back(std::chrono::duration<double, std::milli>(t1 - tTick).count());
                out.refreshes.push_back(
                    static_cast<double>(window.Graph().Graphs().LiveGraph(1).TraceRefreshes() - refreshes0));
                out.dataMs.push_back(static_cast<double>(now - values) * period_ms);
                out.atS.push_back(static_cast<double>(now) * period_ms / 1000.0);
            }
            values = now;
        }
        if (privateMb != nullptr) *privateMb = PrivateMegabytes();
        window.MeasStopBtn_Click();
        window.findChild<QTimer*>(QStringLiteral("Timer_Meas"))->blockSignals(false);
        out.ok = state.ElapsedSeconds >= seconds;
        if (!out.ok)
            std::fprintf(stderr, "run ended at %d s of %d (state %d)\n", state.ElapsedSeconds, seconds,
                         static_cast<int>(window.Run().View().state));
        window.hide();
    }
    CloseReceiver(state);
    return out;
}

void WindowTick(benchmark::State& st) {
    for (auto _ : st) {
        const TickTimes bare = RunWindow(3600, false, nullptr);
        const TickTimes paced = RunWindow(20, true, nullptr, true);
        double privateMb = 0;
        const TickTimes full = RunWindow(4 * 3600 - 2, true, &privateMb);
        if (!bare.ok || !full.ok || !paced.ok) {
            st.SkipWithError("the simulated run did not complete");
            return;
        }
        std::vector<double> per100;
        for (size_t i = 0; i < full.ms.size(); ++i)
            per100.push_back(full.ms[i] / full.dataMs[i] * 100.0);
        const double median = Median(full.ms);
        const double bareMedian = Median(bare.ms);
        st.counters["ticks"] = static_cast<double>(full.ms.size());
        st.counters["median_ms"] = median;
        const auto worst = std::max_element(full.ms.begin(), full.ms.end());
        st.counters["worst_ms"] = *worst;
        st.counters["worst_at_s"] = full.atS[static_cast<size_t>(worst - full.ms.begin())];
        std::vector<double> sorted = full.ms;
        std::sort(sorted.begin(), sorted.end());
        st.counters["p99_ms"] = sorted[sorted.size() * 99 / 100];
        st.counters["over_50ms"] = static_cast<double>(
            std::count_if(sorted.begin(), sorted.end(), [](double ms) { return ms > 50; }));
        st.counters["data_ms_per_tick"] = Median(full.dataMs);
        st.counters["ms_per_100ms_data"] = Median(per100);
        st.counters["bare_median_ms"] = bareMedian;
        st.counters["x_bare"] = bareMedian > 0 ? median / bareMedian : 0;
        st.counters["private_mb"] = privateMb;
        st.counters["paced_median_ms"] = Median(paced.ms);
        st.counters["paced_worst_ms"] = *std::max_element(paced.ms.begin(), paced.ms.end());

        // Where the time goes: the tick's own CPU time beside the wall
        // clock, the wait for the receiver, the repaint, and the ticks that
        // redraw the whole traces (refresh mode) against those that do not.
        std::vector<double> own, withRefresh, withRefreshCpu, plain, plainCpu;
        for (size_t i = 0; i < full.ms.size(); ++i) {
            own.push_back(full.ms[i] - full.visaMs[i]);
            if (full.refreshes[i] > 0) {
                withRefresh.push_back(full.ms[i]);
                withRefreshCpu.push_back(full.cpuMs[i]);
            } else {
                plain.push_back(full.ms[i]);
                plainCpu.push_back(full.cpuMs[i]);
            }
        }
        st.counters["cpu_median_ms"] = Median(full.cpuMs);
        st.counters["cpu_worst_ms"] = *std::max_element(full.cpuMs.begin(), full.cpuMs.end());
        st.counters["visa_median_ms"] = Median(full.visaMs);
        st.counters["own_median_ms"] = Median(own);
        st.counters["own_worst_ms"] = *std::max_element(own.begin(), own.end());
        st.counters["paint_median_ms"] = Median(full.paintMs);
        st.counters["bare_cpu_median_ms"] = Median(bare.cpuMs);
        st.counters["refresh_ticks"] = static_cast<double>(withRefresh.size());
        st.counters["refresh_median_ms"] = Median(withRefresh);
        st.counters["refresh_cpu_median_ms"] = Median(withRefreshCpu);
        st.counters["plain_median_ms"] = Median(plain);
        st.counters["plain_cpu_median_ms"] = Median(plainCpu);

        // The slowest ticks, with their parts, on stderr.
        std::vector<size_t> order(full.ms.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        const size_t shown = std::min<size_t>(10, order.size());
        std::partial_sort(order.begin(), order.begin() + static_cast<long>(shown), order.end(),
                          [&](size_t a, size_t b) { return full.ms[a] > full.ms[b]; });
        std::fprintf(stderr, "slowest ticks: wall ms, cpu ms, visa ms, repaint ms, refreshes, at s\n");
        for (size_t j = 0; j < shown; ++j) {
            const size_t i = order[j];
            std::fprintf(stderr, "  %6.1f %6.1f %6.1f %5.1f %2.0f %7.0f\n", full.ms[i], full.cpuMs[i],
                         full.visaMs[i], full.paintMs[i], full.refreshes[i], full.atS[i]);
        }
    }
}
BENCHMARK(WindowTick)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
