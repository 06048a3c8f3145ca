// The graph panel offscreen: trace boxes, the performance watch, repaints
// per tick and the picture's size during a run.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QTest>

#include "GraphFixture.h"
#include "graphs/GraphColor.h"
#include "graphs/ui/GraphPanel.h"

namespace tarvex::test {
namespace {

// Counts the paint events of a widget.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

class PanelTest : public GraphTest {
protected:
    // A shown panel, its picture width taken, and a run of 60 s whose
    // buffers hold 40 columns of flat QP traces at the levels below.
    void SetUp() override {
        MakeState(60);
        panel = std::make_unique<cGraphPanel>(*state);
        panel->resize(640, 400);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        view = panel->findChild<QWidget*>(QStringLiteral("PicSprite"));
        ASSERT_NE(view, nullptr);
        panel->TakePictureWidth();
        EXPECT_EQ(state->GraphPictureWidth, view->width());
        state->MeasurementRunning = true;
        for (int32_t n = 1; n <= 4; ++n) {
            Buffer(n).InitBuffer(n, state->g_MeasSettings.GetChannelMeasSetting(n).Frequency_kHz());
            panel->InitEndGraph(n);
        }
        panel->ClearPicture();
        for (int32_t n = 1; n <= 4; ++n) {
            live[n] = panel->InitGraphLive(n);
            ASSERT_NE(live[n], nullptr);
        }
        const int32_t d = Buffer(1).Decimation();
        for (int32_t i = 0; i < 40 * d; ++i) {
            for (int32_t n = 1; n <= 4; ++n)
                Append(n, kLevel[n] + 5, kLevel[n]);
        }
    }
    void TearDown() override { state->MeasurementRunning = false; }

    QRgb QP(int32_t n) const {
        return ColorFromBgr(state->g_MeasSettings.GetChannelMeasSetting(n).Color()).rgb() & 0xFFFFFF;
    }
    QRgb PK(int32_t n) const {
        return ColorFromBgr(state->g_MeasSettings.GetChannelMeasSetting(n).ColorDark()).rgb() & 0xFFFFFF;
    }
    int CountColour(QRgb colour) {
        const QImage image = panel->PictureImage();
        int count = 0;
        for (int x = 0; x < 40; ++x)
            count += CountInColumn(image, x, colour);
        return count;
    }
    int RowOnPanel(float level) {
        const QImage image = panel->PictureImage();
        return static_cast<int>(std::lround(image.height() * (1 - level * 0.01)));
    }

    static constexpr float kLevel[5] = {0, 32, 44, 73, 84};
    std::unique_ptr<cGraphPanel> panel;
    QWidget* view = nullptr;
    ILiveGraph* live[5] = {};
};

TEST_F(PanelTest, UntickingATraceBoxDuringARunRedrawsEveryChannel) {
    // The start's background: grid and limits, no trace yet.
    for (int32_t n = 1; n <= 4; ++n)
        ASSERT_EQ(CountColour(QP(n)), 0) << n;
    const int before = panel->FullRedraws();

    panel->QPBox(3)->click();  // a user unticks channel 3's QP trace
    EXPECT_EQ(panel->FullRedraws(), before + 1);
    EXPECT_FALSE(panel->QPBox(3)->isChecked());
    for (int32_t n : {1, 2, 4})
        EXPECT_GT(CountColour(QP(n)), 0) << n;
    EXPECT_EQ(CountColour(QP(3)), 0);

    panel->PKBox(2)->click();  // and ticks channel 2's PK trace
    EXPECT_GT(CountColour(PK(2)), 0);
    for (int32_t n : {1, 2, 4})
        EXPECT_GT(CountColour(QP(n)), 0) << n;
}

TEST_F(PanelTest, PerformanceWatchLeavesOnlyGridAndLimitLines) {
    panel->PKBox(1)->click();  // traces of every channel on the picture
    ASSERT_GT(CountColour(QP(4)), 0);
    for (int32_t n = 1; n <= 4; ++n)
        panel->UntickLiveTraces(n);
    for (int32_t n = 1; n <= 4; ++n) {
        EXPECT_FALSE(panel->PKBox(n)->isChecked());
        EXPECT_FALSE(panel->QPBox(n)->isChecked());
        EXPECT_EQ(CountColour(QP(n)), 0) << n;
        EXPECT_EQ(CountColour(PK(n)), 0) << n;
    }
    const QImage image = panel->PictureImage();
    for (float limit : {66.0f, 56.0f, 60.0f}) {
        int red = 0;
        for (int y = RowOnPanel(limit) - 1; y <= RowOnPanel(limit) + 1; ++y)
            red += CountInRow(image, y, 0xFF0000);
        EXPECT_EQ(red, image.width()) << limit;
    }
    int grid = 0;  // the dotted grid line at 50 dBuV
    for (int y = RowOnPanel(50) - 1; y <= RowOnPanel(50) + 1; ++y)
        grid = std::max(grid, CountInRow(image, y, 0xFFFFFF));
    EXPECT_GT(grid, image.width() / 3);
    // Samples draw nothing more.
    live[1]->AddSampleLive(50, 50);
    EXPECT_EQ(CountColour(QP(1)), 0);
}

TEST_F(PanelTest, SamplesRepaintThePictureOncePerTickNotPerSample) {
    PaintCounter counter;
    view->installEventFilter(&counter);
    QCoreApplication::processEvents();
    counter.paints = 0;
    for (int i = 0; i < 500; ++i) {
        for (int32_t n = 1; n <= 4; ++n) {
            Append(n, 50, 45);
            live[n]->AddSampleLive(50, 45);
        }
        if (i % 50 == 0) QCoreApplication::processEvents();  // as acquisition lets events run
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    panel->RefreshAfterTick();
    panel->RefreshAfterTick();
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
    view->removeEventFilter(&counter);
}

TEST_F(PanelTest, ResizeDuringARunShowsThePictureScaledUntilTheNextRedraw) {
    const QSize before = panel->PictureImage().size();
    ASSERT_EQ(before, view->size());
    panel->resize(800, 500);
    QCoreApplication::processEvents();
    ASSERT_NE(view->size(), before);
    EXPECT_EQ(panel->PictureImage().size(), before);

    panel->QPBox(1)->click();
    EXPECT_EQ(panel->PictureImage().size(), view->size());
    // The columns the buffers were made for now span the wider picture.
    EXPECT_EQ(panel->Graphs().Canvas().Geometry().columns, state->GraphPictureWidth);

    // Idle, the picture follows at once.
    state->MeasurementRunning = false;
    panel->resize(700, 450);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->PictureImage().size(), view->size());
}

}  // namespace
}  // namespace tarvex::test
