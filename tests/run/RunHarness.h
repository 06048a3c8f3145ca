#pragma once
// A measurement run against tarvex-sim: the program state connected to the
// simulator over the built-in VISA layer, panels, result grid and graphs that
// write down what they are told, and a clock that runs with real time but
// skips the run's waits and can be moved on by the test.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ScriptedMessages.h"
#include "SimProcess.h"
#include "base/ErrorSink.h"
#include "evaluation/ResultGrid.h"
#include "receiver/Connect.h"
#include "receiver/ReceiverSetup.h"
#include "receiver/visa/VisaLibrary.h"
#include "run/MeasurementRun.h"
#include "state/ProgramState.h"

namespace tarvex::test {

enum class Link { Socket, Vxi11 };
enum class Mode { TimeDomain, ClickMode };

class TestClock : public IRunClock {
public:
    TestClock() { m_real.start(); }
    int64_t NowMs() override { return m_real.elapsed() + m_offset; }
    void WaitMs(int32_t ms) override {
        m_offset += ms;
        waited += ms;
    }
    void Advance(int64_t ms) { m_offset += ms; }
    int64_t waited = 0;

private:
    QElapsedTimer m_real;
    int64_t m_offset = 0;
};

// The panels show the working copy; a test may type other entries.
class TestPanels : public IRunPanels {
public:
    bool UpdateTmpMeassettingsAll() override { return valid; }
    cMeasSettings& TmpMeasSettings() override { return tmp; }
    void UpdateForm() override {}
    void ShowGraphPage() override {}
    StartEntries TypedStartEntries() const override {
        StartEntries e = TypedEntriesOf(tmp);
        e.frequency = frequency.value_or(e.frequency);
        if (duration) {
            const QStringList parts = duration->split(QLatin1Char(':'));
            e.hours = parts.value(0);
            e.minutes = parts.value(1);
            e.seconds = parts.value(2);
        }
        e.manualAttenuation = attenuation.has_value();
        e.attenuation = attenuation.value_or(QString());
        e.correction = correction.value_or(e.correction);
        e.factor = factor.value_or(e.factor);
        e.manualRate = manualRate;
        return e;
    }

    cMeasSettings tmp;
    bool valid = true;
    // Typed instead of what the working copy shows; the duration as "h:mm:ss".
    std::optional<QString> frequency, duration, attenuation, correction, factor, manualRate;
};

class TestGraphs : public IRunGraphs {
public:
    void InitEndGraph(int32_t) override {}
    void ClearPicture() override {}
    ILiveGraph* InitGraphLive(int32_t) override { return nullptr; }
    void UntickLiveTraces(int32_t channel) override { unticked.push_back(channel); }
    void RedrawBackground() override { ++redraws; }
    std::vector<int32_t> unticked;
    int redraws = 0;
};

class RunHarness : private IRunViewObserver {
public:
    // Starts the simulator on `scenario` (a file of tests/fixtures) at `speed`
    // and connects to it; the settings are the defaults for the set-up.
    RunHarness(const char* scenario, double speed, Link link = Link::Socket, Mode mode = Mode::TimeDomain,
               const QStringList& simFaults = {})
        : sim(QStringList{"--scenario", QStringLiteral(TARVEX_TEST_DATA_DIR "/") + scenario, "--speed",
                          QString::number(speed)} +
              simFaults) {
        SetReportObserver([this](const ErrorReport& r) { reports.push_back(r); });
        state.TempFolder = dir.path();
        if (!sim.Running()) return;
        state.Visa = CreateBuiltinVisaLibrary();
        QString resource = sim.SocketResource();
        if (link == Link::Vxi11) {
            qputenv("TARVEX_VXI11_PORT", QByteArray::number(sim.InstrPort()));
            resource = QStringLiteral("TCPIP::127.0.0.1::INSTR");
        }
        Connect(state, state.g_MeasSettings, messages, resource);
        qunsetenv("TARVEX_VXI11_PORT");
        cMeasSettings& s = state.g_MeasSettings;
        s.SetReceiver(&attenuation);
        s.MCM = s.MCM_av && mode == Mode::ClickMode;
        s.SetToDefault();
        s.m_FDType = 2;
        s.m_Interpretation = cMeasSettings::InterpretationOf(2);
        state.CreateResultBuffers();
        panels.tmp.CopyFrom(s);

        RunEnvironment env;
        env.messages = &messages;
        env.panels = &panels;
        env.grid = &grid;
        env.graphs = &graphs;
        env.clock = &clock;
        env.freeSpace = [this](const QString& folder) {
            askedFolder = folder;
            return freeSpace;
        };
        env.observer = this;
        env.processEvents = [this] {
            if (onEvents) onEvents();
        };
        run = std::make_unique<cMeasurementRun>(state, env);
    }
    void RunViewChanged(const RunView& view) override {
        if (onViewChanged) onViewChanged(view);
    }
    ~RunHarness() override {
        run.reset();
        CloseReceiver(state);
        SetReportObserver(nullptr);
    }

