// The explorable end graph's engine: time labels at round steps, block
// extremes that agree with the samples, and zoomed pictures drawn from the
// sample files at full resolution.
#include <gtest/gtest.h>

#include <QImage>
#include <random>

#include "GraphFixture.h"
#include "graphs/GraphColor.h"
#include "graphs/GraphZoom.h"
#include "graphs/TimeAxis.h"

namespace tarvex::test {
namespace {

TEST(TimeTicks, RoundStepsReadableAtEveryZoom) {
    struct Row {
        double begin, end;
        int pixels;
        double step;
        QStringList first;  // the first labels
    };
    const Row rows[] = {
        {0, 60, 600, 10, {"0:00", "0:10", "0:20"}},
        {0, 120, 593, 30, {"0:00", "0:30", "1:00"}},
        {0, 14400, 800, 1800, {"0:00:00", "0:30:00", "1:00:00"}},
        {0, 0.5, 600, 0.1, {"0.0 s", "0.1 s", "0.2 s"}},
        {12.3, 12.35, 800, 0.01, {"12.30 s", "12.31 s", "12.32 s"}},
        {100.0041, 100.0093, 600, 0.001, {"1:40.005", "1:40.006", "1:40.007"}},
        {3599, 3601, 600, 0.5, {"0:59:59.0", "0:59:59.5", "1:00:00.0"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(QStringLiteral("%1..%2 s").arg(r.begin).arg(r.end).toStdString());
        EXPECT_DOUBLE_EQ(TimeStep(r.end - r.begin, r.pixels), r.step);
        const std::vector<cTimeTick> ticks = TimeTicks(r.begin, r.end, r.pixels);
        ASSERT_GE(ticks.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ticks[static_cast<size_t>(i)].text, r.first[i]);
        for (const cTimeTick& t : ticks) {
            EXPECT_GE(t.time_s, r.begin - 1e-9);
            EXPECT_LE(t.time_s, r.end + 1e-9);
            EXPECT_FALSE(t.text.contains(QLatin1Char('\\')));
        }
        // Never closer than the spacing asked for.
        EXPECT_GE(r.step / (r.end - r.begin) * r.pixels, 90 - 1e-9);
    }
    EXPECT_TRUE(TimeTicks(5, 5, 600).empty());
}

class ZoomTest : public GraphTest {
protected:
    // One channel's traces: `n` samples of PK and QP from `pk` and `qp`.
    template <class PK, class QP>
    void Fill(int32_t channel, int64_t n, PK pk, QP qp) {
        for (int64_t i = 0; i < n; ++i)
            Append(channel, pk(i), qp(i));
        Buffer(channel).FlushSamples();
    }
    void OnlyChannel(int32_t channel) {
        for (int32_t c = 1; c <= 4; ++c)
            boxes.pk[c] = boxes.qp[c] = c == channel;
    }
};

TEST_F(ZoomTest, BlockExtremesAgreeWithEverySampleRange) {
    MakeState(60);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> level(0, 100);
    std::vector<float> pk;
    Fill(
        1, 5000, [&](int64_t) { return pk.emplace_back(level(random)); }, [](int64_t) { return 0.0f; });
    cTraceExtremes e;
    e.Follow(Buffer(1), cResultBuffer::Trace::PK);
    ASSERT_EQ(e.Samples(), 5000);
    std::uniform_int_distribution<int64_t> at(-10, 5010);
    for (int k = 0; k < 2000; ++k) {
        int64_t a = at(random), b = at(random);
        if (a > b) std::swap(a, b);
        const int64_t from = std::max<int64_t>(a, 0), to = std::min<int64_t>(b, 5000);
        float high = -1, low = -1;
        ASSERT_EQ(e.Extremes(a, b, high, low), from < to) << a << ".." << b;
        if (from >= to) continue;
        EXPECT_EQ(high, *std::max_element(pk.begin() + from, pk.begin() + to)) << a << ".." << b;
        EXPECT_EQ(low, *std::min_element(pk.begin() + from, pk.begin() + to)) << a << ".." << b;
    }
}

TEST_F(ZoomTest, WholeSpanDrawsThePictureOfTheDisplayTraces) {
    MakeState(60);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-3, 3);
    Fill(
        1, 120000, [&](int64_t i) { return (i / 9000 % 2 ? 60.0f : 35.0f) + noise(random); },
        [&](int64_t i) { return 30.0f + static_cast<float>(i % 4000) / 400 + noise(random) / 3; });
    OnlyChannel(1);
    graphs->ComposeEnd();
    const QImage expected = picture.Image().copy();

    cGraphZoom zoom(*graphs);
    const cGraphSpan whole = zoom.Whole();
    EXPECT_EQ(whole.count, 593.0 * Buffer(1).Decimation());
    std::vector<double> tenths;
    for (int i = 1; i <= 9; ++i)
        tenths.push_back(whole.count * zoom.Period_s() * i / 10);
    zoom.Compose(whole, tenths);
    EXPECT_EQ(picture.Image(), expected);
}

TEST_F(ZoomTest, ZoomedInAShortClickKeepsItsShapeAndPlace) {
    MakeState(60);
    // A flat trace with a click of three samples at sample 50000 (levels
    // between grid lines: a later channel's grid lies over a trace).
    auto pk = [](int64_t i) { return i >= 50000 && i < 50003 ? 83.0f : 33.0f; };
    Fill(1, 120000, pk, [](int64_t) { return 20.0f; });
    OnlyChannel(1);
    cGraphZoom zoom(*graphs);
    const QRgb colour =
        ColorFromBgr(state->g_MeasSettings.GetChannelMeasSetting(1).ColorDark()).rgb() & 0xFFFFFF;

    // One sample per pixel: the click is three columns from x = 100, at full height.
    zoom.Compose({49900, 593}, {});
    QImage image = picture.Image();
    for (int x : {100, 101, 102})
        EXPECT_EQ(image.pixel(x, Row(83)) & 0xFFFFFF, colour) << x;
    for (int x : {98, 104})
        EXPECT_NE(image.pixel(x, Row(83)) & 0xFFFFFF, colour) << x;

    // Ten pixels per sample: the samples are joined, the click stands 30 pixels wide.
    zoom.Compose({49970, 59.3}, {});
    image = picture.Image();
    // A horizontal line lands on the level's row or the one next to it.
    auto widest = [&](float level) {
        int most = 0;
        for (int y = Row(level) - 1; y <= Row(level) + 1; ++y)
            most = std::max(most, CountInRow(image, y, colour));
        return most;
    };
    EXPECT_NEAR(widest(83), 21, 1);  // from sample 50000 to 50002
    EXPECT_GT(widest(33), 550);

    float pkLevel = 0, qpLevel = 0;
    ASSERT_TRUE(zoom.Levels(1, 49990, 50010, pkLevel, qpLevel));
    EXPECT_EQ(pkLevel, 83.0f);
    EXPECT_EQ(qpLevel, 20.0f);
    EXPECT_FALSE(zoom.Levels(1, 120000, 120010, pkLevel, qpLevel));
}

TEST_F(ZoomTest, SpansStayInsideTheTestAndAreNeverShorterThanTenSamples) {
    MakeState(60);
    Fill(
        1, 120000, [](int64_t) { return 30.0f; }, [](int64_t) { return 20.0f; });
    cGraphZoom zoom(*graphs);
    const cGraphSpan whole = zoom.Whole();
    EXPECT_EQ(zoom.Clamp({-500, 100}), (cGraphSpan{0, 100}));
    EXPECT_EQ(zoom.Clamp({whole.count - 5, 100}), (cGraphSpan{whole.count - 100, 100}));
    EXPECT_EQ(zoom.Clamp({1000, 2}), (cGraphSpan{1000, cGraphZoom::kLeastSamples}));
    EXPECT_EQ(zoom.Clamp({-1, whole.count * 3}), whole);
}

}  // namespace
}  // namespace tarvex::test
