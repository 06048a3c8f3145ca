#pragma once
// Pieces shared by the subcommands of tarvex-cli.
#include <CLI/CLI.hpp>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <string>
#include <vector>

#include "base/UserInterface.h"

namespace tarvex {
class cMeasurementData;
}

namespace tarvex::cli {

// Exit codes of tarvex-cli. A script reads 1 as a verdict, so nothing else
// may end with it: every error, of usage, input, receiver or output, is 2.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // a verdict FAILED, nothing else
inline constexpr int kExitUsage = 2;   // bad usage, unreadable input, no receiver, an output not written

// The test duration measure and record take when none is given: the one a
// fresh settings store starts the program with, so `settings` shows it too.
inline constexpr int32_t kDefaultDuration_s = 120;
inline constexpr const char* kDefaultDurationText = "0:02:00";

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
Subcommand AddBatchCommand(CLI::App& root);
Subcommand AddListCommand(CLI::App& root);
// `tarvex-cli batch --worker`, the batch's own helper and no command of the
// list: reads one analysis a line on stdin ({"args": [...]}, the arguments
// of `analyse`) and writes one result line for each on stdout.
int RunBatchWorker();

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
// The line stays one line whatever <what> holds (see Shown).
void PrintError(const std::string& command, const std::string& what, bool json);
// A warning line on stderr in the same style.
void PrintWarning(const std::string& command, const std::string& what);

// Text given by the user (a resource, a file name) as it goes into a message:
// control characters written as \n, \r, \t or \xNN, so a newline cannot
// split a line or forge another.
std::string Shown(const std::string& text);
// The same for a text read from a file (a header's fact) on its way to a
// terminal or a CSV line, with the C1 controls too (U+0080 to U+009F, which
// terminals may take for the start of an escape sequence) as \u0080 ...
std::string ShownText(const QString& text);

// Why the file `path` cannot be read as an input, in the same words for
// every command ("no such file", "not a regular file", ...); empty
// when it can.
std::string InputProblem(const QString& path);

// A test duration as seconds ("90") or H:MM:SS ("0:01:30"); Fail names
// `option` and says which forms are taken. "1:30" is refused: it could be
// minutes or hours.
int32_t ParseDuration(const std::string& text, const char* option);

// Qt's own warnings ("QPainter::begin(): Returned false") say nothing a
// user can act on; the command's error line says what failed instead.
void KeepQtWarningsQuiet();

// A 32-bit float held in a double, as the JSON number with the shortest text
// that reads back to the same float: 77.4, not 77.4000015258789.
double Json32(double value);

// The template of a command's temporary folder for its sample files:
// "tarvex-cli-<pid>-XXXXXX" in the system's temporary folder, so that a later
// start can tell the folders of processes that were killed.
QString WorkFolderTemplate();

// The command's own temporary folder, made from WorkFolderTemplate() and
// handed to `state` for its sample files: Fail when none can be made; gone,
// with every file in it, when the object goes at the command's end.
class WorkFolder {
public:
    explicit WorkFolder(tarvex::cMeasurementData& state);
    QString Path() const { return m_dir.path(); }
    // Kept after the command for what it holds (a measurement no other
    // folder took), or removed as usual.
    void KeepAtEnd(bool keep) { m_dir.setAutoRemove(!keep); }

private:
    QTemporaryDir m_dir;
};
// Removes the temporary folders that killed commands left (100-200 MB of
// sample files each): those of processes that no longer run, untouched for
// a quarter of an hour, holding sample files only (a folder where a failed
// save kept a measurement stays).
void RemoveStaleWorkFolders();

// Ctrl+C and SIGTERM during a long command. Once armed, the first signal
// only asks the command to stop: its wait window reports an abort, the
// command unwinds (temporary files go with it) and exits 128 + the signal
// (130, 143). A second signal ends the program at once.
void ArmStopSignals();
bool StopRequested();
int StopExitCode();
// Thrown to unwind a command that was asked to stop.
struct Stopped {};

// A command's body run under the command line's rules for the way out: the
// stop signals armed first; an error ends it with one line on stderr (with
// `json` also as {"error": ...} on stdout) and exit 2; a stop signal with
// its own exit status (130/143).
template <class Body>
int RunCommand(const char* command, bool json, Body&& body) {
    ArmStopSignals();
    try {
        return body();
    } catch (const CliError& e) {
        PrintError(command, e.text, json);
        return kExitUsage;
    } catch (const Stopped&) {
        return StopExitCode();
    }
}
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
