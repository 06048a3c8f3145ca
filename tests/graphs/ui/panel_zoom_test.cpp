// Exploring the end graph with the mouse: the wheel zooms around the
// cursor, a drag pans, a double click and Home show the whole test, and the
// readout names the time and the levels under the mouse.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QWheelEvent>

#include "GraphFixture.h"
#include "graphs/GraphColor.h"
#include "graphs/ui/GraphPanel.h"

namespace tarvex::test {
namespace {

class PanelZoomTest : public GraphTest {
protected:
    // A finished one-minute test: flat traces with a click at 30 s on channel 1.
    void SetUp() override {
        MakeState(60);
        panel = std::make_unique<cGraphPanel>(*state);
        panel->resize(700, 420);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        view = panel->findChild<QWidget*>(QStringLiteral("PicSprite"));
        ASSERT_NE(view, nullptr);
        panel->TakePictureWidth();
        for (int32_t n = 1; n <= 4; ++n) {
            Buffer(n).InitBuffer(n, state->g_MeasSettings.GetChannelMeasSetting(n).Frequency_kHz());
            panel->InitEndGraph(n);
        }
        period = state->g_MeasSettings.ExactMeasTime_us() / 1e6;
        click = static_cast<int64_t>(30 / period);
        for (int64_t i = 0; i < 120000; ++i) {
            const bool inClick = i >= click && i < click + 4;
            for (int32_t n = 1; n <= 4; ++n)
                Append(n, n == 1 && inClick ? 81.5f : 30.0f, n == 1 && inClick ? 62.4f : 20.0f);
        }
        for (int32_t n = 1; n <= 4; ++n)
            Buffer(n).FlushSamples();
        panel->ShowEndGraphs();
    }

    void Wheel(QPoint at, int notches) {
        QWheelEvent e(at, view->mapToGlobal(at), {}, {0, 120 * notches}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view, &e);
    }
    double Span() const {
        const auto t = panel->VisibleTime();
        return t.end_s - t.begin_s;
    }
    // The time at pixel x of the view.
    double TimeAt(int x) const {
        const auto t = panel->VisibleTime();
        return t.begin_s + (t.end_s - t.begin_s) * x / view->width();
    }

    std::unique_ptr<cGraphPanel> panel;
    QWidget* view = nullptr;
    double period = 0;
    int64_t click = 0;
};

TEST_F(PanelZoomTest, WheelZoomsAroundTheCursorDragPansAndHomeShowsTheWholeTest) {
    const double whole = Span();
    // The display columns the picture was taken with, each of a decimation of samples.
    EXPECT_NEAR(whole, static_cast<double>(state->GraphPictureWidth) * Buffer(1).Decimation() * period, 1e-9);
    const int x = view->width() / 4;
    const double under = TimeAt(x);

    Wheel({x, 50}, 3);
    EXPECT_TRUE(panel->Zoomed());
    EXPECT_NEAR(Span(), whole * 0.8 * 0.8 * 0.8, whole * 1e-3);
    // The time under the cursor stays under it (within a pixel's time).
    EXPECT_NEAR(TimeAt(x), under, whole / view->width());

    // Dragging to the right shows earlier times.
    const double before = panel->VisibleTime().begin_s;
    QTest::mousePress(view, Qt::LeftButton, {}, {300, 60});
    QTest::mouseMove(view, {400, 60});
    QTest::mouseRelease(view, Qt::LeftButton, {}, {400, 60});
    EXPECT_NEAR(panel->VisibleTime().begin_s, std::max(0.0, before - Span() * 100 / view->width()), 1e-6);
    EXPECT_NEAR(Span(), whole * 0.512, whole * 1e-3);

    view->setFocus();
    QTest::keyClick(view, Qt::Key_Home);
    EXPECT_FALSE(panel->Zoomed());
    EXPECT_DOUBLE_EQ(Span(), whole);

    // Zooming out past the whole test is the whole test; a double click goes back to it.
    Wheel({x, 50}, 2);
    Wheel({x, 50}, -5);
    EXPECT_FALSE(panel->Zoomed());
    Wheel({x, 50}, 2);
    QTest::mouseDClick(view, Qt::LeftButton, {}, {x, 50});
    EXPECT_FALSE(panel->Zoomed());
}

TEST_F(PanelZoomTest, ZoomedInTheClickIsDrawnFromTheSamplesAndTheReadoutNamesIt) {
    const QRgb pk = ColorFromBgr(state->g_MeasSettings.GetChannelMeasSetting(1).ColorDark()).rgb() & 0xFFFFFF;
    panel->PKBox(1)->setChecked(true);
    panel->ZoomToTime(click * period - 0.05, click * period + 0.05);
    ASSERT_TRUE(panel->Zoomed());
    const QImage image = panel->PictureImage();
    const int top = static_cast<int>(std::lround(image.height() * (1 - 0.815)));
    EXPECT_GT(CountInRow(image, top, pk), 0);

    // The mouse over the click: its time and its levels.
    const int x =
        static_cast<int>((click * period - panel->VisibleTime().begin_s) / Span() * view->width()) + 1;
    QTest::mouseMove(view, {x, 40});
    const QString readout = panel->CursorReadout();
    EXPECT_TRUE(readout.startsWith(QStringLiteral("0:00:")) && readout.contains(QLatin1Char('.')))
        << readout.toStdString();
    EXPECT_TRUE(readout.contains(QStringLiteral("PK 81.5 QP 62.4"))) << readout.toStdString();
    // A channel without ticked boxes is left out.
    panel->PKBox(2)->setChecked(false);
    panel->QPBox(2)->setChecked(false);
    QTest::mouseMove(view, {x + 1, 40});
    QTest::mouseMove(view, {x, 40});
    EXPECT_FALSE(
        panel->CursorReadout().contains(state->g_MeasSettings.GetChannelMeasSetting(2).Frequency_String()));
    EXPECT_TRUE(
        panel->CursorReadout().contains(state->g_MeasSettings.GetChannelMeasSetting(3).Frequency_String()));
}

TEST_F(PanelZoomTest, NothingZoomsDuringARunAndANewRunShowsTheWholeTest) {
    panel->ZoomToTime(10, 20);
    ASSERT_TRUE(panel->Zoomed());
    state->MeasurementRunning = true;
    panel->ClearPicture();
    EXPECT_FALSE(panel->Zoomed());
    Wheel({100, 50}, 3);
    EXPECT_FALSE(panel->Zoomed());
    QTest::mouseMove(view, {100, 40});
    EXPECT_TRUE(panel->CursorReadout().isEmpty());
    state->MeasurementRunning = false;
}

}  // namespace
}  // namespace tarvex::test
