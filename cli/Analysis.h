#pragma once
// What `analyse` and the commands built on it (`report`) share: the options
// that set the measurement settings, and loading the measurement files with
// the final analysis on them.
#include <CLI/CLI.hpp>
#include <QString>
#include <string>
#include <vector>

#include "CliCommon.h"
#include "base/UserInterface.h"

namespace tarvex {
class cProgramState;
}

namespace tarvex::cli {

struct AnalyseOptions {
    std::string edition = "7";
    std::string limits;
    std::string margins;
    double frequency = 150;
    int nType = 0;
    double clickRate = 0;
    bool repetitiveIgniters = false;
    int maxClicksAboveLq = 0;
    std::string settingsFile;
    std::vector<std::string> files;

    // Which options were given (they override a settings file).
    CLI::Option* editionOpt = nullptr;
    CLI::Option* frequencyOpt = nullptr;
    CLI::Option* nTypeOpt = nullptr;
    CLI::Option* clickRateOpt = nullptr;
    CLI::Option* maxClicksOpt = nullptr;
};

// Messages of the loader and the saver: questions answered with OK, texts kept
// for the error line instead of being printed.
class QuietMessages : public ConsoleMessages {
public:
    QuietMessages() {
        quiet = true;
        answerToQuestions = kResultOk;
    }
    int32_t MsgBox(const QString& text, int32_t style, const QString& title) override {
        shown.push_back(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
        return ConsoleMessages::MsgBox(text, style, title);
    }
    std::vector<QString> shown;
};

// Registers the analysis options (edition, limits, margins, frequency, N,
// repetitive igniters, maximum clicks above Lq, settings file) and the files.
void AddAnalysisOptions(CLI::App* cmd, AnalyseOptions& o);

// One measurement file or four, each readable; else Fail.
void CheckFiles(const AnalyseOptions& o);

// Checks the files, loads them into `state` (whose TempFolder the caller has
// set) and runs the final analysis, as `analyse` does. The loader's warnings
// go to stderr in the style of `command`.
void LoadAndAnalyse(const AnalyseOptions& o, cProgramState& state, const char* command);

}  // namespace tarvex::cli
