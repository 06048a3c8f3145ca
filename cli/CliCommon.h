#pragma once
// Pieces shared by the subcommands of tarvex-cli.
#include <CLI/CLI.hpp>
#include <QString>
#include <functional>
#include <string>
#include <vector>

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
Subcommand AddFlowCommand(CLI::App& root);
Subcommand AddReportCommand(CLI::App& root);

inline QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace tarvex::cli
