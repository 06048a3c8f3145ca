// `tarvex-cli record`: a measurement from a receiver (or tarvex-sim) without
// windows: connect and identify, set the receiver up, fetch a block every
// 100 ms until the duration is measured, run the final analysis and save one
// measurement file per channel. The desktop program's run control does the
// same with its live displays; this is the plain loop for automation.
#ifndef _WIN32
#include <unistd.h>
#endif

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <cstdio>

#include "CliCommon.h"
#include "MeasOptions.h"
#include "Output.h"
#include "Receiver.h"
#include "base/MainModule.h"
#include "base/Numbers.h"
#include "base/UserInterface.h"
#include "data/ResultBuffer.h"
#include "evaluation/ClickCheckEnd.h"
#include "evaluation/ResultGrid.h"
#include "receiver/Connect.h"
#include "receiver/ReceiverSetup.h"
#include "receiver/Scan.h"
#include "receiver/VisaIO.h"
#include "settings/EntryRules.h"
#include "state/ProgramState.h"

namespace tarvex::cli {

namespace {

struct RecordOptions {
    std::string resource;
    std::string duration;
    std::string outDir = ".";
    std::string name = "measurement";
    bool oneChannel = false;
    std::string limits;
    double frequency = 150;
    int stallSeconds = 30;
};

// The longest recording the duration fields hold (9:59:59).
constexpr int32_t kMaxDuration_s = 9 * 3600 + 59 * 60 + 59;
// Every recording is evaluated whole: at the receiver's sample periods (500
// and 491.699 us, under 2100 samples a second) it stays within what the
// analysis takes.
static_assert(int64_t{kMaxDuration_s} * 2100 <= cResultBuffer::kMaxSamples);

constexpr int kTickMs = 100;
constexpr int kStartWaitMs = 1200;

// The run as the time-domain fetch sees it: the remaining time is up once
// the data of channel 1 covers the duration.
class RecordRun : public IAcquisitionRun {
public:
    explicit RecordRun(cProgramState& state) : m_state(state) {}
    void ProcessEvents() override {}
    bool RemainingTimeIsUp() override {
        return MeasuredSeconds() >= m_state.g_MeasSettings.GetMeasDuration_s();
    }
    void EndRunAtTimeUp() override { ended = true; }
    double MeasuredSeconds() const {
        const cResultBuffer* b = m_state.g_ResultBuffer[1].get();
        return b ? (b->PKFileLength() / 4) * m_state.g_MeasSettings.ExactMeasTime_us() / 1e6 : 0;
    }
    bool ended = false;

private:
    cProgramState& m_state;
};

// What the options ask for, checked before the receiver is touched:
// connecting resets it.
struct RecordPlan {
    int32_t duration_s = kDefaultDuration_s;
    std::vector<double> limits;  // empty: the defaults; else one, or one per channel of the click mode
};

RecordPlan CheckOptions(const RecordOptions& o) {
    RecordPlan plan;
    if (!o.duration.empty()) plan.duration_s = ParseDuration(o.duration, "--duration");
    if (plan.duration_s > kMaxDuration_s)
        Fail("--duration: " + o.duration + " is longer than the longest recording, 9:59:59");
    if (const auto refusal = RefuseEntry(SettingEntry::Frequency, o.frequency))
        Fail("--frequency: " + FormatShortest(o.frequency).toStdString() + ": " + OneLine(*refusal));
    if (!o.limits.empty()) {
        const int32_t count = static_cast<int32_t>(Q(o.limits).split(QLatin1Char(',')).size());
        plan.limits = ParseList(o.limits, count == 1 || o.oneChannel ? 1 : 4, "limit", SettingEntry::Limit);
    }
    // The files go into the output folder and nowhere else.
    const QString name = QFile::decodeName(o.name.c_str());
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
        Fail("--name: \"" + o.name + "\": a file name without a folder (the files go into --out)");
    }
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            Fail("--name: \"" + o.name + "\": a file name may not contain control characters");
    }
    return plan;
}

// The settings of the recording. Before connecting, with MCM_av set, they
// are those of a receiver with the click mode: the larger run.
void MakeSettings(cMeasSettings& s, const RecordPlan& plan, const RecordOptions& o) {
    s.MCM = s.MCM_av && !o.oneChannel;
    s.SetToDefault();
    s.blnAttenuation = false;
    s.Duration_h = plan.duration_s / 3600;
    s.Duration_m = plan.duration_s / 60 % 60;
    s.Duration_s = plan.duration_s % 60;
    if (!s.MCM) s.GetChannelMeasSetting(1).SetFrequency_kHz(o.frequency);
}

