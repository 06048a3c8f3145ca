// The live and end graph painters on an image or a recording canvas, no window.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <set>

#include "GraphFixture.h"
#include "base/ErrorSink.h"
#include "graphs/GraphColor.h"
#include "graphs/GraphPlot.h"

namespace tarvex::test {
namespace {

constexpr QRgb kRed = 0xFF0000;
constexpr QRgb kWhite = 0xFFFFFF;

QRgb Rgb(uint32_t bgr) {
    return ColorFromBgr(bgr).rgb() & 0xFFFFFF;
}
uint32_t QPColour(cProgramState& s, int32_t n) {
    return s.g_MeasSettings.GetChannelMeasSetting(n).Color();
}
uint32_t PKColour(cProgramState& s, int32_t n) {
    return s.g_MeasSettings.GetChannelMeasSetting(n).ColorDark();
}

TEST(GraphColour, StoredColoursAreBlueGreenRed) {
    struct Case {
        uint32_t stored;
        QColor rgb;
    } cases[] = {{0x00FF80, {128, 255, 0}},
                 {0x0000FF, {255, 0, 0}},
                 {0xFF0000, {0, 0, 255}},
                 {0x123456, {0x56, 0x34, 0x12}}};
    for (const Case& c : cases)
        EXPECT_EQ(ColorFromBgr(c.stored), c.rgb) << std::hex << c.stored;
}

// True when `colour` lies in column x within a pixel of `row`.
bool Near(const QImage& image, int x, int row, QRgb colour) {
    for (int y = row - 1; y <= row + 1; ++y) {
        if (y >= 0 && y < image.height() && (image.pixel(x, y) & 0xFFFFFF) == colour) return true;
    }
    return false;
}

TEST_F(GraphTest, EndGraphDrawsRedLimitRowsAndEachChannelInItsColours) {
    MakeState(1);  // 2000 samples over 593 columns: 3 samples a column
    const float qp[5] = {0, 32, 44, 73, 84};
    for (int32_t n = 1; n <= 4; ++n) {
        for (int i = 0; i < 60; ++i)
            Append(n, qp[n] + 5, qp[n]);
    }
    boxes.pk[4] = boxes.qp[4] = false;  // channel 4: neither trace nor limit line
    graphs->ComposeEnd();
    const QImage image = picture.Image();

    // Limits 66 (channel 1) and 56 (channels 2 and 3): pure red across the
    // width, except where a later channel's dotted grid crosses them.
    for (float limit : {66.0f, 56.0f}) {
        const int y = Row(limit);
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y) & 0xFFFFFF;
            bool gridColumn = false;
            for (int i = 1; i <= 9; ++i)
                gridColumn = gridColumn || std::abs(x - i * image.width() / 10.0) < 1;
            ASSERT_TRUE(c == kRed || (gridColumn && c == kWhite)) << limit << " at " << x;
        }
        EXPECT_GT(CountInRow(image, y, kRed), image.width() - 10);
    }
    // Channel 4's limit (60, a grid line) is not drawn, the grid is.
    EXPECT_EQ(CountInRow(image, Row(60), kRed), 0);
    EXPECT_GT(CountInRow(image, Row(60), kWhite), image.width() / 3);

    const int x = 10;  // column 10: inside every trace
    EXPECT_EQ(Rgb(QPColour(*state, 2)), QColor(128, 255, 0).rgb() & 0xFFFFFF);
    for (int32_t n = 1; n <= 3; ++n) {
        EXPECT_TRUE(Near(image, x, Row(qp[n]), Rgb(QPColour(*state, n)))) << "QP of channel " << n;
        EXPECT_TRUE(Near(image, x, Row(qp[n] + 5), Rgb(PKColour(*state, n)))) << "PK of channel " << n;
    }
    EXPECT_EQ(CountInColumn(image, x, Rgb(QPColour(*state, 4))), 0);
    EXPECT_EQ(CountInColumn(image, x, Rgb(PKColour(*state, 4))), 0);
    // The traces end with the data: column 20 onwards is empty of them.
    EXPECT_EQ(CountInColumn(image, 25, Rgb(QPColour(*state, 1))), 0);
}

