#pragma once
// What the measurement run needs of the main window, and what it shows there.
//
// The window hands the run a few small interfaces (the settings panels, the
// graph picture, the manual click-rate question) and binds its controls to
// RunView, which the run keeps and announces after every change. Nothing
// here is a widget: tarvex-cli and the tests implement the same interfaces
// without windows.
#include <QString>
#include <cstdint>

#include "settings/EntryRules.h"

namespace tarvex {

class cMeasSettings;
class ILiveGraph;

// The settings panels as the run reads them.
class IRunPanels {
public:
    virtual ~IRunPanels() = default;
    // Validates every panel into the working copy (UpdateTmpMeassettingsAll);
    // false when an entry was refused (the panels have said why).
    virtual bool UpdateTmpMeassettingsAll() = 0;
    // The working copy the panels edit (m_TmpMeasSettings).
    virtual cMeasSettings& TmpMeasSettings() = 0;
    // Shows the working copy in every control again (UpdateForm).
    virtual void UpdateForm() = 0;
    // Selects the live graph page (tab 4 of TabMain).
    virtual void ShowGraphPage() = 0;

    // The entries exactly as typed, checked by the run at its start
    // (CheckStartEntries).
    virtual StartEntries TypedStartEntries() const = 0;
};

// The picture with the live and end graphs, and the trace boxes under it.
class IRunGraphs {
public:
    virtual ~IRunGraphs() = default;
    // Creates the channel's end graph if missing and binds it to the
    // channel's result buffer.
    virtual void InitEndGraph(int32_t channel) = 0;
    // Clears the picture and prepares the end-graph background of every channel.
    virtual void ClearPicture() = 0;
    // Starts the channel's live graph for a new run (created if missing) and
    // returns it; acquisition draws each sample there. nullptr: none.
    virtual ILiveGraph* InitGraphLive(int32_t channel) = 0;
    // Unticks the channel's live PK and QP trace boxes (the live graph stops drawing).
    virtual void UntickLiveTraces(int32_t channel) = 0;
    // Redraws the live graph's background shape after a run.
    virtual void RedrawBackground() = 0;
};

// The manual click-rate question before a one-channel run at 1.4 or 30 MHz
// (frmUseManual): shown modally; what the user enters goes into the panels.
class IManualClickRateQuestion {
public:
    virtual ~IManualClickRateQuestion() = default;
    virtual void AskManualClickRate() = 0;
};

enum class RunState { Idle, Running, Stopped };

// The receiver link as the status bar shows it.
enum class ReceiverLinkState { NotConnected, Connected, Measuring, Lost };

// Everything of the window that the run decides. The window binds its
// controls to it and re-reads it when told that it changed.
struct RunView {
    RunState state = RunState::Idle;

    // SetMeasuringState: true while measuring.
    bool measuring = false;
    // Continue (button and menu): off until the first switch to idle.
    bool continueEnabled = false;
    // The report buttons (cmdReport, cmdReportCompact), set by EnableReportButtons.
    bool reportEnabled = false;
    bool summaryReportEnabled = false;
    // "&Load", "&Save", "&Print test report" and "&Settings": locked from
    // the start of a run to its end.
    bool fileItemsEnabled = true;
    // Controls that follow `measuring` directly: enabled when idle are Start,
    // Settings, the menus "&Settings", "&File" and "&About", Start Analysis,
    // the settings frames and tabs 0 to 3 and the result labels; Stop is
    // enabled while measuring.
    bool IdleControlsEnabled() const { return !measuring; }
    bool StopEnabled() const { return measuring; }

    // Whether the window's timer ticks the run every 100 ms.
    bool timerEnabled = false;

    // Remaining-time labels MeasTimeHour, MeasTimeMin, MeasTimeSec.
    QString remainingHours = QStringLiteral("0");
    QString remainingMinutes = QStringLiteral("00");
    QString remainingSeconds = QStringLiteral("00");
    // Time scale of the live graph: ResLab, MeasEndBeg, MeasEndEnd.
    QString scaleResolution, scaleBegin, scaleEnd;

    // lblPerformanceWarning.
    bool performanceWarningVisible = false;
    QString performanceWarning;

    // An error inside a tick stopped the acquisition: the window says so
    // until the next start or continuation. The data stay.
    bool acquisitionStoppedAfterError = false;
    QString acquisitionError;

    // The status-bar field: the resource, who answered there, and the link.
    ReceiverLinkState receiverState = ReceiverLinkState::NotConnected;
    QString receiverResource;
    QString receiverIdentity;
};

// Told after every change of the RunView.
class IRunViewObserver {
public:
    virtual ~IRunViewObserver() = default;
    virtual void RunViewChanged(const RunView& view) = 0;
};

}  // namespace tarvex
