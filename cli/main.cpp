// tarvex-cli: the engine without windows, for automation and batch work.
#include <QCoreApplication>
#include <cstdio>

#include "CliCommon.h"

using namespace tarvex::cli;

int main(int argc, char** argv) {
    QCoreApplication qapp(argc, argv);
    CLI::App app{"Tarvex command line: the measurement engine without windows"};
    app.require_subcommand(1);
    std::vector<Subcommand> commands = {
        AddSettingsCommand(app), AddInfoCommand(app),   AddAnalyseCommand(app),
        AddIdentifyCommand(app), AddRecordCommand(app),
    };
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "tarvex-cli: %s\n", e.what());
        return kExitUsage;
    }
    for (const auto& c : commands) {
        if (c.app->parsed()) return c.action();
    }
    return kExitUsage;
}
