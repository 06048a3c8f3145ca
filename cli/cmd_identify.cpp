// `tarvex-cli identify`: connects to a receiver as the program's Start button
// does, prints what the identification decided and closes the session.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "CliCommon.h"
#include "base/Numbers.h"
#include "base/UserInterface.h"
#include "receiver/Connect.h"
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

}  // namespace

Subcommand AddIdentifyCommand(CLI::App& root) {
    auto opts = std::make_shared<IdentifyOptions>();
    CLI::App* cmd =
        root.add_subcommand("identify", "Connect to a receiver, identify it and close the session");
    cmd->add_option("--resource", opts->resource, "VISA resource, for example TCPIP::192.168.1.20::INSTR")
        ->required();
    cmd->add_flag("--json", opts->json, "Print one JSON object");
    return {cmd, [opts]() {
                cProgramState state;
                CollectedMessages messages;
                Connect(state, messages, Q(opts->resource));
                const std::string library = state.Visa ? state.Visa->Name() : std::string("none");
                CloseReceiver(state);
                const auto& s = state.g_MeasSettings;
                if (opts->json) {
                    const nlohmann::ordered_json out = {{"receiver_type", state.ReceiverType},
                                                        {"firmware", state.FirmwareVersion},
                                                        {"mcm", s.MCM},
                                                        {"mcm_av", s.MCM_av},
                                                        {"q47_mandatory", s.blnQ47Mandatory},
                                                        {"exact_meas_time_us", s.ExactMeasTime_us()},
                                                        {"messages", messages.texts}};
                    std::printf("%s\n", out.dump().c_str());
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
                return state.ReceiverType != kReceiverNone ? kExitOk : kExitFailed;
            }};
}

}  // namespace tarvex::cli
