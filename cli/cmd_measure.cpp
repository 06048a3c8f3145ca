// `tarvex-cli measure`: one measurement run against a receiver (or
// tarvex-sim) as the desktop program's Start button makes it: the start
// checks, the receiver set-up, a tick every 100 ms with the live click check
// and the performance watch, the end by time or by clicks, the final analysis
// and one measurement file per channel. Ctrl+C stops the run as the Stop
// button does; what was measured is analysed and saved.
#include <unistd.h>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

#include "CliCommon.h"
#include "MeasOptions.h"
#include "Output.h"
#include "Receiver.h"
#include "ResultOutput.h"
#include "base/MainModule.h"
#include "base/Numbers.h"
#include "data/ResultBuffer.h"
#include "evaluation/ResultGrid.h"
#include "receiver/Connect.h"
#include "receiver/ReceiverSetup.h"
#include "run/MeasurementRun.h"
#include "state/ProgramState.h"

namespace tarvex::cli {

namespace {

struct MeasureOptions {
    MeasOptions meas;
    std::string resource;
    std::string duration;
    int clicks = 0;
    std::string clicksEnd;
    std::string outDir = ".";
    bool json = false;
    bool oneChannel = false;
};

// Progress and warnings on stderr at most this often: a terminal line is
// rewritten in place, other outputs get a plain line now and then.
constexpr int64_t kTerminalRefreshMs = 250;
constexpr int64_t kPlainRefreshMs = 5000;
// The settings panels of a window, filled from the settings: the entries
// are what a user would type for them.
class CliPanels : public IRunPanels {
public:
    explicit CliPanels(cMeasSettings& tmp) : m_tmp(tmp) {}
    bool UpdateTmpMeassettingsAll() override { return true; }
    cMeasSettings& TmpMeasSettings() override { return m_tmp; }
    void UpdateForm() override {}
    void ShowGraphPage() override {}
    StartEntries TypedStartEntries() const override { return TypedEntriesOf(m_tmp); }

private:
    cMeasSettings& m_tmp;
};

// The fatal reading error ends the run here instead of the process: what
// was measured is still analysed and saved.
class CliProgramEnd : public IProgramEnd {
public:
    void EndProgramNow() override { ended = true; }
    bool ended = false;
};

class Progress {
public:
    Progress(const cProgramState& state, const RecordingResultGrid& grid)
        : m_state(state), m_grid(grid), m_terminal(isatty(fileno(stderr)) != 0) {}

    void Update(const RunView& view, bool force = false) {
        if (view.performanceWarningVisible && view.performanceWarning != m_warning)
            Line(view.performanceWarning);
        m_warning = view.performanceWarningVisible ? view.performanceWarning : QString();
        const int64_t interval = m_terminal ? kTerminalRefreshMs : kPlainRefreshMs;
        if (!force && m_clock.isValid() && m_clock.elapsed() < interval) return;
        m_clock.start();
        QString text = FormatDuration(m_state.ElapsedSeconds) + QStringLiteral(" measured, ") +
                       FormatDuration(m_state.RemainingSeconds) + QStringLiteral(" to go");
        const cMeasSettings& s = m_state.g_MeasSettings;
        for (int32_t c = 1; c <= s.ChannelCount() && c <= 4; ++c) {
            if (!s.GetChannelMeasSetting(c).blnActive) continue;
            const ChannelResultTexts& row = m_grid.rows[static_cast<size_t>(c)];
            text += QStringLiteral(" | %1: %2 clicks, N %3")
                        .arg(s.GetChannelMeasSetting(c).Frequency_String(),
                             row.clicks.isEmpty() ? QStringLiteral("0") : row.clicks,
                             row.clickRate.isEmpty() ? QStringLiteral("0.00") : row.clickRate);
        }
        if (m_terminal) {
            std::fprintf(stderr, "\r%s\x1b[K", qPrintable(text));
            m_open = true;
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(text));
        }
        std::fflush(stderr);
    }

