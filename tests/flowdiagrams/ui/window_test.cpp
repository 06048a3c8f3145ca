// The window "Flow diagram" on the offscreen platform: placement, the route
// drawn at showing, dragging within the limits, the double click, and the
// route and rates kept over closing.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "FlowTestSupport.h"
#include "flowdiagrams/FlowPainter.h"
#include "flowdiagrams/ui/FlowDiagramWindow.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {

const FlowRoute kPassed = RouteOf({0, 1, 2, 8, 12, 13, 16, 19, 23, 24, 27, 28, 42, 43});
const FlowRoute kFailed = RouteOf({1, 2, 8, 9, 10, 42});

QRgb PictureAt(const FlowDiagramWindow& w, std::size_t flag) {
    return PixelAt(w.Picture(), w.Diagram().Chart().Segment(flag)->pointAt(0.5));
}

}  // namespace

TEST(FlowDiagramWindow, ShowingDrawsTheRouteAndPlacesTheWindow) {
    FlowDiagramWindow w(FlowEdition::Ed6);
    w.Draw_Lines(kPassed);
    w.SetClickrateFD(std::array<double, 4>{3, 0, 3.456, 0});
    EXPECT_EQ(w.RateLabel(2)->text(), "(N = 3.46)");
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    EXPECT_EQ(w.windowTitle(), "Flow diagram");
    EXPECT_EQ(w.CloseButton()->text(), "Close");
    EXPECT_EQ(PictureAt(w, 28), kRoutePassedColour);
    EXPECT_EQ(PictureAt(w, 1), kRoutePassedColour);
    EXPECT_NE(PictureAt(w, 9), kRoutePassedColour);
    EXPECT_EQ(w.cursor().shape(), Qt::OpenHandCursor);
    // The rates ride along hidden, as general numbers after showing.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(w.RateLabel(i)->isVisible());
    EXPECT_EQ(w.RateLabel(2)->text(), "(N = 3.456)");

    // The chart is taller than the offscreen screen: the window takes the
    // screen's height from its top.
    const QRect avail = w.screen()->availableGeometry();
    ASSERT_LT(avail.height(), 924 + 33);
    EXPECT_EQ(w.frameGeometry().top(), avail.top());
    EXPECT_EQ(w.frameGeometry().height(), avail.height());
    EXPECT_DOUBLE_EQ(w.PictureTop(), 8);
}

TEST(FlowDiagramWindow, DraggingStopsAtTheLimitsAndDoubleClickReturns) {
    FlowDiagramWindow w(FlowEdition::Ed5);
    w.Draw_Lines(kFailed);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QRect area = w.PictureArea();
    const double bottomLimit = area.height() - 908 - 8;
    ASSERT_LT(bottomLimit, 0);
    const int x = area.center().x();

    QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(x, 300));
    EXPECT_EQ(w.cursor().shape(), Qt::ClosedHandCursor);
    QTest::mouseMove(&w, QPoint(x, 290));
    EXPECT_DOUBLE_EQ(w.PictureTop(), 8 - 10);
    QTest::mouseMove(&w, QPoint(x, 1));
    EXPECT_DOUBLE_EQ(w.PictureTop(), bottomLimit);
    QTest::mouseMove(&w, QPoint(x, 320));
    EXPECT_DOUBLE_EQ(w.PictureTop(), 8);  // the top limit
    QTest::mouseMove(&w, QPoint(x, 250));
    EXPECT_DOUBLE_EQ(w.PictureTop(), 8 - 50);
    QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(x, 250));
    EXPECT_EQ(w.cursor().shape(), Qt::OpenHandCursor);

    // Without a drag, moving only shows the hand.
    QTest::mouseMove(&w, QPoint(x, 100));
    EXPECT_DOUBLE_EQ(w.PictureTop(), 8 - 50);
    // Beside the chart, the window's own pointer.
    QTest::mouseMove(&w, QPoint(area.right() + 4, area.bottom() - 20));
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);

    QTest::mouseDClick(&w, Qt::LeftButton, {}, QPoint(x, 200));
    EXPECT_DOUBLE_EQ(w.PictureTop(), 8);
}

TEST(FlowDiagramWindow, CloseKeepsRouteAndRatesForTheNextShowing) {
    FlowDiagramWindow w(FlowEdition::Ed7);
    w.Draw_Lines(kFailed);
    w.SetClickrateFD(std::array<double, 4>{31, 0, 0, 0});
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(PictureAt(w, 10), kRouteFailedColour);
    QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(50, 300));
    QTest::mouseMove(&w, QPoint(50, 200));
    QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(50, 200));
    ASSERT_NE(w.PictureTop(), 8);

    QTest::mouseClick(w.CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(RouteText(w.Diagram().ConfigArray()), RouteText(kFailed));

    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(PictureAt(w, 10), kRouteFailedColour);
    EXPECT_EQ(w.RateLabel(0)->text(), "(N = 31)");
    EXPECT_DOUBLE_EQ(w.PictureTop(), 8);  // shown anew from the start

    // A new route handed over while closed is drawn at the next showing.
    w.close();
    w.Draw_Lines(kPassed);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(PictureAt(w, 28), kRoutePassedColour);
    EXPECT_NE(PictureAt(w, 10), kRouteFailedColour);
}
