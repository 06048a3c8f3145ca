// `tarvex-cli identify`: connects to a receiver as the program's Start button
// does, prints what the identification decided and closes the session.
#include <cstdio>
#include <nlohmann/json.hpp>

#ifdef _WIN32
#include <io.h>
// On Windows the POSIX name isatty is mapped to _isatty from io.h, so the terminal check in the
// run compiles on both platforms.
#define isatty _isatty
#else
#include <unistd.h>
#endif

#include "CliCommon.h"
#include "Receiver.h"
#include "base/Numbers.h"
#include "receiver/Connect.h"
#include "state/ProgramState.h"

namespace tarvex::cli {

namespace {

struct IdentifyOptions {
    std::string resource;
    bool json = false;
};

// Gives each receiver kind its printed family name. Any value without its own case falls to "none
// or not supported", so the text output never shows an empty family.
const char* FamilyName(ReceiverKind type) {
    switch (type) {
        case kReceiverKora:
            return "KORA";
        case kReceiverMelt:
            return "MELT";
        case kReceiverPirxOrDobna:
            return "PIRX or DOBNA";
        case kReceiverVant:
            return "VANT";
        default:
            return "none or not supported";
    }
}

}  // namespace

Subcommand AddIdentifyCommand(CLI::App& root) {
    // The options sit in a shared_ptr that the returned lambda captures. CLI11 writes into them
    // while parsing, and they must outlive this function until the command runs.
    auto opts = std::make_shared<IdentifyOptions>();
    CLI::App* cmd = root.add_subcommand(
        "identify",
        "Connect to a receiver, identify it and close the session (the receiver is reset with *RST, as "
        "connecting does)");
    cmd->add_option("--resource", opts->resource, "VISA resource, for example TCPIP::192.168.1.20::INSTR")
        ->required();
    cmd->add_flag("--json", opts->json, "Print one JSON object (with \"error\" when the connection failed)");
    cmd->footer(
        "Exit status: 0 a supported receiver answered, 2 none did (the error line says why) or bad usage.");
    // The order is connect, close, then report. The session is closed before anything is printed,
    // even after a failed connection, so everything shown comes from state and c rather than from
    // an open session.
    return {cmd, [opts]() {
                cProgramState state;
                // Each answer may take up to 10 s: a terminal shows that it waits.
                const bool terminal = isatty(2) != 0;
                // The waiting notice is written to stderr only when stderr is a terminal. Piped or
                // redirected runs never see it, and stdout stays free for the result.
                if (terminal)
                    std::fprintf(stderr, "Waiting for %s (up to 10 s per answer)...",
                                 Shown(opts->resource).c_str());
                const Connection c = ConnectReceiver(state, opts->resource);
                // "\r" returns to the start of the line and ESC[K clears to its end, which erases
                // the waiting notice before any result or error line is printed.
                if (terminal) std::fprintf(stderr, "\r\033[K");
                CloseReceiver(state);
                const auto& s = state.g_MeasSettings;
                if (opts->json) {
                    // ordered_json keeps the keys in this insertion order. The object is printed
                    // even when the connection failed, and then holds whatever state and s contain
                    // at that point.
                    nlohmann::ordered_json out = {{"receiver_type", state.ReceiverType},
                                                  {"firmware", state.FirmwareVersion},
                                                  {"mcm", s.MCM},
                                                  {"mcm_av", s.MCM_av},
                                                  {"q47_mandatory", s.blnQ47Mandatory},
                                                  {"exact_meas_time_us", s.ExactMeasTime_us()},
                                                  {"messages", c.messages}};
                    // The "error" key appears only when there is a problem, so a script can test
                    // for its presence.
                    if (!c.problem.empty()) out["error"] = opts->resource + ": " + c.problem;
                    // dump(-1) prints the whole object on one line. The replace handler
                    // substitutes invalid UTF-8 bytes in a message instead of throwing, so the
                    // object is still printed.
                    std::printf("%s\n",
                                out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
                } else if (c.problem.empty()) {
                    // A failed connection has no result to show: its error line says it all.
                    std::printf("Resource           %s\n", Shown(opts->resource).c_str());
                    std::printf("VISA library       %s\n", c.library.c_str());
                    std::printf("Receiver type      %d (%s)\n", state.ReceiverType,
                                FamilyName(state.ReceiverType));
                    std::printf("Firmware           %s\n", qPrintable(FormatShortest(state.FirmwareVersion)));
                    // The options line is shown only for the PIRX or DOBNA kind.
                    if (state.ReceiverType == kReceiverPirxOrDobna) {
                        std::printf("Options            %s\n", qPrintable(state.ReceiverOptions.trimmed()));
                    }
                    // MCM set gives "available, used". If only MCM_av is set, the text is
                    // "allowed". If neither is set, it is "no".
                    std::printf("Click mode         %s\n", s.MCM      ? "available, used"
                                                           : s.MCM_av ? "allowed"
                                                                      : "no");
                    std::printf("Q47 mandatory      %s\n", s.blnQ47Mandatory ? "yes" : "no");
                    std::printf("Sample period      %s us\n",
                                qPrintable(FormatShortest(s.ExactMeasTime_us())));
                    for (const auto& m : c.messages)
                        std::printf("Message            %s\n", Shown(m).c_str());
                }
                // This check runs in JSON mode too. A failure therefore gives both the JSON object
                // on stdout and the error line on stderr, then exit status kExitUsage.
                if (c.problem.empty()) return kExitOk;
                PrintError("identify", opts->resource + ": " + c.problem, false);
                return kExitUsage;
            }};
}

}  // namespace tarvex::cli
