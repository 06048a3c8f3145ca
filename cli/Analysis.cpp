// The part of `analyse` that other commands share: the analysis options,
// loading the measurement files and the final analysis on them.
#include "Analysis.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <optional>

#include "base/ErrorSink.h"
#include "base/Numbers.h"
#include "base/RegistryStore.h"
#include "data/ResultBuffer.h"
#include "evaluation/ClickCheckEnd.h"
#include "evaluation/ResultGrid.h"
#include "settings/EntryRules.h"
#include "state/ProgramState.h"

namespace tarvex::cli {

namespace {

// A refusal of the settings pages as one line: "what is wrong; the valid range".
std::string OneLine(const QString& message) {
    return QString(message).replace(QStringLiteral("\r\n"), QStringLiteral("; ")).toStdString();
}

// "L" or "L1,L2,..." with one value per channel, each checked as the
// channel page checks its field.
std::vector<double> ParseList(const std::string& text, int32_t channels, const char* what,
                              SettingEntry entry) {
    std::vector<double> values;
    for (const QString& item : Q(text).split(QLatin1Char(','))) {
        const std::optional<double> v = ToDoubleStrict(item);
        if (!v || !std::isfinite(*v))
            Fail(std::string("--") + what + ": \"" + item.toStdString() + "\" is not a number");
        if (const auto refusal = RefuseEntry(entry, *v))
            Fail(std::string("--") + what + ": " + item.trimmed().toStdString() + ": " + OneLine(*refusal));
        values.push_back(*v);
    }
    if (values.size() == 1) values.resize(static_cast<size_t>(channels), values[0]);
    if (static_cast<int32_t>(values.size()) != channels) {
        Fail(std::string("--") + what + " needs one value or one per channel (" + std::to_string(channels) +
             ")");
    }
    return values;
}

// The settings the analysis starts from: the defaults, or a settings file in
// the store's format, then the options.
void PrepareSettings(cProgramState& state, const AnalyseOptions& o, bool fourChannels) {
    cMeasSettings& s = state.g_MeasSettings;
    s.MCM_av = fourChannels;
    s.MCM = fourChannels;
    if (!o.settingsFile.empty()) {
        const QString path = FilePath(o.settingsFile);
        if (!QFileInfo(path).isFile() || !QFileInfo(path).isReadable())
            Fail(o.settingsFile + ": cannot be read");
        // A store of its own on a copy, so reading never changes the given file.
        QTemporaryDir config;
        const QString ini = config.path() + QStringLiteral("/Tarvex.ini");
        if (!config.isValid() || !QFile::copy(path, ini)) Fail(o.settingsFile + ": cannot be read");
        cRegistryStore store = cRegistryStore::ForProgramFile(ini);
        s.DeSerializeMeasSettings(store);
        s.MCM_av = fourChannels;
        s.MCM = fourChannels;
    } else {
        s.SetToDefault();
        s.m_FDType = 2;
    }
    // The channel list follows the number of files.
    const int32_t wanted = fourChannels ? 4 : 1;
    s.ResizeChannels(wanted);
}

void ApplyOptions(cMeasSettings& s, const AnalyseOptions& o, bool fromFile) {
    const bool fourChannels = s.ChannelCount() == 4;
    auto given = [&](const CLI::Option* opt) { return !fromFile || opt->count() > 0; };
    if (given(o.editionOpt)) {
        const std::optional<int32_t> code = EditionCode(Q(o.edition));
        if (!code) Fail("--edition: \"" + o.edition + "\": " + OneLine(QString::fromLatin1(kEditionRefusal)));
        s.m_FDType = *code;
    }
    s.m_Interpretation = cMeasSettings::InterpretationOf(s.m_FDType);
    if (given(o.nTypeOpt)) s.N_Type = o.nType;
    if (given(o.clickRateOpt)) {
        // Checked only where the page checks it: when N is entered or derived.
        const auto refusal = RefuseEntry(SettingEntry::ClickRate, o.clickRate);
        if (refusal && s.N_Type != 0)
            Fail("--click-rate: " + FormatShortest(o.clickRate).toStdString() + ": " + OneLine(*refusal));
        s.SetdblUserDefinedClickRate(o.clickRate);
    }
    if (given(o.maxClicksOpt)) s.m_lngInterpretation2 = o.maxClicksAboveLq;
    if (o.repetitiveIgniters || !fromFile) s.m_blnRepetitiveIgniters = o.repetitiveIgniters;
    if (!o.limits.empty()) {
        const std::vector<double> v = ParseList(o.limits, s.ChannelCount(), "limit", SettingEntry::Limit);
        for (int32_t n = 1; n <= s.ChannelCount(); ++n)
            s.GetChannelMeasSetting(n).Limit_dBuV = v[n - 1];
    }
    if (!o.margins.empty()) {
        const std::vector<double> v =
            ParseList(o.margins, s.ChannelCount(), "margin", SettingEntry::PkMargin);
        for (int32_t n = 1; n <= s.ChannelCount(); ++n)
            s.GetChannelMeasSetting(n).dblPkMargin = v[n - 1];
    } else if (!fromFile) {
        for (int32_t n = 1; n <= s.ChannelCount(); ++n)
            s.GetChannelMeasSetting(n).dblPkMargin = 0;
    }
    if (o.frequencyOpt->count() > 0) {
        if (fourChannels) {
            Fail(
                "--frequency: in four-channel mode each channel has its fixed frequency (150 kHz, 500 kHz, "
                "1.4 MHz, 30 MHz); the option is for one file only");
        }
        if (const auto refusal = RefuseEntry(SettingEntry::Frequency, o.frequency))
            Fail("--frequency: " + FormatShortest(o.frequency).toStdString() + ": " + OneLine(*refusal));
    }
    if (!fourChannels && given(o.frequencyOpt)) s.GetChannelMeasSetting(1).SetFrequency_kHz(o.frequency);
    // Every channel given a file is analysed.
    for (int32_t n = 1; n <= s.ChannelCount(); ++n)
        s.GetChannelMeasSetting(n).blnActive = true;
}

// What one loaded file said about its measurement.
struct LoadedFile {
    std::string name;
    double measTime_us = 0;
    int32_t duration_s = 0;
    QString durationText;
};

// Four files of one four-channel analysis must be one measurement: the last
// file's period and duration would otherwise apply to every channel.
void RefuseMixedFiles(const std::vector<LoadedFile>& loaded) {
    const LoadedFile& first = loaded.front();
    for (const LoadedFile& f : loaded) {
        if (f.measTime_us != first.measTime_us) {
            Fail(f.name + ": MEASTIME " + FormatShortest(f.measTime_us).toStdString() + " us differs from " +
                 FormatShortest(first.measTime_us).toStdString() + " us in " + first.name +
                 ": the four files are not one measurement");
        }
        if (f.duration_s != first.duration_s) {
            Fail(f.name + ": DURATION " + f.durationText.toStdString() + " differs from " +
                 first.durationText.toStdString() + " in " + first.name +
                 ": the four files are not one measurement");
        }
    }
}

}  // namespace

void AddAnalysisOptions(CLI::App* cmd, AnalyseOptions& o) {
    o.editionOpt = cmd->add_option("--edition", o.edition, "CISPR 14-1 edition: 5, 6 or 7 (default 7)");
    cmd->add_option("--limit", o.limits, "Limit L in dBuV: one value for every channel or one per channel");
    cmd->add_option("--margin", o.margins, "PK margin in dB: one value for every channel or one per channel");
    o.frequencyOpt = cmd->add_option("--frequency", o.frequency,
                                     "Channel 1 frequency in kHz, one-channel mode (default 150)");
    o.nTypeOpt = cmd->add_option("--n-type", o.nType,
                                 "How N is determined: 0 measured, 1 entered, 2 from switching operations")
                     ->check(CLI::Range(0, 2));
    o.clickRateOpt = cmd->add_option("--click-rate", o.clickRate,
                                     "Click rate N per minute for --n-type 1 or 2 (default 0)");
    cmd->add_flag("--repetitive-igniters", o.repetitiveIgniters, "Evaluate as repetitive igniters");
    o.maxClicksOpt = cmd->add_option("--max-clicks-above-lq", o.maxClicksAboveLq,
                                     "Maximum number of clicks above Lq (interpretation 2, default 0)");
    cmd->add_option("--settings", o.settingsFile,
                    "Start from this settings file (store format); options override it");
    cmd->add_option("files", o.files, "Measurement files: one, or four for channels 1 to 4")->required();
}

void CheckFiles(const AnalyseOptions& o) {
    const int32_t count = static_cast<int32_t>(o.files.size());
    if (count != 1 && count != 4) {
        Fail("give one measurement file (one channel) or four (channels 1 to 4), not " +
             std::to_string(count));
    }
    for (const std::string& f : o.files) {
        const QFileInfo info(FilePath(f));
        if (!info.exists()) Fail(f + ": no such file");
        if (!info.isFile() || !info.isReadable()) Fail(f + ": cannot be read");
    }
}

void LoadAndAnalyse(const AnalyseOptions& o, cProgramState& state, const char* command) {
    CheckFiles(o);
    const int32_t count = static_cast<int32_t>(o.files.size());
    const bool four = count == 4;
    PrepareSettings(state, o, four);
    cMeasSettings& s = state.g_MeasSettings;
    ApplyOptions(s, o, !o.settingsFile.empty());
    if (const auto refusal = RefuseSettings(s))
        Fail((o.settingsFile.empty() ? std::string("settings") : o.settingsFile) + ": " + OneLine(*refusal));

    state.CreateResultBuffers();
    for (int32_t n = 1; n <= 4; ++n) {
        state.g_ResultBuffer[n]->InitBuffer(
            n, n <= s.ChannelCount() ? s.GetChannelMeasSetting(n).Frequency_kHz() : 0);
    }

    // Loading: the main window's working copy takes the loaded period and
    // duration and hands them on to the settings, as the panels would.
    QuietMessages messages;
    CliWaitWindow wait;
    cMeasSettings tmp;
    tmp.CopyFrom(s);
    std::vector<QString> loadReports;
    std::vector<LoadedFile> loaded;
    SetReportObserver([&](const ErrorReport& r) { loadReports.push_back(r.text); });
    struct ObserverGuard {
        ~ObserverGuard() { SetReportObserver(nullptr); }
    } observerGuard;
    for (int32_t n = 1; n <= count; ++n) {
        const std::string& f = o.files[n - 1];
        messages.shown.clear();
        loadReports.clear();
        messages.nextOpenPath = FilePath(f);
        cResultBuffer& b = *state.g_ResultBuffer[n];
        b.m_ReportFacts.Loaded = false;
        b.LoadMeasurement(messages, wait, tmp);
        ThrowIfStopRequested();
        if (!b.m_ReportFacts.Loaded) {
            QString why = !messages.shown.empty() ? messages.shown.front()
                          : !loadReports.empty()  ? loadReports.front()
                                                  : QStringLiteral("cannot be loaded");
            Fail(f + ": " + why.toStdString());
        }
        for (const QString& r : loadReports)
            PrintWarning(command, f + ": " + r.toStdString());
        loaded.push_back({f, s.ExactMeasTime_us(), state.ElapsedSeconds, b.m_ReportFacts.Duration});
    }
    SetReportObserver(nullptr);
    if (four) RefuseMixedFiles(loaded);
    // Loading copied the working copy into the settings; the options still rule.
    ApplyOptions(s, o, !o.settingsFile.empty());

    RecordingResultGrid grid;
    grid.switchingOperations = s.N_Type == 2;
    AnalysisHooks hooks;
    hooks.wait = &wait;
    hooks.grid = &grid;
    AnalyseAllChannels(state, hooks);
    ThrowIfStopRequested();
}

}  // namespace tarvex::cli
