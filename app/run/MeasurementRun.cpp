#include "run/MeasurementRun.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QStorageInfo>
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/ErrorSink.h"
#include "base/MainModule.h"
#include "base/Numbers.h"
#include "base/UserInterface.h"
#include "data/ResultBuffer.h"
#include "evaluation/CheckClickLive.h"
#include "evaluation/ClickCheckEnd.h"
#include "evaluation/Qualifiers.h"
#include "evaluation/ResultGrid.h"
#include "receiver/Connect.h"
#include "receiver/ReceiverSetup.h"
#include "receiver/ScpiCommands.h"
#include "receiver/VisaIO.h"
#include "receiver/visa/VisaLibrary.h"
#include "run/ResultDisplay.h"
#include "state/ProgramState.h"

namespace tarvex {
namespace {

// Bytes the two sample files of four channels take per second of run.
constexpr double kBytesPerSecond = 4.0 * 4000.0;
constexpr double kBytesPerMiB = 1048576.0;
constexpr int32_t kSettleAfterStartMs = 1200;
constexpr int32_t kSettleAfterContinueMs = 1000;

const QString kProgramTitle = QStringLiteral("Tarvex");

// EndMeasurement reports a failed step in the full block shape with the
// step group's line label.
auto EndMeasReport(long line) {
    return [line](long number, const QString& description) {
        ReportFullBlock(number, description, QStringLiteral("EndMeas"), line);
    };
}

// The format "00" of the remaining-time labels.
QString TwoDigits(int32_t value) {
    if (value < 0) return QLatin1Char('-') + TwoDigits(-value);
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// The first sample-file write fault of the run's channels; empty when none.
QString SampleWriteFault(cProgramState& state) {
    for (int32_t c = 1; c <= std::min(state.g_MeasSettings.ChannelCount(), 4); ++c) {
        cResultBuffer* buffer = state.g_ResultBuffer[static_cast<size_t>(c)].get();
        if (buffer != nullptr && !buffer->WriteFault().isEmpty()) return buffer->WriteFault();
    }
    return {};
}

}  // namespace

std::optional<int64_t> FileSystemFreeSpace(const QString& folder) {
    const QStorageInfo info(folder);
    if (!info.isValid() || !info.isReady()) return std::nullopt;
    return info.bytesAvailable();
}

cMeasurementRun::cMeasurementRun(cProgramState& state, RunEnvironment env)
    : m_state(state),
      m_env(std::move(env)),
      m_ownClock(m_env.clock ? nullptr : std::make_unique<SteadyRunClock>()),
      m_ownProgramEnd(m_env.programEnd ? nullptr : std::make_unique<ExitProcessNow>()),
      m_scan(state, state, *m_env.messages, m_env.programEnd ? *m_env.programEnd : *m_ownProgramEnd) {
    if (!m_env.clock) m_env.clock = m_ownClock.get();
    if (!m_env.freeSpace) m_env.freeSpace = FileSystemFreeSpace;
    m_scan.SetRun(this);
    // The receiver's state is right from the first look, not from the first Start.
    ReadReceiverState();
}

cMeasurementRun::~cMeasurementRun() = default;

// ---- Start ----

bool cMeasurementRun::Start() {
    if (m_busy || m_view.measuring) return false;
    // A second click on Start while the questions below are up (or while
    // pending events run) finds the run busy and is dropped.
    m_busy = true;
    const bool started = StartChecked();
    m_busy = false;
    // A refused start leaves nothing running: the pages and trace boxes
    // would otherwise behave as during a run.
    if (!started) m_state.MeasurementRunning = false;
    Changed();
    return started;
}

bool cMeasurementRun::StartChecked() {
    IRunPanels& panels = *m_env.panels;
    cMeasSettings& settings = m_state.g_MeasSettings;

    const cResultBuffer* first = m_state.g_ResultBuffer[1].get();
    if (first != nullptr && first->PKFileLength() > kOldResultsBytes) {
        const int32_t answer = m_env.messages->MsgBox(
            QStringLiteral("Old measurement results will be lost.\r\nStart new measurement?"),
            kMsgYesNo | kMsgExclamation, QStringLiteral("Warning!"));
        if (answer != kResultYes) return false;
    }
    // A receiver lost in an earlier run is reopened first: a start that can
    // never get data must not begin.
    if (!LinkUsable()) return false;
    // The channel objects are prepared only once every check has passed: a
    // refused start keeps a loaded or finished measurement as it was.
    const QString frequency = panels.TypedStartEntries().frequency;
    if (m_env.manualClickRate != nullptr && !settings.MCM && panels.TmpMeasSettings().N_Type == 0 &&
        (frequency == QLatin1String("1400") || frequency == QLatin1String("30000"))) {
        m_env.manualClickRate->AskManualClickRate();
    }
    if (!panels.UpdateTmpMeassettingsAll()) return false;

    cMeasSettings& tmp = panels.TmpMeasSettings();
    // A loaded measurement is analysed with its file's sample period; a
    // refused start must leave it so.
    const bool loadedPeriod = tmp.m_blnUseAlterAnalMeasTime;
    tmp.m_blnUseAlterAnalMeasTime = false;
    settings.CopyFrom(tmp);
    panels.UpdateForm();
    panels.ShowGraphPage();

    m_state.MeasurementRunning = true;
    m_PauseTime = 0;
    // A Stop or a second Start arriving here finds the run busy and does nothing.
    ProcessEvents();
    const bool started = StartMeasSteps();
    if (!started) {
        tmp.m_blnUseAlterAnalMeasTime = loadedPeriod;
        settings.m_blnUseAlterAnalMeasTime = loadedPeriod;
    }
    return started;
}

void cMeasurementRun::PrepareChannels() {
    const cMeasSettings& settings = m_state.g_MeasSettings;
    for (int32_t c = 1; c <= settings.ChannelCount() && c <= 4; ++c) {
        RunStep(ReportPlain,
                [&] { Buffer(c).InitBuffer(c, settings.GetChannelMeasSetting(c).Frequency_kHz()); });
        if (m_env.graphs != nullptr) RunStep(ReportPlain, [&] { m_env.graphs->InitEndGraph(c); });
        LiveCheck(c).initialize(c);
    }
}

cResultBuffer& cMeasurementRun::Buffer(int32_t channel) {
    auto& buffer = m_state.g_ResultBuffer[static_cast<size_t>(channel)];
    if (!buffer) buffer = std::make_unique<cResultBuffer>(m_state);
    return *buffer;
}

cCheckClickLive& cMeasurementRun::LiveCheck(int32_t channel) {
    auto& check = m_liveChecks[static_cast<size_t>(channel)];
    if (!check) {
        check = std::make_unique<cCheckClickLive>(m_state);
        check->initialize(channel);
    }
    // The figures go to this run's grid, whoever made the check.
    check->SetResultGrid(m_env.grid);
    return *check;
}

bool cMeasurementRun::StartMeas() {
    if (m_busy || m_view.measuring) return false;
    m_busy = true;
    const bool started = StartMeasSteps();
    m_busy = false;
    if (!started) m_state.MeasurementRunning = false;
    Changed();
    return started;
}

bool cMeasurementRun::StartMeasSteps() {
    cMeasSettings& settings = m_state.g_MeasSettings;

    // The first refused entry is said, and nothing else is checked: one
    // message per refused start.
    bool starts = false, room = true;
    m_scan.DiscardFirstBlock = true;
    const std::optional<EntryRefusal> refused = CheckStartEntries(m_env.panels->TypedStartEntries());
    if (refused) m_env.messages->MsgBox(refused->message, refused->style, refused->title);
    starts = !refused;
    if (starts) RunStep(ReportPlain, [&] { room = CheckDiskSpace(settings.GetMeasDuration_s()); });
    if (!room) return false;

    if (starts) {
        const int32_t seconds = settings.GetMeasDuration_s();
        PrepareChannels();
        m_liveAnalysisGivenUp = false;
        ShowRemainingTime(seconds);
        m_state.RemainingSeconds = 0;
        if (m_env.graphs != nullptr) RunStep(ReportPlain, [&] { m_env.graphs->ClearPicture(); });
        m_view.scaleResolution = QLatin1Char('\\') + FormatDuration(ToInt32HalfEven(seconds / 10.0), true);
        m_view.scaleBegin = QStringLiteral("0 s");
        m_view.scaleEnd = FormatDuration(seconds, false);
        m_view.fileItemsEnabled = false;
        SetMeasuringState(true);
        SetState(RunState::Running);
        for (int32_t c = 1; c <= 4; ++c) {
            const bool used = c <= settings.ChannelCount();
            // The panels may have brought channels that the Start button's
            // preparation did not see: their objects are made here.
            if (used)
                RunStep(ReportPlain, [&] {
                    cResultBuffer& buffer = Buffer(c);
                    buffer.InitBuffer(c, settings.GetChannelMeasSetting(c).Frequency_kHz());
                    buffer.ResetBuffer();
                });
            ILiveGraph* graph = nullptr;
            if (used && m_env.graphs != nullptr)
                RunStep(ReportPlain, [&] { graph = m_env.graphs->InitGraphLive(c); });
            m_scan.SetLiveGraph(c, graph);
            m_scan.SetLiveCheck(c, used ? &LiveCheck(c) : nullptr);
        }
        if (m_env.grid != nullptr) ResetLiveInfo(*m_env.grid, settings, -1);
        m_state.MeasStartText = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
        for (int32_t c = 1; c <= settings.ChannelCount() && c <= 4; ++c) {
            cCheckClickLive* check = m_liveChecks[static_cast<size_t>(c)].get();
            if (check == nullptr) continue;
            check->bln600msRule = false;
            check->bln600msRuleInUse = false;
        }
        SetMeasuringState(true);
        // A new run repeats no level of the last one for a trace a block leaves out.
        m_scan.ForgetLastLevels();
        m_state.CutShortReason.clear();
        QString refusal;
        RunStep(ReportPlain, [&] { refusal = SetupReceiver(); });
        if (!refusal.isEmpty()) {
            RefuseStart(refusal);
            HidePerformanceWarning();
            return false;
        }
        m_env.clock->WaitMs(kSettleAfterStartMs);
        SetTimer(true);
        m_startMs = m_env.clock->NowMs();
        m_lastDataMs = m_startMs;
        m_lastPkBytes = 0;
        m_state.MeasStartTime = QDateTime::currentDateTime();
        m_stopped = false;
        m_runToContinue = true;
        m_view.acquisitionStoppedAfterError = false;
        m_view.acquisitionError.clear();
    }
    HidePerformanceWarning();
    return starts;
}

QString cMeasurementRun::SetupReceiver() {
    if (m_state.VisaSession == 0) return {};  // no receiver: every command is a no-op
    // What the queue held before is not the set-up's doing.
    for (const QString& e : ReadErrorQueue(m_state))
        m_state.DebugOutput.DebugOut(QStringLiteral("Receiver error before the set-up: ") + e);
    // A receiver restarted while the program was idle answers a new session.
    if (m_state.LinkFault != 0 && !ReopenSession(m_state)) {
        m_linkLost = true;
        return QStringLiteral("The receiver at %1 does not answer: %2.")
            .arg(ResourceName(),
                 DescribeLinkFailure(m_state.LinkFault != 0 ? m_state.LinkFault : VI_ERROR_CONN_LOST));
    }
    const WaitMs wait = [this](int32_t ms) { m_env.clock->WaitMs(ms); };
    if (m_state.g_MeasSettings.MCM) {
        SetupClickMode(m_state, m_state, wait);
    } else {
        SetupScanMode(m_state, m_state, m_state.g_MeasSettings, wait);
    }
    // A receiver that refuses a set-up command never measures: the start stops
    // with the receiver's own words.
    const QStringList errors = ReadErrorQueue(m_state);
    // An overload latched before this run is not this run's.
    if (m_state.g_MeasSettings.MCM) ReadOverloadEvent(m_state);
    if (m_state.LinkFault != 0) {
        m_linkLost = true;
        return QStringLiteral("The receiver at %1 did not take the set-up: %2.")
            .arg(ResourceName(), DescribeLinkFailure(m_state.LinkFault));
    }
    if (!errors.isEmpty()) {
        return QStringLiteral("The receiver at %1 refused the set-up:\r\n%2")
            .arg(ResourceName(), errors.join(QStringLiteral("\r\n")));
    }
    return {};
}

void cMeasurementRun::RefuseStart(const QString& why) {
    SetTimer(false);
    m_view.fileItemsEnabled = true;
    m_runToContinue = false;
    SetMeasuringState(false);
    SetState(RunState::Idle);
    m_state.MeasurementRunning = false;
    m_env.messages->MsgBox(why, kMsgOkOnly | kMsgExclamation, QStringLiteral("Measurement not started"));
}

QString cMeasurementRun::ResourceName() const {
    return m_state.Resource.isEmpty() ? QStringLiteral("(no resource)") : m_state.Resource;
}

bool cMeasurementRun::LinkUsable() {
    if (m_state.VisaSession != 0 && !m_linkLost && m_state.LinkFault == 0) return true;
    if (m_state.VisaSession == 0 && m_state.Resource.isEmpty()) {
        // Without a receiver every command is a no-op: a run would measure nothing.
        m_env.messages->MsgBox(QStringLiteral("No receiver is connected: a measurement needs one.\r\n"
                                              "Stored measurements can still be loaded and analysed."),
                               kMsgOkOnly | kMsgExclamation, QStringLiteral("No receiver"));
        return false;
    }
    return ReopenLink();
}

bool cMeasurementRun::Reconnect() {
    if (m_busy || m_view.measuring) return false;
    return ReopenLink();
}

bool cMeasurementRun::ReopenLink() {
    const ViStatus fault = m_state.LinkFault;
    if (!ReopenSession(m_state)) {
        m_linkLost = true;
        const QString reason = m_state.LinkFault != 0 ? DescribeLinkFailure(m_state.LinkFault)
                               : fault != 0           ? DescribeLinkFailure(fault)
                                                      : QStringLiteral("no answer");
        Changed();
        m_env.messages->MsgBox(QStringLiteral("The receiver at %1 does not answer: %2.\r\n"
                                              "Check the receiver and its connection, then try again.")
                                   .arg(ResourceName(), reason),
                               kMsgOkOnly | kMsgExclamation, QStringLiteral("Receiver lost"));
        return false;
    }
    m_linkLost = false;
    Changed();
    return true;
}

void cMeasurementRun::KeepOverload() {
    // Before the status is cleared and the sweep stops: an overload at any
    // time of the run is latched there (the time-domain blocks say it themselves).
    if (m_state.g_MeasSettings.MCM && m_state.LinkFault == 0 && ReadOverloadEvent(m_state))
        m_state.OverloadFlag = true;
}

void cMeasurementRun::ForgetRun() {
    m_runToContinue = false;
    m_view.continueEnabled = false;
    Changed();
}

void cMeasurementRun::StopOnLinkFault(const QString& what, bool receiverLost) {
    SetTimer(false);
    if (receiverLost) {
        m_linkLost = true;
    } else {
        RunStep(IgnoreError, [&] { KeepOverload(); });
        VisaWrite(m_state, scpi::kAbort);
        VisaWrite(m_state, scpi::kKeyLockOffClear);
    }
    m_state.MeasurementRunning = false;
    m_stopMs = m_env.clock->NowMs();
    m_stopped = true;
    HidePerformanceWarning();
    m_state.CutShortReason = what;
    m_view.acquisitionStoppedAfterError = true;
    m_view.acquisitionError = what;
    SetMeasuringState(false);
    SetState(RunState::Stopped);
    const QString measured = FormatDuration(m_state.ElapsedSeconds);
    const int32_t answer = m_env.messages->MsgBox(
        QStringLiteral("Measurement stopped: %1.\r\n%2 of data were received and are kept.\r\n\r\n"
                       "Analyse what was measured?")
            .arg(what, measured),
        kMsgYesNo | kMsgExclamation,
        receiverLost ? QStringLiteral("Receiver lost") : QStringLiteral("Write error"));
    if (answer == kResultYes) {
        EndMeasurement();
        EnableReportButtons();
    }
}

bool cMeasurementRun::CheckDiskSpace(int32_t duration_s) {
    const double needed = kBytesPerSecond * duration_s;
    const QString folder = m_state.TempFolder.isEmpty() ? QDir::tempPath() : m_state.TempFolder;
    // Unknown free space counts as none: the sample files could not be written there either.
    const double available = static_cast<double>(m_env.freeSpace(folder).value_or(0));
    if (available >= needed) return true;
    const QLocale locale;  // the user's number format: decimal separator and digit grouping
    m_env.messages->MsgBox(
        QStringLiteral("Not enough disc space for measurement.\r\n") +
            locale.toString(needed / kBytesPerMiB, 'f', 1) + QStringLiteral(" MB needed,\r\n") +
            locale.toString(std::round(available) / kBytesPerMiB, 'f', 1) + QStringLiteral(" MB free!"),
        kMsgExclamation, QStringLiteral("Low disc space"));
    return false;
}

// ---- The tick ----

void cMeasurementRun::Tick() {
    if (!m_view.timerEnabled) return;  // a timer event that was already on its way
    if (ReadBusy) {
        m_state.DebugOutput.DebugOut(QStringLiteral("Read data already in progress"));
        return;
    }
    ReadBusy = true;
    m_endedInTick = false;
    try {
        if (m_state.g_MeasSettings.MCM) {
            if (m_scan.IsDataReady()) m_scan.ReadClickModeBlock();
        } else {
            m_scan.ReadScanBlock();
        }
        // Events ran during the fetch: the run may have been stopped meanwhile.
        const bool running = m_view.state == RunState::Running && !m_scan.Ended();
        if (running && m_state.LinkFault != 0) {
            ReadBusy = false;
            // What arrived before the fault counts.
            UpdateElapsedTime();
            StopOnLinkFault(QStringLiteral("the receiver at %1 was lost: %2")
                                .arg(ResourceName(), DescribeLinkFailure(m_state.LinkFault)));
            return;
        }
        if (const QString fault = running ? SampleWriteFault(m_state) : QString(); !fault.isEmpty()) {
            ReadBusy = false;
            UpdateElapsedTime();  // the samples written before the fault
            StopOnLinkFault(fault, false);
            return;
        }
        if (running) {
            const int32_t elapsed = UpdateElapsedTime();
            const int32_t wall = GetWallClockSeconds();
            CheckRunEnd(elapsed, wall);
        }
        ReadBusy = false;
        Changed();
    } catch (const std::exception& e) {
        const QString description = dynamic_cast<const AppError*>(&e)
                                        ? static_cast<const AppError&>(e).description
                                        : QString::fromLocal8Bit(e.what());
        ReportPlain(description);
        SetTimer(false);
        ReadBusy = false;
        // The window stays in the running state until Stop, and says why nothing moves.
        m_view.acquisitionStoppedAfterError = true;
        m_view.acquisitionError = description;
        Changed();
    }
}

int32_t cMeasurementRun::UpdateElapsedTime() {
    const cMeasSettings& settings = m_state.g_MeasSettings;
    const cResultBuffer* first = m_state.g_ResultBuffer[1].get();
    const double values = first != nullptr ? RoundHalfEven(first->PKFileLength() / 4.0) : 0;
    const auto elapsed = static_cast<int32_t>(std::trunc(values * settings.ExactMeasTime_us() / 1e6));
    const int32_t remaining = settings.GetMeasDuration_s() - elapsed;
    ShowRemainingTime(remaining);
    m_state.RemainingSeconds = std::max(remaining, 0);
    m_state.ElapsedSeconds = elapsed;
    return elapsed;
}

void cMeasurementRun::ShowRemainingTime(int32_t seconds) {
    m_remainingShown = seconds;
    int32_t h = 0, m = 0, s = 0;
    FormatDuration(seconds, h, m, s, false);
    m_view.remainingSeconds = TwoDigits(s);
    m_view.remainingMinutes = TwoDigits(m);
    m_view.remainingHours = QString::number(h);
}

int32_t cMeasurementRun::GetWallClockSeconds() {
    const int64_t seconds = (m_env.clock->NowMs() - m_startMs) / 1000;
    return static_cast<int32_t>(std::clamp<int64_t>(seconds, INT32_MIN, INT32_MAX));
}

int32_t cMeasurementRun::LiveClicks(int32_t channel) const {
    // The live check's own count, as it stored it after the last block.
    const cResultBuffer* b =
        channel >= 1 && channel <= 4 ? m_state.g_ResultBuffer[static_cast<size_t>(channel)].get() : nullptr;
    if (b == nullptr || !b->m_TestResults.m_blnValid) return 0;
    const cTestResults& t = b->m_TestResults;
    return t.m_lng_Clicks10ms + t.m_lng_Clicks10_20ms + t.m_lng_Clicks20ms;
}

void cMeasurementRun::CheckRunEnd(int32_t elapsed, int32_t wall) {
    if (m_endedInTick) return;  // the fetch itself ended the run
    cMeasSettings& settings = m_state.g_MeasSettings;
    if (!settings.TestDurationType) {
        const int32_t n = settings.TestDurationNoClicks;
        const bool first = LiveClicks(1) >= n;
        bool end = first;
        if (settings.MCM) {
            const bool second = LiveClicks(2) >= n;
            end = settings.m_ClicksEnd != 0 ? first || second : first && second;
        }
        if (end) {
            EndRun();
            return;
        }
    }
    if (m_state.RemainingSeconds <= 0) {
        HidePerformanceWarning();
        m_state.DebugOutput.DebugOut(QStringLiteral("Messdauer: ") + QString::number(wall));
        EndRun();
        if (settings.TestDurationType) ShowRemainingTime(0);
        return;
    }
    // A receiver that sends nothing at all is not late: say what it is.
    const cResultBuffer* first = m_state.g_ResultBuffer[1].get();
    const int64_t pkBytes = first != nullptr ? first->PKFileLength() : 0;
    const int64_t now = m_env.clock->NowMs();
    if (pkBytes != m_lastPkBytes) {
        m_lastPkBytes = pkBytes;
        m_lastDataMs = now;
    }
    const auto silent = static_cast<int32_t>(std::min<int64_t>((now - m_lastDataMs) / 1000, INT32_MAX));
    if (silent >= kLagCancel_s) {
        ReadBusy = false;
        StopOnLinkFault(
            QStringLiteral("the receiver at %1 has sent no data for %2 s").arg(ResourceName()).arg(silent));
        return;
    }
    if (silent >= kSilentWarn_s) {
        ShowPerformanceWarning(
            QStringLiteral("No data from the receiver at %1 for %2 s.").arg(ResourceName()).arg(silent));
        return;
    }
    if (m_view.performanceWarningVisible &&
        m_view.performanceWarning.startsWith(QLatin1String("No data from")))
        HidePerformanceWarning();
    const int32_t lag = wall - elapsed - m_PauseTime;
    if (lag > kLagCancel_s) {
        ShowPerformanceWarning(QStringLiteral("Measurement canceled due to performance problems!"));
        EndRun();
    } else if (lag > kLagNoTraces_s) {
        ShowPerformanceWarning(QStringLiteral(
            "No update of traces due to performance problems. Measurement will proceed as normal."));
        settings.m_NoLiveAnalysis = true;
        m_liveAnalysisGivenUp = true;
        if (m_env.graphs != nullptr) {
            for (int32_t c = 1; c <= (settings.MCM ? 4 : 1); ++c)
                m_env.graphs->UntickLiveTraces(c);
        }
    } else if (lag > kLagNoLiveAnalysis_s) {
        ShowPerformanceWarning(QStringLiteral(
            "Live Analysis canceled due to performance problems. Measurement will proceed as normal."));
        settings.m_NoLiveAnalysis = true;
        m_liveAnalysisGivenUp = true;
    }
}

void cMeasurementRun::EndRun() {
    // A run ended by time is analysed, and saved, over the duration asked
    // for: the last block may carry it past by up to a block's length, and
    // the figures printed must be those of the files written.
    const cMeasSettings& s = m_state.g_MeasSettings;
    if (s.TestDurationType) m_state.ElapsedSeconds = std::min(m_state.ElapsedSeconds, s.GetMeasDuration_s());
    EndMeasurement();
    EnableReportButtons();
}

void cMeasurementRun::ProcessEvents() {
    if (m_env.processEvents) m_env.processEvents();
}

bool cMeasurementRun::RemainingTimeIsUp() {
    // From the seconds the clock shows, not from its texts; an overshoot
    // (below 0) is the run end check's to see.
    return m_remainingShown == 0;
}

void cMeasurementRun::EndRunAtTimeUp() {
    // Like every other end of a run, the report buttons follow the results.
    EndRun();
    ShowRemainingTime(0);
    Changed();
}

// ---- Stop, Continue, Start Analysis ----

void cMeasurementRun::Stop() {
    if (m_busy || !m_view.measuring) return;
    SetTimer(false);
    RunStep(IgnoreError, [&] { KeepOverload(); });
    VisaWrite(m_state, scpi::kAbort);
    VisaWrite(m_state, scpi::kKeyLockOffClear);
    m_stopMs = m_env.clock->NowMs();
    m_stopped = true;
    SetMeasuringState(false);
    m_state.MeasurementRunning = false;
    m_state.CutShortReason = QStringLiteral("stopped before the end");
    SetState(RunState::Stopped);
}

bool cMeasurementRun::Continue() {
    if (m_busy || m_view.measuring || !m_view.continueEnabled) return false;
    // A receiver lost during the run and back again is reopened before the
    // settings are compared: the panels ask it for the automatic attenuation,
    // and a dead session would answer 0, a change nobody made. It must be
    // the receiver the run began with.
    const QString identityBefore = m_state.Identity;
    if (!LinkUsable()) return false;
    if (!identityBefore.isEmpty() && m_state.Identity != identityBefore) {
        m_env.messages->MsgBox(
            QStringLiteral("The receiver at %1 is not the one this run began with:\r\n%2\r\n"
                           "now answers\r\n%3\r\nPlease restart test.")
                .arg(ResourceName(), identityBefore, m_state.Identity),
            kMsgInformation, kProgramTitle);
        return false;
    }
    IRunPanels& panels = *m_env.panels;
    cMeasSettings& settings = m_state.g_MeasSettings;
    if (!panels.UpdateTmpMeassettingsAll()) return false;
    cMeasSettings& tmp = panels.TmpMeasSettings();
    // The performance watch switched the live analysis off in the run's
    // settings, not in the panels: that is no change by the user, and the
    // live check stays off (it has missed blocks).
    const bool panelsNoLive = tmp.m_NoLiveAnalysis;
    const bool runNoLive = settings.m_NoLiveAnalysis;
    if (m_liveAnalysisGivenUp) tmp.m_NoLiveAnalysis = runNoLive;
    const bool same = settings.IsEqual(tmp);
    tmp.m_NoLiveAnalysis = panelsNoLive;
    if (!same) {
        m_env.messages->MsgBox(QStringLiteral("Measurement settings changed!\r\nPlease restart test."),
                               kMsgInformation, kProgramTitle);
        return false;
    }
    m_busy = true;
    settings.CopyFrom(tmp);
    if (m_liveAnalysisGivenUp) settings.m_NoLiveAnalysis = runNoLive;
    panels.ShowGraphPage();
    m_scan.DiscardFirstBlock = true;
    // The set-up starts the receiver's data anew, and resets the run's elapsed
    // time and overload: what was measured so far still counts.
    const int32_t elapsedBefore = m_state.ElapsedSeconds;
    const bool overloadBefore = m_state.OverloadFlag;
    const QString refusal = SetupReceiver();
    m_state.ElapsedSeconds = elapsedBefore;
    m_state.OverloadFlag = m_state.OverloadFlag || overloadBefore;
    if (!refusal.isEmpty()) {
        m_busy = false;
        Changed();
        m_env.messages->MsgBox(refusal, kMsgOkOnly | kMsgExclamation,
                               QStringLiteral("Measurement not continued"));
        return false;
    }
    m_state.CutShortReason.clear();
    m_lastDataMs = m_env.clock->NowMs() + kSettleAfterContinueMs;
    m_env.clock->WaitMs(kSettleAfterContinueMs);
    SetMeasuringState(true);
    SetTimer(true);
    // The pause is taken out of the performance watch. A run that ended by
    // itself paused from its end on.
    if (m_stopped) {
        const int64_t pause = (m_env.clock->NowMs() - m_stopMs) / 1000;
        m_PauseTime += static_cast<int32_t>(std::clamp<int64_t>(pause, 0, INT32_MAX - m_PauseTime));
        m_stopped = false;
    }
    m_state.MeasurementRunning = true;
    m_view.acquisitionStoppedAfterError = false;
    m_view.acquisitionError.clear();
    m_busy = false;
    SetState(RunState::Running);
    return true;
}

void cMeasurementRun::StartAnalysis() {
    if (m_busy || m_view.measuring) return;
    IRunPanels& panels = *m_env.panels;
    panels.UpdateTmpMeassettingsAll();  // the analysis runs whatever the panels say
    m_state.g_MeasSettings.CopyFrom(panels.TmpMeasSettings());
    EndMeasurement();
    EnableReportButtons();
}

// ---- End of measurement ----

void cMeasurementRun::EndMeasurement() {
    if (m_busy) return;  // an end is already in progress (its analysis lets events run)
    m_busy = true;
    m_endedInTick = true;
    const bool wasRunning = m_view.state == RunState::Running;
    const cMeasSettings& settings = m_state.g_MeasSettings;
    const int32_t channels = std::min(settings.ChannelCount(), 4);

    m_state.MeasurementRunning = false;
    if (wasRunning) RunStep(EndMeasReport(0), [&] { KeepOverload(); });
    VisaWrite(m_state, scpi::kKeyLockOffClear);
    SetTimer(false);
    SetMeasuringState(false);
    for (int32_t c = 1; c <= channels; ++c) {
        RunStep(EndMeasReport(20), [&] {
            cResultBuffer* buffer = m_state.g_ResultBuffer[static_cast<size_t>(c)].get();
            if (buffer == nullptr) return;
            buffer->FlushSamples();
            buffer->SeekPK(1);
            buffer->SeekQP(1);
        });
    }
    // A run whose last samples could not be written is analysed, and
    // marked, as cut short there.
    RunStep(EndMeasReport(20), [&] {
        const QString fault = SampleWriteFault(m_state);
        if (fault.isEmpty() || m_state.CutShortReason.contains(fault)) return;
        m_state.CutShortReason +=
            (m_state.CutShortReason.isEmpty() ? QString() : QStringLiteral("; ")) + fault;
        UpdateElapsedTime();  // what the files hold
    });
    VisaWrite(m_state, scpi::kAbort);
    AnalysisHooks hooks;
    hooks.wait = m_env.wait;
    hooks.grid = m_env.grid;
    hooks.reports = m_env.reports;
    hooks.statusQuery = ReceiverStatusQuery(m_state);
    for (int32_t c = 1; c <= channels; ++c) {
        RunStep(EndMeasReport(20), [&] {
            if (settings.GetChannelMeasSetting(c).blnActive) AnalyseChannel(m_state, c, hooks);
        });
    }
    RunStep(EndMeasReport(20), [&] { QualifyVerdicts(m_state, hooks); });
    m_view.fileItemsEnabled = true;
    RunStep(EndMeasReport(480), [&] { ProcessEvents(); });
    if (m_env.graphs != nullptr) RunStep(EndMeasReport(500), [&] { m_env.graphs->RedrawBackground(); });
    if (wasRunning) {
        m_stopMs = m_env.clock->NowMs();
        m_stopped = true;
    }
    m_busy = false;
    SetState(RunState::Idle);
}

// ---- What the window shows ----

void cMeasurementRun::SetMeasuringState(bool measuring) {
    m_view.measuring = measuring;
    // Continue resumes a run of this session only (never a loaded measurement).
    m_view.continueEnabled = !measuring && m_runToContinue;
    if (measuring) {
        m_view.reportEnabled = false;
        m_view.summaryReportEnabled = false;
    }
    Changed();
}

void cMeasurementRun::EnableReportButtons() {
    const cMeasSettings& settings = m_state.g_MeasSettings;
    m_view.reportEnabled = true;
    m_view.summaryReportEnabled = settings.MCM;
    for (int32_t c = 1; c <= settings.ChannelCount() && c <= 4; ++c) {
        const cResultBuffer* buffer = m_state.g_ResultBuffer[static_cast<size_t>(c)].get();
        if (buffer == nullptr || !buffer->m_TestResults.IsReportable()) {
            m_view.reportEnabled = false;
            m_view.summaryReportEnabled = false;
            break;
        }
    }
    Changed();
}

void cMeasurementRun::ShowPerformanceWarning(const QString& text) {
    m_view.performanceWarning = text;
    m_view.performanceWarningVisible = true;
    Changed();
}

void cMeasurementRun::HidePerformanceWarning() {
    m_view.performanceWarningVisible = false;
    Changed();
}

void cMeasurementRun::SetTimer(bool enabled) {
    m_view.timerEnabled = enabled;
    Changed();
}

void cMeasurementRun::SetState(RunState state) {
    m_view.state = state;
    Changed();
}

void cMeasurementRun::Changed() {
    ReadReceiverState();
    if (m_env.observer != nullptr) m_env.observer->RunViewChanged(m_view);
}

void cMeasurementRun::ReadReceiverState() {
    m_view.receiverResource = m_state.Resource;
    m_view.receiverIdentity = m_state.Identity;
    if (m_linkLost || m_state.LinkFault != 0) {
        m_view.receiverState = ReceiverLinkState::Lost;
    } else if (m_state.VisaSession == 0) {
        m_view.receiverState = ReceiverLinkState::NotConnected;
    } else {
        m_view.receiverState = m_view.measuring ? ReceiverLinkState::Measuring : ReceiverLinkState::Connected;
    }
}

}  // namespace tarvex
