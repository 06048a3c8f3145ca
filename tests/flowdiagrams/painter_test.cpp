// The painter, rendered offscreen: the route's colour along its segments,
// nothing drawn where a chart has no place for a flag, and the same chart
// points at any device pixel ratio.
#include <gtest/gtest.h>

#include <QPainter>

#include "FlowTestSupport.h"
#include "flowdiagrams/FlowPainter.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {

const FlowRoute kPassedShort = RouteOf({0, 1, 2, 8, 12, 13, 16, 19, 23, 24, 27, 28, 42, 43});
const FlowRoute kFailedQuartile =
    RouteOf({1, 2, 8, 12, 13, 16, 19, 25, 33, 34, 35, 36, 37, 38, 39, 42, 43, 44});

bool IsRouteColour(QRgb p) {
    return p == kRoutePassedColour || p == kRouteFailedColour;
}

// Points along a segment, at least 9 pixels from its ends, where other lines,
// junction dots and arrowheads meet it.
std::vector<QPointF> Along(const QLineF& l) {
    const double len = l.length();
    if (len < 30) return {l.pointAt(0.5)};
    return {l.pointAt(10 / len), l.pointAt(0.5), l.pointAt(1 - 10 / len)};
}

int RoutePixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            n += IsRouteColour(image.pixel(x, y) | 0xff000000u) ? 1 : 0;
    }
    return n;
}

}  // namespace

// PASSED in pure green, FAILED in pure red, 3 pixels wide, on every drawn
// segment; connectors off the route keep the chart's ink.
TEST(FlowPainter, RouteColourAndWidthAlongItsSegments) {
    for (FlowEdition e : kEditions) {
        for (const FlowRoute& sent : {kPassedShort, kFailedQuartile}) {
            SCOPED_TRACE(FlowEditionName(e).toStdString() + ": " + RouteText(sent));
            const FlowChart& chart = FlowChartOf(e);
            const FlowRoute route = ReceiveRoute(e, sent);
            const QImage image = RenderFlowChart(chart, route);
            const QRgb colour = sent[0] ? kRoutePassedColour : kRouteFailedColour;
            const std::vector<RouteSegment> drawn = DrawnSegments(chart, route);
            ASSERT_GE(drawn.size(), 3u);
            for (const RouteSegment& s : drawn) {
                for (const QPointF& p : Along(s.line)) {
                    EXPECT_EQ(PixelAt(image, p), colour) << "flag " << s.flag;
                    // Across the line: the pixel either side of the centre is
                    // still the route, two pixels out it is not.
                    const QPointF across = s.line.dy() == 0 ? QPointF(0, 1) : QPointF(1, 0);
                    EXPECT_EQ(PixelAt(image, p - across), colour) << "flag " << s.flag;
                    EXPECT_FALSE(IsRouteColour(PixelAt(image, p + 2 * across))) << "flag " << s.flag;
                    EXPECT_FALSE(IsRouteColour(PixelAt(image, p - 3 * across))) << "flag " << s.flag;
                }
            }
            for (std::size_t f = 1; f < FlowChart::kFlags; ++f) {
                const std::optional<QLineF> l = chart.Segment(f);
                if (!l || route[f]) continue;
                EXPECT_FALSE(IsRouteColour(PixelAt(image, l->pointAt(0.5)))) << "flag " << f << " drawn";
            }
        }
    }
}

// A channel that passed with N <= 5: on Ed. 5 and Ed. 7 no line below the
// click definition's Yes (19, 43); Ed. 6 passes through it on its way.
TEST(FlowPainter, PassAtFewClicksDrawsNothingBelowTheClickDefinition) {
    for (FlowEdition e : kEditions) {
        SCOPED_TRACE(FlowEditionName(e).toStdString());
        const FlowChart& chart = FlowChartOf(e);
        const QImage image = RenderFlowChart(chart, ReceiveRoute(e, kPassedShort));
        for (std::size_t f : {19, 43}) {
            const QRgb p = PixelAt(image, chart.Segment(f)->pointAt(0.5));
            EXPECT_EQ(p == kRoutePassedColour, e == FlowEdition::Ed6) << "flag " << f;
        }
        EXPECT_EQ(PixelAt(image, chart.Segment(28)->pointAt(0.5)), kRoutePassedColour);
    }
}

// The flags of the switching-operation branch and the short-click decision
// draw nothing at all on the Ed. 7 chart, even when set.
TEST(FlowPainter, Ed7NeverDrawsTheStepsItHasNot) {
    const FlowChart& chart = FlowChartOf(FlowEdition::Ed7);
    const FlowRoute branches = RouteOf({1, 2, 3, 4, 5, 6, 7, 8, 11, 13, 14, 15, 16, 23, 24, 25, 26, 42});
    EXPECT_EQ(RoutePixels(RenderFlowChart(chart, branches)), 0);
    FlowRoute passed = branches;
    passed[0] = true;
    EXPECT_EQ(RoutePixels(RenderFlowChart(chart, passed)), 0);
    FlowRoute all{};
    all.fill(true);
    EXPECT_GT(RoutePixels(RenderFlowChart(chart, all)), 0);
}

// The window draws at the screen's device pixel ratio and the report at the
// printer's scale: the route stays on the same chart points.
TEST(FlowPainter, SameChartPointsAtAnyScale) {
    for (FlowEdition e : kEditions) {
        SCOPED_TRACE(FlowEditionName(e).toStdString());
        const FlowChart& chart = FlowChartOf(e);
        const FlowRoute route = ReceiveRoute(e, kFailedQuartile);
        const QImage one = RenderFlowChart(chart, route, 1, 1);
        const QImage two = RenderFlowChart(chart, route, 1, 2);
        const QImage print = RenderFlowChart(chart, route, 1.25, 1);
        EXPECT_EQ(two.size(), one.size() * 2);
        EXPECT_EQ(two.deviceIndependentSize(), QSizeF(one.size()));
        for (const RouteSegment& s : DrawnSegments(chart, route)) {
            for (const QPointF& p : Along(s.line)) {
                EXPECT_EQ(PixelAt(one, p), kRouteFailedColour) << "flag " << s.flag;
                EXPECT_EQ(PixelAt(two, p), kRouteFailedColour) << "flag " << s.flag;
                EXPECT_EQ(PixelAt(print, p, 1.25), kRouteFailedColour) << "flag " << s.flag;
            }
        }
    }
}

// The report paints the chart through its own transform, placed on a page.
TEST(FlowPainter, PaintsThroughTheCallersTransform) {
    const FlowChart& chart = FlowChartOf(FlowEdition::Ed6);
    const FlowRoute route = ReceiveRoute(FlowEdition::Ed6, kPassedShort);
    QImage page(800, 1000, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    QPainter p(&page);
    p.translate(100, 50);
    p.scale(0.8, 0.8);
    PaintFlowChart(p, chart, route);
    p.end();
    const QPointF mid = chart.Segment(28)->pointAt(0.5) * 0.8 + QPointF(100, 50);
    EXPECT_EQ(page.pixel(static_cast<int>(mid.x()), static_cast<int>(mid.y())) | 0xff000000u,
              kRoutePassedColour);
    // Nothing outside the chart's place on the page.
    EXPECT_EQ(page.pixel(90, 40) | 0xff000000u, 0xffffffffu);
    EXPECT_EQ(page.pixel(100 + 481, 50 + 727) | 0xff000000u, 0xffffffffu);
}