    bool Connected() const { return state.VisaSession != 0 && state.ReceiverType != kReceiverNone; }

    // The working copy's duration (what the panels show).
    void SetDuration(int32_t seconds) {
        panels.tmp.Duration_h = seconds / 3600;
        panels.tmp.Duration_m = seconds / 60 % 60;
        panels.tmp.Duration_s = seconds % 60;
        panels.tmp.TestDurationType = true;
    }

    // Ticks about every 10 ms until `done` holds or `timeoutMs` has passed.
    bool TickUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < timeoutMs) {
            run->Tick();
            QThread::msleep(10);
        }
        return done();
    }
    bool TickToEnd(int timeoutMs = 30000) {
        return TickUntil([this] { return !run->View().timerEnabled; }, timeoutMs);
    }
    int64_t Samples(int32_t channel = 1) const {
        return state.g_ResultBuffer[static_cast<size_t>(channel)]->PKFileLength() / 4;
    }
    // The lag the performance watch sees, after one more tick.
    int32_t Lag() { return run->GetWallClockSeconds() - state.ElapsedSeconds - run->PauseSeconds(); }
    // Lets the lag grow a second per tick while data keep arriving (late, not
    // absent) until the next tick sees a lag of `seconds`.
    void LagSlowlyTo(int32_t seconds) {
        for (int i = 0; i < 4 * seconds && Lag() < seconds && run->View().timerEnabled; ++i) {
            clock.Advance(1000);
            QThread::msleep(20);
            run->Tick();
        }
    }
    // Moves the clock on so that the next tick sees a lag of `seconds`.
    void LagTo(int32_t seconds) {
        run->Tick();
        clock.Advance((seconds - Lag()) * int64_t{1000} + 500);
        run->Tick();
    }
    // The number of commands the simulator has logged, once its log has
    // stopped growing.
    size_t SettledLogSize() const {
        size_t size = sim.Log().size();
        for (;;) {
            QThread::msleep(50);
            const size_t now = sim.Log().size();
            if (now == size) return size;
            size = now;
        }
    }
    // Whether the simulator received `command` (it writes its log on its own
    // threads: a command just sent may take a moment to show).
    bool Sent(const std::string& command, int waitMs = 3000) const {
        QElapsedTimer t;
        t.start();
        do {
            for (const std::string& line : sim.Log())
                if (line == command) return true;
            QThread::msleep(10);
        } while (t.elapsed() < waitMs);
        return false;
    }

    std::function<void(const RunView&)> onViewChanged;

    SimProcess sim;
    QTemporaryDir dir;
    cProgramState state;
    cReceiverAttenuation attenuation{state};
    StdScriptedMessages messages;
    TestClock clock;
    TestPanels panels;
    RecordingResultGrid grid;
    TestGraphs graphs;
    std::optional<int64_t> freeSpace = int64_t{1} << 40;
    QString askedFolder;
    std::function<void()> onEvents;
    std::vector<ErrorReport> reports;
    std::unique_ptr<cMeasurementRun> run;
};

}  // namespace tarvex::test
