// Detection and classification on hand-made PK/QP sequences (2 samples per ms,
// limit 66 dBuV unless a case says otherwise).
#include "EvalFixture.h"

using namespace tarvex;
using namespace tarvex::test;

using SpanList = std::vector<std::pair<int32_t, int32_t>>;

TEST_F(EvalTest, ThresholdIsStrictlyAboveLimitPlusMargin) {
    const struct {
        float pk;
        double margin;
        size_t records;
    } cases[] = {{66.0f, 0, 0}, {66.01f, 0, 1}, {72.0f, 6, 0}, {72.5f, 6, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pk " << c.pk << " margin " << c.margin);
        Configure(false);
        const auto list = Detect(Trace(4000).Burst(1000, 20, c.pk, 70), 66, c.margin);
        EXPECT_EQ(static_cast<size_t>(UpperBound(list)), c.records);
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list.back().PPosition, 0) << "the list ends with an empty record";
    }
}

TEST_F(EvalTest, QPOnsetIsSearchedUpTo500msAfterTheBurst) {
    // Burst on samples 1000..1019 with the QP trace at the floor; one QP sample
    // above L at `at`. 500 ms are 1000 samples after the last PK sample.
    const struct {
        int32_t at;
        int32_t onset;  // 0: no disturbance
    } cases[] = {{1000, 1000}, {2019, 2019}, {2020, 0}, {999, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        Configure(false);
        Trace t(4000);
        t.Burst(1000, 20, 80, kFloor);
        t.qp[c.at] = 70;
        const auto list = Detect(t);
        if (c.onset == 0) {
            EXPECT_EQ(UpperBound(list), 0);
        } else {
            ASSERT_EQ(UpperBound(list), 1);
            EXPECT_EQ(list[0].QPosition, c.onset);
        }
    }
}

TEST_F(EvalTest, BurstsWithin200msOfAnEarlierStartBecomeOneRecord) {
    const struct {
        int32_t secondLength;
        SpanList spans;
    } cases[] = {
        {21, {{1000, 1400}}},                // span exactly 200 ms: merged
        {22, {{1000, 1009}, {1380, 1401}}},  // 200.5 ms: two records
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secondLength);
        Configure(false);
        const auto list = Detect(Trace(4000).Burst(1000, 10).Burst(1380, c.secondLength));
        EXPECT_EQ(Spans(list), c.spans);
    }
}

TEST_F(EvalTest, TwoShortClicks150msApartGiveOne160msRecordCountedOver20ms) {
    Trace t(4000);
    t.Click(500, 5).Click(500 + 5 + 150, 5);
    const auto list = Detect(t);
    ASSERT_EQ(UpperBound(list), 1);
    EXPECT_DOUBLE_EQ(list[0].Duration, 160);

    cEvaluation eval(state);
    std::vector<ClickRecord> clicks(1);
    double N = 0;
    eval.BuildClickList(clicks, N, list, 0.5f);
    const ClickCounts counts = eval.CountClickClasses(clicks);
    EXPECT_EQ(counts.Clicks20ms, 1);
    EXPECT_EQ(counts.Clicks(), 1);
}

TEST_F(EvalTest, DisturbanceOpenAtTheEndIsClosedAtTheLastSample) {
    // Stored samples end inside the burst: closed on the last one and kept.
    EXPECT_EQ(Spans(Detect(Trace(4000).Burst(3990, 10))), (SpanList{{3990, 3999}}));

    // A two-second test is 4000 samples: a burst across that point ends at
    // sample 3999, and nothing after it starts a disturbance.
    Configure(false);
    state.g_MeasSettings.Duration_m = 0;
    state.g_MeasSettings.Duration_s = 2;
    EXPECT_EQ(Spans(Detect(Trace(6000).Burst(3990, 20).Burst(4500, 10))), (SpanList{{3990, 3999}}));
}

