// tarvex-cli: the engine without windows, for automation and batch work.
#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <cstring>
#include <memory>

#include "CliCommon.h"

using namespace tarvex::cli;

namespace {

// The offscreen platform's note about a missing runtime folder says nothing
// about the command's work.
void Messages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains(QLatin1String("XDG_RUNTIME_DIR"))) return;
    qt_message_output(type, context, text);
}

}  // namespace

int main(int argc, char** argv) {
    // Drawing needs Qt's GUI side for its fonts; never a window, so the
    // offscreen platform whatever the desktop.
    const bool draws = argc > 1 && (std::strcmp(argv[1], "flow") == 0 ||
                                    std::strcmp(argv[1], "report") == 0 || std::strcmp(argv[1], "plot") == 0);
    if (draws) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(Messages);
    }
    const std::unique_ptr<QCoreApplication> qapp = draws ? std::make_unique<QGuiApplication>(argc, argv)
                                                         : std::make_unique<QCoreApplication>(argc, argv);
    CLI::App app{"Tarvex command line: the measurement engine without windows"};
    app.require_subcommand(1);
    std::vector<Subcommand> commands = {
        AddSettingsCommand(app), AddInfoCommand(app),   AddAnalyseCommand(app),
        AddIdentifyCommand(app), AddRecordCommand(app), AddFlowCommand(app),
        AddMeasureCommand(app),  AddReportCommand(app), AddPlotCommand(app),
    };
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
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
            std::fprintf(stderr, "tarvex-cli: %s\n", e.what());
        } else {
            PrintError(command, e.what(), json);
        }
        return kExitUsage;
    }
    for (const auto& c : commands) {
        if (c.app->parsed()) return c.action();
    }
    return kExitUsage;
}
