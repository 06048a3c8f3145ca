// `tarvex-cli identify`: connects to a receiver as the program's Start button
// does, prints what the identification decided and closes the session.
#include <QRegularExpression>
#include <cstdio>
#include <nlohmann/json.hpp>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif

#include "CliCommon.h"
#include "base/ErrorSink.h"
#include "base/Numbers.h"
#include "base/UserInterface.h"
#include "receiver/Connect.h"
#include "receiver/VisaIO.h"
#include "receiver/visa/VisaLibrary.h"
#include "state/ProgramState.h"

namespace tarvex::cli {

namespace {

struct IdentifyOptions {
    std::string resource;
    bool json = false;
};

// The message boxes the user would have seen, kept in order.
class CollectedMessages : public IMessages {
public:
    int32_t MsgBox(const QString& text, int32_t, const QString&) override {
        texts.push_back(text.toStdString());
        return kResultOk;
    }
    std::optional<QString> GetOpenFileName(const QString&, const QString&, const QString&) override {
        return {};
    }
    std::optional<QString> GetSaveFileName(const QString&, const QString&, const QString&) override {
        return {};
    }
    std::vector<std::string> texts;
};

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

// What went wrong, in words, with the VISA status name and a hint where one
// helps; empty when a supported receiver answered.
std::string Problem(const cProgramState& state, const std::string& resource, const std::string& library,
                    const std::vector<std::string>& visaFailures) {
    if (state.ReceiverType != kReceiverNone) return {};
    if (state.VisaSession == 0) {
        // The opening's status went to the error sink first; later calls on
        // the session that never opened overwrote VisaStatus.
        QString openName;
        if (!visaFailures.empty()) {
            openName = Q(visaFailures.front());
        } else if (!GetVisaErrorName(state.VisaStatus, openName)) {
            openName.clear();
        }
        std::string what = "could not open the resource";
        if (!openName.isEmpty()) what += " (" + openName.toStdString() + ")";
        const QString r = Q(resource);
        static const QRegularExpression vxi11(QStringLiteral("^TCPIP\\d*::[^:]+(::[^:]+)?::INSTR$"),
                                              QRegularExpression::CaseInsensitiveOption);
        if (vxi11.match(r).hasMatch() && qEnvironmentVariableIsEmpty("TARVEX_VXI11_PORT")) {
            what +=
                "; hint: a VXI-11 resource is found through the portmapper of its host (port 111); without "
                "one, give the receiver's port: TARVEX_VXI11_PORT=<port>";
        } else if (r.startsWith(QLatin1String("GPIB"), Qt::CaseInsensitive) && library == "builtin") {
            what += "; hint: GPIB needs a vendor VISA library (TARVEX_VISA_LIBRARY names it)";
        } else if (r.endsWith(QLatin1String("::SOCKET"), Qt::CaseInsensitive)) {
            what += "; hint: check the host and the port, and that the receiver's socket server is on";
        }
        return what;
    }
    for (const std::string& f : visaFailures) {
        if (f == "VI_ERROR_TMO") return "no answer within 10 s (VI_ERROR_TMO)";
    }
    if (!visaFailures.empty()) return "the exchange failed (" + visaFailures.front() + ")";
    return "the identification names no supported receiver (KORA, MELT, VANT, PIRX or DOBNA)";
}

}  // namespace

Subcommand AddIdentifyCommand(CLI::App& root) {
    auto opts = std::make_shared<IdentifyOptions>();
    CLI::App* cmd = root.add_subcommand(
        "identify",
        "Connect to a receiver, identify it and close the session (the receiver is reset with *RST, as "
        "connecting does)");
    cmd->add_option("--resource", opts->resource, "VISA resource, for example TCPIP::192.168.1.20::INSTR")
        ->required();
    cmd->add_flag("--json", opts->json, "Print one JSON object");
    return {cmd, [opts]() {
                cProgramState state;
                CollectedMessages messages;
                // Failed receiver writes and reads go to the error sink under
                // their VISA name; kept to say what happened.
                std::vector<std::string> visaFailures;
                SetReportObserver([&](const ErrorReport& r) {
                    if (r.text.startsWith(QLatin1String("VI_ERROR")))
                        visaFailures.push_back(r.text.toStdString());
                });
                // Each answer may take up to 10 s: a terminal shows that it waits.
                const bool terminal = isatty(2) != 0;
                if (terminal)
                    std::fprintf(stderr, "Waiting for %s (up to 10 s per answer)...", opts->resource.c_str());
                Connect(state, messages, Q(opts->resource));
                if (terminal) std::fprintf(stderr, "\r\033[K");
                SetReportObserver(nullptr);
                const std::string library = state.Visa ? state.Visa->Name() : std::string("none");
                const std::string problem = Problem(state, opts->resource, library, visaFailures);
                CloseReceiver(state);
                const auto& s = state.g_MeasSettings;
                if (opts->json) {
                    nlohmann::ordered_json out = {{"receiver_type", state.ReceiverType},
                                                  {"firmware", state.FirmwareVersion},
                                                  {"mcm", s.MCM},
                                                  {"mcm_av", s.MCM_av},
                                                  {"q47_mandatory", s.blnQ47Mandatory},
                                                  {"exact_meas_time_us", s.ExactMeasTime_us()},
                                                  {"messages", messages.texts}};
                    if (!problem.empty()) out["error"] = opts->resource + ": " + problem;
                    std::printf("%s\n",
                                out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
                } else {
                    std::printf("Resource           %s\n", opts->resource.c_str());
                    std::printf("VISA library       %s\n", library.c_str());
                    std::printf("Receiver type      %d (%s)\n", state.ReceiverType,
                                FamilyName(state.ReceiverType));
                    std::printf("Firmware           %s\n", qPrintable(FormatShortest(state.FirmwareVersion)));
                    if (state.ReceiverType == kReceiverPirxOrDobna) {
                        std::printf("Options            %s\n", qPrintable(state.ReceiverOptions.trimmed()));
                    }
                    std::printf("Click mode         %s\n", s.MCM      ? "available, used"
                                                           : s.MCM_av ? "allowed"
                                                                      : "no");
                    std::printf("Q47 mandatory      %s\n", s.blnQ47Mandatory ? "yes" : "no");
                    std::printf("Sample period      %s us\n",
                                qPrintable(FormatShortest(s.ExactMeasTime_us())));
                    for (const auto& m : messages.texts)
                        std::printf("Message            %s\n", m.c_str());
                }
                if (!problem.empty())
                    std::fprintf(stderr, "tarvex-cli identify: %s: %s\n", opts->resource.c_str(),
                                 problem.c_str());
                return state.ReceiverType != kReceiverNone ? kExitOk : kExitFailed;
            }};
}

}  // namespace tarvex::cli
