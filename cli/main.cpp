// tarvex-cli: the engine without windows, for automation and batch work.
#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CliCommon.h"
#include "base/BuildInfo.h"

using namespace tarvex::cli;

namespace {

// Edits (insert, delete, replace, swap of neighbours) from `a` to `b`.
std::size_t Distance(const std::string& a, const std::string& b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// The first argument when it is not a command: the closest command named
// where one is near, else the list; nullopt when it is a command or an option.
std::optional<std::string> NotACommand(const char* arg, const std::vector<Subcommand>& commands) {
    if (arg[0] == '-') return std::nullopt;
    std::string best;
    // More edits than this and it is no typo of the name: one in a short word, two in a longer one.
    std::size_t bestDistance = std::strlen(arg) <= 4 ? 2 : 3;
    std::string names;
    for (const Subcommand& c : commands) {
        const std::string& name = c.app->get_name();
        if (name == arg) return std::nullopt;
        names += (names.empty() ? "" : ", ") + name;
        const std::size_t d = Distance(arg, name);
        if (d < bestDistance) {
            bestDistance = d;
            best = name;
        }
    }
    const std::string what = "\"" + Shown(arg) + "\" is not a command";
    if (!best.empty()) return what + "; did you mean " + best + "?";
    return what + "; the commands are " + names + " (tarvex-cli --help)";
}

// Everything a command printed reaches standard output only when the buffer
// is flushed: a full disk or a closed pipe shows up here, after the command
// thought it was done. Such an output is cut short and must not pass for a
// result, whatever the command's own exit status.
int CheckedStdout(const std::string& command, int code) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && std::ferror(stdout) == 0) return code;
    const int error = errno;
    PrintError(command,
               std::string("could not write to standard output") +
                   (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) +
                   "; what was printed there is incomplete",
               false);
    return kExitUsage;
}

// The first argument when it is an option tarvex-cli does not have (CLI11
// would only say that a command is missing); nullopt otherwise.
std::optional<std::string> NotAnOption(const char* arg) {
    if (arg[0] != '-') return std::nullopt;
    static const char* const kOptions[] = {"--help", "-h", "--version"};
    for (const char* o : kOptions) {
        if (std::strcmp(arg, o) == 0) return std::nullopt;
    }
    const std::string shown = Shown(arg);
    for (const char* o : {"--help", "--version"}) {
        if (Distance(arg, o) <= 2) return "unknown option " + shown + "; did you mean " + o + "?";
    }
    return "unknown option " + shown + "; tarvex-cli --help lists the commands and options";
}

// CLI11's "files is required" in words.
std::string MissingArgumentInWords(const std::string& what) {
    if (what == "files is required") return "no measurement file given";
    if (what == "inputs is required") return "no folder or measurement file given";
    return what;
}

}  // namespace

int main(int argc, char** argv) {
    // Drawing needs Qt's GUI side for its fonts; never a window, so the
    // offscreen platform whatever the desktop.
    const bool draws = argc > 1 && (std::strcmp(argv[1], "flow") == 0 ||
                                    std::strcmp(argv[1], "report") == 0 || std::strcmp(argv[1], "plot") == 0);
    if (draws) qputenv("QT_QPA_PLATFORM", "offscreen");
    KeepQtWarningsQuiet();
    const std::unique_ptr<QCoreApplication> qapp = draws ? std::make_unique<QGuiApplication>(argc, argv)
                                                         : std::make_unique<QCoreApplication>(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "batch") == 0 && std::strcmp(argv[2], "--worker") == 0)
        return CheckedStdout("batch", RunBatchWorker());
    RemoveStaleWorkFolders();
    CLI::App app{"Tarvex command line: the measurement engine without windows"};
    app.require_subcommand(1);
    app.set_version_flag("--version", "tarvex-cli " + tarvex::VersionText().toStdString());
    std::vector<Subcommand> commands = {
        AddSettingsCommand(app), AddInfoCommand(app),  AddAnalyseCommand(app), AddIdentifyCommand(app),
        AddRecordCommand(app),   AddFlowCommand(app),  AddMeasureCommand(app), AddReportCommand(app),
        AddPlotCommand(app),     AddBatchCommand(app), AddListCommand(app),
    };
    if (argc < 2) {
        std::fprintf(stderr, "tarvex-cli: give a command; tarvex-cli --help lists them\n");
        return kExitUsage;
    }
    if (const std::optional<std::string> what = NotAnOption(argv[1])) {
        std::fprintf(stderr, "tarvex-cli: %s\n", what->c_str());
        return kExitUsage;
    }
    if (const std::optional<std::string> what = NotACommand(argv[1], commands)) {
        std::fprintf(stderr, "tarvex-cli: %s\n", what->c_str());
        return kExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // The error in the command's own style, also as JSON when asked for.
        std::string command;
        bool json = false;
        for (int i = 1; i < argc; ++i) {
            for (const auto& c : commands) {
                if (command.empty() && c.app->get_name() == argv[i]) command = argv[i];
            }
            json = json || std::strcmp(argv[i], "--json") == 0;
        }
        if (command.empty()) {
            std::fprintf(stderr, "tarvex-cli: %s\n", Shown(e.what()).c_str());
        } else {
            PrintError(command, MissingArgumentInWords(e.what()), json);
        }
        return kExitUsage;
    }
    for (const auto& c : commands) {
        if (c.app->parsed()) return CheckedStdout(c.app->get_name(), c.action());
    }
    return kExitUsage;
}
