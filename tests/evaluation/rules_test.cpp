// Exception rules on hand-made click lists: (duration ms, separation ms).
#include "EvalFixture.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {

// Turns the switching-pair flag of each record below UpperBound(list) into 1 or 0, so a case can
// state its expected flags as a plain vector in record order.
std::vector<int32_t> FridgeFlags(const std::vector<ClickRecord>& list) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < UpperBound(list); ++i)
        out.push_back(list[i].blnFridgePair ? 1 : 0);
    return out;
}

// (record index, group count) of every record that starts a 600 ms group.
std::vector<std::pair<int32_t, int32_t>> Groups(const std::vector<ClickRecord>& list) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t i = 0; i < UpperBound(list); ++i) {
        if (list[i].blnRule600) out.emplace_back(i, list[i].lngGroupCount);
    }
    return out;
}

}  // namespace

TEST_F(EvalTest, FridgeRuleMarksIsolatedSwitchingPairs) {
    const struct {
        const char* name;
        std::vector<HandClick> clicks;
        float N;
        bool igniters;
        std::vector<int32_t> flags;
    } cases[] = {
        {"isolated pair", {{50, 100}, {50, 300}, {50, 0}}, 1, false, {1, 0, 0}},
        {"pair at the end of the list", {{50, 300}, {50, 100}, {50, 0}}, 1, false, {0, 1, 0}},
        {"N = 4.99 allows pairs", {{50, 100}, {50, 0}}, 4.99f, false, {1, 0}},
        {"N = 5 clears them", {{50, 100}, {50, 0}}, 5, false, {0, 0}},
        {"click 150 ms after the pair", {{50, 100}, {50, 150}, {50, 0}}, 1, false, {0, 0, 0}},
        {"click 150 ms before the pair", {{50, 150}, {50, 100}, {50, 300}, {50, 0}}, 1, false, {0, 0, 0, 0}},
        {"exactly 200 ms apart is close", {{50, 200}, {50, 0}}, 1, false, {1, 0}},
        {"a click over 200 ms", {{201, 100}, {50, 0}}, 1, false, {0, 0}},
        {"repetitive igniters", {{50, 100}, {50, 0}}, 1, true, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The state belongs to the fixture and lives through the whole loop, so every case sets
        // the igniter flag itself instead of inheriting the previous case's value.
        state.g_MeasSettings.m_blnRepetitiveIgniters = c.igniters;
        auto list = MakeClickList(c.clicks);
        // For N of 5 and more the first record starts out flagged, so the expected all-zero flags
        // show that ApplyFridgeRule clears an existing mark and does not merely leave it unset.
        if (c.N >= 5) list[0].blnFridgePair = true;  // must be cleared
        cEvaluation eval(state);
        const int32_t pairs = eval.ApplyFridgeRule(list, c.N);
        EXPECT_EQ(FridgeFlags(list), c.flags);
        // The count ApplyFridgeRule returns must agree with a fresh count over the marked list,
        // e.g. 1 for the isolated pair whose flags are {1, 0, 0}.
        const int32_t counted = eval.CountFridgePairs(list);
        EXPECT_EQ(counted, pairs);
    }
}

TEST_F(EvalTest, SixHundredMsRuleMarksOnlyTheFirstGroup) {
    const struct {
        const char* name;
        std::vector<HandClick> clicks;
        std::vector<std::pair<int32_t, int32_t>> groups;
    } cases[] = {
        {"three 20 ms clicks 100 ms apart", {{20, 100}, {20, 100}, {20, 0}}, {{0, 2}}},
        // Reaches 600 ms at the third record; the test restarts with the
        // third and fourth (350 ms).
        {"four 100 ms clicks 150 ms apart", {{100, 150}, {100, 150}, {100, 150}, {100, 0}}, {{2, 1}}},
        {"a second group is not marked", {{20, 100}, {20, 300}, {20, 100}, {20, 0}}, {{0, 1}}},
        {"span of 600 ms is too long", {{200, 199}, {201, 0}}, {}},
        {"no close clicks", {{20, 300}, {20, 0}}, {}},
    };
    // Durations and separations add up along a run: three 20 ms clicks 100 ms apart span 20 + 100
    // + 20 + 100 + 20 = 260 ms and form a group with count 2 at record 0, while 200 + 199 + 201 =
    // 600 ms is already too long to form one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = MakeClickList(c.clicks);
        cEvaluation eval(state);
        eval.Apply600msRule(list);
        EXPECT_EQ(Groups(list), c.groups);
    }

    // With repetitive igniters set, the same three-click list that forms a group in the first case
    // gets no mark at all.
    state.g_MeasSettings.m_blnRepetitiveIgniters = true;
    auto list = MakeClickList({{20, 100}, {20, 100}, {20, 0}});
    cEvaluation(state).Apply600msRule(list);
    EXPECT_TRUE(Groups(list).empty());
}

TEST_F(EvalTest, SixHundredMsRuleSkipsSwitchingPairs) {
    auto list = MakeClickList({{20, 100}, {20, 300}, {20, 100}, {20, 100}, {20, 0}});
    // Record 0 is a switching pair, so the close run of records 0 and 1 is passed over and the
    // first marked group starts at record 2, taking records 3 and 4 (count 2).
    list[0].blnFridgePair = true;
    cEvaluation(state).Apply600msRule(list);
    EXPECT_EQ(Groups(list), (std::vector<std::pair<int32_t, int32_t>>{{2, 2}}));
}