TEST_F(GraphTest, FlatPKColumnIsABarOfOnePixelAndATwip) {
    MakeState(1);
    for (int i = 0; i < 30; ++i)
        Append(1, 47.5f, 20);  // every PK column flat: minimum = maximum
    graphs->LiveGraph(1).InitGraphLive(1);
    RecordingCanvas canvas;
    graphs->SetCanvas(canvas);
    graphs->LiveGraph(1).UpdatePKTraceLive();
    graphs->EndGraph(1).RefreshTracesPK(1);
    ASSERT_EQ(canvas.lines.size(), 20u);  // ten columns, twice
    for (const auto& l : canvas.lines) {
        EXPECT_EQ(l.from.x(), l.to.x());
        EXPECT_FLOAT_EQ(l.from.y(), graphs->LevelToY(47.5f));
        EXPECT_FLOAT_EQ(l.to.y() - l.from.y(), canvas.geometry.TPPY() + 1);
    }
    // On the picture: a bar of one or two pixels in the PK colour.
    graphs->SetCanvas(picture);
    picture.Clear();
    graphs->LiveGraph(1).UpdatePKTraceLive();
    const int pixels = CountInColumn(picture.Image(), 4, Rgb(PKColour(*state, 1)));
    EXPECT_GE(pixels, 1);
    EXPECT_LE(pixels, 2);
}

// Columns (x / TPPX) that got a vertical line.
std::set<int> Columns(const RecordingCanvas& canvas) {
    std::set<int> columns;
    for (const auto& l : canvas.lines) {
        if (l.from.x() == l.to.x()) columns.insert(static_cast<int>(l.from.x() / canvas.geometry.TPPX()));
    }
    return columns;
}