// The files' names checked against the output folder's file system before
// anything is measured: a name it refuses would lose the recording at the end.
void CheckNameFits(const RecordOptions& o, const QString& outDir) {
    // "_ch4" and ".txt", and a suffix "_10000" when the names are in use.
    constexpr int kTailBytes = 4 + 4 + 6;
    const QString why = FileNameRefusal(outDir, QFile::decodeName(o.name.c_str()), kTailBytes);
    if (!why.isEmpty())
        Fail("--name: \"" + o.name.substr(0, 40) + (o.name.size() > 40 ? "...\"" : "\"") +
             " is too long: " + why.toStdString());
}

int Run(const RecordOptions& o) {
    const RecordPlan plan = CheckOptions(o);
    const QString outDir = QDir(QFile::decodeName(o.outDir.c_str())).absolutePath();
    RunFolder folder(outDir, o.outDir);
    CheckNameFits(o, outDir);
    cProgramState state;
    WorkFolder temp(state);
    {
        cProgramState scratch;
        scratch.g_MeasSettings.MCM_av = true;
        MakeSettings(scratch.g_MeasSettings, plan, o);
        CheckRoomForRun(outDir, o.outDir, temp.Path(), EstimateRunSpace(scratch.g_MeasSettings));
    }
    const ReceiverSession session(state, o.resource, "record");

    cMeasSettings& s = state.g_MeasSettings;
    MakeSettings(s, plan, o);
    if (!plan.limits.empty()) {
        // Four limits need the four channels of the click mode.
        if (static_cast<int32_t>(plan.limits.size()) != 1 &&
            static_cast<int32_t>(plan.limits.size()) != s.ChannelCount())
            Fail("--limit needs one value or one per channel (" + std::to_string(s.ChannelCount()) + ")");
        for (int32_t n = 1; n <= s.ChannelCount(); ++n)
            s.GetChannelMeasSetting(n).Limit_dBuV =
                plan.limits[plan.limits.size() == 1 ? 0 : static_cast<std::size_t>(n - 1)];
    }
    CheckRoomForRun(outDir, o.outDir, temp.Path(), EstimateRunSpace(s));
    cReceiverAttenuation attenuation(state);
    s.SetReceiver(&attenuation);
    state.CreateResultBuffers();
    for (int32_t c = 1; c <= 4; ++c) {
        state.g_ResultBuffer[c]->InitBuffer(
            c, c <= s.ChannelCount() ? s.GetChannelMeasSetting(c).Frequency_kHz() : 0);
        state.g_ResultBuffer[c]->ResetBuffer();
    }

    ConsoleMessages messages;
    ExitProcessNow programEnd;
    cScan scan(state, state, messages, programEnd);
    RecordRun run(state);
    scan.SetRun(&run);
    scan.DiscardFirstBlock = true;
    state.MeasStartText = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    state.MeasurementRunning = true;
    std::fprintf(stderr, "Recording %s in %s from %s (Ctrl+C stops and keeps what was measured)\n",
                 qPrintable(FormatDuration(plan.duration_s)),
                 s.MCM ? "the click mode (four channels)" : "the time-domain scan (one channel)",
                 Shown(o.resource).c_str());
    if (s.MCM) {
        SetupClickMode(state, state);
    } else {
        SetupScanMode(state, state, s);
    }
    folder.Keep();
    QThread::msleep(kStartWaitMs);

    QElapsedTimer sinceData;
    sinceData.start();
    double measured = 0;
    bool stalled = false;
    while (!run.ended && run.MeasuredSeconds() < plan.duration_s && !StopRequested()) {
        QElapsedTimer tick;
        tick.start();
        if (s.MCM) {
            if (scan.IsDataReady()) scan.ReadClickModeBlock();
        } else {
            scan.ReadScanBlock();
        }
        if (run.MeasuredSeconds() > measured) {
            measured = run.MeasuredSeconds();
            sinceData.restart();
        } else if (sinceData.elapsed() > o.stallSeconds * 1000) {
            stalled = true;
            break;
        }
        const qint64 left = kTickMs - tick.elapsed();
        if (left > 0) QThread::msleep(static_cast<unsigned long>(left));
    }
    if (StopRequested()) std::fprintf(stderr, "Stopped; saving what was measured\n");
    state.MeasurementRunning = false;
    state.ElapsedSeconds = static_cast<int32_t>(run.MeasuredSeconds());
    // As at the end of a run: panel unlocked, status cleared, sweep stopped.
    VisaWrite(state, "SYSTEM:KLOCK OFF; *CLS");
    VisaWrite(state, "ABORt");

    RecordingResultGrid grid;
    SilentWaitWindow wait;
    AnalysisHooks hooks;
    hooks.wait = &wait;
    hooks.grid = &grid;
    // Not asked of a link that failed: a late answer could be read for it.
    // Only one integer answers it; anything else is no overload.
    hooks.statusQuery = [&state](const QString& command, int32_t maxChars) -> std::optional<QString> {
        if (state.LinkFault != 0) return std::nullopt;
        VisaWrite(state, command);
        QString reply = Blanks(maxChars);
        VisaRead(state, reply, maxChars);
        const std::optional<int64_t> value = IntegerReply(reply.toLatin1());
        if (!value) {
            state.ClearBeforeNext = true;
            return std::nullopt;
        }
        return QString::number(*value);
    };
    AnalyseAllChannels(state, hooks);
    CloseReceiver(state);

    std::vector<int32_t> toSave;
    QStringList names;
    for (int32_t c = 1; c <= s.ChannelCount(); ++c) {
        const cResultBuffer& b = *state.g_ResultBuffer[c];
        if (b.PKFileLength() < 4 || b.m_TestResults.m_eTestStatus == kStatusNoData) {
            PrintWarning("record", "channel " + std::to_string(c) + ": nothing measured, no file");
            continue;
        }
        toSave.push_back(c);
        names << QFile::decodeName(o.name.c_str()) + QStringLiteral("_ch%1.txt").arg(c);
    }
    std::vector<QString> paths;
    const bool saved = SaveRunFiles(state, toSave, names, outDir, temp, "record", paths);
    for (const QString& path : paths) {
        if (!path.isEmpty()) std::printf("%s\n", Native(path).c_str());
    }
    if (stalled) {
        PrintError("record",
                   o.resource + ": no data for " + std::to_string(o.stallSeconds) + " s; saved the " +
                       FormatShortest(RoundHalfEven(measured, 1)).toStdString() + " s measured",
                   false);
    }
    return stalled || !saved || toSave.empty() ? kExitUsage : kExitOk;
}

}  // namespace

