// The final analysis: Lq, the upper-quartile test, the decision route, what is
// stored and shown, and the end-of-measurement loop over the channels.
#include <cmath>

#include "EvalFixture.h"
#include "evaluation/ClickRules.h"
#include "evaluation/RouteFlags.h"

using namespace tarvex;
using namespace tarvex::test;

using Route = std::vector<int>;

namespace {

// Click list of `n` isolated clicks, `above` of them with a QP peak of 80 and
// the others 50.
std::vector<ClickRecord> IsolatedClicks(int n, int above) {
    std::vector<HandClick> clicks;
    for (int i = 0; i < n; ++i)
        clicks.push_back({5, i + 1 < n ? 1000.0f : 0.0f, i < above ? 80.0f : 50.0f});
    return MakeClickList(clicks);
}

}  // namespace

TEST_F(EvalTest, CalcLqValue) {
    cEvaluation eval(state);
    EXPECT_NEAR(eval.CalcLqValue(10, 60), 69.5424250943932, 1e-12);
    EXPECT_DOUBLE_EQ(eval.CalcLqValue(30, 60), 60);
    EXPECT_DOUBLE_EQ(eval.CalcLqValue(0.2, 60), 104);  // N = 0.2 is not above 0.2
    EXPECT_DOUBLE_EQ(eval.CalcLqValue(0, 60), 104);
    state.g_MeasSettings.m_blnRepetitiveIgniters = true;
    EXPECT_DOUBLE_EQ(eval.CalcLqValue(10, 60), 84);
    EXPECT_DOUBLE_EQ(eval.CalcLqValue(0.1, 60), 84);
}

TEST_F(EvalTest, UpperQuartileLqIsLoweredAndRoundedToOneDecimal) {
    // L = 60, N = 10: 69.542... gives Lq 69.5; a peak of 69.5 is not above it.
    const struct {
        float level;
        int32_t above;
    } cases[] = {{69.5f, 0}, {69.51f, 1}};
    for (const auto& c : cases) {
        auto list = MakeClickList({{5, 0, c.level}});
        const auto [Lq, X, above, result, xIsMaximum] =
            cEvaluation(state).EvaluateUpperQuartile(list, 10, 60);
        EXPECT_DOUBLE_EQ(Lq, 69.5);
        EXPECT_EQ(above, c.above);
    }
}

TEST_F(EvalTest, UpperQuartileAllowsAQuarterOfTheClicksAboveLq) {
    const struct {
        int above;
        bool passed;
        int32_t X;
    } cases[] = {{2, true, 25}, {3, false, 38}, {0, true, 0}};  // 37.5 rounds to 38
    for (const auto& c : cases) {
        auto list = IsolatedClicks(8, c.above);
        cEvaluation eval(state);
        eval.SetResultBuffer(Buffer(1));
        const auto [Lq, X, above, result, xIsMaximum] = eval.EvaluateUpperQuartile(list, 10, 66);
        EXPECT_EQ(result, c.passed) << c.above;
        EXPECT_EQ(X, c.X) << c.above;
        EXPECT_EQ(above, c.above);
    }

    // Interpretation 2, one channel above 500 kHz: the user's maximum, shown as X.
    state.g_MeasSettings.m_Interpretation = 2;
    state.g_MeasSettings.GetChannelMeasSetting(1).SetFrequency_kHz(1400);
    state.g_MeasSettings.m_lngInterpretation2 = 3;
    auto list = IsolatedClicks(8, 3);
    cEvaluation eval(state);
    eval.SetResultBuffer(Buffer(1));
    const auto [Lq, X, above, result, xIsMaximum] = eval.EvaluateUpperQuartile(list, 10, 66);
    EXPECT_TRUE(result);
    EXPECT_EQ(X, 3);
}

