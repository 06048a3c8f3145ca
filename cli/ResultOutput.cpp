/*
 * Turns the final analysis of each channel into output: either a JSON object built from the
 * channel's result buffer and test results, or a text table. ResultsJson builds on ChannelJson,
 * putting channel, file, frequency and limit first and the saved path last. PrintResults chooses
 * between that JSON and the table; for the table it prints the warnings through PrintWarning
 * before it and the saved paths after it. VerdictExitStatus reads the same per-channel status to
 * pick the exit code. Every function indexes state.g_ResultBuffer by each PrintedChannel's channel
 * number.
 */
#include "ResultOutput.h"

#include <QString>
#include <algorithm>
#include <cstdio>

#include "CliCommon.h"
#include "base/MainModule.h"
#include "base/Numbers.h"
#include "data/ResultBuffer.h"
#include "evaluation/AnalysisWarnings.h"
#include "evaluation/RouteWords.h"
#include "state/ProgramState.h"

namespace tarvex::cli {

// Qualifiers are listed only when the results report themselves qualified. Otherwise the array
// stays empty, even if m_Qualifiers holds entries.
nlohmann::ordered_json QualifierCodes(const cTestResults& t) {
    nlohmann::ordered_json codes = nlohmann::ordered_json::array();
    if (t.IsQualified()) {
        for (const VerdictQualifier& q : t.m_Qualifiers)
            codes.push_back(q.code.toStdString());
    }
    return codes;
}

nlohmann::ordered_json ChannelJson(const cResultBuffer& b, int32_t n, const QStringList& warnings) {
    const cTestResults& t = b.m_TestResults;
    nlohmann::ordered_json route = nlohmann::ordered_json::array();
    const auto& flags = t.GetEvalRoute();
    // route holds the indices of the flags that are set: flags true at 0, 3 and 4 give [0, 3, 4].
    for (size_t i = 0; i < flags.size(); ++i) {
        if (flags[i]) route.push_back(i);
    }
    nlohmann::ordered_json texts = nlohmann::ordered_json::array();
    for (const QString& w : warnings)
        texts.push_back(w.toStdString());
    // What the verdict stands on: codes, and each code's sentence.
    const nlohmann::ordered_json qualifiers = QualifierCodes(t);
    // Maps each code to its sentence. If a code appears twice, the later sentence overwrites the
    // earlier one.
    nlohmann::ordered_json notes = nlohmann::ordered_json::object();
    if (t.IsQualified()) {
        for (const VerdictQualifier& q : t.m_Qualifiers)
            notes[q.code.toStdString()] = q.note.toStdString();
    }
    nlohmann::ordered_json disturbances = nlohmann::ordered_json::array();
    // One object per stored disturbance, in buffer order, with both durations passed through
    // Json32.
    for (int32_t i = 0; i < b.intClickPosCnt(); ++i) {
        disturbances.push_back({{"type", b.bytClickType(i)},
                                {"start", b.lngClickPos(i)},
                                {"rule", b.UsedRule(i)},
                                {"duration_ms", Json32(b.DurationOfClick(i))},
                                {"separation_ms", Json32(b.DurationOfSeparation(i))}});
    }
    // samples is PKFileLength / 4, four bytes per stored value, so a 4000-byte PK file gives 1000.
    // The no-data status gets the fixed text NO_DATA, the value batch looks for, instead of its
    // status string.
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
            {"overload", t.m_blnOverloadOccured},
            {"status",
             t.m_eTestStatus == kStatusNoData ? std::string("NO_DATA") : t.GetStatusString().toStdString()},
            {"short_run", t.OnShortRun()},
            {"qualifiers", qualifiers},
            {"notes", notes},
            {"route", route},
            {"warnings", texts},
            {"disturbances", disturbances}};
}