TEST_F(EvalTest, QPPeakFollowsTheRisingCurveButNotPastTheNextStart) {
    Trace t(6000);
    t.Burst(1000, 20);
    t.Burst(1450, 10);  // starts 225 ms later: its own record
    for (int i = 1000; i < 2000; ++i)
        t.qp[i] = 70;
    t.qp[1010] = 72;  // the highest level inside the first burst
    for (int i = 1011; i < 2000; ++i)
        t.qp[i] = 72;
    const auto list = Detect(t);
    ASSERT_EQ(UpperBound(list), 2);
    EXPECT_EQ(list[0].QPosition, 1000);
    EXPECT_EQ(list[0].QPeakPosition, 1450);  // flat curve followed up to the next start
    EXPECT_FLOAT_EQ(list[0].ValueQP, 72);
    EXPECT_EQ(list[1].QPeakPosition, 1999);  // the last record follows it to its end
    EXPECT_DOUBLE_EQ(list[0].Duration, 10);
}

TEST_F(EvalTest, QPRiseInsideTheNextDisturbanceDropsTheRecord) {
    // The first burst's QP stays low; the onset found belongs to the second
    // burst, which starts 300 ms later.
    Trace t(6000);
    t.Burst(1000, 10, 80, kFloor);
    t.Burst(1600, 10, 80, kFloor);
    for (int i = 1601; i < 1610; ++i)
        t.qp[i] = 70;
    EXPECT_EQ(Spans(Detect(t)), (SpanList{{1600, 1609}}));
}

TEST_F(EvalTest, DisturbanceAtSampleZeroIsDetectedButNotClassified) {
    Trace t(4000);
    t.Burst(0, 20);
    t.qp[0] = kFloor;  // an onset at index 0 would count as none
    const auto list = Detect(t);
    ASSERT_EQ(UpperBound(list), 1);
    EXPECT_EQ(list[0].PPosition, 0);

    cEvaluation eval(state);
    std::vector<ClickRecord> clicks(1);
    double N = 0;
    eval.BuildClickList(clicks, N, list, 0.5f);
    EXPECT_EQ(UpperBound(clicks), 0);
    EXPECT_DOUBLE_EQ(N, 1.0);  // the raw rate counts it

    // QP above L at index 0 itself: the onset found there reads as "never",
    // so the record is dropped although the QP stays above L.
    Configure(false);
    EXPECT_EQ(UpperBound(Detect(Trace(4000).Burst(0, 20))), 0);
}

TEST_F(EvalTest, ProgressWindowAndAbort) {
    Trace t(4000);
    t.Burst(1000, 20);
    auto list = Detect(t);
    EXPECT_EQ(wait.message, "Calculating clicks...");
    EXPECT_FALSE(wait.visible);
    EXPECT_EQ(UpperBound(list), 1);

    // An abort before the first sample: nothing read, nothing found, and the
    // steps after the pass still run.
    Configure(false);
    wait.abortOnShow = true;
    list = Detect(t);
    EXPECT_EQ(UpperBound(list), 0);
    EXPECT_FALSE(wait.visible);
}

TEST_F(EvalTest, ElapsedSecondsZeroLeavesTheClickListAsPassed) {
    state.ElapsedSeconds = 0;
    const auto list = Detect(Trace(4000).Burst(1000, 20));
    cEvaluation eval(state);
    std::vector<ClickRecord> clicks(1);
    double N = 0;
    eval.BuildClickList(clicks, N, list, 0.5f);
    EXPECT_EQ(UpperBound(clicks), 0);
    EXPECT_EQ(N, 0);
}

TEST_F(EvalTest, BuildClickListDurationsSeparationsAndRawRate) {
    const auto list = Detect(Trace(8000).Burst(1000, 20).Burst(2000, 40).Burst(5000, 3));
    cEvaluation eval(state);
    std::vector<ClickRecord> clicks(1);
    double N = 0;
    state.ElapsedSeconds = 7;  // 3 / (7 / 60) = 25.714... -> 25.71
    eval.BuildClickList(clicks, N, list, 0.5f);
    ASSERT_EQ(UpperBound(clicks), 3);
    EXPECT_FLOAT_EQ(clicks[0].sngDuration, 10);
    EXPECT_FLOAT_EQ(clicks[0].sngSeparation, 490);  // samples 1020..1999
    EXPECT_FLOAT_EQ(clicks[1].sngDuration, 20);
    EXPECT_FLOAT_EQ(clicks[1].sngSeparation, 1480);
    EXPECT_FLOAT_EQ(clicks[2].sngDuration, 1.5);
    EXPECT_FLOAT_EQ(clicks[2].sngSeparation, 0);
    EXPECT_DOUBLE_EQ(N, 25.71);
}