// The decision itself takes the number it counts against from its caller:
// for a channel that follows channel 2, channel 2's click count.
TEST_F(EvalTest, UpperQuartileDecisionAgainstChannel2sCount) {
    const struct {
        const char* name;
        int32_t above, total;
        bool follows, passed;
        int32_t X;
    } cases[] = {
        {"own records, a percentage", 2, 8, false, true, 25},
        {"channel 2's count fixes the maximum", 2, 8, true, true, 2},
        {"one more than channel 2 allows", 3, 8, true, false, 2},
        {"no records at all", 0, 0, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UpperQuartileOutcome q = DecideUpperQuartile(c.above, c.total, c.follows, state.g_MeasSettings);
        EXPECT_EQ(q.passed, c.passed);
        EXPECT_EQ(q.X, c.X);
        EXPECT_EQ(q.xIsMaximum, c.follows);
        EXPECT_EQ(q.clicksAboveLq, c.above);
    }

    // Channel 3 of four under interpretation 2 reads channel 2's stored count;
    // without channel 2 it reports that and counts against its own records,
    // the maximum still fixed.
    Configure(true);
    state.g_MeasSettings.m_Interpretation = 2;
    Buffer(2).m_TestResults.m_lng_Clicks10ms = 12;
    cEvaluation eval(state);
    eval.SetResultBuffer(Buffer(3));
    UpperQuartileOutcome q = eval.DecideUpperQuartileOfChannel(3, 8);
    EXPECT_TRUE(q.passed);
    EXPECT_EQ(q.X, 3);
    EXPECT_TRUE(q.xIsMaximum);

    std::vector<ErrorReport> reports;
    SetReportObserver([&](const ErrorReport& r) { reports.push_back(r); });
    state.g_ResultBuffer[2].reset();
    q = eval.DecideUpperQuartileOfChannel(3, 8);
    EXPECT_FALSE(q.passed);
    EXPECT_EQ(q.X, 2);
    EXPECT_TRUE(q.xIsMaximum);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].title, "Error!");
}

TEST_F(EvalTest, ChannelWithoutDisturbancesPasses) {
    Store(1, Trace(4000));
    Analyse(1);
    const cTestResults& t = Buffer(1).m_TestResults;
    EXPECT_EQ(t.m_eTestStatus, kStatusPassed);
    EXPECT_TRUE(t.m_blnValid);
    EXPECT_EQ(t.m_dbl_ClickRate, 0);
    EXPECT_EQ(RouteOf(1), (Route{0, 1, 2, 8, 12, 13, 16, 19, 23, 24, 27, 28, 42, 43}));
    EXPECT_EQ(Buffer(1).intClickPosCnt(), 0);

    // Counting switching operations (the settings' N type, not the grid's
    // button) drops flags 1, 2 and 8.
    state.g_MeasSettings.N_Type = 2;
    Analyse(1);
    EXPECT_EQ(RouteOf(1), (Route{0, 12, 13, 16, 19, 23, 24, 27, 28, 42, 43}));
}

TEST_F(EvalTest, DecisionRouteByClickRate) {
    // No disturbances; N is entered by the user.
    const Route high{1, 2, 8, 9, 10, 42};
    const Route upperQuartile{0, 1, 2, 8, 12, 13, 16, 19, 23, 24, 26, 33, 34, 35, 36, 37, 40, 41, 42, 43, 44};
    const Route lowN{0, 1, 2, 8, 12, 13, 16, 19, 23, 24, 27, 28, 42, 43};
    const struct {
        double N;
        bool igniters;
        int32_t status;
        Route route;
    } cases[] = {
        {30, false, kStatusFailed, high},
        {29.99, false, kStatusPassed, upperQuartile},
        {30, true, kStatusPassed, upperQuartile},
        {5, false, kStatusPassed, lowN},
        {5.01, false, kStatusPassed, upperQuartile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "N " << c.N << (c.igniters ? " igniters" : ""));
        Configure(false);
        Store(1, Trace(2000));
        state.g_MeasSettings.N_Type = 1;
        state.g_MeasSettings.SetdblUserDefinedClickRate(c.N);
        state.g_MeasSettings.m_blnRepetitiveIgniters = c.igniters;
        Analyse(1);
        const cTestResults& t = Buffer(1).m_TestResults;
        EXPECT_EQ(t.m_eTestStatus, c.status);
        EXPECT_EQ(RouteOf(1), c.route);
        EXPECT_DOUBLE_EQ(t.m_dbl_ClickRate, static_cast<float>(c.N));
    }
}

