// The part of `analyse` that other commands share: loading the measurement
// files and the final analysis on them.
#include "Analysis.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <optional>

#include "CliCommon.h"
#include "base/ErrorSink.h"
#include "base/Numbers.h"
#include "base/UserInterface.h"
#include "data/MeasurementFile.h"
#include "data/ResultBuffer.h"
#include "evaluation/ClickCheckEnd.h"
#include "evaluation/ResultGrid.h"
#include "settings/EntryRules.h"
#include "state/ProgramState.h"

namespace tarvex::cli {

namespace {

// The settings the analysis starts from: the defaults, or a settings file in
// the store's format; the channel list follows the number of files.
void PrepareSettings(cProgramState& state, const MeasOptions& meas, bool fourChannels) {
    cMeasSettings& s = state.g_MeasSettings;
    s.MCM_av = fourChannels;
    s.MCM = fourChannels;
    if (meas.FromFile()) {
        LoadSettingsFile(s, meas.settingsFile);
        s.MCM_av = fourChannels;
        s.MCM = fourChannels;
    } else {
        s.SetToDefault();
        s.m_FDType = 2;
    }
    s.ResizeChannels(fourChannels ? 4 : 1);
}

void ApplyOptions(cMeasSettings& s, const MeasOptions& meas) {
    ApplyMeasOptions(s, meas);
    // Every channel given a file is analysed.
    for (int32_t n = 1; n <= s.ChannelCount(); ++n)
        s.GetChannelMeasSetting(n).blnActive = true;
}

// The channel a file's header says it was measured on; nullopt where the
// header gives no number in the unit the program writes.
struct ChannelFacts {
    std::optional<double> frequency_kHz, limit_dBuV;
    QString frequencyText, limitText;
};

// Only the header is read: the loader reads the file in full later.
ChannelFacts ReadChannelFacts(const QString& path) {
    ChannelFacts facts;
    const std::optional<FileHeader> h = ReadFileHeader(path);
    if (!h) return facts;
    facts.frequencyText = h->facts.MeasFrequ.trimmed();
    facts.limitText = h->facts.Limit.trimmed();
    facts.frequency_kHz = HeaderValue(facts.frequencyText, "kHz");
    facts.limit_dBuV = HeaderValue(facts.limitText, "dBuV");
    return facts;
}

bool Same(double a, double b) {
    return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(a));
}

// --settings-from-files: each channel's frequency and limit from its file,
// checked as the channel page checks them.
void TakeFromFiles(cMeasSettings& s, const std::vector<std::string>& files,
                   const std::vector<ChannelFacts>& facts) {
    const bool fourChannels = s.ChannelCount() == 4;
    for (int32_t n = 1; n <= s.ChannelCount(); ++n) {
        const std::string& f = files[static_cast<std::size_t>(n - 1)];
        const ChannelFacts& c = facts[static_cast<std::size_t>(n - 1)];
        cChannelMeasSettings& ch = s.GetChannelMeasSetting(n);
        if (!c.limit_dBuV)
            Fail(f + ": LIMIT \"" + c.limitText.toStdString() + "\" is no limit in dBuV to take");
        if (const auto refusal = RefuseEntry(SettingEntry::Limit, *c.limit_dBuV))
            Fail(f + ": LIMIT " + c.limitText.toStdString() + ": " + OneLine(*refusal));
        ch.Limit_dBuV = *c.limit_dBuV;
        if (!c.frequency_kHz)
            Fail(f + ": FREQUENCY \"" + c.frequencyText.toStdString() + "\" is no frequency in kHz to take");
        if (fourChannels) {
            // The click mode's channels have their fixed frequencies: a file of
            // another one belongs to another channel.
            if (!Same(*c.frequency_kHz, ch.Frequency_kHz())) {
                Fail(f + ": FREQUENCY " + c.frequencyText.toStdString() + ", but channel " +
                     std::to_string(n) + " of the four-channel mode is " +
                     ch.Frequency_String().toStdString() + ": give the files in the order of the channels");
            }
            continue;
        }
        if (const auto refusal = RefuseEntry(SettingEntry::Frequency, *c.frequency_kHz))
            Fail(f + ": FREQUENCY " + c.frequencyText.toStdString() + ": " + OneLine(*refusal));
        ch.SetFrequency_kHz(*c.frequency_kHz);
    }
}

// What a file says of its channel that the analysis did not use.
FileNotes Differences(const cMeasSettings& s, const std::vector<ChannelFacts>& facts) {
    FileNotes notes(facts.size());
    for (int32_t n = 1; n <= s.ChannelCount() && n <= static_cast<int32_t>(facts.size()); ++n) {
        const ChannelFacts& c = facts[static_cast<std::size_t>(n - 1)];
        const cChannelMeasSettings& ch = s.GetChannelMeasSetting(n);
        QStringList file, used;
        if (c.frequency_kHz && !Same(*c.frequency_kHz, ch.Frequency_kHz())) {
            file << QStringLiteral("FREQUENCY %1 kHz").arg(FormatShortest(*c.frequency_kHz));
            used << QStringLiteral("%1 kHz").arg(FormatShortest(ch.Frequency_kHz()));
        }
        if (c.limit_dBuV && !Same(*c.limit_dBuV, ch.Limit_dBuV)) {
            file << QStringLiteral("LIMIT %1 dBuV").arg(FormatShortest(*c.limit_dBuV));
            used << QStringLiteral("%1 dBuV").arg(FormatShortest(ch.Limit_dBuV));
        }
        if (file.isEmpty()) continue;
        notes[static_cast<std::size_t>(n - 1)].push_back(
            QStringLiteral("the file says %1, the analysis used %2; --settings-from-files takes the file's")
                .arg(file.join(QStringLiteral(" and ")), used.join(QStringLiteral(" and ")))
                .toStdString());
    }
    return notes;
}

// What one loaded file said about its measurement.
struct LoadedFile {
    std::string name;
    double measTime_us = 0;
    int32_t duration_s = 0;
    QString durationText;
    QString startText;  // TIME (BEGINNING OF MEASUREMENT)
};

// Four files of one four-channel analysis must be one measurement: the last
// file's period and duration would otherwise apply to every channel.
void RefuseMixedFiles(const std::vector<LoadedFile>& loaded) {
    const LoadedFile& first = loaded.front();
    // Files of two runs can agree on period and duration: their start tells them apart.
    for (const LoadedFile& f : loaded) {
        if (f.startText.trimmed() != first.startText.trimmed()) {
            std::string starts;
            for (const LoadedFile& g : loaded)
                starts += (starts.empty() ? "" : ", ") + g.name + " " + g.startText.trimmed().toStdString();
            Fail(f.name + ": TIME (BEGINNING OF MEASUREMENT) differs from " + first.name +
                 ": the four files are not one measurement (" + starts + ")");
        }
    }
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

void CheckFiles(const std::vector<std::string>& files) {
    const int32_t count = static_cast<int32_t>(files.size());
    if (count != 1 && count != 4) {
        Fail("give one measurement file (one channel) or four (channels 1 to 4), not " +
             std::to_string(count));
    }
    for (const std::string& f : files) {
        if (const std::string problem = InputProblem(FilePath(f)); !problem.empty()) Fail(f + ": " + problem);
    }
}

void LoadMeasurementFiles(const std::vector<std::string>& files, cProgramState& state, const char* command,
                          FileNotes* notes) {
    const int32_t count = static_cast<int32_t>(files.size());
    cMeasSettings& s = state.g_MeasSettings;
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
        const std::string& f = files[n - 1];
        messages.shown.clear();
        loadReports.clear();
        messages.nextOpenPath = FilePath(f);
        cResultBuffer& b = *state.g_ResultBuffer[n];
        b.m_ReportFacts.Loaded = false;
        b.LoadMeasurement(messages, wait, tmp);
        ThrowIfStopRequested();
        if (!b.m_ReportFacts.Loaded) {
            // The refusal is the last message: a fault while the samples are
            // stored comes after the question about the current measurement.
            QString why = !messages.shown.empty() ? messages.shown.back()
                          : !loadReports.empty()  ? loadReports.front()
                                                  : QStringLiteral("cannot be loaded");
            Fail(f + ": " + why.toStdString());
        }
        for (const QString& r : loadReports) {
            if (notes != nullptr) {
                notes->resize(files.size());
                (*notes)[static_cast<std::size_t>(n - 1)].push_back(r.toStdString());
            } else {
                PrintWarning(command, f + ": " + r.toStdString());
            }
        }
        loaded.push_back({f, s.ExactMeasTime_us(), state.ElapsedSeconds, b.m_ReportFacts.Duration,
                          b.m_ReportFacts.MeasStartText});
    }
    SetReportObserver(nullptr);
    if (count == 4) RefuseMixedFiles(loaded);
}

FileNotes LoadAndAnalyse(const MeasOptions& meas, const std::vector<std::string>& files, cProgramState& state,
                         const char* command) {
    CheckFiles(files);
    if (meas.settingsFromFiles && (!meas.limits.empty() || meas.frequencyOpt->count() > 0)) {
        Fail(
            "--settings-from-files takes each channel's frequency and limit from its file: leave out --limit "
            "and --frequency");
    }
    std::vector<ChannelFacts> facts;
    for (const std::string& f : files)
        facts.push_back(ReadChannelFacts(FilePath(f)));
    PrepareSettings(state, meas, files.size() == 4);
    cMeasSettings& s = state.g_MeasSettings;
    ApplyOptions(s, meas);
    if (meas.settingsFromFiles) TakeFromFiles(s, files, facts);
    if (const auto refusal = RefuseSettings(s))
        Fail((meas.settingsFile.empty() ? std::string("settings") : meas.settingsFile) + ": " +
             OneLine(*refusal));

    state.CreateResultBuffers();
    for (int32_t n = 1; n <= 4; ++n) {
        state.g_ResultBuffer[n]->InitBuffer(
            n, n <= s.ChannelCount() ? s.GetChannelMeasSetting(n).Frequency_kHz() : 0);
    }

    FileNotes loadNotes;
    LoadMeasurementFiles(files, state, command, &loadNotes);
    // Loading copied the working copy into the settings; the options still rule.
    ApplyOptions(s, meas);
    if (meas.settingsFromFiles) TakeFromFiles(s, files, facts);

    RecordingResultGrid grid;
    CliWaitWindow wait;
    AnalysisHooks hooks;
    hooks.wait = &wait;
    hooks.grid = &grid;
    AnalyseAllChannels(state, hooks);
    ThrowIfStopRequested();
    // What the load said (a temporary folder that took no file, ...) comes
    // first among each channel's warnings: on stderr and in the JSON alike.
    FileNotes notes = Differences(s, facts);
    for (std::size_t i = 0; i < loadNotes.size() && i < notes.size(); ++i)
        notes[i].insert(notes[i].begin(), loadNotes[i].begin(), loadNotes[i].end());
    return notes;
}

}  // namespace tarvex::cli
