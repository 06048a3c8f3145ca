#pragma once
// The steps of the decision flow after detection: the exception rules, the
// click classes, Lq and the upper-quartile test, as functions over a click
// list (see Evaluation.h for its shape) and the settings. They read nothing
// else; what a step needs from elsewhere (the data time, channel 2's count)
// its caller passes in.
#include <cstdint>
#include <vector>

#include "evaluation/Evaluation.h"

namespace tarvex {

class cMeasSettings;

// ---- click classes ----

// Whether a click of `duration` ms counts as longer than 10 ms in the
// settings' edition.
bool IsLongerThan10ms(double duration, const cMeasSettings& settings);
// Joins runs of records less than 200 ms apart into one record, switching
// pairs and 600 ms groups apart.
void MergeCloseDisturbances(std::vector<ClickRecord>& clickList, const cMeasSettings& settings);
// The classes of the list's records.
ClickCounts CountClickClasses(const std::vector<ClickRecord>& clickList, const cMeasSettings& settings);
// The click rate per minute of `counts` over `elapsedSeconds` of data; 0
// without data time.
double ClickRate(const ClickCounts& counts, int32_t elapsedSeconds);

// ---- exception rules ----

// Marks the isolated switching pairs (none from a click rate N of 5 on, or
// with repetitive igniters) and returns how many the list holds.
int32_t ApplyFridgeRule(std::vector<ClickRecord>& clickList, float N, const cMeasSettings& settings);
// Marks the list's first 600 ms group (none with repetitive igniters).
void Apply600msRule(std::vector<ClickRecord>& clickList, const cMeasSettings& settings);
// Whether every record is an isolated click, a switching pair or a marked
// 600 ms group.
bool HasOnlyClicks(const std::vector<ClickRecord>& clickList);
// Replaces each marked 600 ms group by one record spanning it.
void Collapse600msGroups(std::vector<ClickRecord>& clickList, const cMeasSettings& settings);
// Whether a 600 ms group is marked; reports each group after the first.
bool Check600msRuleUsed(const std::vector<ClickRecord>& clickList);
int32_t CountFridgePairs(const std::vector<ClickRecord>& clickList);
// Nothing but clicks up to 20 ms, at least nine in ten of them up to 10 ms.
bool IsShortClickPattern(const ClickCounts& counts);

// ---- Lq and upper quartile ----

double CalcLqValue(double N, double L, const cMeasSettings& settings);
// The Lq that the upper-quartile test compares the levels with: lowered by
// 0.05 and rounded to one decimal.
double UpperQuartileLq(float N, float L, const cMeasSettings& settings);
// The upper-quartile test from the number of records above Lq and the
// number it is measured against: all of the channel's records, or, for a
// channel that follows channel 2 (`followsChannel2`), channel 2's click count
// as its caller read it, which also makes the allowed number fixed. Fills all
// but Lq.
UpperQuartileOutcome DecideUpperQuartile(int32_t clicksAboveLq, int32_t total, bool followsChannel2,
                                         const cMeasSettings& settings);

}  // namespace tarvex