TEST_F(EvalTest, ContinuousDisturbanceFailsWithoutUpperQuartileTest) {
    Store(1, Trace(8000).Click(1000, 300));
    Analyse(1);
    const cTestResults& t = Buffer(1).m_TestResults;
    EXPECT_EQ(t.m_eTestStatus, kStatusFailed);
    EXPECT_EQ(RouteOf(1), (Route{1, 2, 8, 12, 13, 16, 17, 18, 21, 22, 42}));
    EXPECT_EQ(t.m_lng_ContDist, 1);
    EXPECT_EQ(t.m_dbl_ClickRate, 0);    // continuous disturbances are not clicks
    EXPECT_DOUBLE_EQ(t.m_dbl_Lq, 110);  // CalcLqValue(0, 66), not lowered
    EXPECT_EQ(t.m_lngClicksLqNumber, 0);
    EXPECT_EQ(t.m_dblClicksLqPrcnt, 0);
    ASSERT_EQ(Buffer(1).intClickPosCnt(), 1);
    EXPECT_EQ(Buffer(1).bytClickType(0), 3);
    EXPECT_EQ(Buffer(1).lngClickPos(0), 2000);
    EXPECT_FLOAT_EQ(Buffer(1).DurationOfClick(0), 300);

    // Lq of a decided channel is rounded to two decimals: N = 10 from the user.
    Configure(false);
    Store(1, Trace(8000).Click(1000, 300));
    state.g_MeasSettings.N_Type = 1;
    state.g_MeasSettings.SetdblUserDefinedClickRate(10);
    Analyse(1);
    EXPECT_DOUBLE_EQ(Buffer(1).m_TestResults.m_dbl_Lq, static_cast<float>(75.54));
}

TEST_F(EvalTest, ClicksAboveLqDecideAfterTheShortClickTest) {
    // Eight 30 ms clicks, two seconds apart, in one minute: N = 8, no short
    // pattern (clicks over 20 ms). With L = 66 Lq is 77.4; three peaks of 80
    // are more than a quarter.
    for (int above : {2, 3}) {
        SCOPED_TRACE(above);
        Configure(false);
        Trace t(40000);
        for (int i = 0; i < 8; ++i)
            t.Click(500 + 2000.0 * i, 30, i < above ? 80.0f : 70.0f);
        Store(1, t);
        Analyse(1);
        const cTestResults& r = Buffer(1).m_TestResults;
        EXPECT_EQ(r.m_lng_Clicks20ms, 8);
        EXPECT_DOUBLE_EQ(r.m_dbl_ClickRate, 8);
        EXPECT_DOUBLE_EQ(r.m_dbl_Lq, static_cast<float>(77.4));
        EXPECT_EQ(r.m_lngClicksLqNumber, above);
        EXPECT_EQ(r.m_eTestStatus, above == 2 ? kStatusPassed : kStatusFailed);
        const Route route =
            above == 2 ? Route{0, 1, 2, 8, 12, 13, 16, 19, 25, 33, 34, 35, 36, 37, 40, 41, 42, 43, 44}
                       : Route{1, 2, 8, 12, 13, 16, 19, 25, 33, 34, 35, 36, 37, 38, 39, 42, 43, 44};
        EXPECT_EQ(RouteOf(1), route);
        EXPECT_DOUBLE_EQ(r.m_dblClicksLqPrcnt, above == 2 ? 25 : 38);
        EXPECT_EQ(grid.rows[1].clicks, "8");
        EXPECT_EQ(grid.rows[1].clickRate, "8.00");
        EXPECT_EQ(grid.rows[1].lq, "77.4");
        EXPECT_EQ(grid.rows[1].limit, "66");
        EXPECT_EQ(grid.rows[1].clicksAboveLqPercent, above == 2 ? "25" : "38");
        EXPECT_EQ(grid.caption, "Final Analysis");
        const auto& fd = r.GetClickrateFD();
        EXPECT_DOUBLE_EQ(fd[0], 8);
        EXPECT_DOUBLE_EQ(fd[3], 8);
    }
}

TEST_F(EvalTest, TenMsClickTypeAndClassByEdition) {
    const struct {
        int edition;
        int32_t c10, c10_20;
    } cases[] = {{0, 1, 0}, {1, 0, 1}, {2, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edition);
        Configure(false);
        state.g_MeasSettings.m_FDType = c.edition;
        Store(1, Trace(4000).Click(100, 10));
        Analyse(1);
        EXPECT_EQ(Buffer(1).m_TestResults.m_lng_Clicks10ms, c.c10);
        EXPECT_EQ(Buffer(1).m_TestResults.m_lng_Clicks10_20ms, c.c10_20);
        ASSERT_EQ(Buffer(1).intClickPosCnt(), 1);
        EXPECT_EQ(Buffer(1).bytClickType(0), 1);
        EXPECT_EQ(Buffer(1).lngClickPos(0), 10);  // a start up to sample 400 is stored as 10
    }
}

