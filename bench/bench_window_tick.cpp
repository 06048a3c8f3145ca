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
#include <thread>
#include <vector>

#include "base/RegistryStore.h"
#include "base/UserInterface.h"
#include "data/ResultBuffer.h"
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

constexpr char kScenario[] = R"({
  "channels": [
    { "frequency_khz": 150, "noise": { "level_dbuv": 30, "spread_db": 2 },
      "events": [ { "start_s": 1, "duration_ms": 5, "level_dbuv": 90, "count": 100000, "period_ms": 2000 } ] },
    { "frequency_khz": 500, "noise": { "level_dbuv": 25, "spread_db": 2 },
      "events": [ { "start_s": 1.5, "duration_ms": 5, "level_dbuv": 85, "count": 100000, "period_ms": 2000 } ] },
    { "frequency_khz": 1400, "noise": { "level_dbuv": 20, "spread_db": 2 },
      "events": [ { "start_s": 1.2, "duration_ms": 5, "level_dbuv": 80, "count": 100000, "period_ms": 2000 } ] },
    { "frequency_khz": 30000, "noise": { "level_dbuv": 20, "spread_db": 2 },
      "events": [ { "start_s": 1.7, "duration_ms": 5, "level_dbuv": 80, "count": 100000, "period_ms": 2000 } ] }
  ]
})";

class Simulator {
public:
    explicit Simulator(double speed) {
        QFile f(m_dir.filePath(QStringLiteral("scenario.json")));
        if (!f.open(QIODevice::WriteOnly) || f.write(kScenario) < 0) return;
        f.close();
        m_process.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-sim"),
                        {"--socket-port", "0", "--vxi11-port", "0", "--no-portmap", "--scenario",
                         f.fileName(), "--speed", QString::number(speed)});
        if (!m_process.waitForStarted(5000)) return;
        while (resource.isEmpty() && (m_process.canReadLine() || m_process.waitForReadyRead(5000))) {
            const QString line = QString::fromLatin1(m_process.readLine()).trimmed();
            if (line.startsWith(QLatin1String("SOCKET "))) resource = line.mid(7);
        }
    }
    ~Simulator() {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) m_process.kill();
    }
    QString resource;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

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

struct TickTimes {
    std::vector<double> ms;      // each tick
    std::vector<double> dataMs;  // data each tick took in
    std::vector<double> atS;     // seconds of data held after each tick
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
    Simulator sim(paced ? 1.0 : 1000.0);
    if (sim.resource.isEmpty()) return out;
    QTemporaryDir dir;
    cProgramState state;
    state.TempFolder = dir.path();
    state.Visa = CreateBuiltinVisaLibrary();
    ConsoleMessages messages;
    messages.quiet = true;
    if (!Connect(state, messages, sim.resource) || !state.g_MeasSettings.MCM_av) return out;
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
        window.Pages().txtHours->setText(QStringLiteral("4"));
        window.Pages().txtMinutes->setText(QStringLiteral("00"));
        window.Pages().txtSeconds->setText(QStringLiteral("00"));
        for (int32_t c = 1; c <= 4; ++c) {
            window.Graph().PKBox(c)->setChecked(full);
            window.Graph().QPBox(c)->setChecked(full);
        }
        window.cmdStart_Click();
        // The loop below is the timer.
        window.Timer_Meas->blockSignals(true);
        const double period_ms = s.ExactMeasTime_us() / 1000.0;
        int64_t values = 0;
        auto next = Clock::now();
        while (state.ElapsedSeconds < seconds && window.Run().View().timerEnabled) {
            if (paced) {
                next += std::chrono::milliseconds(cMeasurementRun::kTickMs);
                std::this_thread::sleep_until(next);
            }
            const auto t0 = Clock::now();
            window.Timer_Meas_Timer();
            QCoreApplication::processEvents();  // the picture's repaint
            const auto t1 = Clock::now();
            const int64_t now = state.g_ResultBuffer[1]->PKFileLength() / 4;
            if (now > values) {
                out.ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
                out.dataMs.push_back(static_cast<double>(now - values) * period_ms);
                out.atS.push_back(static_cast<double>(now) * period_ms / 1000.0);
            }
            values = now;
        }
        if (privateMb != nullptr) *privateMb = PrivateMegabytes();
        window.MeasStopBtn_Click();
        window.Timer_Meas->blockSignals(false);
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
