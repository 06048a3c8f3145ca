// The decision flow on the live list, evaluated block by block, against the
// same flow on the whole list, on growing lists of random disturbances.
#include <random>

#include "EvalFixture.h"
#include "evaluation/LiveEvaluation.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {

// Random detection records, 2 samples per ms: mostly isolated clicks, with
// close runs, switching-like pairs, long disturbances and separations and
// durations at the class and rule boundaries.
class RecordMaker {
public:
    // kMixed as above; kShort without disturbances of 200 ms and more;
    // kIsolated only clicks more than 200 ms apart, so that the lists reach
    // the upper-quartile test.
    enum Mix { kMixed, kShort, kIsolated };
    RecordMaker(uint32_t seed, Mix mix) : m_rng(seed), m_mix(mix) {}
    DisturbanceRecord Next() {
        static const int32_t kGaps[] = {50, 150, 300, 399, 400, 401, 402, 800, 1200};  // samples
        static const int32_t kLengths[] = {1, 19, 20, 21, 39, 40, 41, 399, 400, 401, 600};
        const int kind = Pick(10);
        int32_t gap = kind < 5 ? 500 + Pick(20000) : kGaps[Pick(std::size(kGaps))];
        int32_t length = kind % 3 == 0 ? kLengths[Pick(std::size(kLengths))] : 1 + Pick(60);
        if (m_mix != kMixed) length = std::min(length, 300);
        if (m_mix == kIsolated) gap = std::max(gap, 402);
        DisturbanceRecord r;
        r.PPosition = m_next + gap;
        r.NPosition = r.PPosition + length;
        r.QPosition = r.PPosition + 1;
        r.QPeakPosition = r.PPosition + 2;
        r.ValuePK = 80;
        r.ValueQP = static_cast<float>(60 + Pick(300) / 10.0);  // steps of Lq
        m_next = r.NPosition;
        return r;
    }
    int32_t Pick(size_t n) {
        return static_cast<int32_t>(std::uniform_int_distribution<size_t>(0, n - 1)(m_rng));
    }

private:
    std::mt19937 m_rng;
    Mix m_mix;
    int32_t m_next = 0;
};

struct Result {
    DecisionOutcome o;
    EvalRouteFlags route{};
    ClickRates rates{};
    std::vector<std::tuple<int32_t, int, int32_t, float, float>> stored;
    bool rule600 = false;
    int32_t pairs = 0;
};

Result Stored(cResultBuffer& b, const DecisionOutcome& o, const EvalRouteFlags& route,
              const ClickRates& rates) {
    Result r;
    r.o = o;
    r.route = route;
    r.rates = rates;
    for (int32_t i = 0; i < b.intClickPosCnt(); ++i) {
        r.stored.emplace_back(b.lngClickPos(i), b.bytClickType(i), b.UsedRule(i), b.DurationOfClick(i),
                              b.DurationOfSeparation(i));
    }
    r.rule600 = b.m_TestResults.m_blnRule600Used;
    r.pairs = b.m_TestResults.m_lngNumFridgeRules;
    return r;
}

class LiveEvaluationTest : public EvalTest {
protected:
    int32_t secondsPerStep = 60;

