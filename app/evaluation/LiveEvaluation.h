#pragma once
// The steps of the decision flow over the live check's list, kept up to date
// block by block instead of run again over everything found since the start.
//
// The live list grows for hours, and the flow runs after every block; on the
// whole list its cost would grow with the run. But the list's oldest records
// (the archive) never change, and the list splits cleanly after a record
// whose separation to the next is over 200 ms: no step links records across
// such a gap (switching pairs, 600 ms groups, merged runs and counted close
// pairs all need separations up to 200 ms). So the records before the last
// such gap in the archive (the prefix) are evaluated once for each way the
// rules can go (not applied, applied with N below 5, applied with N of 5 and
// more), records added to the prefix on their own, and each block runs the
// cEvaluation steps on the records after it only (the suffix) and adds the
// two. Counts, pairs and groups add up; the
// 600 ms rule marks a group in the suffix only when the prefix has none, as
// it marks only the channel's first; the clicks above Lq of the prefix come
// from its sorted QP levels, since Lq follows N.
//
// The outcome is that of the cEvaluation steps on the whole list, provided
// the steps come in the flow's order (the tests compare the two on many
// lists). Without such a gap the prefix does not advance and the suffix is
// the whole list: slower, still right.
#include <array>
#include <cstdint>
#include <vector>

#include "evaluation/Evaluation.h"

namespace tarvex {

class cMeasurementData;
class cResultBuffer;

// The evaluation list of the flow on the live check's list: the prefix
// (held by cLiveEvaluation) and the suffix, at the step the flow has reached.
class cLiveClickList {
public:
    // The suffix's records, ending with the empty record.
    const std::vector<ClickRecord>& Suffix() const { return m_suffix; }

private:
    friend class cLiveEvaluation;
    enum Rules { kRulesNotApplied, kRulesPairs, kRulesNoPairs };
    // False for the empty list that BuildClickList leaves while ElapsedSeconds is 0.
    bool m_withPrefix = false;
    bool m_rulesApplied = false;
    Rules m_rules = kRulesNotApplied;
    std::vector<ClickRecord> m_suffix = std::vector<ClickRecord>(1);
};

class cLiveEvaluation {
public:
    explicit cLiveEvaluation(cMeasurementData& state);

    // A new run: nothing evaluated yet.
    void Reset();
    // The first `records` records of the lists handed to BuildClickList from
    // now on stay as they are for the rest of the run.
    void SetFrozen(int32_t records) { m_frozen = records; }

    void SetResultBuffer(cResultBuffer& buffer) { m_eval.SetResultBuffer(buffer); }
    cMeasurementData& State() const { return m_eval.State(); }

    // The steps of cEvaluation, same meaning, on the live list.
    void BuildClickList(cLiveClickList& clickList, double& N, const std::vector<DisturbanceRecord>& list,
                        float T);
    bool HasOnlyClicks(const cLiveClickList& clickList);
    int32_t ApplyFridgeRule(cLiveClickList& clickList, float N);
    void Apply600msRule(cLiveClickList& clickList);
    void Collapse600msGroups(cLiveClickList& clickList);
    void MergeCloseDisturbances(cLiveClickList& clickList);
    ClickCounts CountClickClasses(const cLiveClickList& clickList);
    double ClickRate(const ClickCounts& counts) const { return m_eval.ClickRate(counts); }
    bool IsShortClickPattern(const ClickCounts& counts) const { return m_eval.IsShortClickPattern(counts); }
    double CalcLqValue(double N, double L) const { return m_eval.CalcLqValue(N, L); }
    UpperQuartileOutcome EvaluateUpperQuartile(const cLiveClickList& clickList, float N, float L);
    bool Check600msRuleUsed(const cLiveClickList& clickList);
    int32_t CountFridgePairs(const cLiveClickList& clickList);
    // The prefix's entries are stored once; every block replaces the entries after them.
    void StoreClickList(cResultBuffer& buffer, const cLiveClickList& clickList);

    // Records before the prefix's end (list index), for tests and the benchmark.
    int32_t PrefixRecords() const { return m_cut; }

private:
    // The prefix evaluated one way of the rules.
    struct Outcome {
        bool valid = false;
        std::vector<ClickRecord> list;  // after the rules, collapsed and merged; empty record last
        ClickCounts counts;
        bool onlyClicksAfterRules = true;
        bool rule600 = false;  // a 600 ms group is marked
        int32_t groups = 0;    // 600 ms group records in `list`
        int32_t pairsMarked = 0;
        int32_t pairs = 0;          // fridge pairs in `list`
        std::vector<float> levels;  // QP levels of `list`, ascending, without NaN
        int32_t unordered = 0;      // NaN levels (never above Lq)
    };
    // What the prefix was evaluated with; a change starts it afresh.
    struct Basis {
        float T = 0;
        double period_us = 0;
        bool repetitiveIgniters = false;
        int32_t edition = 0;
        bool operator==(const Basis&) const = default;
    };

    void AdvancePrefix(const std::vector<DisturbanceRecord>& list, float T);
    const Outcome& Prefix(cLiveClickList::Rules rules);
    // Evaluates `list` (BuildClickList's records after a clean cut, empty
    // record last) on its own and adds it to `o`.
    void Add(Outcome& o, std::vector<ClickRecord> list, cLiveClickList::Rules rules);
    static cLiveClickList::Rules RulesFor(float N) {
        return N >= 5 ? cLiveClickList::kRulesNoPairs : cLiveClickList::kRulesPairs;
    }

    cEvaluation m_eval;
    int32_t m_frozen = 0;
    Basis m_basis;
    int32_t m_cut = 0;                 // list index of the suffix's first record
    std::vector<ClickRecord> m_built;  // BuildClickList's records of the prefix, empty record last
    bool m_onlyClicksBefore = true;    // HasOnlyClicks of m_built
    std::array<Outcome, 3> m_outcomes;
    std::vector<DisturbanceRecord> m_slice;  // scratch

    // What the result buffer holds of the prefix: its first m_storedRecords
    // records as m_storedEntries entries.
    const cResultBuffer* m_storedIn = nullptr;
    cLiveClickList::Rules m_storedRules = cLiveClickList::kRulesNotApplied;
    int32_t m_storedRecords = 0;
    int32_t m_storedEntries = 0;
    int32_t m_storedLastPos = 0;
    float m_storedLastDuration = 0;
};

}  // namespace tarvex
