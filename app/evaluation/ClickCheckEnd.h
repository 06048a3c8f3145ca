#pragma once
// The final click analysis of a channel: detection, exception rules, click
// rate N, Lq, the upper-quartile test and the verdict along the decision
// route, stored in the channel's result buffer and shown in the result grid.
//
// The decision flow itself (RunDecisionFlow) is shared with the live check,
// which runs it on its own detection list with the differences of
// DecisionPolicy::Live().
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "data/TestResults.h"
#include "evaluation/Evaluation.h"

namespace tarvex {

class cMeasurementData;
class cResultBuffer;
class IResultGrid;
class IWaitWindow;

using EvalRouteFlags = std::array<bool, 46>;
using ClickRates = std::array<double, 4>;

// Where the live check's flow differs from the final analysis.
struct DecisionPolicy {
    bool setFlag42 = true;
    // N >= 30 does not fail the channel in repetitive-igniter mode.
    bool repetitiveIgnitersSpareHighRate = true;
    // The rules of the "only clicks" step run only while no verdict exists.
    bool rulesOnlyWhileUndecided = true;
    // Channel 2 hands its click rate to channels 3 and 4 as soon as it has one.
    bool publishChannel2ClickRate = false;

    static DecisionPolicy Final() { return {}; }
    static DecisionPolicy Live() { return {false, false, false, true}; }
};

struct DecisionOutcome {
    ClickCounts counts;
    double N = 0;  // click rate per minute
    double Lq = 0;
    int32_t X = 0;  // upper-quartile figure
    int32_t clicksAboveLq = 0;
    TestStatus verdict = kStatusUndecided;
    bool xIsMaximum = false;  // X is the maximum allowed number, not a percentage
};

// From the detection list to the verdict: BuildClickList, the exception rules,
// the counts, N, Lq and the upper-quartile test. Sets the flags of `route`
// (the caller clears 0..44) and the click rates of `rates` it reaches, and
// leaves the final evaluation list in `clickList` (one empty record on entry).
// The steps are those of `eval`: cEvaluation on a whole list
// (std::vector<ClickRecord>), or cLiveEvaluation, which keeps the live
// check's list up to date block by block (cLiveClickList).
template <class Eval, class ClickList>
DecisionOutcome RunDecisionFlow(Eval& eval, const DecisionPolicy& policy, int32_t channel,
                                const std::vector<DisturbanceRecord>& list, float T, double L,
                                bool switchingOperationsSelected, ClickList& clickList, EvalRouteFlags& route,
                                ClickRates& rates);

// StoreClickList and StoreTestResults (N, Lq and X as 32-bit floats), with the
// 600 ms flag and the number of fridge pairs taken from the list.
template <class Eval, class ClickList>
void StoreChannelOutcome(Eval& eval, cResultBuffer& buffer, const ClickList& clickList,
                         const DecisionOutcome& outcome, bool overload, const EvalRouteFlags& route,
                         const ClickRates& rates);

// Channel 2's click rate for channels 3 and 4 under interpretation 2 in
// four-channel mode; then the user's click rate when N is not measured.
void OverrideClickRate(cMeasurementData& state, double& N, int32_t channel);

// Writes one channel's figures into the result grid (nothing without one).
void ShowChannelResults(IResultGrid* grid, int32_t clicks, double N, int32_t continuous, int32_t L, double Lq,
                        int32_t clicksAboveLq, int32_t X, int32_t channel, bool final);

// The channel report windows, as far as the final analysis fills them.
class IChannelReports {
public:
    virtual ~IChannelReports() = default;
    // Result index and report header of the channel's report window.
    virtual void PrepareReport(int32_t channel) = 0;
    // "PASSED" in green for kStatusPassed, otherwise "FAILED" in red.
    virtual void ShowVerdictLabel(int32_t channel, TestStatus verdict) = 0;
    // Fills and shows the detailed report from the stored test results.
    virtual void CreateReport(int32_t channel) = 0;
};

// The receiver's status-checking write and read: the reply of at most
// `maxChars` characters, or nothing when the exchange fails.
using StatusQuery = std::function<std::optional<QString>(const QString& command, int32_t maxChars)>;

// What the analysis needs of the windows and the receiver; every part may be
// missing (no progress, no grid, no reports, no receiver).
struct AnalysisHooks {
    IWaitWindow* wait = nullptr;
    IResultGrid* grid = nullptr;
    IChannelReports* reports = nullptr;
    StatusQuery statusQuery;
};

// The final analysis of channel n (1..4).
void AnalyseChannel(cMeasurementData& state, int32_t n, const AnalysisHooks& hooks);

// The analysis part of the end of a measurement (and of Start Analysis):
// rewinds every channel's samples, then analyses the active channels in
// ascending order, so channel 2 is done before 3 and 4 read its results.
void AnalyseAllChannels(cMeasurementData& state, const AnalysisHooks& hooks);

}  // namespace tarvex
