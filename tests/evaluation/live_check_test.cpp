// The live click check: windows, the working and archive lists, capacities,
// what it shows and stores, and its agreement with the final analysis at the
// end of a recording. One-channel settings: 2 samples per ms, limit 66.
#include <algorithm>
#include <functional>
#include <random>

#include "EvalFixture.h"
#include "ScriptedMessages.h"
#include "evaluation/CheckClickLive.h"

using namespace tarvex;
using namespace tarvex::test;

using SpanList = std::vector<std::pair<int32_t, int32_t>>;

namespace {

std::vector<int> FlagsOf(const EvalRouteFlags& route) {
    std::vector<int> out;
    for (size_t i = 0; i < route.size(); ++i) {
        if (route[i]) out.push_back(static_cast<int>(i));
    }
    return out;
}

}  // namespace

class LiveTest : public EvalTest {
protected:
    void SetUp() override {
        EvalTest::SetUp();
        SetReportObserver([this](const ErrorReport& r) { reports.push_back(r); });
        state.ElapsedSeconds = 0;
    }

    cCheckClickLive& Live(int32_t channel = 1) {
        auto& l = live[static_cast<size_t>(channel)];
        if (!l) {
            l = std::make_unique<cCheckClickLive>(state, &grid);
            l->initialize(channel);
        }
        return *l;
    }

    // What acquisition and run control do per block: the block goes into the
    // result buffer, ElapsedSeconds follows the data stored, then the live
    // check gets the block. `after` runs after each block.
    void Feed(int32_t channel, const std::vector<float>& pk, const std::vector<float>& qp,
              const std::function<size_t()>& blockSize, const std::function<void()>& after = {}) {
        cResultBuffer& b = Buffer(channel);
        for (size_t at = 0; at < pk.size();) {
            const size_t n = std::min(blockSize(), pk.size() - at);
            for (size_t i = at; i < at + n; ++i) {
                b.AppendPK(pk[i]);
                b.AppendQP(qp[i]);
            }
            at += n;
            state.ElapsedSeconds =
                static_cast<int32_t>(static_cast<double>(b.FileLength(cResultBuffer::Trace::PK) / 4) *
                                     state.g_MeasSettings.ExactMeasTime_us() / 1000000);
            Live(channel).CheckClickLive(std::span(pk).subspan(at - n, n), std::span(qp).subspan(at - n, n));
            if (after) after();
        }
    }
    void Feed(const Trace& t, size_t block = 200, int32_t channel = 1,
              const std::function<void()>& after = {}) {
        Feed(
            channel, t.pk, t.qp, [block] { return block; }, after);
    }

    // The final analysis's detection list of channel 1.
    std::vector<DisturbanceRecord> FinalList(int32_t channel = 1) {
        cEvaluation eval(state);
        eval.SetResultBuffer(Buffer(channel));
        const cChannelMeasSettings& ch = state.g_MeasSettings.GetChannelMeasSetting(channel);
        std::vector<DisturbanceRecord> list;
        SampleCopy pk;
        eval.DetectDisturbances(list, pk, ch.Limit_dBuV, ch.dblPkMargin,
                                static_cast<float>(state.g_MeasSettings.ExactMeasTime_us() / 1000));
        return list;
    }

    std::array<std::unique_ptr<cCheckClickLive>, 5> live;
    std::vector<ErrorReport> reports;
};

// ---- windows and records ----

