#pragma once
// Draws a flow chart with a route over it. The same function draws into the
// flow diagram window's picture, the detailed report's page, and the PNG and
// SVG files of tarvex-cli; the caller's painter transform maps the chart's
// picture pixels to its device. A caller holding a channel's route:
//   cFlowDiagram d(FlowEditionOf(m_FDType));
//   d.Draw_Lines(testResults.GetEvalRoute());
//   PaintFlowChart(painter, d.Chart(), d.ConfigArray());
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>

#include "flowdiagrams/FlowChart.h"
#include "flowdiagrams/FlowRoute.h"

class QPainter;

namespace tarvex {

// The route: pure green when the channel passed (flag 0), pure red otherwise,
// 3 picture pixels wide.
inline constexpr QRgb kRoutePassedColour = 0xff00ff00;
inline constexpr QRgb kRouteFailedColour = 0xffff0000;
inline constexpr double kRouteWidth = 3;

QColor RouteColour(const FlowRoute& received);

// Paints the chart at picture pixels (0, 0)..chart.size, then the route
// (already received, see ReceiveRoute) over it.
void PaintFlowChart(QPainter& painter, const FlowChart& chart, const FlowRoute& received);

// The chart as an image of chart.size × scale device-independent pixels at
// the given device pixel ratio.
QImage RenderFlowChart(const FlowChart& chart, const FlowRoute& received, double scale = 1,
                       double devicePixelRatio = 1);

// Where the painter puts the texts, for layout checks: the text area of a
// node, and the rectangle an exit label takes.
QRectF TextArea(const FlowNode& node);
QRectF LabelRect(const FlowConnector& connector);
QFont ChartFont(int pixelSize, bool bold = false);

}  // namespace tarvex
