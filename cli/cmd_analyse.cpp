// `tarvex-cli analyse`: loads one measurement file (one-channel mode) or four
// (four-channel mode, channels 1 to 4 in the given order), runs the final
// click analysis on them and prints the results. Limits, margins and the
// frequency come from the options, not from the files.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "CliCommon.h"
#include "MeasOptions.h"
#include "ResultOutput.h"
#include "base/ErrorSink.h"
#include "base/MainModule.h"
#include "base/Numbers.h"
#include "base/RegistryStore.h"
#include "base/UserInterface.h"
#include "data/ResultBuffer.h"
#include "evaluation/ClickCheckEnd.h"
#include "evaluation/ResultGrid.h"
#include "settings/EntryRules.h"
#include "state/ProgramState.h"

namespace tarvex::cli {

namespace {

struct AnalyseOptions {
    MeasOptions meas;
    bool json = false;
    std::string saveDir;
    std::vector<std::string> files;
};

// The settings the analysis starts from: the defaults, or a settings file in
// the store's format; the channel list follows the number of files.
void PrepareSettings(cProgramState& state, const AnalyseOptions& o, bool fourChannels) {
    cMeasSettings& s = state.g_MeasSettings;
    s.MCM_av = fourChannels;
    s.MCM = fourChannels;
    if (o.meas.FromFile()) {
        LoadSettingsFile(s, o.meas.settingsFile);
        s.MCM_av = fourChannels;
        s.MCM = fourChannels;
    } else {
        s.SetToDefault();
        s.m_FDType = 2;
    }
    s.ResizeChannels(fourChannels ? 4 : 1);
}

void ApplyOptions(cMeasSettings& s, const AnalyseOptions& o) {
    ApplyMeasOptions(s, o.meas);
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

int Run(const AnalyseOptions& o) {
    const int32_t count = static_cast<int32_t>(o.files.size());
    if (count != 1 && count != 4) {
        Fail("give one measurement file (one channel) or four (channels 1 to 4), not " +
             std::to_string(count));
    }
    const bool four = count == 4;
    for (const std::string& f : o.files) {
        const QFileInfo info(FilePath(f));
        if (!info.exists()) Fail(f + ": no such file");
        if (!info.isFile() || !info.isReadable()) Fail(f + ": cannot be read");
    }
    QString saveDir;
    std::vector<QString> targets;
    if (!o.saveDir.empty()) {
        saveDir = QDir(QFile::decodeName(o.saveDir.c_str())).absolutePath();
        for (std::size_t i = 0; i < o.files.size(); ++i) {
            const QString input = FilePath(o.files[i]);
            const QString target =
                QDir(saveDir).filePath(QFileInfo(QFile::decodeName(o.files[i].c_str())).fileName());
            // Re-saving over an input would replace the measurement being analysed.
            const QFileInfo t(target);
            if (t.exists() && t.canonicalFilePath() == QFileInfo(input).canonicalFilePath())
                Fail(o.saveDir + ": would overwrite the input file " + o.files[i]);
            // Two channels saved under one name: the second would replace the first.
            for (std::size_t j = 0; j < i; ++j) {
                if (targets[j] == target) {
                    Fail(o.saveDir + ": " + o.files[j] + " and " + o.files[i] + " would both be saved as " +
                         QFileInfo(target).fileName().toStdString());
                }
            }
            targets.push_back(target);
        }
        if (!QDir().mkpath(saveDir)) Fail(o.saveDir + ": cannot create the folder");
    }

    cProgramState state;
    QTemporaryDir temp;
    if (!temp.isValid()) Fail("no temporary folder");
    state.TempFolder = temp.path();
    PrepareSettings(state, o, four);
    cMeasSettings& s = state.g_MeasSettings;
    ApplyOptions(s, o);
    if (const auto refusal = RefuseSettings(s))
        Fail((o.meas.settingsFile.empty() ? std::string("settings") : o.meas.settingsFile) + ": " +
             OneLine(*refusal));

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
            PrintWarning("analyse", f + ": " + r.toStdString());
        loaded.push_back({f, s.ExactMeasTime_us(), state.ElapsedSeconds, b.m_ReportFacts.Duration});
    }
    SetReportObserver(nullptr);
    if (four) RefuseMixedFiles(loaded);
    // Loading copied the working copy into the settings; the options still rule.
    ApplyOptions(s, o);

    RecordingResultGrid grid;
    grid.switchingOperations = s.N_Type == 2;
    AnalysisHooks hooks;
    hooks.wait = &wait;
    hooks.grid = &grid;
    AnalyseAllChannels(state, hooks);
    ThrowIfStopRequested();

    bool allPassed = true;
    std::vector<PrintedChannel> printed;
    for (int32_t n = 1; n <= count; ++n) {
        if (state.g_ResultBuffer[static_cast<size_t>(n)]->m_TestResults.m_eTestStatus != kStatusPassed)
            allPassed = false;
        printed.push_back({n, o.files[static_cast<size_t>(n - 1)]});
    }
    PrintResults(state, printed, o.json, "analyse");

    for (int32_t n = 1; n <= static_cast<int32_t>(targets.size()); ++n) {
        const QString& target = targets[static_cast<std::size_t>(n - 1)];
        messages.shown.clear();
        messages.nextSavePath = target;
        QFile::remove(target);
        state.g_ResultBuffer[n]->SaveMeasurement(messages, wait);
        ThrowIfStopRequested();
        if (!QFileInfo(target).isFile())
            Fail(QFile::encodeName(target).toStdString() + ": cannot be written");
    }
    return allPassed ? kExitOk : kExitFailed;
}

}  // namespace

Subcommand AddAnalyseCommand(CLI::App& root) {
    auto o = std::make_shared<AnalyseOptions>();
    CLI::App* cmd = root.add_subcommand(
        "analyse",
        "Run the final click analysis on one measurement file (one channel) or four (four channels)");
    o->meas.Add(cmd);
    cmd->add_flag("--json", o->json, "Print one JSON object {\"channels\": [...]}");
    cmd->add_option("--save", o->saveDir, "Also write the analysed measurement files into this folder");
    cmd->add_option("files", o->files, "Measurement files: one, or four for channels 1 to 4")->required();
    cmd->footer(
        "Text output: the route of the decision flow in words; warnings on stderr.\n"
        "JSON: the route as flag numbers, warnings in each channel's \"warnings\".\n"
        "Exit status: 0 every channel passed, 1 one failed, 2 bad usage or input, 130/143 stopped.");
    return {cmd, [o]() {
                ArmStopSignals();
                try {
                    return Run(*o);
                } catch (const CliError& e) {
                    PrintError("analyse", e.text, o->json);
                    return kExitUsage;
                } catch (const Stopped&) {
                    // Everything of the run is gone with its temporary folder.
                    return StopExitCode();
                }
            }};
}

}  // namespace tarvex::cli
