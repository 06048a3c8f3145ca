#pragma once
// Helpers of the flow chart tests: finding boxes under points, walking the
// drawn route, and reading route pixels.
#include <QImage>
#include <QLineF>
#include <QRectF>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "flowdiagrams/FlowChart.h"
#include "flowdiagrams/FlowRoute.h"

namespace tarvex::test {

inline constexpr FlowEdition kEditions[] = {FlowEdition::Ed5, FlowEdition::Ed6, FlowEdition::Ed7};

// The box whose outline runs through `p`.
inline std::optional<std::size_t> NodeAt(const FlowChart& c, QPointF p) {
    for (std::size_t i = 0; i < c.nodes.size(); ++i) {
        const QRectF& r = c.nodes[i].rect;
        if (r.adjusted(-0.5, -0.5, 0.5, 0.5).contains(p) && !r.adjusted(0.5, 0.5, -0.5, -0.5).contains(p))
            return i;
    }
    return std::nullopt;
}

// An axis-parallel line runs through the inside of `r`.
inline bool CrossesInside(const QLineF& l, const QRectF& r) {
    const QRectF span = QRectF(l.p1(), l.p2()).normalized();
    if (l.dy() == 0)
        return l.y1() > r.top() && l.y1() < r.bottom() && span.left() < r.right() && span.right() > r.left();
    return l.x1() > r.left() && l.x1() < r.right() && span.top() < r.bottom() && span.bottom() > r.top();
}

// Follows the drawn segments from the chart's route origin: from a box along
// the one segment that leaves its outline, from a junction along the one that
// starts there. `fault` says where the path branches, or which segment it
// never reached.
struct RouteWalk {
    std::optional<std::size_t> end;  // the box the path ends in
    std::vector<std::size_t> order;  // flags in the order walked
    std::string fault;
};

inline RouteWalk WalkRoute(const FlowChart& c, const std::vector<RouteSegment>& segments) {
    RouteWalk w;
    std::vector<bool> used(segments.size(), false);
    std::optional<std::size_t> node = c.routeOrigin;
    QPointF at = c.nodes[c.routeOrigin].rect.center();
    for (;;) {
        std::vector<std::size_t> next;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            if (used[i]) continue;
            const QPointF p = segments[i].line.p1();
            if (node ? NodeAt(c, p) == node : p == at) next.push_back(i);
        }
        if (next.empty()) break;
        if (next.size() > 1) {
            w.fault = "the route branches after flag " +
                      (w.order.empty() ? std::string("-") : std::to_string(w.order.back()));
            return w;
        }
        used[next[0]] = true;
        w.order.push_back(segments[next[0]].flag);
        at = segments[next[0]].line.p2();
        node = NodeAt(c, at);
    }
    w.end = node;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (!used[i]) {
            w.fault = "segment " + std::to_string(segments[i].flag) + " is not on the path";
            return w;
        }
    }
    return w;
}

inline std::string RouteText(const FlowRoute& r) {
    std::ostringstream s;
    for (std::size_t i = 0; i < r.size(); ++i) {
        if (r[i]) s << i << ' ';
    }
    return s.str();
}

inline FlowRoute RouteOf(std::initializer_list<std::size_t> flags) {
    FlowRoute r{};
    for (std::size_t f : flags)
        r[f] = true;
    return r;
}

// The pixel of an image at chart point `p` (picture pixels × `scale`).
inline QRgb PixelAt(const QImage& image, QPointF p, double scale = 1) {
    const double f = scale * image.devicePixelRatio();
    return image.pixel(static_cast<int>(p.x() * f), static_cast<int>(p.y() * f)) | 0xff000000u;
}

}  // namespace tarvex::test