TEST_F(EvalTest, SwitchingPairWithRulesPasses) {
    // Two 50 ms clicks 120 ms apart, alone: a fridge pair (N = 2 < 5), two clicks.
    Store(1, Trace(8000).Click(1000, 50).Click(1170, 50));
    Analyse(1);
    const cTestResults& t = Buffer(1).m_TestResults;
    EXPECT_EQ(t.m_lngNumFridgeRules, 1);
    EXPECT_EQ(t.m_lng_Clicks20ms, 2);
    EXPECT_EQ(t.m_eTestStatus, kStatusPassed);
    EXPECT_EQ(RouteOf(1),
              (Route{0, 1, 2, 8, 12, 13, 16, 17, 18, 20, 25, 33, 34, 35, 36, 37, 40, 41, 42, 43, 44}));
    ASSERT_EQ(Buffer(1).intClickPosCnt(), 2);
    EXPECT_EQ(Buffer(1).UsedRule(0), 1);
    EXPECT_EQ(Buffer(1).UsedRule(1), 0);

    // Repetitive igniters: no pair, so the close pair fails the channel.
    Configure(false);
    state.g_MeasSettings.m_blnRepetitiveIgniters = true;
    Store(1, Trace(8000).Click(1000, 50).Click(1170, 50));
    Analyse(1);
    EXPECT_EQ(Buffer(1).m_TestResults.m_lngNumFridgeRules, 0);
    EXPECT_EQ(Buffer(1).m_TestResults.m_eTestStatus, kStatusFailed);
    EXPECT_EQ(RouteOf(1), (Route{1, 2, 8, 12, 13, 16, 17, 18, 21, 22, 42}));
}

TEST_F(EvalTest, RepetitiveIgnitersStoreLongestClickAndShortestSeparation) {
    state.g_MeasSettings.m_blnRepetitiveIgniters = true;
    // 2000..2099, 4200..4319, 5740..5819: separations 1050 and 710 ms.
    Store(1, Trace(8000).Click(1000, 50).Click(2100, 60).Click(2870, 40));
    Analyse(1);
    const cTestResults& r = Buffer(1).m_TestResults;
    EXPECT_EQ(r.m_eTestStatus, kStatusPassed);
    EXPECT_DOUBLE_EQ(r.m_dblLongestDurationOfClick, 60);
    EXPECT_DOUBLE_EQ(r.m_dblShortestDurationOfSeparation, 710);
    EXPECT_FALSE(r.m_blnRule600Used);
}

TEST_F(EvalTest, FourChannelsUnderInterpretation2UseChannel2) {
    Configure(true);
    auto& s = state.g_MeasSettings;
    s.m_FDType = 0;
    s.m_Interpretation = 2;
    // Channel 2: eight 30 ms clicks in a minute (N = 8). Channel 3: one click
    // above its Lq. Channel 4: nothing.
    Trace two(40000);
    for (int i = 0; i < 8; ++i)
        two.Click(500 + 2000.0 * i, 30, 60);
    Store(1, Trace(40000));
    Store(2, two);
    Store(3, Trace(40000).Click(500, 30, 90));
    Store(4, Trace(40000));
    AnalyseAllChannels(state, Hooks());

    const cTestResults& r3 = Buffer(3).m_TestResults;
    EXPECT_DOUBLE_EQ(Buffer(2).m_TestResults.m_dbl_ClickRate, 8);
    EXPECT_DOUBLE_EQ(r3.m_dbl_ClickRate, 8);  // channel 2's rate
    EXPECT_EQ(r3.m_lngClicksLqNumber, 1);
    EXPECT_DOUBLE_EQ(r3.m_dblClicksLqPrcnt, 2);  // channel 2's 8 clicks / 4
    EXPECT_EQ(r3.m_eTestStatus, kStatusPassed);
    EXPECT_EQ(grid.rows[3].clicksAboveLqPercent, "2");
    EXPECT_EQ(grid.rows[4].clicksAboveLqPercent, "2");
    EXPECT_EQ(grid.rows[3].clickRate, "8.00");
}

