#pragma once
// The decision route as a flow chart receives it: flags 0..44 with the
// adjustments of the chart's edition, and the segments of the chart that it
// marks.
#include <QLineF>
#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <vector>

#include "flowdiagrams/FlowChart.h"

namespace tarvex {

using FlowRoute = std::array<bool, FlowChart::kFlags>;

// Flags 0..44 of any indexable range of flags (the evaluation's 46, the 45 of
// the test results); a shorter range leaves the rest cleared.
template <class Range>
FlowRoute ToFlowRoute(const Range& flags) {
    FlowRoute r{};
    const std::size_t n = std::min<std::size_t>(r.size(), std::size(flags));
    for (std::size_t i = 0; i < n; ++i)
        r[i] = static_cast<bool>(flags[i]);
    return r;
}

// The route as the chart of `edition` draws it. The evaluation records the
// steps in the order of the Ed. 6 chart; the other charts need:
// - Ed. 5 and Ed. 7, which pass at N <= 5 before the click definition: a pass
//   there (flag 28) clears that decision's flags 19, 43, 17, 18 and 20; a
//   failure at the exceptions (flag 22) reaches them along 25 and 44.
// - Ed. 5 and Ed. 6, whose charts count switching operations in a branch of
//   their own: a route without the measuring steps 1, 2 and 8 went through
//   that branch (3, 4, 11), with N < 30 to the junction along 15 and 14, with
//   N >= 30 back to measuring (7, 6, 5, 8) and on to its test.
FlowRoute ReceiveRoute(FlowEdition edition, const FlowRoute& flags);

struct RouteSegment {
    std::size_t flag = 0;
    QLineF line;
};

// The segments a received route draws on `chart`, by ascending flag. Flags
// that the chart has no place for draw nothing.
std::vector<RouteSegment> DrawnSegments(const FlowChart& chart, const FlowRoute& received);

}  // namespace tarvex
