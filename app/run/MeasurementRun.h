#pragma once
// One measurement run, from the Start button to the final analysis: the start
// checks, the start of the receiver, the 100 ms tick that fetches data and
// decides when the run ends, the performance watch, Stop, Continue, Start
// Analysis and the end of the measurement.
//
// The run never waits inside a tick: the window drives Tick() from a 100 ms
// QTimer while View().timerEnabled is set, tarvex-cli from a loop. It reaches
// the window only through the interfaces of RunWindow.h and tells it what to
// show through RunView. Its clock and its free-space source are injectable.
//
// Re-entrancy: acquisition lets pending window events run in the middle of a
// tick, and the final analysis lets them run while it works. A tick that
// arrives during a tick is dropped ("Read data already in progress" in the
// debug log); Start, Stop, Continue and Start Analysis do nothing while the
// run is starting or ending.
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "evaluation/CheckClickLive.h"
#include "receiver/AcquisitionHooks.h"
#include "receiver/Scan.h"
#include "run/RunClock.h"
#include "run/RunWindow.h"

namespace tarvex {

class cCheckClickLive;
class cProgramState;
class cResultBuffer;
class IChannelReports;
class IMessages;
class IResultGrid;
class IWaitWindow;

// Bytes available to the user on the file system that holds `folder`;
// nothing when that cannot be told.
using FreeSpaceSource = std::function<std::optional<int64_t>(const QString& folder)>;
std::optional<int64_t> FileSystemFreeSpace(const QString& folder);

// What a run works with besides the program state. Pointers marked optional
// may be null: that part is then simply not there.
struct RunEnvironment {
    IMessages* messages = nullptr;                        // required: message boxes and questions
    IRunPanels* panels = nullptr;                         // required: the settings panels
    IResultGrid* grid = nullptr;                          // optional: result grid (live and final figures)
    IRunGraphs* graphs = nullptr;                         // optional: live and end graphs
    IManualClickRateQuestion* manualClickRate = nullptr;  // optional
    IWaitWindow* wait = nullptr;                          // optional: progress of the final analysis
    IChannelReports* reports = nullptr;                   // optional: the channel report windows
    IRunViewObserver* observer = nullptr;                 // optional: told when RunView changes
    IRunClock* clock = nullptr;                           // null: a steady clock of the run's own
    FreeSpaceSource freeSpace;                            // empty: FileSystemFreeSpace
    std::function<void()> processEvents;                  // lets pending window events run
    IProgramEnd* programEnd = nullptr;                    // null: the fatal reading error ends the process
};

class cMeasurementRun final : private IAcquisitionRun {
public:
    static constexpr int32_t kTickMs = 100;
    // More PK bytes than this in channel 1 (120000 values) are worth the
    // Start button's question before they are thrown away.
    static constexpr int64_t kOldResultsBytes = 480000;
    // Lag behind real time (s) beyond which the live analysis, then the live
    // traces are given up, and the run is cancelled.
    static constexpr int32_t kLagNoLiveAnalysis_s = 30;
    static constexpr int32_t kLagNoTraces_s = 60;
    static constexpr int32_t kLagCancel_s = 120;
    // No sample at all for this long: the receiver has fallen silent, which
    // is said as such (never as a performance problem), and for
    // kLagCancel_s it ends the acquisition like a lost link.
    static constexpr int32_t kSilentWarn_s = 10;

    cMeasurementRun(cProgramState& state, RunEnvironment env);
    ~cMeasurementRun() override;
    cMeasurementRun(const cMeasurementRun&) = delete;
    cMeasurementRun& operator=(const cMeasurementRun&) = delete;

    // Start button: the question about old results, the panels, the start
    // checks, then StartMeas. True when acquisition started.
    bool Start();
    // One tick of the measurement timer; the caller ticks while
    // View().timerEnabled is set.
    void Tick();
    // Stop button: the receiver stops, the data so far stay; no analysis.
    void Stop();
    // Continue button: resumes into the same result buffers when the panels
    // still hold the settings of the run. True when acquisition resumed.
    bool Continue();
    // Start Analysis button: the final analysis of the data held, with the
    // settings of the panels.
    void StartAnalysis();

