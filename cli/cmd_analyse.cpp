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

struct AnalyseOptions {
    std::string edition = "7";
    std::string limits;
    std::string margins;
    double frequency = 150;
    int nType = 0;
    double clickRate = 0;
    bool repetitiveIgniters = false;
    int maxClicksAboveLq = 0;
    std::string settingsFile;
    bool json = false;
    std::string saveDir;
    std::vector<std::string> files;

    // Which options were given (they override a settings file).
    CLI::Option* editionOpt = nullptr;
    CLI::Option* frequencyOpt = nullptr;
    CLI::Option* nTypeOpt = nullptr;
    CLI::Option* clickRateOpt = nullptr;
    CLI::Option* maxClicksOpt = nullptr;
};

// A refusal of the settings pages as one line: "what is wrong; the valid range".
std::string OneLine(const QString& message) {
    return QString(message).replace(QStringLiteral("\r\n"), QStringLiteral("; ")).toStdString();
}

// "L" or "L1,L2,..." with one value per channel, each checked as the
// channel page checks its field.
std::vector<double> ParseList(const std::string& text, int32_t channels, const char* what,
                              SettingEntry entry) {
    std::vector<double> values;
    for (const QString& item : Q(text).split(QLatin1Char(','))) {
        const std::optional<double> v = ToDoubleStrict(item);
        if (!v || !std::isfinite(*v))
            Fail(std::string("--") + what + ": \"" + item.toStdString() + "\" is not a number");
        if (const auto refusal = RefuseEntry(entry, *v))
            Fail(std::string("--") + what + ": " + item.trimmed().toStdString() + ": " + OneLine(*refusal));
        values.push_back(*v);
    }
    if (values.size() == 1) values.resize(static_cast<size_t>(channels), values[0]);
    if (static_cast<int32_t>(values.size()) != channels) {
        Fail(std::string("--") + what + " needs one value or one per channel (" + std::to_string(channels) +
             ")");
    }
    return values;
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

// The settings the analysis starts from: the defaults, or a settings file in
// the store's format, then the options.
void PrepareSettings(cProgramState& state, const AnalyseOptions& o, bool fourChannels) {
    cMeasSettings& s = state.g_MeasSettings;
    s.MCM_av = fourChannels;
    s.MCM = fourChannels;
    if (!o.settingsFile.empty()) {
        const QString path = FilePath(o.settingsFile);
        if (!QFileInfo(path).isFile() || !QFileInfo(path).isReadable())
            Fail(o.settingsFile + ": cannot be read");
        // A store of its own on a copy, so reading never changes the given file.
        QTemporaryDir config;
        const QString ini = config.path() + QStringLiteral("/Tarvex.ini");
        if (!config.isValid() || !QFile::copy(path, ini)) Fail(o.settingsFile + ": cannot be read");
        cRegistryStore store = cRegistryStore::ForProgramFile(ini);
        s.DeSerializeMeasSettings(store);
        s.MCM_av = fourChannels;
        s.MCM = fourChannels;
    } else {
        s.SetToDefault();
        s.m_FDType = 2;
    }
    // The channel list follows the number of files.
    const int32_t wanted = fourChannels ? 4 : 1;
    s.ResizeChannels(wanted);
}

void ApplyOptions(cMeasSettings& s, const AnalyseOptions& o, bool fromFile) {
    const bool fourChannels = s.ChannelCount() == 4;
    auto given = [&](const CLI::Option* opt) { return !fromFile || opt->count() > 0; };
    if (given(o.editionOpt)) {
        const std::optional<int32_t> code = EditionCode(Q(o.edition));
        if (!code) Fail("--edition: \"" + o.edition + "\": " + OneLine(QString::fromLatin1(kEditionRefusal)));
        s.m_FDType = *code;
    }
    s.m_Interpretation = cMeasSettings::InterpretationOf(s.m_FDType);
    if (given(o.nTypeOpt)) s.N_Type = o.nType;
    if (given(o.clickRateOpt)) {
        // Checked only where the page checks it: when N is entered or derived.
        const auto refusal = RefuseEntry(SettingEntry::ClickRate, o.clickRate);
        if (refusal && s.N_Type != 0)
            Fail("--click-rate: " + FormatShortest(o.clickRate).toStdString() + ": " + OneLine(*refusal));
        s.SetdblUserDefinedClickRate(o.clickRate);
    }
    if (given(o.maxClicksOpt)) s.m_lngInterpretation2 = o.maxClicksAboveLq;
    if (o.repetitiveIgniters || !fromFile) s.m_blnRepetitiveIgniters = o.repetitiveIgniters;
    if (!o.limits.empty()) {
        const std::vector<double> v = ParseList(o.limits, s.ChannelCount(), "limit", SettingEntry::Limit);
        for (int32_t n = 1; n <= s.ChannelCount(); ++n)
            s.GetChannelMeasSetting(n).Limit_dBuV = v[n - 1];
    }
    if (!o.margins.empty()) {
        const std::vector<double> v =
            ParseList(o.margins, s.ChannelCount(), "margin", SettingEntry::PkMargin);
        for (int32_t n = 1; n <= s.ChannelCount(); ++n)
            s.GetChannelMeasSetting(n).dblPkMargin = v[n - 1];
    } else if (!fromFile) {
        for (int32_t n = 1; n <= s.ChannelCount(); ++n)
            s.GetChannelMeasSetting(n).dblPkMargin = 0;
    }
    if (o.frequencyOpt->count() > 0) {
        if (fourChannels) {
            Fail(
                "--frequency: in four-channel mode each channel has its fixed frequency (150 kHz, 500 kHz, "
                "1.4 MHz, 30 MHz); the option is for one file only");
        }
        if (const auto refusal = RefuseEntry(SettingEntry::Frequency, o.frequency))
            Fail("--frequency: " + FormatShortest(o.frequency).toStdString() + ": " + OneLine(*refusal));
    }
    if (!fourChannels && given(o.frequencyOpt)) s.GetChannelMeasSetting(1).SetFrequency_kHz(o.frequency);
    // Every channel given a file is analysed.
    for (int32_t n = 1; n <= s.ChannelCount(); ++n)
        s.GetChannelMeasSetting(n).blnActive = true;
}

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

// What one loaded file said about its measurement.
struct LoadedFile {
    std::string name;
    double measTime_us = 0;
    int32_t duration_s = 0;
    QString durationText;
};

// Four files of one four-channel analysis must be one measurement: the last
// file's period and duration would otherwise apply to every channel.
void RefuseMixedFiles(const std::vector<LoadedFile>& loaded) {
    const LoadedFile& first = loaded.front();
    for (const LoadedFile& f : loaded) {
        if (f.measTime_us != first.measTime_us) {
            Fail(f.name + ": MEASTIME " + FormatShortest(f.measTime_us).toStdString() + " us differs from " +
                 FormatShortest(first.measTime_us).toStdString() + " us in " + first.name +
                 ": the four files are not one measurement");
        }
        if (f.duration_s != first.duration_s) {
            Fail(f.name + ": DURATION " + f.durationText.toStdString() + " differs from " +
                 first.durationText.toStdString() + " in " + first.name +
                 ": the four files are not one measurement");
        }
    }
}

int Run(const AnalyseOptions& o) {
    const int32_t count = static_cast<int32_t>(o.files.size());
    if (count != 1 && count != 4) {
        Fail("give one measurement file (one channel) or four (channels 1 to 4), not " +
             std::to_string(count));
    }
    const bool four = count == 4;
    for (const std::string& f : o.files) {
        const QFileInfo info(FilePath(f));
        if (!info.exists()) Fail(f + ": no such file");
        if (!info.isFile() || !info.isReadable()) Fail(f + ": cannot be read");
    }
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
    PrepareSettings(state, o, four);
    cMeasSettings& s = state.g_MeasSettings;
    ApplyOptions(s, o, !o.settingsFile.empty());
    if (const auto refusal = RefuseSettings(s))
        Fail((o.settingsFile.empty() ? std::string("settings") : o.settingsFile) + ": " + OneLine(*refusal));

    state.CreateResultBuffers();
    for (int32_t n = 1; n <= 4; ++n) {
        state.g_ResultBuffer[n]->InitBuffer(
            n, n <= s.ChannelCount() ? s.GetChannelMeasSetting(n).Frequency_kHz() : 0);
    }

    // Loading: the main window's working copy takes the loaded period and
    // duration and hands them on to the settings, as the panels would.
    QuietMessages messages;
    CliWaitWindow wait;
    cMeasSettings tmp;
    tmp.CopyFrom(s);
    std::vector<QString> loadReports;
    std::vector<LoadedFile> loaded;
    SetReportObserver([&](const ErrorReport& r) { loadReports.push_back(r.text); });
    struct ObserverGuard {
        ~ObserverGuard() { SetReportObserver(nullptr); }
    } observerGuard;
    for (int32_t n = 1; n <= count; ++n) {
        const std::string& f = o.files[n - 1];
        messages.shown.clear();
        loadReports.clear();
        messages.nextOpenPath = FilePath(f);
        cResultBuffer& b = *state.g_ResultBuffer[n];
        b.m_ReportFacts.Loaded = false;
        b.LoadMeasurement(messages, wait, tmp);
        ThrowIfStopRequested();
        if (!b.m_ReportFacts.Loaded) {
            QString why = !messages.shown.empty() ? messages.shown.front()
                          : !loadReports.empty()  ? loadReports.front()
                                                  : QStringLiteral("cannot be loaded");
            Fail(f + ": " + why.toStdString());
        }
        for (const QString& r : loadReports)
            PrintWarning("analyse", f + ": " + r.toStdString());
        loaded.push_back({f, s.ExactMeasTime_us(), state.ElapsedSeconds, b.m_ReportFacts.Duration});
    }
    SetReportObserver(nullptr);
    if (four) RefuseMixedFiles(loaded);
    // Loading copied the working copy into the settings; the options still rule.
    ApplyOptions(s, o, !o.settingsFile.empty());

    RecordingResultGrid grid;
    grid.switchingOperations = s.N_Type == 2;
    AnalysisHooks hooks;
    hooks.wait = &wait;
    hooks.grid = &grid;
    AnalyseAllChannels(state, hooks);
    ThrowIfStopRequested();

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
    auto o = std::make_shared<AnalyseOptions>();
    CLI::App* cmd = root.add_subcommand(
        "analyse",
        "Run the final click analysis on one measurement file (one channel) or four (four channels)");
    o->editionOpt = cmd->add_option("--edition", o->edition, "CISPR 14-1 edition: 5, 6 or 7 (default 7)");
    cmd->add_option("--limit", o->limits, "Limit L in dBuV: one value for every channel or one per channel");
    cmd->add_option("--margin", o->margins,
                    "PK margin in dB: one value for every channel or one per channel");
    o->frequencyOpt = cmd->add_option("--frequency", o->frequency,
                                      "Channel 1 frequency in kHz, one-channel mode (default 150)");
    o->nTypeOpt = cmd->add_option("--n-type", o->nType,
                                  "How N is determined: 0 measured, 1 entered, 2 from switching operations")
                      ->check(CLI::Range(0, 2));
    o->clickRateOpt = cmd->add_option("--click-rate", o->clickRate,
                                      "Click rate N per minute for --n-type 1 or 2 (default 0)");
    cmd->add_flag("--repetitive-igniters", o->repetitiveIgniters, "Evaluate as repetitive igniters");
    o->maxClicksOpt = cmd->add_option("--max-clicks-above-lq", o->maxClicksAboveLq,
                                      "Maximum number of clicks above Lq (interpretation 2, default 0)");
    cmd->add_option("--settings", o->settingsFile,
                    "Start from this settings file (store format); options override it");
    cmd->add_flag("--json", o->json, "Print one JSON object {\"channels\": [...]}");
    cmd->add_option("--save", o->saveDir, "Also write the analysed measurement files into this folder");
    cmd->add_option("files", o->files, "Measurement files: one, or four for channels 1 to 4")->required();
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
