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
#include "Output.h"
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

// With `result`, the JSON object is put there instead of printed.
int Run(const AnalyseOptions& o, nlohmann::ordered_json* result = nullptr) {
    CheckFiles(o.files);
    const int32_t count = static_cast<int32_t>(o.files.size());
    std::vector<QString> inputs;
    for (const std::string& f : o.files)
        inputs.push_back(FilePath(f));
    if (o.meas.FromFile()) inputs.push_back(FilePath(o.meas.settingsFile));
    QString saveDir;
    QStringList names;
    if (!o.saveDir.empty()) {
        saveDir = QDir(QFile::decodeName(o.saveDir.c_str())).absolutePath();
        if (QFileInfo(saveDir).exists() && !QFileInfo(saveDir).isDir()) Fail(o.saveDir + ": is not a folder");
        for (std::size_t i = 0; i < o.files.size(); ++i) {
            const QString name = QFileInfo(QFile::decodeName(o.files[i].c_str())).fileName();
            // Saving into the input's own folder is a mistake: say so rather
            // than save beside it under another name.
            const QString target = QDir(saveDir).filePath(name);
            CheckNotAnInput(target, Native(target), inputs);
            // Two channels saved under one name: say which.
            for (std::size_t j = 0; j < i; ++j) {
                if (names[static_cast<qsizetype>(j)] == name) {
                    Fail(o.saveDir + ": " + o.files[j] + " and " + o.files[i] + " would both be saved as " +
                         name.toStdString());
                }
            }
            names << name;
        }
        if (!QDir().mkpath(saveDir)) Fail(o.saveDir + ": cannot create the folder");
    }

    cProgramState state;
    const WorkFolder temp(state);
    const FileNotes notes = LoadAndAnalyse(o.meas, o.files, state, "analyse");

    std::vector<PrintedChannel> printed;
    for (int32_t n = 1; n <= count; ++n)
        printed.push_back({n, o.files[static_cast<size_t>(n - 1)], notes[static_cast<size_t>(n - 1)]});

    // Saved before the results are printed: a file that could not be written
    // is the one error line, never a result followed by an error. An earlier
    // file of the name stays: the file goes under the next free name.
    std::vector<std::string> saved(static_cast<std::size_t>(names.size()));
    if (!names.isEmpty()) {
        QString reason;
        const int suffix = FreeSuffix(saveDir, names, reason);
        if (suffix == 0) Fail(Native(saveDir) + ": cannot be written: " + OneLine(reason));
        CliWaitWindow wait;
        for (int32_t n = 1; n <= count; ++n) {
            const QString& name = names[n - 1];
            if (state.g_ResultBuffer[n]->m_TestResults.m_eTestStatus == kStatusNoData) {
                PrintWarning("analyse", o.files[static_cast<std::size_t>(n - 1)] + ": no verdict, not saved");
                continue;
            }
            // Written whole under a temporary name and only then given its own.
            QString path;
            const QString problem =
                SaveMeasurementAs(*state.g_ResultBuffer[n], saveDir, name, suffix, wait, path);
            ThrowIfStopRequested();
            if (!problem.isEmpty()) {
                Fail(Native(QDir(saveDir).filePath(WithSuffix(name, suffix))) +
                     ": cannot be written: " + OneLine(problem));
            }
            saved[static_cast<std::size_t>(n - 1)] = Native(QFileInfo(path).absoluteFilePath());
        }
    }
    if (result) {
        *result = ResultsJson(state, printed, saved);
    } else {
        PrintResults(state, printed, o.json, "analyse", saved);
    }
    return VerdictExitStatus(state, printed);
}

void AddOptions(CLI::App* cmd, AnalyseOptions& o) {
    o.meas.Add(cmd, true);
    cmd->add_flag("--json", o.json, "Print one JSON object {\"channels\": [...]}");
    cmd->add_option("--save", o.saveDir,
                    "Also write the analysed measurement files into this folder (never over a file: a name "
                    "in use gets _2, _3 ...)");
    cmd->add_option("files", o.files, "Measurement files: one, or four for channels 1 to 4")->required();
}

}  // namespace

nlohmann::ordered_json AnalyseJson(const std::vector<std::string>& args) {
    CLI::App app{"", "analyse"};
    AnalyseOptions o;
    AddOptions(&app, o);
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        Fail(e.what());
    }
    nlohmann::ordered_json result;
    Run(o, &result);
    return result;
}

Subcommand AddAnalyseCommand(CLI::App& root) {
    auto o = std::make_shared<AnalyseOptions>();
    CLI::App* cmd = root.add_subcommand(
        "analyse",
        "Run the final click analysis on one measurement file (one channel) or four (four channels)");
    AddOptions(cmd, *o);
    cmd->footer(
        "Text output: the route of the decision flow in words; warnings on stderr.\n"
        "JSON: the route as flag numbers, warnings in each channel's \"warnings\", with --save the file\n"
        "written in \"saved\".\n"
        "A FREQUENCY or LIMIT in a file other than the one used is warned of.\n"
        "Exit status: 0 every channel passed, 1 one failed, 2 bad usage, input or output, 130/143 stopped.");
    return {cmd, [o]() { return RunCommand("analyse", o->json, [&] { return Run(*o); }); }};
}

}  // namespace tarvex::cli