namespace {

void PrintTable(const cProgramState& state, const std::vector<PrintedChannel>& channels) {
    const cMeasSettings& s = state.g_MeasSettings;
    // Indexed by m_FDType: 0 is Ed. 6, 1 is Ed. 5 and 2 is Ed. 7. Any other value prints "?"
    // instead of reading past the array.
    static const char* editions[] = {"Ed. 6 (2016)", "Ed. 5 (2005)", "Ed. 7 (2020)"};
    std::printf("CISPR 14-1 %s, %s, sample period %s us, duration %s\n",
                s.m_FDType >= 0 && s.m_FDType <= 2 ? editions[s.m_FDType] : "?",
                s.MCM ? "four channels" : "one channel", qPrintable(FormatShortest(s.ExactMeasTime_us())),
                qPrintable(FormatDuration(state.ElapsedSeconds)));
    // Type 1 (Ed. 5) labels the shortest class with "<"; the other editions use "<=".
    const char* shortLabel = s.m_FDType == 1 ? "Clicks < 10 ms" : "Clicks <= 10 ms";
    for (const PrintedChannel& printed : channels) {
        const int32_t n = printed.channel;
        const cResultBuffer& b = *state.g_ResultBuffer[static_cast<size_t>(n)];
        const cTestResults& t = b.m_TestResults;
        const cChannelMeasSettings& ch = s.GetChannelMeasSetting(n);
        std::printf("\nChannel %d  %s  (%s)\n", n, qPrintable(ch.Frequency_String()), printed.source.c_str());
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
        // When m_blnClicksLqIsMaximum is set, the figure is the allowed maximum and prints without
        // a percent sign. Otherwise it is the upper-quartile percentage.
        if (t.m_blnClicksLqIsMaximum) {
            std::printf("  %-28s %s\n", "Max. allowed clicks > Lq",
                        qPrintable(FormatShortest(t.m_dblClicksLqPrcnt)));
        } else {
            std::printf("  %-28s %s %%\n", "Clicks > Lq (upper quartile)",
                        qPrintable(FormatShortest(t.m_dblClicksLqPrcnt)));
        }
        // With repetitive igniters, the click and separation durations replace the 600 ms rule and
        // refrigerator pair lines.
        if (s.m_blnRepetitiveIgniters) {
            std::printf("  %-28s longest click %s ms, shortest separation %s ms\n", "Repetitive igniters",
                        qPrintable(FormatFixed(t.m_dblLongestDurationOfClick, 1)),
                        qPrintable(FormatFixed(t.m_dblShortestDurationOfSeparation, 1)));
        } else {
            std::printf("  %-28s %s\n", "600 ms rule used", t.m_blnRule600Used ? "yes" : "no");
            std::printf("  %-28s %d\n", "Refrigerator pairs", t.m_lngNumFridgeRules);
        }
        std::printf("  %-28s %d\n", "Disturbances stored", b.intClickPosCnt());
        std::printf("  %-28s %s\n", "Overload", t.m_blnOverloadOccured ? "yes" : "no");
        const QStringList steps = RouteInWords(t, s.N_Type, s.m_blnRepetitiveIgniters);
        // Only the first step carries the label "Route". Three steps print as "Route 1. …", then
        // "2. …" and "3. …" under an empty label.
        for (qsizetype i = 0; i < steps.size(); ++i) {
            std::printf("  %-28s %lld. %s\n", i == 0 ? "Route" : "", static_cast<long long>(i + 1),
                        qPrintable(steps[i]));
        }
        if (t.IsQualified()) {
            for (const VerdictQualifier& q : t.m_Qualifiers) {
                std::printf("  %-28s %s\n", qPrintable(q.title), qPrintable(q.note));
            }
        }
        std::printf("  %-28s %s\n", "Result", qPrintable(t.QualifiedStatusString()));
    }
}

}  // namespace

// Any channel without a verdict returns 2 at once, even after a FAILED one. For example, FAILED
// followed by NO_DATA gives 2. Only when every channel has a verdict does one FAILED give 1.
int VerdictExitStatus(const cProgramState& state, const std::vector<PrintedChannel>& channels) {
    bool failed = false;
    for (const PrintedChannel& printed : channels) {
        const TestStatus status =
            state.g_ResultBuffer[static_cast<size_t>(printed.channel)]->m_TestResults.m_eTestStatus;
        // Exit 1 is a FAILED verdict and nothing else: no verdict is 2.
        if (status == kStatusNoData || status == kStatusUndecided) return kExitUsage;
        if (status == kStatusFailed) failed = true;
    }
    return failed ? kExitFailed : kExitOk;
}

nlohmann::ordered_json ResultsJson(cProgramState& state, const std::vector<PrintedChannel>& channels,
                                   const std::vector<std::string>& saved) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const PrintedChannel& printed : channels) {
        const int32_t n = printed.channel;
        QStringList warnings = ChannelWarnings(state, n);
        for (const std::string& w : printed.warnings)
            warnings << QString::fromStdString(w);
        nlohmann::ordered_json channel =
            ChannelJson(*state.g_ResultBuffer[static_cast<size_t>(n)], n, warnings);
        // A script tells the channels apart by these, not by the command line.
        nlohmann::ordered_json named = {{"channel", n}, {"file", printed.source}};
        const cMeasSettings& s = state.g_MeasSettings;
        // Frequency and limit are added only for channel numbers within the settings' channel
        // count; for others these keys are absent.
        if (n <= s.ChannelCount()) {
            named["frequency_khz"] = s.GetChannelMeasSetting(n).Frequency_kHz();
            named["limit_dbuv"] = s.GetChannelMeasSetting(n).Limit_dBuV;
        }
        // ChannelJson's own "channel" key is skipped because named already starts with it. This
        // keeps channel and file first in the ordered object.
        for (auto it = channel.begin(); it != channel.end(); ++it) {
            if (it.key() != "channel") named[it.key()] = it.value();
        }
        // The position of printed within channels selects its entry in saved, so saved must follow
        // the order of channels. A shorter saved leaves the later channels without "saved".
        const std::size_t i = static_cast<std::size_t>(&printed - channels.data());
        if (i < saved.size() && !saved[i].empty()) named["saved"] = saved[i];
        list.push_back(std::move(named));
    }
    return nlohmann::ordered_json{{"channels", list}};
}

void PrintResults(cProgramState& state, const std::vector<PrintedChannel>& channels, bool json,
                  const std::string& command, const std::vector<std::string>& saved) {
    if (json) {
        // With the replace handler, invalid UTF-8 in a file name or a warning becomes a
        // replacement character instead of making dump throw.
        std::printf("%s\n", ResultsJson(state, channels, saved)
                                .dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                                .c_str());
        return;
    }
    // In text mode each warning goes to stderr before the table, prefixed with the channel's
    // source file.
    for (const PrintedChannel& printed : channels) {
        QStringList warnings = ChannelWarnings(state, printed.channel);
        for (const std::string& w : printed.warnings)
            warnings << QString::fromStdString(w);
        for (const QString& w : warnings)
            PrintWarning(command, printed.source + ": " + w.toStdString());
    }
    PrintTable(state, channels);
    // The blank line before the "written to" lines appears only when at least one path is
    // non-empty.
    if (std::any_of(saved.begin(), saved.end(), [](const std::string& p) { return !p.empty(); }))
        std::printf("\n");
    for (const std::string& path : saved) {
        if (!path.empty()) std::printf("Measurement file written to %s\n", path.c_str());
    }
}

}  // namespace tarvex::cli
