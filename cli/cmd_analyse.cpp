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

#include "Analysis.h"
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

int Run(const AnalyseOptions& o) {
    CheckFiles(o.files);
    const int32_t count = static_cast<int32_t>(o.files.size());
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
    LoadAndAnalyse(o.meas, o.files, state, "analyse");
    QuietMessages messages;
    CliWaitWindow wait;

    std::vector<PrintedChannel> printed;
    for (int32_t n = 1; n <= count; ++n)
        printed.push_back({n, o.files[static_cast<size_t>(n - 1)]});
    PrintResults(state, printed, o.json, "analyse");
    const int exitStatus = VerdictExitStatus(state, printed);

    for (int32_t n = 1; n <= static_cast<int32_t>(targets.size()); ++n) {
        const QString& target = targets[static_cast<std::size_t>(n - 1)];
        messages.shown.clear();
        messages.nextSavePath = target;
        if (state.g_ResultBuffer[n]->m_TestResults.m_eTestStatus == kStatusNoData) {
            PrintWarning("analyse", o.files[static_cast<std::size_t>(n - 1)] + ": no verdict, not saved");
            continue;
        }
        // The save writes beside the target and replaces it only when complete:
        // a failed or interrupted save leaves the old file as it was.
        state.g_ResultBuffer[n]->SaveMeasurement(messages, wait);
        ThrowIfStopRequested();
        if (!QFileInfo(target).isFile())
            Fail(QFile::encodeName(target).toStdString() + ": cannot be written");
    }
    return exitStatus;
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