TEST_F(LiveTest, BeforeTheFirstWindowTheEmptyListPasses) {
    const std::vector<int> passing = {0, 12, 13, 16, 19, 23, 24, 27, 28, 43};
    const std::vector<int> measured = {0, 1, 2, 8, 12, 13, 16, 19, 23, 24, 27, 28, 43};
    const struct {
        bool switching;
        int32_t nType;
        QString rate;
        std::vector<int> route;
    } cases[] = {
        {false, 0, "0.00", measured},
        {true, 0, "0.00", passing},
        // An entered rate of 7 passes the empty list by the upper-quartile test.
        {false, 1, "7.00", {0, 1, 2, 8, 12, 13, 16, 19, 23, 24, 26, 33, 34, 35, 36, 37, 40, 41, 43, 44}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate.toStdString() + (c.switching ? " switching" : ""));
        live = {};
        Configure(false);
        grid = RecordingResultGrid{};
        // Counting switching operations is the settings' N type.
        // (no switching operations counted: a rate of 0)
        state.g_MeasSettings.N_Type = c.switching ? 2 : c.nType;
        state.g_MeasSettings.SetdblUserDefinedClickRate(c.switching ? 0 : 7);
        Feed(Trace(1999).Burst(100, 20), 1999);
        EXPECT_EQ(Live().WindowOffset(), 0);
        EXPECT_EQ(Live().FillLevel(), 1999);
        EXPECT_EQ(grid.rows[1].clicks, "0");
        EXPECT_EQ(grid.rows[1].clickRate, c.rate);
        EXPECT_EQ(grid.caption, "Live Analysis");
        EXPECT_EQ(grid.captionColor, kAnalysisLabelGrey);
        EXPECT_EQ(FlagsOf(Live().LiveEvalRoute()), c.route);
        EXPECT_EQ(RouteOf(1), c.route);
        EXPECT_TRUE(Buffer(1).m_TestResults.m_blnValid);
        EXPECT_EQ(Buffer(1).m_TestResults.m_eTestStatus, kStatusPassed);
    }
}