    // A line of its own, never inside the progress line.
    void Line(const QString& text) {
        Finish();
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }

    void Finish() {
        if (m_open) std::fprintf(stderr, "\n");
        m_open = false;
    }

private:
    const cProgramState& m_state;
    const RecordingResultGrid& m_grid;
    const bool m_terminal;
    QElapsedTimer m_clock;
    QString m_warning;
    bool m_open = false;
};

void PrepareSettings(cProgramState& state, const MeasureOptions& o) {
    cMeasSettings& s = state.g_MeasSettings;
    // Connect has said which set-ups the receiver offers.
    if (o.meas.FromFile()) {
        LoadSettingsFile(s, o.meas.settingsFile, o.oneChannel ? QStringLiteral("-c s") : QString());
    } else {
        s.MCM = s.MCM_av && !o.oneChannel;
        s.SetToDefault();
        s.m_FDType = 2;
    }
    ApplyMeasOptions(s, o.meas);
    if (!o.duration.empty() || !o.meas.FromFile()) {
        const int32_t seconds =
            o.duration.empty() ? kDefaultDuration_s : ParseDuration(o.duration, "--duration");
        s.Duration_h = seconds / 3600;
        s.Duration_m = seconds / 60 % 60;
        s.Duration_s = seconds % 60;
        s.TestDurationType = true;
    }
    if (o.clicks > 0) {
        s.TestDurationType = false;
        s.TestDurationNoClicks = o.clicks;
    }
    if (!o.clicksEnd.empty()) s.m_ClicksEnd = o.clicksEnd == "or" ? 1 : 0;
    if (s.GetMeasDuration_s() <= 0) Fail("--duration: 0:00:00 measures nothing");
    const std::string source = o.meas.FromFile() ? o.meas.settingsFile : std::string("settings");
    if (const auto refusal = RefuseSettings(s)) Fail(source + ": " + OneLine(*refusal));
    // What the start would refuse is said before anything is measured.
    if (const auto refusal = CheckStartEntries(TypedEntriesOf(s)))
        Fail(source + ": " + OneLine(refusal->message));
}

// Every option checked before the receiver is touched, since connecting
// resets it: the settings are made as for each kind of receiver the
// resource may be, and options that no kind takes are refused now. What
// only one kind refuses is refused once the receiver is known. Returns the
// room the largest of those runs takes, for the space checks.
RunSpace CheckBeforeConnecting(const MeasureOptions& o) {
    std::optional<std::string> refusal;
    std::optional<RunSpace> most;
    for (const bool fourChannels : {false, true}) {
        if (fourChannels && o.oneChannel) break;
        cProgramState scratch;
        scratch.g_MeasSettings.MCM_av = fourChannels;
        try {
            PrepareSettings(scratch, o);
            const RunSpace need = EstimateRunSpace(scratch.g_MeasSettings);
            if (!most || need.files + need.samples > most->files + most->samples) most = need;
        } catch (const CliError& e) {
            if (!refusal) refusal = e.text;
        }
    }
    if (!most) Fail(*refusal);
    return *most;
}

// Before the start, messages are kept for the one error line of a refused
// start; during the run each is a line of its own beside the progress.
class RunMessages : public ConsoleMessages {
public:
    RunMessages() { quiet = true; }
    int32_t MsgBox(const QString& text, int32_t style, const QString& title) override {
        QString line = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" ")).trimmed();
        const int32_t answer = ConsoleMessages::MsgBox(text, style, title);
        // A question nobody is there to answer says which answer it took.
        if (AsksYesNo(style)) line += answer == kResultYes ? QStringLiteral(" Yes.") : QStringLiteral(" No.");
        if (print) {
            print(title + QStringLiteral(": ") + line);
        } else {
            kept.push_back(line);
        }
        return answer;
    }
    std::function<void(const QString&)> print;
    QStringList kept;
};

