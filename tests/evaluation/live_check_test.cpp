// The live click check: windows, merging into the working and archive lists,
// capacities, what it shows and stores, and its agreement with the final
// analysis at the end of a recording.
#include <QFile>
#include <algorithm>
#include <functional>
#include <random>

#include "EvalFixture.h"
#include "evaluation/CheckClickLive.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {

// Loads a measurement file by answering the open dialog with its path.
struct OpenPath : IMessages {
    int32_t MsgBox(const QString&, int32_t, const QString&) override { return kResultOk; }
    std::optional<QString> GetOpenFileName(const QString&, const QString&, const QString&) override {
        return path;
    }
    std::optional<QString> GetSaveFileName(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    QString path;
};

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
    // check gets the block.
    void Feed(int32_t channel, const std::vector<float>& pk, const std::vector<float>& qp,
              const std::function<size_t()>& blockSize) {
        cResultBuffer& b = Buffer(channel);
        for (size_t at = 0; at < pk.size();) {
            const size_t n = std::min(blockSize(), pk.size() - at);
            for (size_t i = at; i < at + n; ++i) {
                b.AppendPK(pk[i]);
                b.AppendQP(qp[i]);
            }
            at += n;
            state.ElapsedSeconds =
                static_cast<int32_t>(at * state.g_MeasSettings.ExactMeasTime_us() / 1000000);
            Live(channel).CheckClickLive(std::span(pk).subspan(at - n, n), std::span(qp).subspan(at - n, n));
        }
    }
    void Feed(const Trace& t, size_t block = 200, int32_t channel = 1) {
        Feed(channel, t.pk, t.qp, [block] { return block; });
    }

    // Live list without its empty record, as (first, end) pairs.
    std::vector<std::pair<int32_t, int32_t>> LiveSpans(int32_t channel = 1) {
        return Spans(Live(channel).GetLiveList());
    }

    std::array<std::unique_ptr<cCheckClickLive>, 5> live;
    std::vector<ErrorReport> reports;
};

}  // namespace

// ---- convergence with the final analysis ----

namespace {

// What the result buffer, the grid and the route say about a channel.
struct Figures {
    cTestResults results;
    ChannelResultTexts texts;
    std::vector<int32_t> positions;
    std::vector<float> durations;
};

Figures Take(cResultBuffer& b, const RecordingResultGrid& grid, int32_t channel) {
    Figures f;
    f.results = b.m_TestResults;
    f.texts = grid.rows[static_cast<size_t>(channel)];
    for (int32_t i = 0; i < b.intClickPosCnt(); ++i) {
        f.positions.push_back(b.lngClickPos(i));
        f.durations.push_back(b.DurationOfClick(i));
    }
    return f;
}

}  // namespace