Subcommand AddRecordCommand(CLI::App& root) {
    auto o = std::make_shared<RecordOptions>();
    CLI::App* cmd = root.add_subcommand(
        "record", "Measure from a receiver for a given time and save one measurement file per channel");
    cmd->add_option("--resource", o->resource, "VISA resource, for example TCPIP::127.0.0.1::40211::SOCKET")
        ->required();
    cmd->add_option(
        "--duration", o->duration,
        std::string("Test duration: seconds (90) or H:MM:SS (0:01:30), at most 9:59:59; default ") +
            kDefaultDurationText);
    cmd->add_option("--out", o->outDir, "Folder for the measurement files (default: the current folder)");
    cmd->add_option(
        "--name", o->name,
        "File names: NAME_ch1.txt ... in --out (default measurement); a name in use gets _2, _3 ...");
    cmd->add_flag("--one-channel", o->oneChannel,
                  "Use the time-domain scan even when the click mode is there");
    cmd->add_option("--limit", o->limits, "Limit L in dBuV: one value for every channel or one per channel");
    cmd->add_option("--frequency", o->frequency, "Frequency in kHz of the time-domain scan (default 150)");
    cmd->add_option("--stall", o->stallSeconds, "Give up after this many seconds without data (default 30)")
        ->check(CLI::Range(1, 3600));
    cmd->footer(
        "Every option is checked before the receiver is connected (which resets it), and so are --out (a\n"
        "file is made there and removed), the length of --name and the free space of --out and TMPDIR.\n"
        "A folder made for a run that never starts is removed again. Ctrl+C or SIGTERM\n"
        "stops and saves what was measured (a second signal ends at once). The paths written go to stdout.\n"
        "Exit status: 0 saved, 2 bad usage, no receiver, no data for --stall seconds or a file not saved\n"
        "in --out (the error says where it is kept).");
    return {cmd, [o]() { return RunCommand("record", false, [&] { return Run(*o); }); }};
}

}  // namespace tarvex::cli