// Counting, with the edition's 10 ms boundary.
TEST_F(EvalTest, CountClickClasses) {
    const struct {
        int edition;  // m_FDType
        std::vector<HandClick> clicks;
        std::vector<bool> fridge;  // blnFridgePair per record
        std::array<int32_t, 4> counts;
    } cases[] = {
        {2, {{5, 0}}, {}, {1, 0, 0, 0}},
        {2, {{10, 0}}, {}, {1, 0, 0, 0}},  // Ed. 7: 10 ms is not longer than 10 ms
        {0, {{10, 0}}, {}, {1, 0, 0, 0}},  // Ed. 6 likewise
        {1, {{10, 0}}, {}, {0, 1, 0, 0}},  // Ed. 5: it is
        {2, {{20, 0}}, {}, {0, 1, 0, 0}},
        {2, {{20.5f, 0}}, {}, {0, 0, 1, 0}},
        {2, {{200, 0}}, {}, {0, 0, 1, 0}},
        {2, {{200.5f, 0}}, {}, {0, 0, 0, 1}},
        {2, {{5, 200}, {5, 0}}, {}, {0, 0, 0, 1}},  // 200 ms apart: a close pair
        {2, {{5, 200.5f}, {5, 0}}, {}, {2, 0, 0, 0}},
        {2, {{5, 150}, {15, 0}}, {true, false}, {1, 1, 0, 0}},  // a switching pair: two clicks
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "edition " << c.edition << " first " << c.clicks[0].duration);
        state.g_MeasSettings.m_FDType = c.edition;
        auto list = MakeClickList(c.clicks);
        for (size_t i = 0; i < c.fridge.size(); ++i)
            list[i].blnFridgePair = c.fridge[i];
        cEvaluation eval(state);
        const ClickCounts counts = eval.CountClickClasses(list);
        const double N = eval.ClickRate(counts);
        EXPECT_EQ((std::array<int32_t, 4>{counts.Clicks10ms, counts.Clicks10_20ms, counts.Clicks20ms,
                                          counts.ContDist}),
                  c.counts);
        EXPECT_DOUBLE_EQ(N, counts.Clicks() / 60.0 * 60);
    }
}

TEST_F(EvalTest, MergeCloseDisturbancesJoinsRunsUnder200ms) {
    cEvaluation eval(state);
    // Two 100 ms clicks 150 ms apart: one record of 350 ms, a continuous disturbance.
    auto list = MakeClickList({{100, 150, 70}, {100, 0, 75}});
    eval.MergeCloseDisturbances(list);
    ASSERT_EQ(UpperBound(list), 1);
    EXPECT_FLOAT_EQ(list[0].sngDuration, 350);
    EXPECT_FLOAT_EQ(list[0].sngLevelQP, 75);  // the higher level of the run
    EXPECT_EQ(list[0].lngStartPos, 1000);
    const ClickCounts counts = eval.CountClickClasses(list);
    EXPECT_EQ(counts.ContDist, 1);

    // Exactly 200 ms apart stays two records.
    list = MakeClickList({{100, 200}, {100, 0}});
    eval.MergeCloseDisturbances(list);
    EXPECT_EQ(UpperBound(list), 2);

    // A switching pair is not merged; the run before it takes it as its end.
    list = MakeClickList({{10, 100}, {10, 100}, {10, 300}, {10, 0}});
    list[1].blnFridgePair = true;
    eval.MergeCloseDisturbances(list);
    ASSERT_EQ(UpperBound(list), 3);
    EXPECT_FLOAT_EQ(list[0].sngDuration, 120);  // starts 220 samples apart, plus 10 ms
    EXPECT_FLOAT_EQ(list[0].sngSeparation, 100);
}
