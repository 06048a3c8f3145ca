/*
 * Implements the evaluation steps that run on a click list once detection is done: the
 * switching-pair and 600 ms exception rules, merging and collapsing of records, the click-class
 * counts and rate, and the Lq and upper-quartile test. Lists are indexed only below UpperBound,
 * and the functions that rebuild a list end it with an empty record again. The 600 ms rule marks a
 * group by flagging its first record and storing how many records follow it. Collapse600msGroups,
 * HasOnlyClicks and CountClickClasses all read that mark. The switching-pair flag set by
 * ApplyFridgeRule keeps records out of the merge and the group search.
 */
#include "evaluation/ClickRules.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/ErrorSink.h"
#include "base/Numbers.h"
#include "settings/MeasSettings.h"

namespace tarvex {

// ---- click classes ----

bool IsLongerThan10ms(double duration, const cMeasSettings& settings) {
    // Ed. 5 counts a click of exactly 10 ms as longer than 10 ms.
    if (settings.m_FDType == 1) return duration >= 10;
    return duration > 10;
}

void MergeCloseDisturbances(std::vector<ClickRecord>& clickList, const cMeasSettings& settings) {
    // Converts the sample period from microseconds to milliseconds, so a difference of start
    // positions becomes a time span.
    const double period_ms = settings.ExactMeasTime_us() / 1000;
    const int32_t ub = UpperBound(clickList);
    std::vector<ClickRecord> merged;
    int32_t start = -1;
    // Stretches the run's merged record from the run's first record to the end of `r` and keeps
    // the higher QP level with its peak. For example, with a 1 ms period, a first start of 100,
    // `r` starting at 150 and lasting 5 ms, the result is 55 ms.
    auto extend = [&](ClickRecord& e, const ClickRecord& r) {
        // `start` indexes the input list, not `merged`.
        const ClickRecord& first = clickList[start];
        e.sngDuration = static_cast<float>(
            (static_cast<double>(r.lngStartPos) - first.lngStartPos) * period_ms + r.sngDuration);
        e.sngSeparation = r.sngSeparation;
        e.lngStartPos = first.lngStartPos;
        if (e.sngLevelQP < r.sngLevelQP) {
            e.sngLevelQP = r.sngLevelQP;
            e.lngQPPeakPos = r.lngQPPeakPos;
        }
    };
    for (int32_t i = 0; i < ub; ++i) {
        const ClickRecord& r = clickList[i];
        // Exactly 200 ms apart is not close here (but is a close pair when counting).
        if (r.sngSeparation < 200 && !r.blnFridgePair && !r.blnRule600) {
            // A close record either opens a run or extends the open one.
            if (start == -1) {
                merged.push_back(r);
                start = i;
            } else {
                extend(merged.back(), r);
            }
        } else if (start > -1) {
            extend(merged.back(), r);
            start = -1;
        } else {
            merged.push_back(r);
        }
    }
    // Restores the trailing empty record that the list's consumers expect.
    merged.emplace_back();
    clickList = std::move(merged);
}

ClickCounts CountClickClasses(const std::vector<ClickRecord>& clickList, const cMeasSettings& settings) {
    ClickCounts counts;
    auto classify = [&](float d) {
        // With FDType 1, a 10 ms click counts as 10–20 ms. Otherwise it counts as up to 10 ms.
        if (d > 20) {
            ++counts.Clicks20ms;
        } else if (IsLongerThan10ms(d, settings)) {
            ++counts.Clicks10_20ms;
        } else {
            ++counts.Clicks10ms;
        }
    };
    const int32_t ub = UpperBound(clickList);
    for (int32_t i = 0; i < ub; ++i) {
        const ClickRecord& r = clickList[i];
        // A collapsed 600 ms group counts as one click longer than 20 ms.
        if (r.blnRule600) {
            ++counts.Clicks20ms;
        } else if (r.sngDuration > 200) {
            ++counts.ContDist;
        } else if (r.sngSeparation > 0 && r.sngSeparation <= 200) {
            // A close pair with the next record: two clicks for a switching
            // pair, otherwise one continuous disturbance.
            if (r.blnFridgePair) {
                classify(r.sngDuration);
                classify(clickList[i + 1].sngDuration);
            } else {
                ++counts.ContDist;
            }
            // The second record of the close pair has been handled here, so it is skipped.
            ++i;
        } else {
            classify(r.sngDuration);
        }
    }
    return counts;
}

double ClickRate(const ClickCounts& counts, int32_t elapsedSeconds) {
    // For example, 12 clicks over 360 s gives 12 / 360 * 60 = 2 per minute.
    return elapsedSeconds != 0 ? static_cast<double>(counts.Clicks()) / elapsedSeconds * 60 : 0;
}

// ---- exception rules ----

int32_t ApplyFridgeRule(std::vector<ClickRecord>& clickList, float N, const cMeasSettings& settings) {
    const int32_t ub = UpperBound(clickList);
    // Under repetitive igniters the existing flags are left untouched.
    if (settings.m_blnRepetitiveIgniters) return 0;
    // From a rate of 5 on, any earlier marks are cleared.
    if (N >= 5) {
        for (int32_t i = 0; i < ub; ++i)
            clickList[i].blnFridgePair = false;
        return 0;
    }
    for (int32_t i = 0; i < ub - 1;) {
        ClickRecord& r = clickList[i];
        const ClickRecord& s = clickList[i + 1];
        // A pair needs two records of at most 200 ms, a gap of (0, 200] ms between them, and the
        // second followed by at least 200 ms or by nothing.
        const bool noPair = r.sngDuration > 200 || r.sngSeparation > 200 || r.sngSeparation <= 0 ||
                            s.sngDuration > 200 || (s.sngSeparation < 200 && s.sngSeparation != 0);
        const bool afterAnother = i > 0 && clickList[i - 1].sngSeparation < 200;  // not isolated from it
        if (noPair || afterAnother) {
            ++i;
        } else {
            r.blnFridgePair = true;
            // Both records of a marked pair are consumed, so pairs never overlap.
            i += 2;
        }
    }
    int32_t pairs = 0;
    for (int32_t i = 0; i < ub; ++i)
        pairs += clickList[i].blnFridgePair ? 1 : 0;
    return pairs;
}

void Apply600msRule(std::vector<ClickRecord>& clickList, const cMeasSettings& settings) {
    if (settings.m_blnRepetitiveIgniters) return;
    double acc = 0;
    int32_t count = 0;
    int32_t start = 0;
    const int32_t ub = UpperBound(clickList);
    // `q` may be the trailing empty record when `i` equals `ub`.
    for (int32_t i = 1; i <= ub;) {
        const ClickRecord& p = clickList[i - 1];
        const ClickRecord& q = clickList[i];
        if (p.blnFridgePair) {
            i += 2;
            continue;
        }
        if (p.sngSeparation > 0 && p.sngSeparation < 200) {
            if (acc > 0) {
                acc += static_cast<double>(p.sngSeparation) + q.sngDuration;
            } else {
                // A group opens with both durations plus their gap: 20 + 100 + 30 = 150. A further
                // record at 150 ms lasting 40 ms brings it to 340.
                acc = static_cast<double>(p.sngDuration) + p.sngSeparation + q.sngDuration;
                start = i;
            }
            ++count;
            ++i;
            // Too long for a group: start again with the pair that follows.
            if (acc >= 600) {
                acc = 0;
                count = 0;
            }
        } else if (acc > 0 && acc < 600) {
            // The rule applies at most once per channel: only the first group is marked.
            clickList[start - 1].blnRule600 = true;
            clickList[start - 1].lngGroupCount = count;
            return;
        } else {
            acc = 0;
            count = 0;
            ++i;
        }
    }
}

bool HasOnlyClicks(const std::vector<ClickRecord>& clickList) {
    const int32_t ub = UpperBound(clickList);
    for (int64_t a = 0; a < ub; ++a) {
        const ClickRecord& r = clickList[static_cast<size_t>(a)];
        if (r.sngDuration <= 200 && (r.sngSeparation > 200 || r.sngSeparation <= 0))
            continue;                   // isolated click
        if (r.blnFridgePair) continue;  // its second record is examined like any other
        if (r.blnRule600) {
            // Skips the rest of the group's records so that they are not judged on their own.
            a += std::max(0, r.lngGroupCount);  // the group's further records
            continue;
        }
        return false;
    }
    return true;
}

void Collapse600msGroups(std::vector<ClickRecord>& clickList, const cMeasSettings& settings) {
    const double period_ms = settings.ExactMeasTime_us() / 1000;
    const int32_t ub = UpperBound(clickList);
    std::vector<ClickRecord> out;
    for (int32_t i = 0; i < ub;) {
        const ClickRecord& r = clickList[i];
        if (!r.blnRule600) {
            out.push_back(r);
            ++i;
            continue;
        }
        // A group count reaching past the list is cut at its last record.
        const int32_t n = std::clamp(r.lngGroupCount, 0, ub - 1 - i);
        const ClickRecord& z = clickList[i + n];
        ClickRecord g;
        // The span runs from the first record's start to the end of the last record. The
        // separation is the one that follows the group.
        g.sngDuration = static_cast<float>((static_cast<double>(z.lngStartPos) - r.lngStartPos) * period_ms +
                                           z.sngDuration);
        g.sngSeparation = z.sngSeparation;
        g.lngStartPos = r.lngStartPos;
        g.blnRule600 = true;
        int32_t best = i;
        for (int32_t m = i + 1; m <= i + n; ++m) {
            if (clickList[m].sngLevelQP > clickList[best].sngLevelQP)
                best = m;  // the first of equal levels wins
        }
        g.sngLevelQP = clickList[best].sngLevelQP;
        g.lngQPPeakPos = clickList[best].lngQPPeakPos;
        out.push_back(g);
        // A group of n + 1 records leaves exactly one record in `out`.
        i += n + 1;
    }
    out.emplace_back();
    clickList = std::move(out);
}

bool Check600msRuleUsed(const std::vector<ClickRecord>& clickList) {
    int32_t used = 0;
    for (const ClickRecord& r : clickList) {
        if (!r.blnRule600) continue;
        // Reports the second group and each one after it. The return value still reflects only
        // whether any group is marked.
        if (++used > 1) {
            ReportError(QStringLiteral("600ms Rule can only be applyed once!"), kMsgOkCancel,
                        QStringLiteral("ERROR"));
        }
    }
    return used > 0;
}

int32_t CountFridgePairs(const std::vector<ClickRecord>& clickList) {
    int32_t pairs = 0;
    for (const ClickRecord& r : clickList)
        pairs += r.blnFridgePair ? 1 : 0;
    return pairs;
}

bool IsShortClickPattern(const ClickCounts& c) {
    const int32_t shortClicks = c.Clicks10ms + c.Clicks10_20ms;
    return c.ContDist == 0 && c.Clicks20ms == 0 &&
           (shortClicks <= 0 || static_cast<double>(c.Clicks10ms) / shortClicks >= 0.9);
}

// ---- Lq and upper quartile ----

double CalcLqValue(double N, double L, const cMeasSettings& settings) {
    if (settings.m_blnRepetitiveIgniters) return L + 24;
    // Computes L + 20·log10(30/N). For example, N = 3 gives L + 20.
    if (N > 0.2) return L + 20 * std::log(30 / N) / std::log(10.0);
    return L + 44;
}

double UpperQuartileLq(float N, float L, const cMeasSettings& settings) {
    double n = N;
    if (settings.m_blnRepetitiveIgniters) n = 2;
    // Lq is lowered by 0.05 and rounded to one decimal (half to even): 69.56 and
    // 69.54 both give 69.5.
    const double Lq = CalcLqValue(n, L, settings);
    // RoundHalfEven comes from base/Numbers.h and rounds the scaled value to a whole number.
    return RoundHalfEven((Lq - 0.05) * 10) / 10;
}

UpperQuartileOutcome DecideUpperQuartile(int32_t clicksAboveLq, int32_t total, bool followsChannel2,
                                         const cMeasSettings& settings) {
    UpperQuartileOutcome q;
    q.clicksAboveLq = clicksAboveLq;
    bool fixed = followsChannel2;
    // Integer division: a total of 10 allows 2.
    int32_t maxAllowed = total / 4;
    // Under interpretation 2 without MCM, a channel 1 frequency above 500 kHz replaces the quarter
    // with the fixed number from the settings.
    if (settings.m_Interpretation == 2 && !settings.MCM) {
        RunStep(ReportStepError, [&] {
            if (settings.GetChannelMeasSetting(1).Frequency_kHz() > 500) {
                maxAllowed = settings.m_lngInterpretation2;
                fixed = true;
            }
        });
    }
    q.passed = maxAllowed >= clicksAboveLq;
    q.xIsMaximum = fixed;
    if (fixed) {
        q.X = maxAllowed;
    } else if (total > 0) {
        // For example, 3 of 10 gives 30. When `total` is 0 and nothing is fixed, X keeps its
        // default.
        q.X = ToInt32HalfEven(static_cast<double>(clicksAboveLq) / total * 100);
    }
    return q;
}

}  // namespace tarvex
