// Dragging the chart in its window: the top and bottom limits, a chart that
// fits, the pointers, and the release clamp.
#include <gtest/gtest.h>

#include "flowdiagrams/FlowDrag.h"

using namespace tarvex;

TEST(FlowDrag, MovesBetweenTheLimits) {
    // A 908-pixel chart in a 600-pixel view: the bottom limit is 600 - 908 - 8.
    const struct {
        double toY;
        double top;
    } moves[] = {
        {290, -2}, {100, -192}, {-99, -316}, {-5000, -316}, {307, 8}, {5000, 8},
    };
    for (const auto& m : moves) {
        cFlowDrag d(908);
        EXPECT_EQ(d.Press(true, 300), FlowPointer::Grabbing);
        EXPECT_EQ(d.Move(true, m.toY, 600), FlowPointer::Grabbing);
        EXPECT_DOUBLE_EQ(d.Top(), m.top) << "to " << m.toY;
    }
}

TEST(FlowDrag, NothingMovesWithoutADragOrWhenTheChartFits) {
    cFlowDrag d(782);
    EXPECT_TRUE(d.Fits(798));
    EXPECT_FALSE(d.Fits(797));
    EXPECT_EQ(d.Move(true, 10, 600), FlowPointer::Grab);  // no drag yet
    EXPECT_EQ(d.Press(true, 300), FlowPointer::Grabbing);
    EXPECT_EQ(d.Move(true, 100, 900), FlowPointer::Grabbing);
    EXPECT_DOUBLE_EQ(d.Top(), 8);
    // Beside the chart: the default pointer, and a press there keeps the pointer.
    EXPECT_EQ(d.Move(false, 100, 600), FlowPointer::Default);
    EXPECT_EQ(d.Press(false, 300), std::nullopt);
    EXPECT_EQ(d.Release(false), std::nullopt);
    EXPECT_FALSE(d.Dragging());
}

TEST(FlowDrag, ReleaseAndDoubleClick) {
    cFlowDrag d(908);
    d.Press(true, 300);
    d.Move(true, 0, 600);
    EXPECT_DOUBLE_EQ(d.Top(), -292);
    EXPECT_EQ(d.Release(true), FlowPointer::Grab);
    EXPECT_FALSE(d.Dragging());
    EXPECT_EQ(d.Move(true, 500, 600), FlowPointer::Grab);
    EXPECT_DOUBLE_EQ(d.Top(), -292);
    d.ReturnToStart();
    EXPECT_DOUBLE_EQ(d.Top(), 8);
}
