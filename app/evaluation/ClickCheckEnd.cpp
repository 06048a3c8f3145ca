/*
 * Runs the end-of-measurement click analysis of each active channel and supplies the decision flow
 * and result storage that the live check shares. AnalyseAllChannels rewinds every channel's PK and
 * QP samples, analyses the active channels 1..4 in ascending order, then calls QualifyVerdicts.
 * For each channel AnalyseChannel queries overload, checks that enough data exists, detects
 * disturbances, runs RunDecisionFlow with the final policy, stores the outcome and writes the
 * figures to the grid. Channel 2's stored test results are shared state: channels 3 and 4 read its
 * click rate and click counts, so channel 2 must be analysed before them.
 */
#include "evaluation/ClickCheckEnd.h"

#include <cmath>

#include "base/MainModule.h"
#include "base/Numbers.h"
#include "data/MeasurementData.h"
#include "data/ResultBuffer.h"
#include "evaluation/LiveEvaluation.h"
#include "evaluation/Qualifiers.h"
#include "evaluation/ResultGrid.h"
#include "evaluation/RouteFlags.h"

namespace tarvex {

namespace {

// Only sets flags; a flag already set by an earlier step stays set, and none is ever cleared here.
void SetFlags(EvalRouteFlags& route, RouteStep step) {
    for (RouteFlag f : step)
        route[f] = true;
}

// Channel 2's stored test results, read by channels 3 and 4.
cTestResults& Channel2Results(cMeasurementData& state) {
    // Throws instead of returning null; every caller in this file runs it inside RunStep with
    // ReportStepError, and on a throw the value it would have read or written is left as it was.
    cResultBuffer* second = state.g_ResultBuffer[2].get();
    if (second == nullptr) throw std::runtime_error("channel 2 has no result buffer");
    return second->m_TestResults;
}

// How much was measured, and whether that allows a verdict.
// Set: too little for a verdict, and why.
QString NoDataReason(const cMeasurementData& state, const cResultBuffer& buffer) {
    const cMeasSettings& s = state.g_MeasSettings;
    // Four bytes per stored sample: a 40000-byte PK file gives 10000 samples, and at 10000 us per
    // sample that is 100 s of data.
    const int64_t samples = buffer.PKFileLength() / 4;
    const double held_s = static_cast<double>(samples) * s.ExactMeasTime_us() / 1e6;
    // Appended to every reason below, so the text explains why the run was cut short when it was.
    const QString why = state.CutShortReason.isEmpty()
                            ? QString()
                            : QStringLiteral(" (") + state.CutShortReason + QLatin1Char(')');
    // The checks run in this order, so the first that applies gives the reason: no samples, then
    // too few seconds, then too little recorded elapsed time.
    if (samples == 0) return QStringLiteral("no samples were measured") + why;
    if (held_s < kLeastDataSeconds) {
        return QStringLiteral("only %1 s of data were measured; a verdict needs at least %2 s")
                   .arg(FormatShortest(RoundHalfEven(held_s, 3)), FormatShortest(kLeastDataSeconds)) +
               why;
    }
    // Enough samples alone is not enough; the recorded elapsed time must also reach the minimum.
    if (state.ElapsedSeconds < kLeastDataSeconds) {
        return QStringLiteral("no data time was recorded (DURATION %1)")
            .arg(FormatDuration(state.ElapsedSeconds));
    }
    // Empty means a verdict is possible; the caller tests for isEmpty.
    return {};
}

// A channel without a verdict: no click list, no route, nothing to report.
void StoreNoData(cEvaluation& eval, cMeasurementData& state, cResultBuffer& buffer, const QString& reason) {
    // One empty record, the shape every click list starts with.
    std::vector<ClickRecord> none(1);
    DecisionOutcome o;
    o.verdict = kStatusNoData;
    // Stored with a cleared route and zero rates, so figures of an earlier analysis of this buffer
    // are overwritten.
    StoreChannelOutcome(eval, buffer, none, o, state.OverloadFlag, EvalRouteFlags{}, ClickRates{});
    cTestResults& t = buffer.m_TestResults;
    t.m_blnValid = false;
    t.m_blnFinal = true;
    t.m_strDataWarning = QStringLiteral("No data: ") + reason;
}

}  // namespace

// Channels that follow channel 2 take its stored click rate; if channel 2 has no buffer the error
// is reported and N keeps its measured value.
void OverrideClickRate(cMeasurementData& state, double& N, int32_t channel) {
    const cMeasSettings& s = state.g_MeasSettings;
    if (s.FollowsChannel2(channel)) {
        RunStep(ReportStepError, [&] { N = Channel2Results(state).m_dbl_ClickRate; });
    }
    // An entered or derived click rate replaces whatever was measured.
    if (s.N_Type != 0) N = s.dblUserDefinedClickRate();
}

template <class Eval, class ClickList>
DecisionOutcome RunDecisionFlow(Eval& eval, const DecisionPolicy& policy, int32_t channel,
                                const std::vector<DisturbanceRecord>& list, float T, double L,
                                bool switchingOperationsSelected, ClickList& clickList, EvalRouteFlags& route,
                                ClickRates& rates) {
    cMeasurementData& state = eval.State();
    const cMeasSettings& settings = state.g_MeasSettings;
    DecisionOutcome o;
    double& N = o.N;
    TestStatus& verdict = o.verdict;
    // Publishes before OverrideClickRate, so channel 2 hands on its own computed rate, never the
    // user's; only the live policy publishes.
    auto publishRate = [&] {
        if (policy.publishChannel2ClickRate && channel == 2) {
            RunStep(ReportStepError, [&] { Channel2Results(state).m_dbl_ClickRate = N; });
        }
    };

    eval.BuildClickList(clickList, N, list, T);
    // rates[0] holds the rate straight from the click list, before any override.
    rates[0] = N;
    publishRate();
    OverrideClickRate(state, N, channel);

    if (!switchingOperationsSelected) SetFlags(route, kStepMeasuredN);
    if (policy.setFlag42) route[kRouteMeasuredNEntry] = true;

    // N of exactly 30 fails; 29.99 goes on. Under the live policy repetitive-igniter mode does not
    // spare a high rate.
    if (N >= 30 && !(policy.repetitiveIgnitersSpareHighRate && settings.m_blnRepetitiveIgniters)) {
        verdict = kStatusFailed;
        SetFlags(route, kStepHighNFail);
    } else {
        SetFlags(route, kStepLowNMeasured);
    }

    // The final policy skips the exception rules once N has failed the channel; the live policy
    // still runs them, so only the route flags change, since they can set Failed but never Passed.
    if (verdict == kStatusUndecided || !policy.rulesOnlyWhileUndecided) {
        if (eval.HasOnlyClicks(clickList)) {
            if (verdict == kStatusUndecided) SetFlags(route, kStepOnlyClicks);
        } else {
            eval.ApplyFridgeRule(clickList, static_cast<float>(N));
            eval.Apply600msRule(clickList);
            SetFlags(route, kStepNotOnlyClicks);
            // Checked again after the fridge and 600 ms rules: if they turned every remaining
            // entry into a click, the exceptions apply and no verdict is set.
            if (eval.HasOnlyClicks(clickList)) {
                SetFlags(route, kStepExceptionsApply);
            } else {
                verdict = kStatusFailed;
                SetFlags(route, kStepExceptionsFail);
            }
        }
    }

    // Runs whatever the verdict, so the counts and N stored for a failed channel also come from
    // the collapsed and merged list; N is recomputed and overridden again.
    eval.Collapse600msGroups(clickList);
    eval.MergeCloseDisturbances(clickList);
    o.counts = eval.CountClickClasses(clickList);
    N = eval.ClickRate(o.counts);
    publishRate();
    OverrideClickRate(state, N, channel);

    if (verdict == kStatusUndecided) {
        if (eval.IsShortClickPattern(o.counts)) {
            SetFlags(route, kStepShortClicks);
            rates[2] = N;
            // N of 5 passes at once; 5.01 goes on to the Lq route.
            if (N <= 5) {
                SetFlags(route, kStepFewShortClicksPass);
                verdict = kStatusPassed;
            } else {
                route[kRouteManyShortClicks] = true;
            }
        } else {
            route[kRouteNotShortClicks] = true;
        }
        // Both the non-short pattern and the too-many-short case reach here; the 0.2 threshold
        // only picks route flags.
        if (route[kRouteNotShortClicks] || route[kRouteManyShortClicks]) {
            SetFlags(route, kStepToLqTest);
            rates[3] = N;
            // Only the route depends on this test, not the verdict.
            if (N >= 0.2) {
                SetFlags(route, kStepRateLq);
            } else {
                SetFlags(route, kStepLowRateLq);
            }
        }
    }

    if (verdict == kStatusUndecided) {
        const UpperQuartileOutcome q =
            eval.EvaluateUpperQuartile(clickList, static_cast<float>(N), static_cast<float>(L));
        o.Lq = q.Lq;
        o.X = q.X;
        o.clicksAboveLq = q.clicksAboveLq;
        o.xIsMaximum = q.xIsMaximum;
        if (q.passed) {
            SetFlags(route, kStepQuartilePass);
            verdict = kStatusPassed;
        } else {
            SetFlags(route, kStepQuartileFail);
            verdict = kStatusFailed;
        }
    } else {
        // Decided earlier: no upper-quartile test; clicks above Lq and X stay 0.
        o.Lq = RoundHalfEven(eval.CalcLqValue(N, L), 2);
    }
    // Cleared as well as set, so the flag always mirrors the final verdict.
    route[kRoutePassed] = verdict == kStatusPassed;
    return o;
}

template <class Eval, class ClickList>
void StoreChannelOutcome(Eval& eval, cResultBuffer& buffer, const ClickList& clickList,
                         const DecisionOutcome& o, bool overload, const EvalRouteFlags& route,
                         const ClickRates& rates) {
    eval.StoreClickList(buffer, clickList);
    const bool rule600 = eval.Check600msRuleUsed(clickList);
    const int32_t pairs = eval.CountFridgePairs(clickList);
    buffer.StoreTestResults(o.counts, static_cast<float>(o.N), static_cast<float>(o.Lq),
                            static_cast<float>(o.X), o.clicksAboveLq, rule600, pairs, overload, false,
                            o.verdict, route, rates);
    // StoreTestResults takes no such parameter, so this flag is written separately after it.
    buffer.m_TestResults.m_blnClicksLqIsMaximum = o.xIsMaximum;
}

// The templates are defined only in this file, so these four instantiations are the only pairings
// of evaluation and click-list types other files can link against.
template DecisionOutcome RunDecisionFlow(cEvaluation&, const DecisionPolicy&, int32_t,
                                         const std::vector<DisturbanceRecord>&, float, double, bool,
                                         std::vector<ClickRecord>&, EvalRouteFlags&, ClickRates&);
template DecisionOutcome RunDecisionFlow(cLiveEvaluation&, const DecisionPolicy&, int32_t,
                                         const std::vector<DisturbanceRecord>&, float, double, bool,
                                         cLiveClickList&, EvalRouteFlags&, ClickRates&);
template void StoreChannelOutcome(cEvaluation&, cResultBuffer&, const std::vector<ClickRecord>&,
                                  const DecisionOutcome&, bool, const EvalRouteFlags&, const ClickRates&);
template void StoreChannelOutcome(cLiveEvaluation&, cResultBuffer&, const cLiveClickList&,
                                  const DecisionOutcome&, bool, const EvalRouteFlags&, const ClickRates&);

void ShowChannelResults(IResultGrid* grid, int32_t clicks, double N, int32_t continuous, int32_t L, double Lq,
                        int32_t clicksAboveLq, int32_t X, int32_t channel, bool final) {
    // Without a grid neither the figures nor the caption change.
    if (grid == nullptr) return;
    ChannelResultTexts t;
    t.clicks = QString::number(clicks);
    t.clickRate = FormatFixed(N, 2);
    t.contDist = QString::number(continuous);
    t.limit = QString::number(L);
    t.lq = FormatFixed(Lq, 1);
    t.clicksAboveLq = QString::number(clicksAboveLq);
    t.clicksAboveLqPercent = QString::number(X);
    grid->SetChannelResults(channel, t);
    // Black "Final Analysis" or grey "Live Analysis", so a provisional figure is told apart from a
    // final one.
    if (final) {
        grid->SetAnalysisCaption(QStringLiteral("Final Analysis"), kAnalysisLabelBlack);
    } else {
        grid->SetAnalysisCaption(QStringLiteral("Live Analysis"), kAnalysisLabelGrey);
    }
}

void AnalyseChannel(cMeasurementData& state, int32_t n, const AnalysisHooks& hooks) {
    cMeasSettings& settings = state.g_MeasSettings;
    // The decision route and the flow diagram's click rates of this channel:
    // scratch of the analysis, kept in the channel's test results.
    EvalRouteFlags route{};
    ClickRates rates{};

    // Overload query: once per run, only in four-channel mode and only with a
    // receiver (the hook answers nothing without a session).
    if (settings.MCM && !state.OverloadFlag && hooks.statusQuery) {
        RunStep(ReportStepError, [&] {
            const std::optional<QString> reply =
                hooks.statusQuery(QStringLiteral("STATus:QUEStionable:POWer:Condition?"), 16);
            if (reply && ParseDecimal(*reply) != 0) state.OverloadFlag = true;
        });
    }

    // A channel outside 1..4 is treated like one without a buffer.
    cResultBuffer* buffer = n >= 1 && n <= 4 ? state.g_ResultBuffer[static_cast<size_t>(n)].get() : nullptr;
    if (buffer == nullptr) {
        ReportStepError(QStringLiteral("No result buffer for channel %1").arg(n));
        // Nothing was ever measured on it: no figures, and no verdict either.
        if (hooks.grid != nullptr)
            hooks.grid->SetChannelNote(n, QStringLiteral("No data"),
                                       QStringLiteral("no samples were measured"));
        return;
    }
    cEvaluation eval(state, hooks.wait);
    eval.SetResultBuffer(*buffer);
    double L = 0;
    double margin = 0;
    // If the channel's settings cannot be read, L and margin stay 0 and the analysis goes on with
    // them.
    RunStep(ReportStepError, [&] {
        const cChannelMeasSettings& ch = settings.GetChannelMeasSetting(n);
        L = ch.Limit_dBuV;
        margin = ch.dblPkMargin;
    });

    const QString noData = NoDataReason(state, *buffer);
    if (!noData.isEmpty()) {
        StoreNoData(eval, state, *buffer, noData);
        // The no-data path still shows zeros and the rounded limit under the final caption, plus
        // the note with the reason.
        ShowChannelResults(hooks.grid, 0, 0, 0, ToInt32HalfEven(L), 0, 0, 0, n, true);
        if (hooks.grid != nullptr) hooks.grid->SetChannelNote(n, QStringLiteral("No data"), noData);
        return;
    }
    if (hooks.reports != nullptr) RunStep(ReportStepError, [&] { hooks.reports->PrepareReport(n); });

    // Milliseconds per sample: 10000 us gives T of 10.
    const float T = static_cast<float>(settings.ExactMeasTime_us() / 1000);
    std::vector<DisturbanceRecord> list(1);
    RunStep(ReportStepError, [&] {
        SampleCopy pkCopy;
        eval.DetectDisturbances(list, pkCopy, L, margin, T);
    });

    // Passed as switchingOperationsSelected, which keeps the measured-N route flags unset.
    const bool switching = settings.N_Type == 2;
    std::vector<ClickRecord> clickList(1);
    const DecisionOutcome o =
        RunDecisionFlow(eval, DecisionPolicy::Final(), n, list, T, L, switching, clickList, route, rates);

    if (hooks.reports != nullptr)
        RunStep(ReportStepError, [&] { hooks.reports->ShowVerdictLabel(n, o.verdict); });
    // A loaded file keeps the overload it was measured with through any re-analysis.
    const cReportFacts& facts = buffer->m_ReportFacts;
    // Compared after trimming and ignoring case, so " TRUE " counts as overload.
    const bool loadedOverload = facts.Loaded && facts.Overload_YesNo.trimmed().compare(
                                                    QLatin1String("True"), Qt::CaseInsensitive) == 0;
    StoreChannelOutcome(eval, *buffer, clickList, o, state.OverloadFlag || loadedOverload, route, rates);
    buffer->m_TestResults.m_blnFinal = true;
    // The qualifiers, the grid's note and the report window follow once
    // every channel is analysed (QualifyVerdicts).

    // Under interpretation 2 the grid shows the maximum allowed number of
    // clicks above Lq instead of the percentage where that number is fixed.
    int32_t figure = o.X;
    // Applies to channels 3 and 4, or outside four-channel mode when N is not measured.
    if (settings.m_Interpretation == 2 && (n > 2 || (!settings.MCM && settings.N_Type != 0))) {
        if (n > 2) {
            // Channel 2's click count, as it stored it.
            double shown = 0;
            RunStep(ReportStepError, [&] {
                const cTestResults& t = Channel2Results(state);
                shown = t.m_lng_Clicks10ms + t.m_lng_Clicks10_20ms + t.m_lng_Clicks20ms;
            });
            // Channel 2's three click classes summed and quartered, rounded down: 4 + 3 + 2 = 9
            // clicks gives 2.
            figure = static_cast<int32_t>(std::floor(shown / 4));
        } else {
            // N per minute times the measuring time over 240: N of 2 over 600 s gives 5.
            figure = ToInt32HalfEven(o.N * settings.GetMeasDuration_s() / 240);
        }
    }
    ShowChannelResults(hooks.grid, o.counts.Clicks(), o.N, o.counts.ContDist, ToInt32HalfEven(L), o.Lq,
                       o.clicksAboveLq, figure, n, true);
}

void AnalyseAllChannels(cMeasurementData& state, const AnalysisHooks& hooks) {
    const int32_t channels = state.g_MeasSettings.ChannelCount();
    // Never past channel 4, whatever ChannelCount says; a channel without a buffer is skipped, and
    // a failure on one channel does not stop the others being rewound.
    for (int32_t c = 1; c <= channels && c <= 4; ++c) {
        RunStep(ReportStepError, [&] {
            cResultBuffer* b = state.g_ResultBuffer[static_cast<size_t>(c)].get();
            if (b == nullptr) return;
            b->SeekPK(1);
            b->SeekQP(1);
        });
    }
    for (int32_t c = 1; c <= channels && c <= 4; ++c) {
        // Not wrapped in RunStep, so an error reading a channel's settings reaches the caller and
        // stops the remaining channels.
        if (state.g_MeasSettings.GetChannelMeasSetting(c).blnActive) AnalyseChannel(state, c, hooks);
    }
    // Runs only after every active channel has stored its results, since the qualifiers and
    // reports follow from all of them.
    QualifyVerdicts(state, hooks);
}

}  // namespace tarvex