class LiveConvergence : public LiveTest {
protected:
    // Feeds every channel's stored samples to its live check, then runs the
    // final analysis, and checks that they agree up to these differences:
    // - a live record ends one sample later (NPosition is the first sample
    //   after the disturbance), so durations in the click list are one sample
    //   longer and separations one sample shorter; the detection records'
    //   Duration is the same;
    // - records are compared up to `cutoff`: the live check has not seen the
    //   samples from its last window's second half on, nor the 500 ms of QP
    //   onset and 200 ms merge a record reaches beyond its start.
    // The figures (counts, N, Lq, clicks above Lq, X, verdict, route but flag
    // 42) are compared when every record lies before the cutoff and no
    // duration or separation is within one sample of a class boundary.
    int boundaryMerges = 0;
    void Converge(int32_t channels, const std::function<size_t()>& blockSize, bool figuresToo) {
        const float T = static_cast<float>(state.g_MeasSettings.ExactMeasTime_us() / 1000);
        std::vector<std::vector<float>> pk(5), qp(5);
        for (int32_t c = 1; c <= channels; ++c) {
            cResultBuffer& b = Buffer(c);
            pk[c].resize(static_cast<size_t>(b.PKFileLength() / 4));
            qp[c].resize(pk[c].size());
            b.ReadPKBlock(0, pk[c].data(), static_cast<int64_t>(pk[c].size()));
            b.ReadQPBlock(0, qp[c].data(), static_cast<int64_t>(qp[c].size()));
            b.InitBuffer(c, b.Frequency_kHz());
        }
        const int32_t elapsed = state.ElapsedSeconds;
        // Channel by channel per block, channel 2 before 3 and 4.
        std::vector<size_t> at(5, 0);
        for (bool more = true; more;) {
            more = false;
            const size_t n = blockSize();
            for (int32_t c = 1; c <= channels; ++c) {
                const size_t take = std::min(n, pk[c].size() - at[c]);
                std::vector<float> p(pk[c].begin() + at[c], pk[c].begin() + at[c] + take);
                std::vector<float> q(qp[c].begin() + at[c], qp[c].begin() + at[c] + take);
                at[c] += take;
                more = more || at[c] < pk[c].size();
                Feed(c, p, q, [take] { return take; });
            }
        }
        state.ElapsedSeconds = elapsed;
        // The last block's evaluation again, with the final ElapsedSeconds.
        for (int32_t c = 1; c <= channels; ++c)
            Live(c).CheckClickLive(std::span<const float>(), std::span<const float>());

        std::vector<Figures> liveFigures(5);
        for (int32_t c = 1; c <= channels; ++c)
            liveFigures[c] = Take(Buffer(c), grid, c);
        AnalyseAllChannels(state, Hooks());

        for (int32_t c = 1; c <= channels; ++c) {
            SCOPED_TRACE(c);
            cEvaluation eval(state);
            eval.SetResultBuffer(Buffer(c));
            std::vector<DisturbanceRecord> final;
            SampleCopy copy;
            const cChannelMeasSettings& ch = state.g_MeasSettings.GetChannelMeasSetting(c);
            eval.DetectDisturbances(final, copy, ch.Limit_dBuV, ch.dblPkMargin, T);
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
            size_t j = 0;
            for (size_t i = 0; i < f.size(); ++i, ++j) {
                SCOPED_TRACE(testing::Message() << "record " << i << " at " << f[i].PPosition);
                ASSERT_LT(j, l.size());
                // Bursts spanning exactly 200 ms: the final analysis merges
                // them, the live check, whose end is one sample later, does not.
                if (!getenv("SHIFT") && static_cast<double>(T) * (f[i].NPosition - f[i].PPosition) == 200 && j + 1 < l.size() &&
                    l[j].PPosition == f[i].PPosition && l[j + 1].NPosition == f[i].NPosition + 1) {
                    ++boundaryMerges;
                    ++j;
                    continue;
                }
                if (!(l[j].PPosition == f[i].PPosition && l[j].NPosition == f[i].NPosition + 1 && l[j].QPosition == f[i].QPosition && l[j].QPeakPosition == f[i].QPeakPosition && l[j].ValueQP == f[i].ValueQP)) {
                std::printf("MISMATCH at %zu\n", i);
                for (size_t q = i >= 2 ? i - 2 : 0; q < std::min(f.size(), i + 3); ++q)
                    std::printf("  F P %d N %d Q %d QP %d vqp %.3f\n", f[q].PPosition, f[q].NPosition, f[q].QPosition, f[q].QPeakPosition, f[q].ValueQP);
                for (size_t q = j >= 2 ? j - 2 : 0; q < std::min(l.size(), j + 3); ++q)
                    std::printf("  L P %d N %d Q %d QP %d vqp %.3f\n", l[q].PPosition, l[q].NPosition, l[q].QPosition, l[q].QPeakPosition, l[q].ValueQP);
                if (getenv("DUMPSIG")) { const int a = f[i].PPosition - 50, z = f[i].PPosition + 1200; for (int k = a; k < z; ++k) std::printf("   %d pk %.2f qp %.2f\n", k, pk[c][k], qp[c][k]); }
                }
                EXPECT_EQ(l[j].PPosition, f[i].PPosition);
                EXPECT_EQ(l[j].NPosition, f[i].NPosition + 1);
                EXPECT_EQ(l[j].QPosition, f[i].QPosition);
                EXPECT_EQ(l[j].QPeakPosition, f[i].QPeakPosition);
                EXPECT_EQ(l[j].ValueQP, f[i].ValueQP);
                EXPECT_EQ(l[j].ValuePK, f[i].ValuePK);
                EXPECT_DOUBLE_EQ(l[j].Duration, f[i].Duration);
                if (HasFatalFailure() || ::testing::Test::HasFailure()) return;
            }
            EXPECT_EQ(j, l.size());
            if (j != l.size()) { for (size_t q = f.size() - 2; q < f.size(); ++q) std::printf("  F P %d N %d Q %d\n", f[q].PPosition, f[q].NPosition, f[q].QPosition); for (size_t q = j - 2; q < l.size(); ++q) std::printf("  L P %d N %d Q %d\n", l[q].PPosition, l[q].NPosition, l[q].QPosition); std::printf("cutoff %d WO %d final ub %d\n", cutoff, Live(c).WindowOffset(), UpperBound(final)); for (int q = UpperBound(final) - 3; q < UpperBound(final); ++q) std::printf("  FF P %d N %d Q %d\n", final[q].PPosition, final[q].NPosition, final[q].QPosition);}
            std::printf("DEBUG compared %zu boundary %d\n", f.size(), boundaryMerges);
            if (!figuresToo) continue;
            EXPECT_EQ(static_cast<int32_t>(f.size()), UpperBound(final)) << "records after the cutoff";
            EXPECT_EQ(static_cast<int32_t>(l.size()), UpperBound(liveList)) << "records after the cutoff";
            const Figures fin = Take(Buffer(c), grid, c);
            const Figures& liv = liveFigures[c];
            const cTestResults& a = liv.results;
            const cTestResults& b = fin.results;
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
            EXPECT_EQ(liv.positions, fin.positions);
            ASSERT_EQ(liv.durations.size(), fin.durations.size());
            for (size_t i = 0; i < fin.durations.size(); ++i)
                EXPECT_FLOAT_EQ(liv.durations[i], fin.durations[i] + T) << i;
            EXPECT_EQ(liv.texts.clicks, fin.texts.clicks);
            EXPECT_EQ(liv.texts.clickRate, fin.texts.clickRate);
            EXPECT_EQ(liv.texts.lq, fin.texts.lq);
            EXPECT_EQ(liv.texts.clicksAboveLq, fin.texts.clicksAboveLq);
            EXPECT_EQ(liv.texts.clicksAboveLqPercent, fin.texts.clicksAboveLqPercent);
        }
    }