TEST_F(EvalTest, OnlyActiveChannelsAreAnalysedButAllAreRewound) {
    Configure(true);
    for (int n = 1; n <= 4; ++n) {
        Trace t(2000);  // one second: enough data for a verdict
        t.pk[0] = static_cast<float>(n);
        Store(n, t);
        Buffer(n).SeekPK(4 * 2000 + 1);
        Buffer(n).ReadPK();  // end state
    }
    state.g_MeasSettings.GetChannelMeasSetting(2).blnActive = false;
    state.g_MeasSettings.GetChannelMeasSetting(4).blnActive = false;
    AnalyseAllChannels(state, Hooks());
    EXPECT_TRUE(Buffer(1).m_TestResults.m_blnValid);
    EXPECT_FALSE(Buffer(2).m_TestResults.m_blnValid);
    EXPECT_TRUE(Buffer(3).m_TestResults.m_blnValid);
    EXPECT_FALSE(Buffer(4).m_TestResults.m_blnValid);
    EXPECT_FALSE(Buffer(2).EndOfPK());
    EXPECT_FLOAT_EQ(Buffer(2).ReadPK(), 2);
    EXPECT_FLOAT_EQ(Buffer(4).ReadQP(), kFloor);
}

TEST_F(EvalTest, OverloadIsQueriedOnlyWithAReceiverInFourChannelMode) {
    Configure(true);
    for (int n = 1; n <= 4; ++n)
        Store(n, Trace(1000));
    int queries = 0;
    bool session = false;  // the run's query answers nothing without a receiver session
    AnalysisHooks hooks = Hooks();
    hooks.statusQuery = [&](const QString& command, int32_t maxChars) -> std::optional<QString> {
        ++queries;
        EXPECT_EQ(command, "STATus:QUEStionable:POWer:Condition?");
        EXPECT_EQ(maxChars, 16);
        if (!session) return std::nullopt;
        return QString("4\n");
    };
    AnalyseChannel(state, 1, hooks);
    EXPECT_FALSE(state.OverloadFlag) << "no session, no answer";

    session = true;
    queries = 0;
    AnalyseChannel(state, 1, hooks);
    AnalyseChannel(state, 2, hooks);
    EXPECT_EQ(queries, 1);  // not asked again once set
    EXPECT_TRUE(state.OverloadFlag);
    EXPECT_TRUE(Buffer(2).m_TestResults.m_blnOverloadOccured);
}

TEST_F(EvalTest, MissingBufferIsReportedAndTheNextChannelGoesOn) {
    std::vector<ErrorReport> reports;
    SetReportObserver([&](const ErrorReport& r) { reports.push_back(r); });
    Configure(true);
    state.g_ResultBuffer[2].reset();
    Store(3, Trace(2000));
    AnalyseAllChannels(state, Hooks());
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports[0].style, 16);
    EXPECT_EQ(reports[0].title, "Error!");
    EXPECT_TRUE(Buffer(3).m_TestResults.m_blnValid);
}

TEST_F(EvalTest, LivePolicyDiffersWhereTheLiveCheckDoes) {
    // N >= 30 fails even with repetitive igniters, flag 42 is not set, and
    // channel 2 publishes its rate at once.
    Configure(true);
    state.g_MeasSettings.m_blnRepetitiveIgniters = true;
    state.g_MeasSettings.N_Type = 1;
    state.g_MeasSettings.SetdblUserDefinedClickRate(31);
    cEvaluation eval(state);
    eval.SetResultBuffer(Buffer(2));
    std::vector<DisturbanceRecord> list(1);
    std::vector<ClickRecord> clicks(1);
    EvalRouteFlags route{};
    ClickRates rates{};
    const DecisionOutcome o =
        RunDecisionFlow(eval, DecisionPolicy::Live(), 2, list, 0.5f, 56, false, clicks, route, rates);
    EXPECT_EQ(o.verdict, kStatusFailed);
    EXPECT_TRUE(route[kRouteHighNToFail1]);
    EXPECT_FALSE(route[kRouteMeasuredNEntry]);
    EXPECT_FALSE(route[kRouteOnlyClicks]);  // the "only clicks" flags need an undecided verdict
    EXPECT_DOUBLE_EQ(Buffer(2).m_TestResults.m_dbl_ClickRate, 0);  // the measured rate, before the override
}
