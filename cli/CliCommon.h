#pragma once
// Pieces shared by the subcommands of tarvex-cli.
#include <CLI/CLI.hpp>
#include <QFile>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "base/UserInterface.h"

namespace tarvex::cli {

// Exit codes of tarvex-cli.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // a verdict FAILED or an operation that failed
inline constexpr int kExitUsage = 2;   // bad usage or unreadable input

// A subcommand registers its options on `app` and returns the action run
// when the subcommand was chosen; the action returns the exit code.
using Action = std::function<int()>;
struct Subcommand {
    CLI::App* app;
    Action action;
};

// Every subcommand file defines one of these; main.cpp lists them.
Subcommand AddSettingsCommand(CLI::App& root);
Subcommand AddInfoCommand(CLI::App& root);
Subcommand AddAnalyseCommand(CLI::App& root);
Subcommand AddIdentifyCommand(CLI::App& root);
Subcommand AddRecordCommand(CLI::App& root);
Subcommand AddFlowCommand(CLI::App& root);
Subcommand AddMeasureCommand(CLI::App& root);
Subcommand AddReportCommand(CLI::App& root);
Subcommand AddPlotCommand(CLI::App& root);

inline QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// A file name given on the command line as a path that opens it: a name
// that is not UTF-8 (which no QString can hold) gets a stand-in of its own.
QString FilePath(const std::string& arg);

// A usage or input error of a command; the text follows the command's prefix.
struct CliError {
    std::string text;
};
[[noreturn]] inline void Fail(const std::string& text) {
    throw CliError{text};
}

// Every error in one style: "tarvex-cli <command>: <what>" on stderr, where
// <what> starts with the file or option concerned. With --json the same text
// also goes to stdout as {"error": "..."}, so a script always gets JSON.
void PrintError(const std::string& command, const std::string& what, bool json);
// A warning line on stderr in the same style.
void PrintWarning(const std::string& command, const std::string& what);

// A 32-bit float held in a double, as the JSON number with the shortest text
// that reads back to the same float: 77.4, not 77.4000015258789.
double Json32(double value);

// Ctrl+C and SIGTERM during a long command. Once armed, the first signal
// only asks the command to stop: its wait window reports an abort, the
// command unwinds (temporary files go with it) and exits 128 + the signal
// (130, 143). A second signal ends the program at once.
void ArmStopSignals();
bool StopRequested();
int StopExitCode();
// Thrown to unwind a command that was asked to stop.
struct Stopped {};
inline void ThrowIfStopRequested() {
    if (StopRequested()) throw Stopped{};
}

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

// The console wait window, which also reports an abort once a stop signal came.
class CliWaitWindow : public ConsoleWaitWindow {
public:
    bool AbortRequested() const override { return ConsoleWaitWindow::AbortRequested() || StopRequested(); }
};

}  // namespace tarvex::cli