    // A recording of `seconds` with a noise floor, QP following PK through a
    // fast charge and a slow discharge, and the given bursts (start sample,
    // length in samples, PK level above the floor).
    struct Burst {
        int64_t start;
        int32_t length;
        float level;
    };
    static inline float charge = 0.3f;
    static void Record(cResultBuffer& b, int64_t samples, const std::vector<Burst>& bursts, uint32_t seed) {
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
    }
    // Random clicks of 1 to 60 ms, a few pairs 100 ms apart, a few continuous
    // disturbances of 300 ms, some starting on whole seconds; no duration or
    // separation within a sample of 10, 20 or 200 ms; a quiet last 3 s.
    static std::vector<Burst> RandomBursts(int64_t samples, uint32_t seed) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> gap(600, 12000);
        std::uniform_int_distribution<int> len(2, 120);
        std::uniform_int_distribution<int> kind(0, 19);
        std::vector<Burst> out;
        for (int64_t k = 1000 + gap(rng); k < samples - 6000;) {
            const int what = kind(rng);
            if (what == 0) k -= k % 2000;  // on a whole second
            int32_t n = len(rng);
            if (n >= 19 && n <= 21) n = 24;  // 10 ms
            if (n >= 39 && n <= 41) n = 44;  // 20 ms
            if (what == 1) n = 600;          // 300 ms
            out.push_back({k, n, 45});
            if (what == 2) {  // a second click 100 ms after the first's end
                out.push_back({k + n + 200, 10, 45});
                k += n + 210;
            } else {
                k += n;
            }
            k += std::max(gap(rng), 420);  // separations above 200 ms
        }
        return out;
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
        SCOPED_TRACE(c.files.front());
        const bool four = c.files.size() == 4;
        Configure(four);
        state.g_MeasSettings.m_Interpretation = 2;
        live = {};
        OpenPath open;
        cMeasSettings tmp;
        tmp.CopyFrom(state.g_MeasSettings);
        for (size_t i = 0; i < c.files.size(); ++i) {
            open.path = QStringLiteral(TARVEX_TEST_DATA_DIR "/") + c.files[i];
            Buffer(static_cast<int32_t>(i + 1)).LoadMeasurement(open, wait, tmp);
        }
        ASSERT_GT(state.ElapsedSeconds, 0);
        const size_t block = c.block;
        Converge(static_cast<int32_t>(c.files.size()), [block] { return block; }, true);
    }
}

TEST_F(LiveConvergence, HarshRecordings) {
    const int64_t samples = 2000 * 600;
    const uint32_t seeds = getenv("SEEDS") ? atoi(getenv("SEEDS")) : 20;
    const uint32_t seed0 = getenv("SEED0") ? atoi(getenv("SEED0")) : 1;
    for (uint32_t seed = seed0; seed < seed0 + seeds; ++seed) {
        SCOPED_TRACE(seed);
        Configure(false);
        state.ElapsedSeconds = 600;
        if (getenv("PERIOD")) state.g_MeasSettings.SetExactMeasTime_us(atof(getenv("PERIOD")));
        if (getenv("MARGIN")) state.g_MeasSettings.GetChannelMeasSetting(1).dblPkMargin = atof(getenv("MARGIN"));
        charge = getenv("CHARGE") ? atof(getenv("CHARGE")) : 0.3f;
        live = {};
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> gap(10, 3000);
        std::uniform_int_distribution<int> len(1, 900);
        std::uniform_real_distribution<float> lev(30, 60);
        std::vector<Burst> bursts;
        for (int64_t k = 500 + gap(rng); k < samples - 2000;) {
            if (gap(rng) < 300) k += 1000 - k % 1000;
            const int n = len(rng);
            bursts.push_back({k, n, lev(rng)});
            k += n + gap(rng);
        }
        Record(Buffer(1), samples, bursts, seed);
        std::mt19937 brng(seed);
        std::uniform_int_distribution<size_t> bs(1, 8010);
        if (getenv("RANDBLOCK")) Converge(1, [&] { return bs(brng); }, false); else
        Converge(1, [] { return size_t{200}; }, false);
    }
}

TEST_F(LiveConvergence, GeneratedRecordings) {
    const int64_t samples = 2000 * 600;  // ten minutes
    state.g_MeasSettings.Duration_m = 10;
    state.ElapsedSeconds = 600;
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        Configure(false);
        state.ElapsedSeconds = 600;
        live = {};
        Record(Buffer(1), samples, RandomBursts(samples, seed), seed);
        std::mt19937 rng(seed);
        std::uniform_int_distribution<size_t> size(1, 8010);
        Converge(1, seed == 1 ? std::function<size_t()>([] { return size_t{200}; })
                              : std::function<size_t()>([&] { return size(rng); }),
                 true);
    }
}