    // Runs the live flow after every growth step of a list and compares it
    // with the flow on the whole list.
    void Compare(uint32_t seed, int32_t channel) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << " channel " << channel);
        RecordMaker make(seed, static_cast<RecordMaker::Mix>(seed % 3));
        std::mt19937 rng(seed);
        cLiveEvaluation live(state);
        cEvaluation whole(state);
        whole.SetResultBuffer(Buffer(channel));
        live.SetResultBuffer(Buffer(channel == 1 ? 4 : 1));
        std::vector<DisturbanceRecord> records;
        if (seed % 4 == 0) {
            DisturbanceRecord first;  // at the run's first sample
            first.ValuePK = 80;
            first.NPosition = 3;
            records.push_back(first);
        }
        int32_t frozen = 0;
        for (int step = 0; step < 60; ++step) {
            // The list grows; records after the frozen part may still change.
            const int add = std::uniform_int_distribution<int>(0, 25)(rng);
            for (int i = 0; i < add; ++i)
                records.push_back(make.Next());
            const auto size = static_cast<int32_t>(records.size());
            frozen = std::max(frozen, size - std::uniform_int_distribution<int32_t>(0, 40)(rng));
            frozen = std::min(frozen, size);
            for (int32_t i = frozen; i < size; ++i) {
                if (std::uniform_int_distribution<int>(0, 3)(rng) == 0) records[i].ValueQP += 1.5f;
            }
            std::vector<DisturbanceRecord> list = records;
            if (step % 7 == 6 && !list.empty()) list.back().NPosition = 0;  // still open
            list.emplace_back();
            state.ElapsedSeconds = step == 0 ? 0 : secondsPerStep * step;

            EvalRouteFlags wholeRoute{}, liveRoute{};
            ClickRates wholeRates{}, liveRates{};
            std::vector<ClickRecord> wholeList(1);
            const DecisionOutcome a = RunDecisionFlow(whole, DecisionPolicy::Live(), channel, list, 0.5f, 66,
                                                      false, wholeList, wholeRoute, wholeRates);
            StoreChannelOutcome(whole, Buffer(channel), wholeList, a, false, wholeRoute, wholeRates);
            const Result expected = Stored(Buffer(channel), a, wholeRoute, wholeRates);

            live.SetFrozen(frozen);
            cLiveClickList liveList;
            const DecisionOutcome b = RunDecisionFlow(live, DecisionPolicy::Live(), channel, list, 0.5f, 66,
                                                      false, liveList, liveRoute, liveRates);
            cResultBuffer& liveBuffer = Buffer(channel == 1 ? 4 : 1);
            StoreChannelOutcome(live, liveBuffer, liveList, b, false, liveRoute, liveRates);
            const Result got = Stored(liveBuffer, b, liveRoute, liveRates);

            SCOPED_TRACE(testing::Message() << "step " << step << ", " << list.size() - 1 << " records, "
                                            << live.PrefixRecords() << " in the prefix");
            EXPECT_EQ(got.o.counts.Clicks10ms, expected.o.counts.Clicks10ms);
            EXPECT_EQ(got.o.counts.Clicks10_20ms, expected.o.counts.Clicks10_20ms);
            EXPECT_EQ(got.o.counts.Clicks20ms, expected.o.counts.Clicks20ms);
            EXPECT_EQ(got.o.counts.ContDist, expected.o.counts.ContDist);
            EXPECT_EQ(got.o.N, expected.o.N);
            EXPECT_EQ(got.o.Lq, expected.o.Lq);
            EXPECT_EQ(got.o.X, expected.o.X);
            EXPECT_EQ(got.o.clicksAboveLq, expected.o.clicksAboveLq);
            EXPECT_EQ(got.o.verdict, expected.o.verdict);
            EXPECT_EQ(got.route, expected.route);
            EXPECT_EQ(got.rates, expected.rates);
            EXPECT_EQ(got.stored, expected.stored);
            EXPECT_EQ(got.rule600, expected.rule600);
            EXPECT_EQ(got.pairs, expected.pairs);
            if (HasFailure()) return;
        }
        EXPECT_GT(live.PrefixRecords(), 0);
    }
};

}  // namespace

TEST_F(LiveEvaluationTest, SameOutcomeAsTheWholeList) {
    // Each way through the rules: without them, switching pairs (N below 5),
    // none (N of 5 and more), repetitive igniters, and the Ed. 5 class limit.
    const struct {
        int32_t elapsedScale;  // seconds per step, which sets N
        bool repetitiveIgniters;
        int32_t edition;
    } cases[] = {{60, false, 2}, {600, false, 2}, {6, false, 0}, {60, true, 2}, {60, false, 1}};
    uint32_t seed = 1;
    for (const auto& c : cases) {
        state.g_MeasSettings.m_blnRepetitiveIgniters = c.repetitiveIgniters;
        state.g_MeasSettings.m_FDType = c.edition;
        secondsPerStep = c.elapsedScale;
        for (int i = 0; i < 8; ++i)
            Compare(seed++, 1);
    }
}