TEST_F(GraphTest, TracesStopAtTheFirstColumnAfterColumnZeroWhoseMaximumIsZero) {
    struct Case {
        const char* name;
        int zeroColumn;
        int lastDrawn;  // PK; QP redraws start at column 1 live, 0 at the end
    } cases[] = {{"column 5 at 0.0", 5, 4}, {"column 0 at 0.0 does not stop", 0, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeState(1);
        for (int col = 0; col < 10; ++col) {
            for (int i = 0; i < 3; ++i) {
                const float v = col == c.zeroColumn ? 0.0f : 40.0f + col;
                Append(1, v, v);
            }
        }
        RecordingCanvas canvas;
        graphs->SetCanvas(canvas);
        graphs->LiveGraph(1).InitGraphLive(1);
        std::set<int> want;
        for (int k = 0; k <= c.lastDrawn; ++k)
            want.insert(k);

        graphs->LiveGraph(1).UpdatePKTraceLive();
        EXPECT_EQ(Columns(canvas), want) << "live PK";
        canvas.Clear();
        graphs->EndGraph(1).RefreshTracesPK(1);
        EXPECT_EQ(Columns(canvas), want) << "end PK";
        canvas.Clear();
        graphs->EndGraph(1).RefreshTracesQP(1);
        EXPECT_EQ(Columns(canvas), want) << "end QP";
        canvas.Clear();
        graphs->LiveGraph(1).UpdateQPTraceLive();
        want.erase(0);  // live QP: column 0 only through the connection to column 1
        EXPECT_EQ(Columns(canvas), want) << "live QP";
    }
}

TEST_F(GraphTest, TestsUnder90sDrawEverySampleLongerOnesRedrawOncePerQPColumnOfChannel1) {
    for (const int32_t seconds : {89, 90}) {
        SCOPED_TRACE(seconds);
        MakeState(seconds);
        RecordingCanvas canvas;
        graphs->SetCanvas(canvas);
        for (int32_t n = 1; n <= 4; ++n)
            graphs->LiveGraph(n).InitGraphLive(n);
        const int32_t d = Buffer(1).Decimation();
        ASSERT_GT(d, 100);
        std::vector<size_t> drawn;  // lines per sample
        for (int32_t i = 0; i < 3 * d; ++i) {
            const size_t before = canvas.lines.size();
            const float level = 30.0f + static_cast<float>(i % 7);
            for (int32_t n = 1; n <= 4; ++n) {
                Append(n, level + 10, level);
                graphs->LiveGraph(n).AddSampleLive(level + 10, level);
            }
            drawn.push_back(canvas.lines.size() - before);
        }
        if (seconds == 89) {
            for (size_t i = 0; i < drawn.size(); ++i)
                ASSERT_GT(drawn[i], 0u) << "sample " << i + 1;
        } else {
            for (size_t i = 0; i < drawn.size(); ++i) {
                const bool newColumn = i % static_cast<size_t>(d) == 0;
                ASSERT_EQ(drawn[i] > 0, newColumn) << "sample " << i + 1;
            }
            // The redraw at the third column covers every channel's whole trace.
            std::set<QRgb> colours;
            for (const auto& l : canvas.lines)
                colours.insert(l.colour.rgb() & 0xFFFFFF);
            for (int32_t n = 1; n <= 4; ++n) {
                EXPECT_TRUE(colours.count(Rgb(QPColour(*state, n)))) << n;
                EXPECT_TRUE(colours.count(Rgb(PKColour(*state, n)))) << n;
            }
        }
    }
}

// A picture that counts the lines drawn on it; with `keeps` false it keeps
// no pixels, and every refresh redraws the whole traces.
struct CountingPicture : IGraphCanvas {
    explicit CountingPicture(bool keepsPixels) : keeps(keepsPixels) {}
    bool keeps;
    cGraphPicture picture;
    int64_t lines = 0;
    const cGraphGeometry& Geometry() const override { return picture.Geometry(); }
    void Clear() override { picture.Clear(); }
    void Line(QPointF from, QPointF to, const QColor& colour, LineStyle style) override {
        ++lines;
        picture.Line(from, to, colour, style);
    }
    void Lines(const std::vector<QLineF>& l, const QColor& colour, LineStyle style) override {
        lines += static_cast<int64_t>(l.size());
        picture.Lines(l, colour, style);
    }
    bool KeepColumns(int32_t first, int32_t last) override {
        return keeps && picture.KeepColumns(first, last);
    }
    void RestoreKeptColumns() override { picture.RestoreKeptColumns(); }
    int64_t DrawCount() const override { return picture.DrawCount(); }
};

TEST_F(GraphTest, RefreshLeavingOutUnchangedColumnsDrawsTheSamePictureAsAWholeRedraw) {
    MakeState(90, 5000);
    CountingPicture part(true), whole(false);
    cGraphs partGraphs(*state, state->ExpectedSampleCount, part, boxes);
    cGraphs wholeGraphs(*state, state->ExpectedSampleCount, whole, boxes);
    boxes.pk[1] = boxes.pk[3] = true;
    boxes.pk[2] = false;  // one channel without its PK trace
    for (cGraphs* g : {&partGraphs, &wholeGraphs}) {
        g->ComposeStartBackground();
        for (int32_t n = 1; n <= 4; ++n)
            g->LiveGraph(n).InitGraphLive(n);
    }
    const int32_t d = Buffer(1).Decimation();
    ASSERT_GT(d, 1);
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    int32_t refreshes = 0, partial = 0;
    const int32_t samples = d * 600;  // past the last column, which then takes every sample
    for (int32_t i = 0; i < samples; ++i) {
        for (int32_t n = 1; n <= 4; ++n) {
            // Noise with a spike now and then, each channel at its own level.
            const float noise =
                15.0f + 5.0f * static_cast<float>(n) + static_cast<float>(next() % 60) / 10.0f;
            const float pk = next() % 97 == 0 ? 50.0f + static_cast<float>(next() % 45) : noise + 3;
            Append(n, pk, noise);
            // Between the channels, as acquisition does; now at every new
            // column of channel 1, now at random.
            const bool newColumn = n == 1 && Buffer(1).m_blnNewQP;
            Buffer(n).m_blnNewQP = false;
            if (newColumn || next() % 500 == 0) {
                const int64_t partLines = part.lines, wholeLines = whole.lines;
                partGraphs.RefreshLiveTraces();
                wholeGraphs.RefreshLiveTraces();
                ++refreshes;
                ASSERT_EQ(part.picture.Image(), whole.picture.Image())
                    << "refresh " << refreshes << " at sample " << i;
                partial += part.lines - partLines < whole.lines - wholeLines;
            }
        }
        if (i == samples / 2) {
            // A composition in between (a trace box clicked).
            partGraphs.ComposeLive();
            wholeGraphs.ComposeLive();
        }
    }
    EXPECT_GT(refreshes, 600);
    EXPECT_GT(partial, refreshes / 2);
}

TEST_F(GraphTest, NothingIsDrawnFromTheExpectedSampleCountOn) {
    std::vector<ErrorReport> reports;
    SetReportObserver([&](const ErrorReport& r) { reports.push_back(r); });
    MakeState(1, 500);
    RecordingCanvas canvas;
    graphs->SetCanvas(canvas);
    cDrawGraphLive& live = graphs->LiveGraph(1);
    live.InitGraphLive(1);
    EXPECT_EQ(state->ExpectedSampleCount, 2000);
    size_t linesAt1999 = 0;
    for (int i = 1; i <= 4500; ++i) {
        Append(1, 50, 45);
        live.AddSampleLive(50, 45);
        if (i == 1999) linesAt1999 = canvas.lines.size();
        ASSERT_LE(live.SampleCounter(), 4000);
    }
    EXPECT_GT(linesAt1999, 0u);
    EXPECT_EQ(canvas.lines.size(), linesAt1999);

    // Another channel on an instance that has one: kept, reported, nothing shown.
    live.InitGraphLive(3);
    SetReportObserver(nullptr);
    EXPECT_EQ(live.ChannelNumber(), 1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text, "Wrong reinitialization of graphic!");
    EXPECT_EQ(reports[0].title, "ERROR");
}

TEST_F(GraphTest, EndGraphTimeLabelsAndReadPositions) {
    MakeState(120, 500);
    for (int i = 0; i < 100; ++i)
        Append(1, static_cast<float>(i), static_cast<float>(i));
    graphs->EndGraph(1).Draw_Graph_End(10, 240000);
    EXPECT_EQ(graphs->Scale.MeasEndBeg, " .005 s");
    EXPECT_EQ(graphs->Scale.MeasEndEnd, " 120.005 s");
    EXPECT_EQ(graphs->Scale.ResLab, "\\00:12");
    EXPECT_DOUBLE_EQ(graphs->Scale.Division_s, 12);
    EXPECT_DOUBLE_EQ(graphs->Scale.End_s, 120.005);
    EXPECT_EQ(Buffer(1).ReadPK(), 10.0f);  // read position at sample 10 + 1

    int32_t position = -5;
    graphs->EndGraph(1).PreparePicSprite(position, 200);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(Buffer(1).ReadQP(), 0.0f);
    EXPECT_EQ(Buffer(1).ReadQP(), 1.0f);
}

}  // namespace
}  // namespace tarvex::test