QString SaveName(const QDateTime& start, int32_t channel, const cChannelMeasSettings& ch) {
    return QStringLiteral("tarvex_%1_ch%2_%3kHz.txt")
        .arg(start.toString(QStringLiteral("yyyyMMdd-HHmmss")))
        .arg(channel)
        .arg(FormatShortest(ch.Frequency_kHz()));
}

int Run(const MeasureOptions& o) {
    const RunSpace most = CheckBeforeConnecting(o);
    const QString outDir = QDir(QFile::decodeName(o.outDir.c_str())).absolutePath();
    RunFolder folder(outDir, o.outDir);
    cProgramState state;
    WorkFolder temp(state);
    CheckRoomForRun(outDir, o.outDir, temp.Path(), most);

    const ReceiverSession session(state, o.resource, "measure");
    cReceiverAttenuation attenuation(state);
    state.g_MeasSettings.SetReceiver(&attenuation);
    PrepareSettings(state, o);
    cMeasSettings& s = state.g_MeasSettings;
    CheckRoomForRun(outDir, o.outDir, temp.Path(), EstimateRunSpace(s));
    state.CreateResultBuffers();

    RunMessages messages;
    cMeasSettings tmp;
    tmp.CopyFrom(s);
    CliPanels panels(tmp);
    RecordingResultGrid grid;
    SilentWaitWindow wait;
    CliProgramEnd programEnd;
    RunEnvironment env;
    env.messages = &messages;
    env.panels = &panels;
    env.grid = &grid;
    env.wait = &wait;
    env.programEnd = &programEnd;
    cMeasurementRun run(state, env);
    Progress progress(state, grid);

    std::fprintf(stderr, "Measuring %s in %s from %s (Ctrl+C stops and keeps what was measured)\n",
                 qPrintable(s.TestDurationType ? FormatDuration(s.GetMeasDuration_s())
                                               : QStringLiteral("up to %1 clicks, at most %2")
                                                     .arg(s.TestDurationNoClicks)
                                                     .arg(FormatDuration(s.GetMeasDuration_s()))),
                 s.MCM ? "the click mode (four channels)" : "the time-domain scan (one channel)",
                 Shown(o.resource).c_str());
    if (!run.Start()) {
        // The start's own message says it did not start: said once.
        static const QLatin1String notStarted("Measurement not started: ");
        QString why = messages.kept.join(QLatin1Char(' '));
        if (why.startsWith(notStarted)) why.remove(0, notStarted.size());
        Fail("the measurement did not start" + (why.isEmpty() ? std::string() : ": " + why.toStdString()));
    }
    folder.Keep();
    messages.print = [&progress](const QString& line) { progress.Line(line); };
    for (const QString& line : messages.kept)
        progress.Line(line);

    QElapsedTimer clock;
    clock.start();
    int64_t next = 0;
    while (run.View().timerEnabled && !StopRequested() && !programEnd.ended) {
        next += cMeasurementRun::kTickMs;
        const int64_t wait_ms = next - clock.elapsed();
        if (wait_ms > 0) {
            QThread::msleep(static_cast<unsigned long>(wait_ms));
        } else if (-wait_ms > cMeasurementRun::kTickMs) {
            next = clock.elapsed();  // fallen behind: no burst of ticks
        }
        if (StopRequested()) break;
        run.Tick();
        progress.Update(run.View());
    }
    progress.Update(run.View(), true);
    progress.Finish();

    // Ctrl+C, an acquisition error or the fatal reading error: stop as the
    // Stop button does and analyse what was measured.
    const bool failed = run.View().acquisitionStoppedAfterError || programEnd.ended;
    const bool stopped = StopRequested();
    if (run.View().state == RunState::Running) {
        if (StopRequested()) progress.Line(QStringLiteral("Stopped; analysing what was measured"));
        run.Stop();
        run.StartAnalysis();
    }
    CloseReceiver(state);

    std::vector<PrintedChannel> printed;
    std::vector<int32_t> toSave;
    QStringList names;
    for (int32_t c = 1; c <= s.ChannelCount() && c <= 4; ++c) {
        if (!s.GetChannelMeasSetting(c).blnActive) continue;
        printed.push_back({c, "(not saved: no data)"});
        // No verdict, no file that could be read as one.
        if (state.g_ResultBuffer[static_cast<size_t>(c)]->m_TestResults.m_eTestStatus == kStatusNoData)
            continue;
        toSave.push_back(c);
        names << SaveName(state.MeasStartTime, c, s.GetChannelMeasSetting(c));
    }
    std::vector<QString> paths;
    const bool saved = SaveRunFiles(state, toSave, names, outDir, temp, "measure", paths);
    for (std::size_t i = 0; i < toSave.size(); ++i) {
        for (PrintedChannel& p : printed) {
            if (p.channel == toSave[i])
                p.source = paths[i].isEmpty() ? std::string("(not saved)") : paths[i].toStdString();
        }
    }
    PrintResults(state, printed, o.json, "measure");
    const int verdict = VerdictExitStatus(state, printed);
    if (failed || !saved) return kExitUsage;
    // A run stopped by a signal is no complete test, whatever its verdict:
    // 130 (Ctrl+C) or 143 (SIGTERM), as every command that was stopped.
    if (stopped) return StopExitCode();
    return verdict;
}

}  // namespace

