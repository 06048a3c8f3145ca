/*
 * Paints a flow chart with QPainter in layers: background, title, connector lines, node boxes with
 * fitted text, arrowheads, junction dots and exit labels. The route then goes over all of it in
 * its pass or fail colour. PaintFlowChart fixes that order, the helpers compute shapes, text areas
 * and label places, and RenderFlowChart wraps it all into an image.
 */
#include "flowdiagrams/FlowPainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>
#include <map>
#include <utility>

#include "evaluation/RouteFlags.h"

namespace tarvex {

namespace {

const QColor kInk(0x30, 0x30, 0x30);
const QColor kTitleInk(0x60, 0x60, 0x60);
constexpr double kLineWidth = 1.25;
constexpr double kArrowLength = 8;
constexpr double kArrowHalfWidth = 4;
constexpr double kJunctionRadius = 2.5;
constexpr int kTextPixels = 11;
constexpr int kLabelPixels = 10;
constexpr int kMinTextPixels = 7;

// Decision and rate-test diamonds share one shade; the return after the switch covers a value
// outside the listed kinds.
QColor FillOf(FlowNodeKind kind) {
    switch (kind) {
        case FlowNodeKind::Start:
            return QColor(0xe6, 0xeb, 0xf2);
        case FlowNodeKind::Process:
            return Qt::white;
        case FlowNodeKind::Decision:
        case FlowNodeKind::RateTest:
            return QColor(0xf3, 0xf6, 0xfa);
        case FlowNodeKind::Formula:
            return QColor(0xfa, 0xf6, 0xe8);
        case FlowNodeKind::Pass:
            return QColor(0xe5, 0xf4, 0xe8);
        case FlowNodeKind::Fail:
            return QColor(0xfb, 0xe8, 0xe6);
    }
    return Qt::white;
}

QPolygonF Diamond(const QRectF& r) {
    const QPointF c = r.center();
    return QPolygonF({QPointF(c.x(), r.top()), QPointF(r.right(), c.y()), QPointF(c.x(), r.bottom()),
                      QPointF(r.left(), c.y())});
}

bool IsDiamond(const FlowNode& n) {
    return n.kind == FlowNodeKind::Decision || n.kind == FlowNodeKind::RateTest;
}

void DrawNode(QPainter& p, const FlowNode& n) {
    p.setPen(QPen(kInk, kLineWidth));
    p.setBrush(FillOf(n.kind));
    switch (n.kind) {
        case FlowNodeKind::Decision:
        case FlowNodeKind::RateTest:
            p.drawPolygon(Diamond(n.rect));
            break;
        case FlowNodeKind::Start:
            p.drawRoundedRect(n.rect, 8, 8);
            break;
        case FlowNodeKind::Pass:
        case FlowNodeKind::Fail:
            p.drawRoundedRect(n.rect, n.rect.height() / 2, n.rect.height() / 2);
            break;
        case FlowNodeKind::Process:
        case FlowNodeKind::Formula:
            p.drawRect(n.rect);
            break;
    }
    const bool bold =
        n.kind == FlowNodeKind::Pass || n.kind == FlowNodeKind::Fail || n.kind == FlowNodeKind::RateTest;
    const QRectF area = TextArea(n);
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    // The largest size up to the chart's that fits the box: any font fits.
    int px = n.kind == FlowNodeKind::RateTest ? kTextPixels + 3 : kTextPixels;
    QFont font = ChartFont(px, bold);
    while (px > kMinTextPixels) {
        const QRectF need = QFontMetricsF(font).boundingRect(area, flags, n.text);
        // The 0.01 lets a text that measures exactly the area's size count as fitting despite
        // floating-point rounding.
        if (need.width() <= area.width() + 0.01 && need.height() <= area.height() + 0.01) break;
        font = ChartFont(--px, bold);
    }
    p.setFont(font);
    p.setPen(kInk);
    p.drawText(area, flags, n.text);
}

// An arrowhead with its tip at the end of `leg`.
QPolygonF ArrowHead(const QLineF& leg) {
    // d is the leg's unit direction and n its perpendicular. The base sits kArrowLength back from
    // the tip, which gives a triangle 8 long and 8 wide.
    const QLineF unit = leg.unitVector();
    const QPointF d(unit.dx(), unit.dy());
    const QPointF n(-d.y(), d.x());
    const QPointF tip = leg.p2();
    const QPointF base = tip - d * kArrowLength;
    return QPolygonF({tip, base + n * kArrowHalfWidth, base - n * kArrowHalfWidth});
}

// Points where three or more legs meet: the forks and joins of the chart.
std::vector<QPointF> Junctions(const FlowChart& chart) {
    std::map<std::pair<long, long>, int> ends;
    // Ends are matched on a quarter-pixel grid, so nearly equal ends count as one point; (10.1,
    // 20) gives the key (40, 80).
    auto key = [](QPointF p) { return std::make_pair(std::lround(p.x() * 4), std::lround(p.y() * 4)); };
    for (const FlowConnector& c : chart.connectors) {
        for (const FlowLeg& leg : c.legs) {
            ++ends[key(leg.line.p1())];
            ++ends[key(leg.line.p2())];
        }
    }
    std::vector<QPointF> out;
    for (const auto& [k, count] : ends) {
        // Two legs of one connector meeting end to end give a count of 2, so only a third leg
        // ending there makes a dot. The point is rebuilt from the grid: the key above gives (10,
        // 20).
        if (count >= 3) out.emplace_back(k.first / 4.0, k.second / 4.0);
    }
    return out;
}

}  // namespace

QFont ChartFont(int pixelSize, bool bold) {
    // Arial on paper; fontconfig gives its metric twin where it is missing.
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    // Unhinted, so a text wraps alike on the screen, on paper and in a file.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QRectF TextArea(const FlowNode& n) {
    const QRectF& r = n.rect;
    if (IsDiamond(n)) {
        // Inside the diamond: the middle of its width, most of its height.
        return r.adjusted(r.width() * 0.18, r.height() * 0.2, -r.width() * 0.18, -r.height() * 0.2);
    }
    return r.adjusted(6, 2, -6, -2);
}

QRectF LabelRect(const FlowConnector& c) {
    // The label is placed at the start of the first leg.
    if (c.label.isEmpty() || c.legs.empty()) return {};
    const QFontMetricsF fm(ChartFont(kLabelPixels));
    const double w = fm.horizontalAdvance(c.label) + 2;
    const double h = fm.height();
    const QLineF& leg = c.legs.front().line;
    const QPointF p = leg.p1();
    // On a mostly horizontal leg the label starts 5 pixels along its direction, or ends 5 before
    // the start when the leg runs leftward. It sits 3 pixels below or 2 above the line. A mostly
    // vertical leg instead puts it 2 pixels along the leg and 5 to the chosen side.
    if (std::abs(leg.dx()) >= std::abs(leg.dy())) {
        const double x = leg.dx() >= 0 ? p.x() + 5 : p.x() - 5 - w;
        const double y = c.labelSide == LabelSide::Below ? p.y() + 3 : p.y() - 2 - h;
        return {x, y, w, h};
    }
    const double y = leg.dy() >= 0 ? p.y() + 2 : p.y() - 2 - h;
    const double x = c.labelSide == LabelSide::Left ? p.x() - 5 - w : p.x() + 5;
    return {x, y, w, h};
}

QColor RouteColour(const FlowRoute& received) {
    return QColor::fromRgb(received[kRoutePassed] ? kRoutePassedColour : kRouteFailedColour);
}

void PaintFlowChart(QPainter& p, const FlowChart& chart, const FlowRoute& received) {
    // save and restore leave the caller's pen, brush, font and hints as they were.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(QRectF(QPointF(0, 0), chart.size), Qt::white);

    p.setFont(ChartFont(kLabelPixels));
    p.setPen(kTitleInk);
    p.drawText(QRectF(8, 6, 200, 16), Qt::AlignLeft | Qt::AlignTop, chart.title);

    // Connectors under the boxes, so a line never shows inside one.
    const QPen line(kInk, kLineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    for (const FlowConnector& c : chart.connectors) {
        p.setPen(line);
        for (const FlowLeg& leg : c.legs)
            p.drawLine(leg.line);
    }
    for (const FlowNode& n : chart.nodes)
        DrawNode(p, n);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    // Arrowheads come after the boxes because their tips touch a box outline, and the box fill
    // would otherwise cover them.
    for (const FlowConnector& c : chart.connectors) {
        if (c.arrow && !c.legs.empty()) p.drawPolygon(ArrowHead(c.legs.back().line));
    }
    const std::vector<QPointF> junctions = Junctions(chart);
    for (const QPointF& j : junctions)
        p.drawEllipse(j, kJunctionRadius, kJunctionRadius);
    p.setFont(ChartFont(kLabelPixels));
    p.setPen(kInk);
    for (const FlowConnector& c : chart.connectors) {
        if (!c.label.isEmpty()) p.drawText(LabelRect(c), Qt::AlignLeft | Qt::AlignVCenter, c.label);
    }

    // The route over the chart.
    const QColor colour = RouteColour(received);
    const std::vector<RouteSegment> segments = DrawnSegments(chart, received);
    // Square caps extend each route segment by half its width, which closes the gaps at corners
    // where two segments meet.
    p.setPen(QPen(colour, kRouteWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    for (const RouteSegment& s : segments)
        p.drawLine(s.line);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    for (const FlowConnector& c : chart.connectors) {
        // Flag 0 is the pass flag and never a drawn segment, so a last leg marked 0 gets no
        // coloured arrow.
        if (c.arrow && !c.legs.empty() && c.legs.back().flag != 0 && received[c.legs.back().flag]) {
            p.drawPolygon(ArrowHead(c.legs.back().line));
        }
    }
    for (const QPointF& j : junctions) {
        for (const RouteSegment& s : segments) {
            if (s.line.p1() == j || s.line.p2() == j) {
                // A dot half a pixel larger covers the ink dot in route colour wherever a drawn
                // segment ends at the junction; one match is enough.
                p.drawEllipse(j, kJunctionRadius + 0.5, kJunctionRadius + 0.5);
                break;
            }
        }
    }
    p.restore();
}

QImage RenderFlowChart(const FlowChart& chart, const FlowRoute& received, double scale,
                       double devicePixelRatio) {
    const double f = scale * devicePixelRatio;
    // The pixel size is the chart size times scale and ratio, rounded up: 500 by 1200 at scale 1
    // and ratio 1.5 gives 750 by 1800.
    QImage image(static_cast<int>(std::ceil(chart.size.width() * f)),
                 static_cast<int>(std::ceil(chart.size.height() * f)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::white);
    QPainter p(&image);
    // Only scale is applied here; because the image carries its device pixel ratio, the painter
    // applies the ratio itself.
    p.scale(scale, scale);
    PaintFlowChart(p, chart, received);
    return image;
}

}  // namespace tarvex