// The plot's own time axis: rounded to what the span shows, h:mm:ss for long runs.
TEST(PlotTimeLabels, ReadAsAPersonExpects) {
    struct Row {
        double span;
        const char *b, *d, *e;
    };
    const Row rows[] = {
        {60, "0 s", "6 s/div", "60 s"},
        // Samples of 499.973 us (the duration when a file records none).
        {240033 * 499.973e-6, "0 s", "12 s/div", "120 s"},
        {97, "0 s", "9.7 s/div", "97 s"},
        {99.9, "0 s", "9.99 s/div", "99.9 s"},
        // A half-second plot: milliseconds count.
        {1010 * 499.973e-6, "0 s", "0.0505 s/div", "0.505 s"},
        // Ten minutes on: h:mm:ss in whole seconds.
        {600, "0:00:00", "0:01:00/div", "0:10:00"},
        {7200.4, "0:00:00", "0:12:00/div", "2:00:00"},
        {14399.6, "0:00:00", "0:24:00/div", "4:00:00"},
        // Nothing measured: still no "-0" or empty label.
        {0, "0 s", "0 s/div", "0 s"},
    };
    for (const Row& r : rows) {
        const tarvex::cPlotTimeLabels l = tarvex::PlotTimeLabels(r.span);
        EXPECT_EQ(l.begin.toStdString(), r.b) << r.span;
        EXPECT_EQ(l.division.toStdString(), r.d) << r.span;
        EXPECT_EQ(l.end.toStdString(), r.e) << r.span;
    }
}
