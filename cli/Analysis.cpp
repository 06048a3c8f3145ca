// The part of `analyse` that other commands share: loading the measurement
// files and the final analysis on them.
#include "Analysis.h"

#include <QFileInfo>

#include "CliCommon.h"
#include "base/ErrorSink.h"
#include "base/Numbers.h"
#include "base/UserInterface.h"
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

void CheckFiles(const std::vector<std::string>& files) {
    const int32_t count = static_cast<int32_t>(files.size());
    if (count != 1 && count != 4) {
        Fail("give one measurement file (one channel) or four (channels 1 to 4), not " +
             std::to_string(count));
    }
    for (const std::string& f : files) {
        const QFileInfo info(FilePath(f));
        if (!info.exists()) Fail(f + ": no such file");
        if (!info.isFile() || !info.isReadable()) Fail(f + ": cannot be read");
    }
}

void LoadMeasurementFiles(const std::vector<std::string>& files, cProgramState& state, const char* command) {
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
        for (const QString& r : loadReports)
            PrintWarning(command, f + ": " + r.toStdString());
        loaded.push_back({f, s.ExactMeasTime_us(), state.ElapsedSeconds, b.m_ReportFacts.Duration});
    }
    SetReportObserver(nullptr);
    if (count == 4) RefuseMixedFiles(loaded);
}

void LoadAndAnalyse(const MeasOptions& meas, const std::vector<std::string>& files, cProgramState& state,
                    const char* command) {
    CheckFiles(files);
    PrepareSettings(state, meas, files.size() == 4);
    cMeasSettings& s = state.g_MeasSettings;
    ApplyOptions(s, meas);
    if (const auto refusal = RefuseSettings(s))
        Fail((meas.settingsFile.empty() ? std::string("settings") : meas.settingsFile) + ": " +
             OneLine(*refusal));

    state.CreateResultBuffers();
    for (int32_t n = 1; n <= 4; ++n) {
        state.g_ResultBuffer[n]->InitBuffer(
            n, n <= s.ChannelCount() ? s.GetChannelMeasSetting(n).Frequency_kHz() : 0);
    }

    LoadMeasurementFiles(files, state, command);
    // Loading copied the working copy into the settings; the options still rule.
    ApplyOptions(s, meas);

    RecordingResultGrid grid;
    grid.switchingOperations = s.N_Type == 2;
    CliWaitWindow wait;
    AnalysisHooks hooks;
    hooks.wait = &wait;
    hooks.grid = &grid;
    AnalyseAllChannels(state, hooks);
    ThrowIfStopRequested();
}

}  // namespace tarvex::cli