TEST_F(LiveTest, RecordsStartOnlyInTheFirstHalfOfAWindow) {
    // A 10 ms burst starting at `start` is created by the window whose first
    // half holds it, also when it starts at that window's very first sample.
    const struct {
        int32_t start;
        int32_t window;  // 1 = the window at offset 0
    } cases[] = {{500, 1}, {999, 1}, {1000, 2}, {1500, 2}, {2000, 3}, {2999, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        live = {};
        Configure(false);
        int32_t foundBy = 0;
        Feed(Trace(8000).Burst(c.start, 20), 1000, 1, [&] {
            if (foundBy == 0 && UpperBound(Live().GetLiveList()) > 0) foundBy = Live().WindowOffset() / 1000;
        });
        EXPECT_EQ(foundBy, c.window);
        const auto list = Live().GetLiveList();
        ASSERT_EQ(UpperBound(list), 1);
        EXPECT_EQ(list[0].PPosition, c.start);
        EXPECT_EQ(list[0].NPosition, c.start + 20);
        EXPECT_EQ(list[0].QPosition, c.start);
        EXPECT_DOUBLE_EQ(list[0].Duration, 10);
    }
}

TEST_F(LiveTest, ClicksOnWholeSecondsAreAllCounted) {
    // Every click starts on a window's first sample.
    Trace t(2000 * 30);
    for (int s = 1; s <= 25; ++s)
        t.Click(1000.0 * s, 5);
    Feed(t);
    EXPECT_EQ(UpperBound(Live().GetLiveList()), 25);
    EXPECT_EQ(grid.rows[1].clicks, "25");
}

TEST_F(LiveTest, LimitIsRoundedToWholeDecibels) {
    // The detection and the QP onset use the limit rounded half to even; the
    // final analysis the limit as set.
    const struct {
        double limit;
        float level;  // PK and QP of the burst
        int32_t live, final;
    } cases[] = {{56.5, 56.3f, 1, 0}, {57.5, 57.8f, 0, 1}, {56.5, 56.6f, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        live = {};
        Configure(false);
        state.g_MeasSettings.GetChannelMeasSetting(1).Limit_dBuV = c.limit;
        Feed(Trace(8000).Burst(1200, 20, c.level, c.level));
        EXPECT_EQ(UpperBound(Live().GetLiveList()), c.live);
        EXPECT_EQ(UpperBound(FinalList()), c.final);
        EXPECT_EQ(grid.rows[1].limit, c.limit == 56.5 ? "56" : "58");
    }
}

TEST_F(LiveTest, ZeroLevelIsAMeasuredLevel) {
    // 0 dBuV is a level like any other, not the end of the buffered data.
    Trace t(8000);
    std::fill(t.pk.begin(), t.pk.begin() + 200, 0.0f);
    std::fill(t.qp.begin(), t.qp.begin() + 200, 0.0f);
    t.Burst(2500, 20);
    Feed(t, 200, 1, [&] {
        if (Live().WindowOffset() == 0) {
            EXPECT_EQ(Live().FillLevel(), Buffer(1).FileLength(cResultBuffer::Trace::PK) / 4);
        }
    });
    EXPECT_EQ(Spans(Live().GetLiveList()), (SpanList{{2500, 2520}}));
}

TEST_F(LiveTest, OpenDisturbanceIsClosedByALaterWindow) {
    // 900..2699 is still above the threshold when the first window ends.
    std::vector<DisturbanceRecord> afterFirst;
    Feed(Trace(8000).Burst(900, 1800), 1000, 1, [&] {
        if (Live().WindowOffset() == 1000 && afterFirst.empty()) afterFirst = Live().GetLiveList();
    });
    ASSERT_EQ(UpperBound(afterFirst), 1);
    EXPECT_EQ(afterFirst[0].NPosition, 0);
    EXPECT_DOUBLE_EQ(afterFirst[0].Duration, 0);
    EXPECT_FALSE(Live().InsideDisturbance());
    const auto list = Live().GetLiveList();
    ASSERT_EQ(UpperBound(list), 1);
    EXPECT_EQ(list[0].NPosition, 2700);
    EXPECT_DOUBLE_EQ(list[0].Duration, 900);
}

TEST_F(LiveTest, BurstsThatBelongTogetherOrNot) {
    const struct {
        const char* what;
        Trace trace;
        SpanList final, live;  // (PPosition, NPosition) of each record
    } cases[] = {
        // Two 5 ms clicks 150 ms apart span 155 ms: one record.
        {"close pair", Trace(8000).Burst(1200, 10).Burst(1510, 10), {{1200, 1519}}, {{1200, 1520}}},
        // A burst whose QP stays below L is no disturbance and does not
        // lengthen the one 100 ms before it.
        {"burst without onset",
         Trace(8000).Burst(1200, 10).Burst(1400, 10, 80, 40),
         {{1200, 1209}},
         {{1200, 1210}}},
        // The first burst's QP rises only inside the second: it belongs to
        // the second. Both in one window's first half, and the second in the
        // next window's first half.
        {"QP rise in the next, one window",
         Trace(8000).Burst(1100, 10, 80, 40).Burst(1700, 4, 80, 40).Burst(1704, 10),
         {{1700, 1713}},
         {{1700, 1714}}},
        {"QP rise in the next, two windows",
         Trace(8000).Burst(1700, 10, 80, 40).Burst(2300, 4, 80, 40).Burst(2304, 10),
         {{2300, 2313}},
         {{2300, 2314}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        live = {};
        Configure(false);
        Feed(c.trace);
        EXPECT_EQ(Spans(FinalList()), c.final);
        EXPECT_EQ(Spans(Live().GetLiveList()), c.live);
    }
}

TEST_F(LiveTest, EndOneSampleLaterAndWhatItMovesAtTheBoundaries) {
    const struct {
        const char* what;
        Trace trace;
        SpanList final, live;
    } cases[] = {
        // Live durations are one sample longer, separations one shorter.
        {"two clicks",
         Trace(8000).Click(600, 5).Click(1000, 5),
         {{1200, 1209}, {2000, 2009}},
         {{1200, 1210}, {2000, 2010}}},
        // Bursts spanning exactly 200 ms: merged by the final analysis only.
        {"200 ms span",
         Trace(8000).Burst(1200, 10).Burst(1591, 10),
         {{1200, 1600}},
         {{1200, 1210}, {1591, 1601}}},
        // A QP onset 500 ms and one sample after the burst: found by the live
        // check only, whose search starts from the later end.
        {"onset at the reach",
         [] {
             Trace t(8000);
             t.Burst(1200, 10, 80, 40);
             std::fill(t.qp.begin() + 1209 + 1001, t.qp.begin() + 1209 + 1010, 70.0f);
             return t;
         }(),
         {},
         {{1200, 1210}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        live = {};
        Configure(false);
        state.ElapsedSeconds = 4;
        Feed(c.trace);
        EXPECT_EQ(Spans(FinalList()), c.final);
        EXPECT_EQ(Spans(Live().GetLiveList()), c.live);
    }
    // The stored click lists of the two clicks: 5.5 ms against 5 ms, and
    // 394.5 ms against 395 ms apart.
    live = {};
    Configure(false);
    Feed(cases[0].trace);
    EXPECT_FLOAT_EQ(Buffer(1).DurationOfClick(0), 5.5f);
    EXPECT_FLOAT_EQ(Buffer(1).DurationOfSeparation(0), 394.5f);
    Analyse(1);
    EXPECT_FLOAT_EQ(Buffer(1).DurationOfClick(0), 5.0f);
    EXPECT_FLOAT_EQ(Buffer(1).DurationOfSeparation(0), 395.0f);
}

TEST_F(LiveTest, OldestHundredMoveToTheArchive) {
    // 130 clicks 300 ms apart.
    Trace t(2000 * 45);
    for (int i = 0; i < 130; ++i)
        t.Click(500 + 300.0 * i, 2);
    int32_t mostWorking = 0;
    Feed(t, 200, 1, [&] { mostWorking = std::max(mostWorking, Live().WorkingCount()); });
    EXPECT_LE(mostWorking, cCheckClickLive::kTrimAbove);
    EXPECT_EQ(Live().ArchiveCount(), 100);
    EXPECT_EQ(Live().WorkingCount(), 30);
    const auto list = Live().GetLiveList();
    ASSERT_EQ(UpperBound(list), 130);
    for (int i = 0; i < 130; ++i)
        EXPECT_EQ(list[i].PPosition, 1000 + 600 * i) << i;
    EXPECT_EQ(grid.rows[1].clicks, "130");
}

TEST_F(LiveTest, NoLiveAnalysisChangesNothing) {
    state.g_MeasSettings.m_NoLiveAnalysis = true;
    Feed(Trace(8000).Burst(1200, 20));
    EXPECT_EQ(Live().FillLevel(), 0);
    EXPECT_EQ(Live().WindowOffset(), 0);
    EXPECT_EQ(grid.caption, "");
    EXPECT_FALSE(Buffer(1).m_TestResults.m_blnValid);
}

TEST_F(LiveTest, BlocksOfAnySizeGiveTheSameList) {
    // Blocks larger than the free buffer are taken in pieces; nothing is lost.
    Trace t(2000 * 40);
    std::mt19937 rng(7);
    for (int i = 0; i < 60; ++i)
        t.Burst(1000 + 1200 * i + static_cast<int32_t>(rng() % 400), 2 + static_cast<int32_t>(rng() % 100));
    Feed(t, 200);
    const auto expected = Live().GetLiveList();
    ASSERT_EQ(UpperBound(expected), 60);
    for (size_t block : {size_t{1}, size_t{1999}, size_t{2000}, size_t{4201}, size_t{4202}, size_t{8010}}) {
        SCOPED_TRACE(block);
        live = {};
        Configure(false);
        Feed(t, block);
        EXPECT_EQ(Spans(Live().GetLiveList()), Spans(expected));
    }
}

TEST_F(LiveTest, FullListStopsTheFiguresOnce) {
    // 7200 clicks 300 ms apart: more than the live list holds.
    Trace t(600 * 7200 + 4000);
    for (int i = 0; i < 7200; ++i)
        t.Burst(1000 + 600 * i, 4);
    state.g_MeasSettings.Duration_h = 1;
    ChannelResultTexts atStop;
    int32_t stoppedAt = -1;
    Feed(t, 8010, 1, [&] {
        if (Live().Stopped() && stoppedAt < 0) {
            atStop = grid.rows[1];
            stoppedAt = Live().WindowOffset();
        }
    });
    ASSERT_TRUE(Live().Stopped());
    EXPECT_EQ(Live().WindowOffset(), stoppedAt);  // no window after the stop
    EXPECT_EQ(grid.rows[1].clicks, atStop.clicks);
    EXPECT_LE(UpperBound(Live().GetLiveList()) + 1, cCheckClickLive::kLiveSlots);
    EXPECT_GT(UpperBound(Live().GetLiveList()), 6900);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].style, 16);
    EXPECT_EQ(reports[0].title, "Error!");

    Analyse(1);
    EXPECT_EQ(Buffer(1).m_TestResults.m_lng_Clicks10ms, 7200);
}

// ---- figures ----

TEST_F(LiveTest, ShowsAndStoresItsFigures) {
    // A 5, a 12 and a 30 ms click in 10 s of a ten-minute test.
    Feed(Trace(20000).Click(1000, 5).Click(4000, 12).Click(7000, 30));
    EXPECT_EQ(grid.rows[1].clicks, "3");
    EXPECT_EQ(grid.rows[1].clickRate, "18.00");
    EXPECT_EQ(grid.rows[1].contDist, "0");
    EXPECT_EQ(grid.rows[1].limit, "66");
    EXPECT_EQ(grid.caption, "Live Analysis");
    const cResultBuffer& b = Buffer(1);
    ASSERT_EQ(b.intClickPosCnt(), 3);
    EXPECT_EQ(b.lngClickPos(1), 8000);
    EXPECT_EQ(b.bytClickType(1), 1);
    EXPECT_EQ(b.bytClickType(2), 2);
    const cTestResults& r = b.m_TestResults;
    EXPECT_TRUE(r.m_blnValid);
    EXPECT_EQ(r.m_lng_Clicks10ms + r.m_lng_Clicks10_20ms + r.m_lng_Clicks20ms, 3);
    EXPECT_FLOAT_EQ(static_cast<float>(r.m_dbl_ClickRate), 18.0f);
    EXPECT_EQ(RouteOf(1), FlagsOf(Live().LiveEvalRoute()));
    EXPECT_FALSE(Live().LiveEvalRoute()[42]);
    EXPECT_EQ(r.GetClickrateFD(), Live().LiveClickrateFD());
}

TEST_F(LiveTest, ChannelsThreeAndFourShowChannelTwosRate) {
    Configure(true);
    state.g_MeasSettings.m_Interpretation = 2;
    Trace two(20000), three(20000);
    for (int i = 0; i < 8; ++i)
        two.Click(500 + 1000.0 * i, 30, 60);
    three.Click(2500, 30, 90);
    // Per block channel 2 before channel 3, as the acquisition hands them on.
    for (size_t at = 0; at < two.pk.size(); at += 200) {
        for (int32_t c : {2, 3}) {
            const Trace& t = c == 2 ? two : three;
            Feed(c, std::vector<float>(t.pk.begin() + at, t.pk.begin() + at + 200),
                 std::vector<float>(t.qp.begin() + at, t.qp.begin() + at + 200), [] { return size_t{200}; });
        }
    }
    EXPECT_EQ(grid.rows[2].clicks, "8");
    EXPECT_EQ(grid.rows[3].clickRate, grid.rows[2].clickRate);
    EXPECT_DOUBLE_EQ(Buffer(3).m_TestResults.m_dbl_ClickRate, Buffer(2).m_TestResults.m_dbl_ClickRate);
    EXPECT_EQ(grid.rows[3].clicksAboveLqPercent, "2");  // channel 2's eight clicks / 4
}

// ---- agreement with the final analysis ----

class LiveConvergence : public LiveTest {
protected:
    // Feeds every channel's stored samples to its live check block by block
    // (channel 2 before 3 and 4), then runs the final analysis, and checks
    // that the two agree up to exactly these differences:
    // - a live record ends one sample later (NPosition is the first sample
    //   after the disturbance); the records' Duration is the same, and in the
    //   stored click list each duration is one sample longer (separations one
    //   sample shorter, positions the same);
    // - the live check compares with the end of the window it has reached:
    //   records starting from 1000 samples before the live check's
    //   WindowOffset (not yet seen whole, with their 500 ms of QP onset and
    //   200 ms of merging) are not compared;
    // - the route has no flag 42.
    // The recordings keep every duration and separation more than a sample
    // from the class limits (10, 20, 200 ms) and no spans or onsets exactly
    // at the 200 ms and 500 ms limits, which the one-sample later end moves
    // (EndOneSampleLaterAndWhatItMovesAtTheBoundaries). With `figuresToo`,
    // every record must lie before that point and the figures are compared.
    void Converge(int32_t channels, const std::function<size_t()>& blockSize, bool figuresToo) {
        const float T = static_cast<float>(state.g_MeasSettings.ExactMeasTime_us() / 1000);
        std::vector<std::vector<float>> pk(5), qp(5);
        for (int32_t c = 1; c <= channels; ++c) {
            cResultBuffer& b = Buffer(c);
            pk[c].resize(static_cast<size_t>(b.FileLength(cResultBuffer::Trace::PK) / 4));
            qp[c].resize(pk[c].size());
            b.ReadBlock(cResultBuffer::Trace::PK, 0, pk[c].data(), static_cast<int64_t>(pk[c].size()));
            b.ReadBlock(cResultBuffer::Trace::QP, 0, qp[c].data(), static_cast<int64_t>(qp[c].size()));
            b.InitBuffer(c, b.Frequency_kHz());
        }
        const int32_t elapsed = state.ElapsedSeconds;
        std::vector<size_t> at(5, 0);
        for (bool more = true; more;) {
            more = false;
            const size_t n = blockSize();
            for (int32_t c = 1; c <= channels; ++c) {
                const size_t take = std::min(n, pk[c].size() - at[c]);
                const std::vector<float> p(pk[c].begin() + at[c], pk[c].begin() + at[c] + take);
                const std::vector<float> q(qp[c].begin() + at[c], qp[c].begin() + at[c] + take);
                at[c] += take;
                more = more || at[c] < pk[c].size();
                Feed(c, p, q, [take] { return take; });
            }
        }
        // The last block's evaluation again, with the ElapsedSeconds of the file.
        state.ElapsedSeconds = elapsed;
        for (int32_t c = 1; c <= channels; ++c)
            Live(c).CheckClickLive(std::span<const float>(), std::span<const float>());

        std::vector<cTestResults> liveResults(5);
        std::vector<ChannelResultTexts> liveTexts(5);
        std::vector<std::vector<std::pair<int32_t, float>>> liveClicks(5);
        auto clicksOf = [](const cResultBuffer& b) {
            std::vector<std::pair<int32_t, float>> out;
            for (int32_t i = 0; i < b.intClickPosCnt(); ++i)
                out.emplace_back(b.lngClickPos(i), b.DurationOfClick(i));
            return out;
        };
        for (int32_t c = 1; c <= channels; ++c) {
            liveResults[c] = Buffer(c).m_TestResults;
            liveTexts[c] = grid.rows[static_cast<size_t>(c)];
            liveClicks[c] = clicksOf(Buffer(c));
        }
        AnalyseAllChannels(state, Hooks());

        for (int32_t c = 1; c <= channels; ++c) {
            SCOPED_TRACE(testing::Message() << "channel " << c);
            const std::vector<DisturbanceRecord> final = FinalList(c);
            const std::vector<DisturbanceRecord> liveList = Live(c).GetLiveList();
            const int32_t cutoff = Live(c).WindowOffset() - 1000;
            auto before = [&](const std::vector<DisturbanceRecord>& l) {
                std::vector<DisturbanceRecord> out;
                for (int32_t i = 0; i < UpperBound(l); ++i) {
                    if (l[i].PPosition < cutoff) out.push_back(l[i]);
                }
                return out;
            };
            const auto f = before(final), l = before(liveList);
            ASSERT_EQ(l.size(), f.size());
            for (size_t i = 0; i < f.size(); ++i) {
                SCOPED_TRACE(testing::Message() << "record " << i << " at " << f[i].PPosition);
                EXPECT_EQ(l[i].PPosition, f[i].PPosition);
                EXPECT_EQ(l[i].NPosition, f[i].NPosition + 1);
                EXPECT_EQ(l[i].QPosition, f[i].QPosition);
                EXPECT_EQ(l[i].QPeakPosition, f[i].QPeakPosition);
                EXPECT_EQ(l[i].ValueQP, f[i].ValueQP);
                EXPECT_EQ(l[i].ValuePK, f[i].ValuePK);
                EXPECT_DOUBLE_EQ(l[i].Duration, f[i].Duration);
                if (HasFailure()) return;
            }
            if (!figuresToo) continue;
            EXPECT_EQ(static_cast<int32_t>(f.size()), UpperBound(final)) << "records after the cutoff";
            EXPECT_EQ(static_cast<int32_t>(l.size()), UpperBound(liveList)) << "records after the cutoff";
            const cTestResults& a = liveResults[c];
            const cTestResults& b = Buffer(c).m_TestResults;
            EXPECT_EQ(a.m_lng_Clicks10ms, b.m_lng_Clicks10ms);
            EXPECT_EQ(a.m_lng_Clicks10_20ms, b.m_lng_Clicks10_20ms);
            EXPECT_EQ(a.m_lng_Clicks20ms, b.m_lng_Clicks20ms);
            EXPECT_EQ(a.m_lng_ContDist, b.m_lng_ContDist);
            EXPECT_EQ(a.m_dbl_ClickRate, b.m_dbl_ClickRate);
            EXPECT_EQ(a.m_dbl_Lq, b.m_dbl_Lq);
            EXPECT_EQ(a.m_lngClicksLqNumber, b.m_lngClicksLqNumber);
            EXPECT_EQ(a.m_dblClicksLqPrcnt, b.m_dblClicksLqPrcnt);
            EXPECT_EQ(a.m_eTestStatus, b.m_eTestStatus);
            auto route = a.GetEvalRoute();
            route[42] = b.GetEvalRoute()[42];
            EXPECT_EQ(route, b.GetEvalRoute());
            const auto finalClicks = clicksOf(Buffer(c));
            ASSERT_EQ(liveClicks[c].size(), finalClicks.size());
            for (size_t i = 0; i < finalClicks.size(); ++i) {
                EXPECT_EQ(liveClicks[c][i].first, finalClicks[i].first);
                EXPECT_FLOAT_EQ(liveClicks[c][i].second, finalClicks[i].second + T);
            }
            const ChannelResultTexts& lt = liveTexts[c];
            const ChannelResultTexts& ft = grid.rows[static_cast<size_t>(c)];
            EXPECT_EQ(lt.clicks, ft.clicks);
            EXPECT_EQ(lt.clickRate, ft.clickRate);
            EXPECT_EQ(lt.contDist, ft.contDist);
            EXPECT_EQ(lt.lq, ft.lq);
            EXPECT_EQ(lt.clicksAboveLq, ft.clicksAboveLq);
            EXPECT_EQ(lt.clicksAboveLqPercent, ft.clicksAboveLqPercent);
        }
    }

    // A recording on channel 1: a noise floor, QP following PK through a
    // charge (`charge` of the step per sample) and a slow discharge, and
    // bursts (start sample, length in samples, PK level above the floor).
    struct Burst {
        int64_t start;
        int32_t length;
        float level;
    };
    void Record(int64_t samples, const std::vector<Burst>& bursts, uint32_t seed, float charge = 0.3f) {
        cResultBuffer& b = Buffer(1);
        std::mt19937 rng(seed);
        std::normal_distribution<float> noise(32.0f, 1.5f);
        float qp = 32;
        size_t next = 0;
        int64_t end = -1;
        float level = 0;
        for (int64_t k = 0; k < samples; ++k) {
            if (next < bursts.size() && bursts[next].start == k) {
                end = k + bursts[next].length;
                level = bursts[next].level;
                ++next;
            }
            float pk = noise(rng);
            if (k < end) pk += level;
            const float target = pk - 6;
            qp = target > qp ? qp + (target - qp) * charge : qp + (32 - qp) * 0.002f;
            b.AppendPK(pk);
            b.AppendQP(qp);
        }
        b.SeekPK(1);
        b.SeekQP(1);
        state.ElapsedSeconds = static_cast<int32_t>(samples / 2000);
    }
};

TEST_F(LiveConvergence, MeasurementFilesOfTheTestData) {
    const struct {
        std::vector<const char*> files;
        size_t block;
    } cases[] = {
        {{"analyse_pass.txt"}, 200},
        {{"analyse_fail.txt"}, 8010},
        {{"analyse4_ch1.txt", "analyse4_ch2.txt", "analyse4_ch3.txt", "analyse4_ch4.txt"}, 200},
        {{"analyse4_ch1.txt", "analyse4_ch2.txt", "analyse4_ch3.txt", "analyse4_ch4.txt"}, 3333},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.files.front() << " in blocks of " << c.block);
        Configure(c.files.size() == 4);
        state.g_MeasSettings.m_Interpretation = 2;
        live = {};
        ScriptedMessages open;
        cMeasSettings tmp;
        tmp.CopyFrom(state.g_MeasSettings);
        for (size_t i = 0; i < c.files.size(); ++i) {
            open.openPath = QStringLiteral(TARVEX_TEST_DATA_DIR "/") + c.files[i];
            Buffer(static_cast<int32_t>(i + 1)).LoadMeasurement(open, wait, tmp);
        }
        ASSERT_GT(state.ElapsedSeconds, 0);
        const size_t block = c.block;
        Converge(
            static_cast<int32_t>(c.files.size()), [block] { return block; }, true);
    }
}

TEST_F(LiveConvergence, GeneratedRecordings) {
    // Ten minutes of clicks of 1 to 60 ms, some in pairs 100 ms apart, some
    // of 300 ms, some on whole seconds, a quiet last 3 s.
    const int64_t samples = 2000 * 600;
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Configure(false);
        live = {};
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> gap(600, 12000), len(2, 120), kind(0, 19), level(40, 60);
        std::vector<Burst> bursts;
        for (int64_t k = 1000 + gap(rng); k < samples - 6000;) {
            const int what = kind(rng);
            if (what == 0) k -= k % 2000;
            int32_t n = len(rng);
            if (n >= 19 && n <= 21) n = 24;  // keep clear of 10 ms
            if (n >= 39 && n <= 41) n = 44;  // and of 20 ms
            if (what == 1) n = 600;          // 300 ms
            bursts.push_back({k, n, static_cast<float>(level(rng))});
            if (what == 2) {
                bursts.push_back({k + n + 200, 10, 45});
                k += n + 210;
            } else {
                k += n;
            }
            k += std::max(gap(rng), 420);
        }
        Record(samples, bursts, seed);
        std::uniform_int_distribution<size_t> size(1, 8010);
        Converge(1,
                 seed == 1 ? std::function<size_t()>([] { return size_t{200}; })
                           : std::function<size_t()>([&] { return size(rng); }),
                 true);
    }
}

TEST_F(LiveConvergence, RecordingsWherePKHoversAtTheThreshold) {
    // Bursts of any length and level, many just above or below the
    // threshold, so that the PK level crosses it again and again, with
    // bursts without QP onset among and just after real ones. These
    // recordings hold no span or onset exactly at the 200 ms or 500 ms
    // limits; only the records are compared.
    const struct {
        uint32_t seed;
        double period_us;
        float charge;
        double margin;
        bool randomBlocks;
    } cases[] = {{3, 500, 0.3f, 0, false},
                 {4, 491.699, 0.3f, 0, true},
                 {1, 500, 0.01f, 0, false},
                 {3, 500, 0.01f, 0, true},
                 {2, 500, 0.003f, 4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", charge " << c.charge);
        Configure(false);
        state.g_MeasSettings.SetExactMeasTime_us(c.period_us);
        state.g_MeasSettings.GetChannelMeasSetting(1).dblPkMargin = c.margin;
        live = {};
        const int64_t samples = 2000 * 600;
        std::mt19937 rng(c.seed);
        std::uniform_int_distribution<int> gap(10, 3000), len(1, 900);
        std::uniform_real_distribution<float> level(30, 60);
        std::vector<Burst> bursts;
        for (int64_t k = 500 + gap(rng); k < samples - 2000;) {
            if (gap(rng) < 300) k += 1000 - k % 1000;
            const int n = len(rng);
            bursts.push_back({k, n, level(rng)});
            k += n + gap(rng);
        }
        Record(samples, bursts, c.seed, c.charge);
        std::mt19937 blocks(c.seed);
        std::uniform_int_distribution<size_t> size(1, 8010);
        Converge(1,
                 c.randomBlocks ? std::function<size_t()>([&] { return size(blocks); })
                                : std::function<size_t()>([] { return size_t{200}; }),
                 false);
    }
}

// A level above L from the first sample is said in the grid as soon as it has
// lasted more than 200 ms, not only at the end; a level that falls back in
// time, or a burst later in the run, says nothing.
TEST_F(LiveTest, ALevelAboveLFromTheStartIsSaidWhileTheRunGoesOn) {
    const struct {
        int32_t aboveSamples, laterBurst;
        bool said;
    } cases[] = {{401, 0, true}, {400, 0, false}, {0, 2000, false}, {6000, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.aboveSamples << " " << c.laterBurst);
        live = {};
        Configure(false);
        grid = RecordingResultGrid{};
        Trace t(8000);
        if (c.aboveSamples > 0) t.Burst(0, c.aboveSamples, 90, 80);
        if (c.laterBurst > 0) t.Burst(c.laterBurst, 1000, 90, 80);
        // Told after the block that crosses 200 ms, with the run still measuring.
        bool saidBeforeTheEnd = false;
        Feed(t, 200, 1, [&] { saidBeforeTheEnd = saidBeforeTheEnd || !grid.notes[1].first.isEmpty(); });
        EXPECT_EQ(Live().AboveLimitAtStart(), c.said);
        EXPECT_EQ(saidBeforeTheEnd, c.said);
        if (c.said) {
            EXPECT_EQ(grid.notes[1].first, "Above L");
            EXPECT_TRUE(grid.notes[1].second.contains("check the limit, the attenuation and the noise floor"))
                << grid.notes[1].second.toStdString();
        }
    }
}
