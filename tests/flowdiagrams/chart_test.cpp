// The chart model of the three editions: where the route segments are, and a
// layout that stays readable (nothing overlaps, texts fit their boxes).
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <set>

#include "FlowTestSupport.h"
#include "flowdiagrams/FlowChart.h"
#include "flowdiagrams/FlowPainter.h"

using namespace tarvex;
using namespace tarvex::test;

// Settings code 0 gives Ed. 6, 1 gives Ed. 5 and 2 gives Ed. 7, and an unlisted code such as 7
// falls back to Ed. 6; Ed. 5 and Ed. 6 share a 600 × 908 picture, Ed. 7 is 570 × 782.
TEST(FlowChart, EditionsBySettingsCodeAndPictureSize) {
    EXPECT_EQ(FlowEditionOf(0), FlowEdition::Ed6);
    EXPECT_EQ(FlowEditionOf(1), FlowEdition::Ed5);
    EXPECT_EQ(FlowEditionOf(2), FlowEdition::Ed7);
    EXPECT_EQ(FlowEditionOf(7), FlowEdition::Ed6);
    EXPECT_EQ(FlowChartOf(FlowEdition::Ed6).size, QSizeF(600, 908));
    EXPECT_EQ(FlowChartOf(FlowEdition::Ed5).size, QSizeF(600, 908));
    EXPECT_EQ(FlowChartOf(FlowEdition::Ed7).size, QSizeF(570, 782));
}

// Every flag 1..44 has exactly one segment (none on Ed. 7 for the steps its
// chart does not have); each is a straight piece of a connector whose two ends
// touch a box or another connector piece: no segment floats.
TEST(FlowChart, EverySegmentLiesOnTheChart) {
    const std::set<std::size_t> notOnEd7 = {1, 2, 3, 4, 5, 6, 7, 8, 11, 13, 14, 15, 16, 23, 24, 25, 26, 42};
    for (FlowEdition e : kEditions) {
        SCOPED_TRACE(FlowEditionName(e).toStdString());
        const FlowChart& c = FlowChartOf(e);
        // One counter per flag; the ASSERT_LT below stops the test before an out-of-range flag
        // could index past it.
        std::vector<int> count(FlowChart::kFlags, 0);
        std::vector<QLineF> legs;
        for (const FlowConnector& k : c.connectors) {
            ASSERT_FALSE(k.legs.empty());
            for (std::size_t i = 0; i < k.legs.size(); ++i) {
                const FlowLeg& leg = k.legs[i];
                legs.push_back(leg.line);
                ASSERT_LT(leg.flag, FlowChart::kFlags);
                ++count[leg.flag];
                // Legs must be horizontal or vertical because CrossesInside, used by the layout
                // test, only handles axis-parallel lines.
                EXPECT_TRUE(leg.line.dx() == 0 || leg.line.dy() == 0) << "flag " << leg.flag << " is slanted";
                EXPECT_GT(leg.line.length(), 8) << "flag " << leg.flag;
                if (i > 0) {
                    // Each leg starts exactly where the previous leg of the same connector ends,
                    // so a connector is one unbroken polyline.
                    EXPECT_EQ(k.legs[i - 1].line.p2(), leg.line.p1());
                }
            }
        }
        // Flags from 1 up need exactly one segment unless Ed. 7 lacks them; flag 0 is checked
        // after the loop and never has a segment.
        for (std::size_t f = 1; f < FlowChart::kFlags; ++f) {
            const bool expected = e != FlowEdition::Ed7 || notOnEd7.count(f) == 0;
            EXPECT_EQ(count[f], expected ? 1 : 0) << "flag " << f;
            EXPECT_EQ(c.Segment(f).has_value(), expected) << "flag " << f;
        }
        EXPECT_FALSE(c.Segment(0).has_value());
        for (const QLineF& l : legs) {
            for (const QPointF& end : {l.p1(), l.p2()}) {
                // An end counts as attached when it lies within half a unit of a box outline, as
                // NodeAt tests, or coincides exactly with an end of another leg, including the
                // neighbouring leg of its own connector.
                bool attached = NodeAt(c, end).has_value();
                for (const QLineF& other : legs) {
                    if (other != l && (other.p1() == end || other.p2() == end)) attached = true;
                }
                EXPECT_TRUE(attached) << "a leg ends in the open at " << end.x() << "," << end.y();
            }
        }
    }
}

TEST(FlowChart, LayoutHasNoOverlaps) {
    for (FlowEdition e : kEditions) {
        SCOPED_TRACE(FlowEditionName(e).toStdString());
        const FlowChart& c = FlowChartOf(e);
        const QRectF page(QPointF(0, 0), c.size);
        std::vector<QLineF> legs;
        for (const FlowConnector& k : c.connectors) {
            for (const FlowLeg& leg : k.legs)
                legs.push_back(leg.line);
        }
        for (std::size_t i = 0; i < c.nodes.size(); ++i) {
            const QRectF& r = c.nodes[i].rect;
            // Boxes keep a margin of 4 from the page edge and 6 from each other.
            EXPECT_TRUE(page.adjusted(4, 4, -4, -4).contains(r)) << c.nodes[i].text.toStdString();
            for (std::size_t j = i + 1; j < c.nodes.size(); ++j) {
                EXPECT_FALSE(r.adjusted(-6, -6, 6, 6).intersects(c.nodes[j].rect))
                    << c.nodes[i].text.toStdString() << " / " << c.nodes[j].text.toStdString();
            }
            // A connector only touches a box at its ends.
            for (const QLineF& l : legs) {
                // The box is shrunk by 1 so a leg that ends on its outline, as attached legs do,
                // does not count as crossing it.
                EXPECT_FALSE(CrossesInside(l, r.adjusted(1, 1, -1, -1)))
                    << c.nodes[i].text.toStdString() << " crossed by " << l.x1() << "," << l.y1();
            }
        }
        for (const FlowConnector& k : c.connectors) {
            if (k.label.isEmpty()) continue;
            // Each label must lie on the page, clear of every box and of every leg.
            const QRectF label = LabelRect(k);
            EXPECT_TRUE(page.contains(label)) << k.label.toStdString();
            for (const FlowNode& n : c.nodes)
                EXPECT_FALSE(label.intersects(n.rect))
                    << k.label.toStdString() << " on " << n.text.toStdString();
            for (const QLineF& l : legs)
                EXPECT_FALSE(CrossesInside(l, label)) << k.label.toStdString() << " on a line";
        }
    }
}

// Box texts fit at a readable size (the painter shrinks them no further).
TEST(FlowChart, TextsFitTheirBoxes) {
    for (FlowEdition e : kEditions) {
        for (const FlowNode& n : FlowChartOf(e).nodes) {
            const QRectF area = TextArea(n);
            // The bounding rectangle of the word-wrapped text within the area, at font size 9, is
            // the space the text needs; it must fit in both width and height.
            const QRectF need =
                QFontMetricsF(ChartFont(9)).boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap, n.text);
            EXPECT_LE(need.width(), area.width()) << n.text.toStdString();
            EXPECT_LE(need.height(), area.height()) << n.text.toStdString();
        }
    }
}