TEST_F(EvalTest, CollapsedGroupIsStoredAsOneClickOfType2AndRule2) {
    auto list = MakeClickList({{20, 100, 70}, {20, 100, 74}, {20, 400, 74}, {5, 0, 80}});
    list[1].lngQPPeakPos = 1111;
    list[2].lngQPPeakPos = 2222;
    cEvaluation eval(state);
    eval.Apply600msRule(list);
    ASSERT_EQ(Groups(list), (std::vector<std::pair<int32_t, int32_t>>{{0, 2}}));
    // Group 0 with count 2 folds records 0 to 2 into record 0, so 4 records become 2: duration 260
    // ms from the first start to the third end, separation 400 from the third record, the highest
    // level of 70, 74 and 74, and the peak position of record 1, the first at that level.
    eval.Collapse600msGroups(list);
    ASSERT_EQ(UpperBound(list), 2);
    EXPECT_FLOAT_EQ(list[0].sngDuration, 260);
    EXPECT_FLOAT_EQ(list[0].sngSeparation, 400);
    EXPECT_FLOAT_EQ(list[0].sngLevelQP, 74);
    EXPECT_EQ(list[0].lngQPPeakPos, 1111);  // the first of equal levels
    EXPECT_EQ(list[0].lngGroupCount, 0);
    EXPECT_TRUE(list[0].blnRule600);
    EXPECT_TRUE(eval.Check600msRuleUsed(list));

    // The 260 ms collapsed click counts in the 20 ms class and the 5 ms click in the 10 ms class.
    const ClickCounts counts = eval.CountClickClasses(list);
    EXPECT_EQ(counts.Clicks20ms, 1);
    EXPECT_EQ(counts.Clicks10ms, 1);

    Buffer(1).StoreClickList(list);
    ASSERT_EQ(Buffer(1).intClickPosCnt(), 2);
    EXPECT_EQ(Buffer(1).bytClickType(0), 2);
    EXPECT_EQ(Buffer(1).UsedRule(0), 2);
    EXPECT_FLOAT_EQ(Buffer(1).DurationOfClick(0), 260);
}

TEST_F(EvalTest, SecondMarkedGroupIsReported) {
    std::vector<ErrorReport> reports;
    SetReportObserver([&](const ErrorReport& r) { reports.push_back(r); });
    auto list = MakeClickList({{20, 300}, {20, 300}, {20, 300}, {20, 0}});
    // Three marks where only one group is allowed: Check600msRuleUsed still returns true but
    // raises one report for each mark after the first, two in all, and the first is checked for
    // its text, style 1 and title.
    for (int i = 0; i < 3; ++i)
        list[i].blnRule600 = true;
    EXPECT_TRUE(cEvaluation(state).Check600msRuleUsed(list));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].text, "600ms Rule can only be applyed once!");
    EXPECT_EQ(reports[0].style, 1);
    EXPECT_EQ(reports[0].title, "ERROR");
}

TEST_F(EvalTest, HasOnlyClicks) {
    const struct {
        const char* name;
        std::vector<HandClick> clicks;
        int fridgeAt;  // -1: none
        int groupAt;   // -1: none; the group holds the next record
        bool onlyClicks;
    } cases[] = {
        {"empty list", {}, -1, -1, true},
        {"isolated clicks", {{20, 300}, {200, 0}}, -1, -1, true},
        {"one continuous disturbance", {{201, 0}}, -1, -1, false},
        {"a close pair", {{20, 100}, {20, 0}}, -1, -1, false},
        {"the only close pair is a switching pair", {{20, 100}, {20, 0}}, 0, -1, true},
        {"a 600 ms group", {{20, 100}, {20, 300}, {20, 0}}, -1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = MakeClickList(c.clicks);
        // Marks are set by hand to test HasOnlyClicks alone: a close pair stops the list from
        // counting as clicks only unless it is a switching pair or lies in a 600 ms group, and a
        // single 201 ms disturbance stops it too.
        if (c.fridgeAt >= 0) list[c.fridgeAt].blnFridgePair = true;
        if (c.groupAt >= 0) {
            list[c.groupAt].blnRule600 = true;
            list[c.groupAt].lngGroupCount = 1;
        }
        const bool result = cEvaluation(state).HasOnlyClicks(list);
        EXPECT_EQ(result, c.onlyClicks);
    }
}

TEST_F(EvalTest, ShortClickPattern) {
    const struct {
        ClickCounts counts;
        bool result;
    } cases[] = {
        {{9, 1, 0, 0}, true}, {{8, 2, 0, 0}, false}, {{9, 0, 1, 0}, false},
        {{0, 0, 0, 0}, true}, {{0, 0, 0, 1}, false}, {{0, 3, 0, 0}, false},
    };
    // Counts are given as Clicks10ms, Clicks10_20ms, Clicks20ms, ContDist; nine short clicks plus
    // one 10–20 ms click pass, two 10–20 ms clicks fail, and a 20 ms click or a continuous
    // disturbance fails in these cases.
    for (const auto& c : cases) {
        const bool result = cEvaluation(state).IsShortClickPattern(c.counts);
        EXPECT_EQ(result, c.result) << c.counts.Clicks10ms << "/" << c.counts.Clicks10_20ms << "/"
                                    << c.counts.Clicks20ms << "/" << c.counts.ContDist;
    }
}
