// `tarvex-cli settings`: the measurement settings the program would start with.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "CliCommon.h"
#include "base/MainModule.h"
#include "base/Numbers.h"
#include "base/RegistryStore.h"
#include "state/ProgramState.h"

namespace tarvex::cli {

namespace {

// Flag values for one run. CLI11 writes them while it parses, and the action reads them
// afterwards. They are held through a shared_ptr so that both the parser and the action's lambda
// reach the same object.
struct SettingsOptions {
    bool fourChannel = false;
    bool json = false;
    std::string commandLine;
};

// Builds one JSON object from the settings. The "channels" array gets one entry for each element
// of ChannelSettings, in their order.
nlohmann::json ToJson(const cMeasSettings& s) {
    nlohmann::json channels = nlohmann::json::array();
    for (const auto& ch : s.ChannelSettings) {
        char color[16];
        // Color becomes a hex string of at least six digits, zero-padded. For example, 255 becomes
        // "0x0000FF".
        std::snprintf(color, sizeof color, "0x%06X", ch->Color());
        channels.push_back({{"channel", ch->lngIndex},
                            {"frequency_khz", ch->Frequency_kHz()},
                            {"frequency", ch->Frequency_String().toStdString()},
                            {"limit_dbuv", ch->Limit_dBuV},
                            {"pk_margin_db", ch->dblPkMargin},
                            {"correction_db", ch->dblChannelCorrection},
                            {"active", ch->blnActive},
                            {"color", color}});
    }
    // Duration is formatted from GetMeasDuration_s even when the test ends by clicks.
    // "ends_by_time" tells which of the two applies.
    return {{"duration", FormatDuration(s.GetMeasDuration_s()).toStdString()},
            {"ends_by_time", s.TestDurationType},
            {"clicks_to_end", s.TestDurationNoClicks},
            {"clicks_end", s.m_ClicksEnd},
            {"manual_attenuation", s.blnAttenuation},
            {"attenuation_db", s.HeldAttenuation()},
            {"correction_db", s.Correction},
            {"input", s.Input_},
            {"mcm", s.MCM},
            {"mcm_av", s.MCM_av},
            {"exact_meas_time_us", s.ExactMeasTime_us()},
            {"n_type", s.N_Type},
            {"factor_f", s.FactorF},
            {"switching_operations", s.lngSwitchingOperations},
            {"user_click_rate", s.dblUserDefinedClickRate()},
            {"fd_type", s.m_FDType},
            {"interpretation", s.m_Interpretation},
            {"max_clicks_above_lq", s.m_lngInterpretation2},
            {"force_ffs", s.m_ForceFFS},
            {"no_live_analysis", s.m_NoLiveAnalysis},
            {"repetitive_igniters", s.m_blnRepetitiveIgniters},
            {"denan_law", s.m_blnDenanLaw},
            {"lisn_type", s.m_eLisnType},
            {"lisn_phase", s.m_eLisnPhase},
            {"lisn_filter", s.m_blnLisnFilter},
            {"report_path", s.m_strReportPath.toStdString()},
            {"report_name", s.m_strReportName.toStdString()},
            {"channels", channels}};
}

// Prints the same settings as text, with labels padded so the values line up, and then one table
// row per channel.
void PrintTable(const cMeasSettings& s) {
    static const char* editions[] = {"Ed. 6 (2016)", "Ed. 5 (2005)", "Ed. 7 (2020)"};
    // The index is checked against 0..2 before it is used, and any other value prints "?". The
    // list is not in date order: 1 gives "Ed. 5 (2005)" and 2 gives "Ed. 7 (2020)".
    const char* edition = s.m_FDType >= 0 && s.m_FDType <= 2 ? editions[s.m_FDType] : "?";
    // A true TestDurationType prints "after <duration>". Otherwise it prints the click count, for
    // example "at 40 clicks".
    std::printf("Test ends          %s\n",
                s.TestDurationType ? qPrintable("after " + FormatDuration(s.GetMeasDuration_s()))
                                   : qPrintable(QString("at %1 clicks").arg(s.TestDurationNoClicks)));
    std::printf("Channels           %d (%s)\n", s.ChannelCount(),
                s.MCM ? "four-channel click mode" : "time-domain scan");
    // The value held, as the JSON shows it: no receiver is asked here.
    std::printf("Attenuation        %s dB (%s)\n", qPrintable(FormatShortest(s.HeldAttenuation())),
                s.blnAttenuation ? "manual" : "automatic");
    std::printf("Correction         %s dB\n", qPrintable(FormatShortest(s.Correction)));
    std::printf("Input              %d\n", s.Input_);
    std::printf("CISPR 14-1         %s\n", edition);
    // 0 and 1 are named, and every other value is shown as taken from switching operations.
    std::printf("Click rate N       %s\n", s.N_Type == 0   ? "measured"
                                           : s.N_Type == 1 ? "entered manually"
                                                           : "from switching operations");
    std::printf("Sample period      %s us\n", qPrintable(FormatShortest(s.ExactMeasTime_us())));
    std::printf("Repetitive igniters %s\n", s.m_blnRepetitiveIgniters ? "on" : "off");
    // The column widths of this header match the row format below: 3, 12, 10, 10 and 8 characters.
    std::printf("\n  Ch  Frequency    Limit/dBuV  Margin/dB  Corr/dB  Active\n");
    for (const auto& ch : s.ChannelSettings) {
        std::printf("  %-3d %-12s %10s %10s %8s  %s\n", ch->lngIndex, qPrintable(ch->Frequency_String()),
                    qPrintable(FormatShortest(ch->Limit_dBuV)), qPrintable(FormatShortest(ch->dblPkMargin)),
                    qPrintable(FormatShortest(ch->dblChannelCorrection)), ch->blnActive ? "yes" : "no");
    }
}

}  // namespace

// Registers the subcommand and returns it with its action. The action runs only after parsing, and
// only if this subcommand was chosen.
Subcommand AddSettingsCommand(CLI::App& root) {
    auto opts = std::make_shared<SettingsOptions>();
    CLI::App* cmd =
        root.add_subcommand("settings", "Print the measurement settings the program would start with");
    cmd->add_flag("--four-channel", opts->fourChannel,
                  "Pretend a receiver that offers the four-channel mode");
    cmd->add_flag("--json", opts->json, "Print one JSON object");
    cmd->add_option("--command-line", opts->commandLine,
                    "The program's command line to apply, for example \"-c s -m ri\"");
    return {cmd, [opts]() {
                // Each run starts from a fresh program state, so nothing from another command
                // carries over.
                cProgramState state;
                state.CommandLine = Q(opts->commandLine);
                auto& s = state.g_MeasSettings;
                // What the receiver identification would have set.
                s.MCM_av = opts->fourChannel;
                s.MCM = opts->fourChannel;
                // Without the flag, the exact measurement time stays at whatever the state starts
                // with.
                if (opts->fourChannel) s.SetExactMeasTime_us(499.973);
                // The program ignores what it does not know; say so here.
                for (const QString& option : UnknownCommandLineOptions(state.CommandLine)) {
                    PrintWarning("settings", "--command-line: \"" + option.toStdString() +
                                                 "\" is not an option the program takes (it knows \"-c s\" "
                                                 "and \"-m ri\"); ignored");
                }
                cRegistryStore store = cRegistryStore::FromEnvironment();
                // The receiver fields above are already set when the stored settings and the
                // command line are read in.
                s.DeSerializeMeasSettings(store, state.CommandLine);
                if (opts->json) {
                    // dump(2) indents by two spaces, and a newline ends the object.
                    std::printf("%s\n", ToJson(s).dump(2).c_str());
                } else {
                    PrintTable(s);
                }
                return kExitOk;
            }};
}

}  // namespace tarvex::cli
