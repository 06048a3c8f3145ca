// `tarvex-cli record`: a measurement from a receiver (or tarvex-sim) without
// windows: connect and identify, set the receiver up, fetch a block every
// 100 ms until the duration is measured, run the final analysis and save one
// measurement file per channel. The desktop program's run control does the
// same with its live displays; this is the plain loop for automation.
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

#include "CliCommon.h"
#include "base/Numbers.h"
#include "base/UserInterface.h"
#include "data/ResultBuffer.h"
#include "evaluation/ClickCheckEnd.h"
#include "evaluation/ResultGrid.h"
#include "receiver/Connect.h"
#include "receiver/ReceiverSetup.h"
#include "receiver/Scan.h"
#include "receiver/VisaIO.h"
#include "state/ProgramState.h"

namespace tarvex::cli {

namespace {

struct RecordOptions {
    std::string resource;
    int duration_s = 60;
    std::string outDir = ".";
    std::string name = "measurement";
    bool oneChannel = false;
    std::string limits;
    double frequency = 150;
    int stallSeconds = 30;
};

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

// Messages go to stderr; saving answers its questions with OK.
class RecordMessages : public ConsoleMessages {
public:
    RecordMessages() { answerToQuestions = kResultOk; }
};

int Run(const RecordOptions& o) {
    cProgramState state;
    QTemporaryDir temp;
    if (!temp.isValid()) {
        std::fprintf(stderr, "tarvex-cli record: no temporary folder\n");
        return kExitUsage;
    }
    state.TempFolder = temp.path();
    const QString outDir = QDir(Q(o.outDir)).absolutePath();
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "tarvex-cli record: %s: cannot create the folder\n", o.outDir.c_str());
        return kExitUsage;
    }
    RecordMessages messages;
    Connect(state, messages, Q(o.resource));
    if (state.ReceiverType == 0) {
        std::fprintf(stderr, "tarvex-cli record: no supported receiver at %s\n", o.resource.c_str());
        CloseReceiver(state);
        return kExitFailed;
    }

    cMeasSettings& s = state.g_MeasSettings;
    s.MCM = s.MCM_av && !o.oneChannel;
    s.SetToDefault();
    s.blnAttenuation = false;
    s.Duration_h = o.duration_s / 3600;
    s.Duration_m = o.duration_s / 60 % 60;
    s.Duration_s = o.duration_s % 60;
    if (!s.MCM) s.GetChannelMeasSetting(1).SetFrequency_kHz(o.frequency);
    if (!o.limits.empty()) {
        const QStringList items = Q(o.limits).split(QLatin1Char(','));
        for (int32_t n = 1; n <= s.ChannelCount(); ++n) {
            const auto v = ToDoubleStrict(items.size() == 1 ? items[0] : items.value(n - 1));
            if (!v) {
                std::fprintf(stderr, "tarvex-cli record: --limit needs one value or one per channel\n");
                CloseReceiver(state);
                return kExitUsage;
            }
            s.GetChannelMeasSetting(n).Limit_dBuV = *v;
        }
    }
    cReceiverAttenuation attenuation(state);
    s.SetReceiver(&attenuation);
    state.CreateResultBuffers();
    for (int32_t c = 1; c <= 4; ++c) {
        state.g_ResultBuffer[c]->InitBuffer(
            c, c <= s.ChannelCount() ? s.GetChannelMeasSetting(c).Frequency_kHz() : 0);
        state.g_ResultBuffer[c]->ResetBuffer();
    }

    ExitProcessNow programEnd;
    cScan scan(state, messages, programEnd);
    RecordRun run(state);
    scan.SetRun(&run);
    scan.DiscardFirstBlock = true;
    state.SampleScale = 1.0;
    state.MeasStartText = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    state.MeasurementRunning = true;
    std::fprintf(stderr, "Recording %d s in %s from %s\n", o.duration_s,
                 s.MCM ? "the click mode (four channels)" : "the time-domain scan (one channel)",
                 o.resource.c_str());
    if (s.MCM) {
        SetupClickMode(state);
    } else {
        SetupScanMode(state, s);
    }
    QThread::msleep(kStartWaitMs);

    QElapsedTimer sinceData;
    sinceData.start();
    double measured = 0;
    bool stalled = false;
    while (!run.ended && run.MeasuredSeconds() < o.duration_s) {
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
    hooks.statusQuery = [&state](const QString& command, int32_t maxChars) -> std::optional<QString> {
        VisaWrite(state, command);
        QString reply = Blanks(maxChars);
        VisaRead(state, reply, maxChars);
        return reply;
    };
    AnalyseAllChannels(state, hooks);
    CloseReceiver(state);

    int result = stalled ? kExitFailed : kExitOk;
    for (int32_t c = 1; c <= s.ChannelCount(); ++c) {
        const QString path = QDir(outDir).filePath(Q(o.name) + QStringLiteral("_ch%1.txt").arg(c));
        messages.nextSavePath = path;
        state.g_ResultBuffer[c]->SaveMeasurement(messages, wait);
        if (!QFileInfo::exists(path)) {
            std::fprintf(stderr, "tarvex-cli record: %s: cannot be written\n", qPrintable(path));
            result = kExitFailed;
            continue;
        }
        std::printf("%s\n", qPrintable(path));
    }
    if (stalled) {
        std::fprintf(stderr, "tarvex-cli record: no data for %d s; saved the %s s measured\n", o.stallSeconds,
                     qPrintable(FormatShortest(RoundHalfEven(measured, 1))));
    }
    return result;
}

}  // namespace

Subcommand AddRecordCommand(CLI::App& root) {
    auto o = std::make_shared<RecordOptions>();
    CLI::App* cmd = root.add_subcommand(
        "record", "Measure from a receiver for a given time and save one measurement file per channel");
    cmd->add_option("--resource", o->resource, "VISA resource, for example TCPIP::127.0.0.1::40211::SOCKET")
        ->required();
    cmd->add_option("--duration", o->duration_s, "Test duration in seconds (default 60)")
        ->check(CLI::Range(1, 9 * 3600 + 59 * 60 + 59));
    cmd->add_option("--out", o->outDir, "Folder for the measurement files (default: the current folder)");
    cmd->add_option("--name", o->name, "File names: NAME_ch1.txt ... (default measurement)");
    cmd->add_flag("--one-channel", o->oneChannel,
                  "Use the time-domain scan even when the click mode is there");
    cmd->add_option("--limit", o->limits, "Limit L in dBuV: one value for every channel or one per channel");
    cmd->add_option("--frequency", o->frequency, "Frequency in kHz of the time-domain scan (default 150)");
    cmd->add_option("--stall", o->stallSeconds, "Give up after this many seconds without data (default 30)")
        ->check(CLI::Range(1, 3600));
    return {cmd, [o]() { return Run(*o); }};
}

}  // namespace tarvex::cli
