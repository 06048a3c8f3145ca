/*
 * Binds the click-rule functions of ClickRules.h to one measurement. Each cEvaluation step passes
 * its list to the free function of the same name, together with the measurement's settings, or
 * with the elapsed data time for the click rate. The upper-quartile test is assembled here from
 * two parts: the Lq from N and L, and the decision from the count of records above Lq and the
 * count of all records. Where the channel follows channel 2, channel 2's stored click total
 * replaces the second count.
 */
#include "evaluation/Evaluation.h"

#include <stdexcept>

#include "base/ErrorSink.h"
#include "data/MeasurementData.h"
#include "data/ResultBuffer.h"
#include "evaluation/ClickRules.h"

namespace tarvex {

void ReportStepError(const QString& description) {
    ReportError(description, kMsgCritical, QStringLiteral("Error!"));
}

void cEvaluation::StoreClickList(cResultBuffer& buffer, const std::vector<ClickRecord>& clickList) const {
    buffer.StoreClickList(clickList);
}

// ---- click classes ----

void cEvaluation::MergeCloseDisturbances(std::vector<ClickRecord>& clickList) const {
    tarvex::MergeCloseDisturbances(clickList, m_state.g_MeasSettings);
}

ClickCounts cEvaluation::CountClickClasses(const std::vector<ClickRecord>& clickList) const {
    return tarvex::CountClickClasses(clickList, m_state.g_MeasSettings);
}

double cEvaluation::ClickRate(const ClickCounts& counts) const {
    return tarvex::ClickRate(counts, m_state.ElapsedSeconds);
}

bool cEvaluation::IsLongerThan10ms(double duration) const {
    return tarvex::IsLongerThan10ms(duration, m_state.g_MeasSettings);
}

// ---- exception rules ----

int32_t cEvaluation::ApplyFridgeRule(std::vector<ClickRecord>& clickList, float N) const {
    return tarvex::ApplyFridgeRule(clickList, N, m_state.g_MeasSettings);
}

void cEvaluation::Apply600msRule(std::vector<ClickRecord>& clickList) const {
    tarvex::Apply600msRule(clickList, m_state.g_MeasSettings);
}

bool cEvaluation::HasOnlyClicks(const std::vector<ClickRecord>& clickList) const {
    return tarvex::HasOnlyClicks(clickList);
}

void cEvaluation::Collapse600msGroups(std::vector<ClickRecord>& clickList) const {
    tarvex::Collapse600msGroups(clickList, m_state.g_MeasSettings);
}

bool cEvaluation::Check600msRuleUsed(const std::vector<ClickRecord>& clickList) const {
    return tarvex::Check600msRuleUsed(clickList);
}

int32_t cEvaluation::CountFridgePairs(const std::vector<ClickRecord>& clickList) const {
    return tarvex::CountFridgePairs(clickList);
}

bool cEvaluation::IsShortClickPattern(const ClickCounts& counts) const {
    return tarvex::IsShortClickPattern(counts);
}

// ---- Lq and upper quartile ----

double cEvaluation::CalcLqValue(double N, double L) const {
    return tarvex::CalcLqValue(N, L, m_state.g_MeasSettings);
}

double cEvaluation::UpperQuartileLq(float N, float L) const {
    return tarvex::UpperQuartileLq(N, L, m_state.g_MeasSettings);
}

UpperQuartileOutcome cEvaluation::EvaluateUpperQuartile(const std::vector<ClickRecord>& clickList, float N,
                                                        float L) const {
    const double Lq = UpperQuartileLq(N, L);
    // Lq is compared as a float, the type of the stored levels, while the double value is kept for
    // the outcome.
    const float lq = static_cast<float>(Lq);
    int32_t above = 0;
    int32_t below = 0;
    const int32_t ub = UpperBound(clickList);
    // Runs over records 0..ub-1, so the empty end record is not counted.
    for (int32_t i = 0; i < ub; ++i) {
        // Strictly above; a NaN level fails the comparison and counts as below.
        if (lq < clickList[i].sngLevelQP) {
            ++above;
        } else {
            ++below;
        }
    }
    // Every record counts, continuous disturbances included.
    UpperQuartileOutcome q = DecideUpperQuartileOfChannel(above, above + below);
    q.Lq = Lq;
    return q;
}

UpperQuartileOutcome cEvaluation::DecideUpperQuartileOfChannel(int32_t clicksAboveLq, int32_t total) const {
    // Without a result buffer the channel is taken as 0 when asking whether it follows channel 2.
    const int32_t channel = m_buffer != nullptr ? m_buffer->GetChannelNumber() : 0;
    const bool follows = m_state.g_MeasSettings.FollowsChannel2(channel);
    if (follows) {
        // Channel 2's click count as it stored it (its own total where
        // channel 2 has none, reported).
        RunStep(ReportStepError, [&] {
            // RunStep is given ReportStepError as its reporter. When channel 2 has no buffer, the
            // throw comes before `total` is assigned, so this channel's own count stays.
            const cResultBuffer* second = m_state.g_ResultBuffer[2].get();
            if (second == nullptr) throw std::runtime_error("channel 2 has no result buffer");
            const cTestResults& t = second->m_TestResults;
            // The three click classes make up channel 2's total.
            total = t.m_lng_Clicks10ms + t.m_lng_Clicks10_20ms + t.m_lng_Clicks20ms;
        });
    }
    return DecideUpperQuartile(clicksAboveLq, total, follows, m_state.g_MeasSettings);
}

}  // namespace tarvex
