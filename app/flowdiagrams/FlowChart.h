#pragma once
// The evaluation flow charts of the three editions as a small model: boxes,
// decisions, Lq formulas, Pass and Fail boxes, and the connectors between
// them. Every connector is a polyline whose legs may carry a route flag
// (RouteFlags.h): the route drawn over a chart is exactly those legs, so it
// always lies on the chart. Coordinates are picture pixels with the origin at
// the top left; a painter maps them to its device with one transform.
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tarvex {

// The edition by its settings code m_FDType: 0 = Ed. 6 (2016), 1 = Ed. 5
// (2005), 2 = Ed. 7 (2020).
enum class FlowEdition : int32_t { Ed6 = 0, Ed5 = 1, Ed7 = 2 };

// Any other code shows the Ed. 6 chart, as the report's button does.
FlowEdition FlowEditionOf(int32_t fdType);
// "Ed. 6 (2016)" and so on.
QString FlowEditionName(FlowEdition edition);

// RateTest: a decision on the click rate N alone, labelled by its exits.
enum class FlowNodeKind { Start, Process, Decision, RateTest, Formula, Pass, Fail };

struct FlowNode {
    FlowNodeKind kind = FlowNodeKind::Process;
    QRectF rect;
    QString text;

    QPointF Top() const { return {rect.center().x(), rect.top()}; }
    QPointF Bottom() const { return {rect.center().x(), rect.bottom()}; }
    QPointF Left() const { return {rect.left(), rect.center().y()}; }
    QPointF Right() const { return {rect.right(), rect.center().y()}; }
};

// One straight piece of a connector; `flag` 0 is a plain piece of the chart
// that no route flag marks.
struct FlowLeg {
    QLineF line;
    std::size_t flag = 0;
};

// Where an exit label sits relative to its anchor point.
enum class LabelSide { Above, Below, Left, Right };

struct FlowConnector {
    std::vector<FlowLeg> legs;  // in the direction of the flow, each starting where the previous ends
    bool arrow = false;         // an arrowhead where the last leg enters a box
    QString label;              // exit label ("Yes", "N < 30", ...) beside the first leg, or empty
    LabelSide labelSide = LabelSide::Above;
};

struct FlowChart {
    // Route flags 0..44 (0 = PASSED, 1..44 the segments).
    static constexpr std::size_t kFlags = 45;

    FlowEdition edition = FlowEdition::Ed6;
    QString title;
    QSizeF size;  // picture pixels
    std::vector<FlowNode> nodes;
    std::vector<FlowConnector> connectors;
    std::size_t startNode = 0;
    // The node the first route segment leaves: the start box, or on a chart
    // without route segments above its first decision, that decision.
    std::size_t routeOrigin = 0;
    // Where the hidden click-rate labels of the window sit (rates 0..3).
    std::array<QPointF, 4> rateAnchors{};

    // The segment of a route flag, or nothing when the chart has no place for it.
    std::optional<QLineF> Segment(std::size_t flag) const;
};

// The chart of an edition; built once, never changed.
const FlowChart& FlowChartOf(FlowEdition edition);

}  // namespace tarvex