    // The steps of a start after the Start button's checks; the entries of the
    // panels are checked here. True when acquisition started.
    bool StartMeas();
    // Ends the run: receiver released, the final analysis of every active
    // channel, the window back to idle.
    void EndMeasurement();
    // Switches the window between the running and the idle sets of controls.
    void SetMeasuringState(bool measuring);
    // Report buttons on when every channel holds a valid result.
    void EnableReportButtons();
    // True when the file system of the temporary folder has room for a run
    // of `duration_s`; otherwise says how much is missing and returns false.
    bool CheckDiskSpace(int32_t duration_s);
    // Whole seconds of the monotonic clock since the acquisition started.
    int32_t GetWallClockSeconds();
    // Hides the performance warning (a click on it does).
    void HidePerformanceWarning();
    // Opens the receiver session anew (the "Reconnect" menu item; Start and
    // Continue do it themselves after the receiver was lost). True when the
    // receiver answers; otherwise says why.
    bool Reconnect();
    // The data held are no longer this session's run (a Load replaced them):
    // Continue has nothing to resume.
    void ForgetRun();

    const RunView& View() const { return m_view; }
    // A tick, a start or an end (with its analysis) is under way; pending
    // events may run inside it, so a window close waits until it is over.
    bool InProgress() const { return ReadBusy || m_busy; }
    // Seconds spent stopped between Stop and Continue during this run.
    int32_t PauseSeconds() const { return m_PauseTime; }

private:
    // IAcquisitionRun, for the time-domain fetch.
    void ProcessEvents() override;
    bool RemainingTimeIsUp() override;
    void EndRunAtTimeUp() override;

    bool StartChecked();
    bool StartMeasSteps();
    // Sets the receiver up and reads its error queue: empty when it took
    // every command, otherwise what to tell the user.
    QString SetupReceiver();
    // The set-up was refused: back to idle with nothing running.
    void RefuseStart(const QString& why);
    // Reopens a lost link before a start or a continuation; false (and the
    // user told) when the receiver still does not answer.
    bool LinkUsable();
    bool ReopenLink();
    // Keeps an overload the receiver latched during the run (OverloadFlag).
    void KeepOverload();
    // The link broke or the receiver fell silent during a run: acquisition
    // stops, what was measured stays and is offered for analysis. With the
    // receiver still there (the sample files cannot be written) it is
    // stopped as Stop does.
    void StopOnLinkFault(const QString& what, bool receiverLost = true);
    QString ResourceName() const;
    int32_t UpdateElapsedTime();
    // Shows `seconds` (h, mm, ss) as the remaining time.
    void ShowRemainingTime(int32_t seconds);
    void CheckRunEnd(int32_t elapsed, int32_t wall);
    void EndRun();
    void ShowPerformanceWarning(const QString& text);
    void SetTimer(bool enabled);
    void SetState(RunState state);
    // The receiver's part of the view, from the link.
    void ReadReceiverState();
    void Changed();
    int32_t LiveClicks(int32_t channel) const;
    void PrepareChannels();
    // The channel's result buffer and live check, made when missing.
    cResultBuffer& Buffer(int32_t channel);
    cCheckClickLive& LiveCheck(int32_t channel);

    cProgramState& m_state;
    RunEnvironment m_env;
    std::unique_ptr<IRunClock> m_ownClock;
    std::unique_ptr<IProgramEnd> m_ownProgramEnd;
    cScan m_scan;
    RunView m_view;

    bool ReadBusy = false;
    int32_t m_PauseTime = 0;
    int64_t m_startMs = 0;          // MeasStartTime on the monotonic clock
    int64_t m_stopMs = 0;           // StopTime on the monotonic clock
    bool m_stopped = false;         // m_stopMs holds the start of a pause
    int32_t m_remainingShown = -1;  // the remaining seconds the clock shows
    // m_liveChecks[n] checks channel n during a run (1..4; index 0 unused);
    // the acquisition hands each active channel's blocks to it.
    std::array<std::unique_ptr<cCheckClickLive>, 5> m_liveChecks;
    bool m_endedInTick = false;  // the run ended during the current tick
    bool m_busy = false;         // a start or an end is in progress
    // The performance watch switched the live analysis off during this run.
    bool m_liveAnalysisGivenUp = false;
    // The receiver was lost: the next start or continuation reopens the link.
    bool m_linkLost = false;
    // When channel 1 last grew, and by how much (bytes of PK samples): a
    // receiver that sends nothing is told from one that is late.
    int64_t m_lastDataMs = 0;
    int64_t m_lastPkBytes = 0;
    // The results held come from a final analysis of this session's data
    // (not from the live check): Continue has a run to resume.
    bool m_runToContinue = false;
};

}  // namespace tarvex
