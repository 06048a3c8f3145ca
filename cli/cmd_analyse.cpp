// `tarvex-cli analyse`: loads one measurement file (one-channel mode) or four
// (four-channel mode, channels 1 to 4 in the given order), runs the final
// click analysis on them and prints the results. Limits, margins and the
// frequency come from the options, not from the files.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "Analysis.h"
#include "CliCommon.h"
#include "base/ErrorSink.h"
#include "base/MainModule.h"
#include "base/Numbers.h"
#include "base/RegistryStore.h"
#include "base/UserInterface.h"
#include "data/ResultBuffer.h"
#include "evaluation/AnalysisWarnings.h"
#include "evaluation/ClickCheckEnd.h"
#include "evaluation/ResultGrid.h"
#include "evaluation/RouteWords.h"
#include "settings/EntryRules.h"
#include "state/ProgramState.h"

namespace tarvex::cli {

namespace {

// What `analyse` adds to the analysis options.
struct AnalyseCommandOptions : AnalyseOptions {
    bool json = false;
    std::string saveDir;
};

nlohmann::ordered_json ChannelJson(const cResultBuffer& b, int32_t n, const QStringList& warnings) {
    const cTestResults& t = b.m_TestResults;
    nlohmann::ordered_json route = nlohmann::ordered_json::array();
    const auto& flags = t.GetEvalRoute();
    for (size_t i = 0; i < flags.size(); ++i) {
        if (flags[i]) route.push_back(i);
    }
    nlohmann::ordered_json texts = nlohmann::ordered_json::array();
    for (const QString& w : warnings)
        texts.push_back(w.toStdString());
    nlohmann::ordered_json disturbances = nlohmann::ordered_json::array();
    for (int32_t i = 0; i < b.intClickPosCnt(); ++i) {
        disturbances.push_back({{"type", b.bytClickType(i)},
                                {"start", b.lngClickPos(i)},
                                {"rule", b.UsedRule(i)},
                                {"duration_ms", Json32(b.DurationOfClick(i))},
                                {"separation_ms", Json32(b.DurationOfSeparation(i))}});
    }
    return {{"channel", n},
            {"samples", b.PKFileLength() / 4},
            {"clicks_10ms", t.m_lng_Clicks10ms},
            {"clicks_10_20ms", t.m_lng_Clicks10_20ms},
            {"clicks_20ms", t.m_lng_Clicks20ms},
            {"cont_dist", t.m_lng_ContDist},
            {"click_rate", Json32(t.m_dbl_ClickRate)},
            {"lq", Json32(t.m_dbl_Lq)},
            {"clicks_above_lq", t.m_lngClicksLqNumber},
            {"upper_quartile", Json32(t.m_dblClicksLqPrcnt)},
            {"rule600_used", t.m_blnRule600Used},
            {"fridge_pairs", t.m_lngNumFridgeRules},
            {"longest_click_ms", Json32(t.m_dblLongestDurationOfClick)},
            {"shortest_separation_ms", Json32(t.m_dblShortestDurationOfSeparation)},
            {"status", t.GetStatusString().toStdString()},
            {"route", route},
            {"warnings", texts},
            {"disturbances", disturbances}};
}

void PrintTable(const cProgramState& state, const std::vector<std::string>& files) {
    const cMeasSettings& s = state.g_MeasSettings;
    static const char* editions[] = {"Ed. 6 (2016)", "Ed. 5 (2005)", "Ed. 7 (2020)"};
    std::printf("CISPR 14-1 %s, %s, sample period %s us, duration %s\n",
                s.m_FDType >= 0 && s.m_FDType <= 2 ? editions[s.m_FDType] : "?",
                s.MCM ? "four channels" : "one channel", qPrintable(FormatShortest(s.ExactMeasTime_us())),
                qPrintable(FormatDuration(state.ElapsedSeconds)));
    const char* shortLabel = s.m_FDType == 1 ? "Clicks < 10 ms" : "Clicks <= 10 ms";
    for (int32_t n = 1; n <= s.ChannelCount(); ++n) {
        const cResultBuffer& b = *state.g_ResultBuffer[n];
        const cTestResults& t = b.m_TestResults;
        const cChannelMeasSettings& ch = s.GetChannelMeasSetting(n);
        std::printf("\nChannel %d  %s  (%s)\n", n, qPrintable(ch.Frequency_String()), files[n - 1].c_str());
        std::printf("  %-28s %d\n", "Samples", b.PKFileLength() / 4);
        std::printf("  %-28s %s dBuV, PK margin %s dB\n", "Limit L",
                    qPrintable(FormatShortest(ch.Limit_dBuV)), qPrintable(FormatShortest(ch.dblPkMargin)));
        std::printf("  %-28s %d\n", shortLabel, t.m_lng_Clicks10ms);
        std::printf("  %-28s %d\n", "Clicks > 10 ms, <= 20 ms", t.m_lng_Clicks10_20ms);
        std::printf("  %-28s %d\n", "Clicks > 20 ms", t.m_lng_Clicks20ms);
        std::printf("  %-28s %d\n", "Continuous disturbances", t.m_lng_ContDist);
        std::printf("  %-28s %s /min\n", "Click rate N", qPrintable(FormatFixed(t.m_dbl_ClickRate, 2)));
        std::printf("  %-28s %s dBuV\n", "Lq", qPrintable(FormatFixed(t.m_dbl_Lq, 1)));
        std::printf("  %-28s %d\n", "Clicks > Lq", t.m_lngClicksLqNumber);
        if (t.m_blnClicksLqIsMaximum) {
            std::printf("  %-28s %s\n", "Max. allowed clicks > Lq",
                        qPrintable(FormatShortest(t.m_dblClicksLqPrcnt)));
        } else {
            std::printf("  %-28s %s %%\n", "Clicks > Lq (upper quartile)",
                        qPrintable(FormatShortest(t.m_dblClicksLqPrcnt)));
        }
        if (s.m_blnRepetitiveIgniters) {
            std::printf("  %-28s longest click %s ms, shortest separation %s ms\n", "Repetitive igniters",
                        qPrintable(FormatFixed(t.m_dblLongestDurationOfClick, 1)),
                        qPrintable(FormatFixed(t.m_dblShortestDurationOfSeparation, 1)));
        } else {
            std::printf("  %-28s %s\n", "600 ms rule used", t.m_blnRule600Used ? "yes" : "no");
            std::printf("  %-28s %d\n", "Refrigerator pairs", t.m_lngNumFridgeRules);
        }
        std::printf("  %-28s %d\n", "Disturbances stored", b.intClickPosCnt());
        const QStringList steps = RouteInWords(t, s.N_Type, s.m_blnRepetitiveIgniters);
        for (qsizetype i = 0; i < steps.size(); ++i) {
            std::printf("  %-28s %lld. %s\n", i == 0 ? "Route" : "", static_cast<long long>(i + 1),
                        qPrintable(steps[i]));
        }
        std::printf("  %-28s %s\n", "Result", qPrintable(t.GetStatusString()));
    }
}

int Run(const AnalyseCommandOptions& o) {
    CheckFiles(o);
    const int32_t count = static_cast<int32_t>(o.files.size());
    QString saveDir;
    std::vector<QString> targets;
    if (!o.saveDir.empty()) {
        saveDir = QDir(QFile::decodeName(o.saveDir.c_str())).absolutePath();
        for (std::size_t i = 0; i < o.files.size(); ++i) {
            const QString input = FilePath(o.files[i]);
            const QString target =
                QDir(saveDir).filePath(QFileInfo(QFile::decodeName(o.files[i].c_str())).fileName());
            // Re-saving over an input would replace the measurement being analysed.
            const QFileInfo t(target);
            if (t.exists() && t.canonicalFilePath() == QFileInfo(input).canonicalFilePath())
                Fail(o.saveDir + ": would overwrite the input file " + o.files[i]);
            // Two channels saved under one name: the second would replace the first.
            for (std::size_t j = 0; j < i; ++j) {
                if (targets[j] == target) {
                    Fail(o.saveDir + ": " + o.files[j] + " and " + o.files[i] + " would both be saved as " +
                         QFileInfo(target).fileName().toStdString());
                }
            }
            targets.push_back(target);
        }
        if (!QDir().mkpath(saveDir)) Fail(o.saveDir + ": cannot create the folder");
    }

    cProgramState state;
    QTemporaryDir temp;
    if (!temp.isValid()) Fail("no temporary folder");
    state.TempFolder = temp.path();
    LoadAndAnalyse(o, state, "analyse");
    QuietMessages messages;
    CliWaitWindow wait;

    bool allPassed = true;
    nlohmann::ordered_json channels = nlohmann::ordered_json::array();
    for (int32_t n = 1; n <= count; ++n) {
        const cResultBuffer& b = *state.g_ResultBuffer[n];
        if (b.m_TestResults.m_eTestStatus != kStatusPassed) allPassed = false;
        const QStringList warnings = ChannelWarnings(state, n);
        if (o.json) {
            channels.push_back(ChannelJson(b, n, warnings));
        } else {
            for (const QString& w : warnings)
                PrintWarning("analyse", o.files[n - 1] + ": " + w.toStdString());
        }
    }
    if (o.json) {
        std::printf("%s\n", nlohmann::ordered_json{{"channels", channels}}
                                .dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                                .c_str());
    } else {
        PrintTable(state, o.files);
    }

    for (int32_t n = 1; n <= static_cast<int32_t>(targets.size()); ++n) {
        const QString& target = targets[static_cast<std::size_t>(n - 1)];
        messages.shown.clear();
        messages.nextSavePath = target;
        QFile::remove(target);
        state.g_ResultBuffer[n]->SaveMeasurement(messages, wait);
        ThrowIfStopRequested();
        if (!QFileInfo(target).isFile())
            Fail(QFile::encodeName(target).toStdString() + ": cannot be written");
    }
    return allPassed ? kExitOk : kExitFailed;
}

}  // namespace

Subcommand AddAnalyseCommand(CLI::App& root) {
    auto o = std::make_shared<AnalyseCommandOptions>();
    CLI::App* cmd = root.add_subcommand(
        "analyse",
        "Run the final click analysis on one measurement file (one channel) or four (four channels)");
    AddAnalysisOptions(cmd, *o);
    cmd->add_flag("--json", o->json, "Print one JSON object {\"channels\": [...]}");
    cmd->add_option("--save", o->saveDir, "Also write the analysed measurement files into this folder");
    cmd->footer(
        "Text output: the route of the decision flow in words; warnings on stderr.\n"
        "JSON: the route as flag numbers, warnings in each channel's \"warnings\".\n"
        "Exit status: 0 every channel passed, 1 one failed, 2 bad usage or input, 130/143 stopped.");
    return {cmd, [o]() {
                ArmStopSignals();
                try {
                    return Run(*o);
                } catch (const CliError& e) {
                    PrintError("analyse", e.text, o->json);
                    return kExitUsage;
                } catch (const Stopped&) {
                    // Everything of the run is gone with its temporary folder.
                    return StopExitCode();
                }
            }};
}

}  // namespace tarvex::cli