Subcommand AddMeasureCommand(CLI::App& root) {
    auto o = std::make_shared<MeasureOptions>();
    CLI::App* cmd = root.add_subcommand(
        "measure",
        "Run one measurement against a receiver: live click check, final analysis, one file per channel");
    cmd->add_option("--resource", o->resource, "VISA resource, for example TCPIP::127.0.0.1::40211::SOCKET")
        ->required();
    cmd->add_option("--duration", o->duration,
                    std::string("Test duration: seconds (90) or H:MM:SS (0:01:30); default ") +
                        kDefaultDurationText + ", or the --settings file's");
    cmd->add_option("--clicks", o->clicks, "End after this many live clicks (the duration still ends it)")
        ->check(CLI::Range(1, 100000));
    cmd->add_option("--clicks-end", o->clicksEnd,
                    "Four channels: end when channel 1 and 2 (and) or either (or) reached --clicks")
        ->check(CLI::IsMember({"and", "or"}));
    o->meas.Add(cmd, false);
    cmd->add_flag("--one-channel", o->oneChannel,
                  "Use the time-domain scan even when the click mode is there");
    cmd->add_option("--out", o->outDir,
                    "Folder for the measurement files (default: the current folder); a name in use gets "
                    "_2, _3 ...");
    cmd->add_flag("--json", o->json, "Print one JSON object {\"channels\": [...]} as analyse does");
    cmd->footer(
        "Ctrl+C or SIGTERM stops the run as the Stop button does; what was measured is analysed and saved\n"
        "(a second signal ends at once).\n"
        "Every option is checked before the receiver is connected (which resets it), and so are --out (a\n"
        "file is made there and removed) and the free space of --out and TMPDIR; a folder made for a run\n"
        "that never starts is removed again.\n"
        "A file the --out folder does not take is kept in the temporary folder, and the error says where.\n"
        "Exit status: 0 every channel passed, 1 one failed, 2 bad usage, no receiver, a refused start, an\n"
        "acquisition error or a file not saved in --out (the data measured are still analysed and kept),\n"
        "130 stopped by Ctrl+C and 143 by SIGTERM (what was measured is analysed and saved).");
    // The first signal only asks the loop to stop; the analysis
    // and the saving that follow are not aborted by it.
    return {cmd, [o]() { return RunCommand("measure", o->json, [&] { return Run(*o); }); }};
}

}  // namespace tarvex::cli
