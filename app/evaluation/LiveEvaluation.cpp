/*
 * Evaluates the live check's growing detection list without redoing its settled start on every
 * call. Records before a cut, a gap of over 200 ms between two frozen records, are built into
 * click records once (m_built). Their rule outcomes are computed per rule set on first demand and
 * then extended part by part (m_outcomes), while each BuildClickList builds only the records after
 * the cut into the cLiveClickList's suffix. The other steps run cEvaluation on the suffix and add
 * the cached prefix outcome for the rule set that ApplyFridgeRule recorded on the list. A change
 * of period or settings, or a list that no longer begins with the built prefix, starts the prefix
 * over.
 */
#include "evaluation/LiveEvaluation.h"

#include <algorithm>
#include <cmath>

#include "data/MeasurementData.h"
#include "data/ResultBuffer.h"

namespace tarvex {

namespace {

// The separation BuildClickList gives record i of `list`, to record i + 1.
float Separation(const std::vector<DisturbanceRecord>& list, int32_t i, float T) {
    // Gap in ms between the last sample of record i and the first of record i + 1, both excluded:
    // N 100, next P 3101 and T 0.1 give 0.1 x 3000 = 300 ms. Record i + 1 must exist.
    return static_cast<float>(static_cast<double>(T) *
                              (static_cast<double>(list[i + 1].PPosition) - list[i].NPosition - 1));
}

}  // namespace

cLiveEvaluation::cLiveEvaluation(cMeasurementData& state) : m_eval(state) {
    Reset();
}

void cLiveEvaluation::Reset() {
    m_frozen = 0;
    m_basis = Basis{};
    m_cut = 0;
    // The built prefix ends in the empty record, as every list does.
    m_built.assign(1, ClickRecord{});
    m_onlyClicksBefore = true;
    for (Outcome& o : m_outcomes)
        o = Outcome{};
    // With no buffer marked as stored, the next prefixed StoreClickList writes the whole prefix.
    m_storedIn = nullptr;
}

void cLiveEvaluation::BuildClickList(cLiveClickList& clickList, double& N,
                                     const std::vector<DisturbanceRecord>& list, float T) {
    clickList = cLiveClickList{};
    const cMeasurementData& state = m_eval.State();
    const cMeasSettings& settings = state.g_MeasSettings;
    // Everything a built prefix depends on; a change in any of these makes it invalid.
    const Basis basis{T, settings.ExactMeasTime_us(), settings.m_blnRepetitiveIgniters, settings.m_FDType};
    // A prefix evaluated with other settings, or one that is no longer the
    // start of the list, is evaluated again.
    const bool moved =
        m_cut > UpperBound(list) ||
        (m_built.size() > 1 && list[m_cut - 1].PPosition != m_built[m_built.size() - 2].lngStartPos);
    // Moved means the list shrank below the cut, or the record just before the cut no longer
    // starts where the last built record does (size - 2 skips the empty end).
    if (!(basis == m_basis) || moved) {
        // The count of frozen records is kept across the reset; only the state derived from the
        // list is dropped.
        const int32_t frozen = m_frozen;
        Reset();
        m_frozen = frozen;
        m_basis = basis;
    }
    if (state.ElapsedSeconds == 0) return;  // BuildClickList leaves the list empty and N as it is

    AdvancePrefix(list, T);
    // The suffix holds the records from the cut to the end, the list's empty end record included.
    m_slice.assign(list.begin() + m_cut, list.end());
    double suffixRate = 0;
    // The suffix's own rate is discarded. N is the raw rate of every record of the list, prefix
    // included: 30 records over 600 s give 3.00 per minute.
    m_eval.BuildClickList(clickList.m_suffix, suffixRate, m_slice, T);
    N = m_eval.RawClickRate(UpperBound(list));
    clickList.m_withPrefix = true;
}

void cLiveEvaluation::AdvancePrefix(const std::vector<DisturbanceRecord>& list, float T) {
    // The latest cut after a separation over 200 ms whose two records are
    // both frozen (the separation depends on the record after the cut).
    const int32_t limit = std::min(m_frozen, UpperBound(list));
    // With m_frozen 5 and m_cut 0 the search starts at cut 4 and tests the gap between records 3
    // and 4. Each gap not over 200 ms moves the cut one back, and reaching m_cut means there is no
    // new prefix.
    int32_t cut = limit - 1;
    while (cut > m_cut && !(Separation(list, cut - 1, T) > 200))
        --cut;
    if (cut <= m_cut) return;

    // BuildClickList's records of list[m_cut, cut), with one record more so
    // that the last gets its separation; that one is dropped again.
    m_slice.assign(list.begin() + m_cut, list.begin() + cut + 1);
    // The appended empty record ends the slice, as the list convention requires.
    m_slice.emplace_back();
    std::vector<ClickRecord> part(1);
    double rate = 0;
    m_eval.BuildClickList(part, rate, m_slice, T);
    part.erase(part.end() - 2);  // the lookahead
    // m_built's empty end is replaced: the new records go before it, and a fresh empty record
    // closes the list.
    m_built.pop_back();
    m_built.insert(m_built.end(), part.begin(), part.end() - 1);
    m_built.emplace_back();
    m_cut = cut;
    // The new records are evaluated on their own and added: the old end was
    // a clean cut too.
    m_onlyClicksBefore = m_onlyClicksBefore && m_eval.HasOnlyClicks(part);
    // Outcomes not yet computed stay invalid; Prefix builds them from the whole m_built on first
    // use.
    for (std::size_t rules = 0; rules < m_outcomes.size(); ++rules) {
        if (m_outcomes[rules].valid) Add(m_outcomes[rules], part, static_cast<cLiveClickList::Rules>(rules));
    }
}

const cLiveEvaluation::Outcome& cLiveEvaluation::Prefix(cLiveClickList::Rules rules) {
    Outcome& o = m_outcomes[static_cast<std::size_t>(rules)];
    if (!o.valid) {
        o = Outcome{};
        Add(o, m_built, rules);
        o.valid = true;
    }
    return o;
}

// `list` is taken by value, so the rules mark a copy and m_built keeps its unmarked records.
void cLiveEvaluation::Add(Outcome& o, std::vector<ClickRecord> list, cLiveClickList::Rules rules) {
    if (rules != cLiveClickList::kRulesNotApplied) {
        o.pairsMarked += m_eval.ApplyFridgeRule(list, rules == cLiveClickList::kRulesPairs ? 0.0f : 5.0f);
        // Only the channel's first group is marked.
        if (!o.rule600) m_eval.Apply600msRule(list);
        o.onlyClicksAfterRules = o.onlyClicksAfterRules && m_eval.HasOnlyClicks(list);
        o.rule600 = o.rule600 ||
                    std::any_of(list.begin(), list.end(), [](const ClickRecord& r) { return r.blnRule600; });
    }
    m_eval.Collapse600msGroups(list);
    m_eval.MergeCloseDisturbances(list);
    o.counts += m_eval.CountClickClasses(list);
    // levels stays sorted across parts: the new values are sorted on their own and merged with the
    // sorted run before them, so EvaluateUpperQuartile can search it with upper_bound.
    const auto sorted = static_cast<std::ptrdiff_t>(o.levels.size());
    for (int32_t i = 0; i < UpperBound(list); ++i) {
        const ClickRecord& r = list[static_cast<std::size_t>(i)];
        o.groups += r.blnRule600 ? 1 : 0;
        o.pairs += r.blnFridgePair ? 1 : 0;
        // NaN levels have no place in an order; they are only counted, and never count as above
        // Lq.
        if (std::isnan(r.sngLevelQP)) {
            ++o.unordered;
        } else {
            o.levels.push_back(r.sngLevelQP);
        }
    }
    std::sort(o.levels.begin() + sorted, o.levels.end());
    std::inplace_merge(o.levels.begin(), o.levels.begin() + sorted, o.levels.end());
    // The accumulated list drops its old empty end before the part is added, and the part's own
    // empty record becomes the new end.
    if (!o.list.empty()) o.list.pop_back();
    o.list.insert(o.list.end(), list.begin(), list.end());
}

bool cLiveEvaluation::HasOnlyClicks(const cLiveClickList& clickList) {
    if (clickList.m_withPrefix) {
        const bool prefix =
            clickList.m_rulesApplied ? Prefix(clickList.m_rules).onlyClicksAfterRules : m_onlyClicksBefore;
        if (!prefix) return false;
    }
    return m_eval.HasOnlyClicks(clickList.m_suffix);
}

int32_t cLiveEvaluation::ApplyFridgeRule(cLiveClickList& clickList, float N) {
    clickList.m_rulesApplied = true;
    // The rule set is kept on the list, so later steps read the matching prefix outcome.
    clickList.m_rules = RulesFor(N);
    int32_t pairs = m_eval.ApplyFridgeRule(clickList.m_suffix, N);
    if (clickList.m_withPrefix) pairs += Prefix(clickList.m_rules).pairsMarked;
    return pairs;
}

void cLiveEvaluation::Apply600msRule(cLiveClickList& clickList) {
    // Only the channel's first group is marked.
    if (clickList.m_withPrefix && Prefix(clickList.m_rules).rule600) return;
    m_eval.Apply600msRule(clickList.m_suffix);
}

void cLiveEvaluation::Collapse600msGroups(cLiveClickList& clickList) {
    // The prefix's groups were already collapsed and merged in Add; only the suffix is changed
    // here.
    m_eval.Collapse600msGroups(clickList.m_suffix);
}

void cLiveEvaluation::MergeCloseDisturbances(cLiveClickList& clickList) {
    m_eval.MergeCloseDisturbances(clickList.m_suffix);
}

ClickCounts cLiveEvaluation::CountClickClasses(const cLiveClickList& clickList) {
    ClickCounts counts;
    if (clickList.m_withPrefix) counts = Prefix(clickList.m_rules).counts;
    // The click rate follows from all the counts.
    counts += m_eval.CountClickClasses(clickList.m_suffix);
    return counts;
}

UpperQuartileOutcome cLiveEvaluation::EvaluateUpperQuartile(const cLiveClickList& clickList, float N,
                                                            float L) {
    int32_t clicksAboveLq = 0;
    const double Lq = m_eval.UpperQuartileLq(N, L);
    const float lq = static_cast<float>(Lq);
    int32_t total = 0;
    if (clickList.m_withPrefix) {
        const Outcome& p = Prefix(clickList.m_rules);
        // upper_bound finds the first level above lq, so this counts the levels strictly above it,
        // as the suffix loop below does.
        clicksAboveLq +=
            static_cast<int32_t>(p.levels.end() - std::upper_bound(p.levels.begin(), p.levels.end(), lq));
        // NaN levels count in the total but never as above Lq.
        total += static_cast<int32_t>(p.levels.size()) + p.unordered;
    }
    const std::vector<ClickRecord>& suffix = clickList.m_suffix;
    for (int32_t i = 0; i < UpperBound(suffix); ++i) {
        clicksAboveLq += lq < suffix[static_cast<std::size_t>(i)].sngLevelQP ? 1 : 0;
        ++total;
    }
    UpperQuartileOutcome q = m_eval.DecideUpperQuartileOfChannel(clicksAboveLq, total);
    q.Lq = Lq;
    return q;
}

bool cLiveEvaluation::Check600msRuleUsed(const cLiveClickList& clickList) {
    const int32_t prefixGroups = clickList.m_withPrefix ? Prefix(clickList.m_rules).groups : 0;
    if (prefixGroups == 0) return m_eval.Check600msRuleUsed(clickList.m_suffix);
    // The prefix's groups ahead of the suffix's, so that a second group is
    // reported as on the whole list.
    std::vector<ClickRecord> groups(static_cast<std::size_t>(prefixGroups));
    for (ClickRecord& g : groups)
        g.blnRule600 = true;
    for (const ClickRecord& r : clickList.m_suffix) {
        if (r.blnRule600) groups.push_back(r);
    }
    groups.emplace_back();
    return m_eval.Check600msRuleUsed(groups);
}

int32_t cLiveEvaluation::CountFridgePairs(const cLiveClickList& clickList) {
    int32_t pairs = m_eval.CountFridgePairs(clickList.m_suffix);
    if (clickList.m_withPrefix) pairs += Prefix(clickList.m_rules).pairs;
    return pairs;
}

void cLiveEvaluation::StoreClickList(cResultBuffer& buffer, const cLiveClickList& clickList) {
    // Without a prefix the suffix is the whole list; clearing m_storedIn makes the next prefixed
    // store write everything.
    if (!clickList.m_withPrefix) {
        buffer.StoreClickList(clickList.m_suffix);
        m_storedIn = nullptr;
        return;
    }
    const Outcome& p = Prefix(clickList.m_rules);
    const int32_t e = m_storedEntries;
    // The buffer still holds the prefix as last written only when all of these hold: same buffer
    // and rule set, no fewer prefix records now, at least as many entries, and the last prefix
    // entry unchanged in position and duration.
    const bool held = m_storedIn == &buffer && m_storedRules == clickList.m_rules &&
                      m_storedRecords <= UpperBound(p.list) && buffer.intClickPosCnt() >= e &&
                      (e == 0 || (buffer.lngClickPos(e - 1) == m_storedLastPos &&
                                  buffer.DurationOfClick(e - 1) == m_storedLastDuration));
    if (!held) {
        // The whole prefix is written again from scratch.
        buffer.StoreClickList(p.list);
    } else if (m_storedRecords < UpperBound(p.list)) {
        // The prefix grew: its new records' entries follow the stored ones.
        buffer.KeepClicks(e);
        buffer.AppendClickList(std::vector<ClickRecord>(p.list.begin() + m_storedRecords, p.list.end()));
    }
    // The bookkeeping follows each write; the entry count is read from the buffer and kept apart
    // from the record count.
    if (!held || m_storedRecords < UpperBound(p.list)) {
        m_storedIn = &buffer;
        m_storedRules = clickList.m_rules;
        m_storedRecords = UpperBound(p.list);
        m_storedEntries = buffer.intClickPosCnt();
        m_storedLastPos = m_storedEntries > 0 ? buffer.lngClickPos(m_storedEntries - 1) : 0;
        m_storedLastDuration = m_storedEntries > 0 ? buffer.DurationOfClick(m_storedEntries - 1) : 0;
    }
    // Any suffix appended last time is cut off, and the current suffix follows the prefix's
    // entries.
    buffer.KeepClicks(m_storedEntries);
    buffer.AppendClickList(clickList.m_suffix);
}

}  // namespace tarvex
