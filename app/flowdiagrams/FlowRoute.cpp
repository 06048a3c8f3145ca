/*
 * Adapts the evaluation's route flags to one chart edition and turns the set flags into lines of
 * that chart. ReceiveRoute edits a copy according to the edition. DrawnSegments then reads the
 * result flag by flag for PaintFlowChart to draw.
 */
#include "flowdiagrams/FlowRoute.h"

#include "evaluation/RouteFlags.h"

namespace tarvex {

namespace {

// Writes on to every flag the step lists.
void Set(FlowRoute& r, RouteStep step, bool on) {
    for (RouteFlag f : step)
        r[f] = on;
}

}  // namespace

FlowRoute ReceiveRoute(FlowEdition edition, const FlowRoute& flags) {
    FlowRoute r = flags;
    if (edition == FlowEdition::Ed5 || edition == FlowEdition::Ed7) {
        if (r[kRouteFewShortClicksPass2]) {
            Set(r, kStepOnlyClicks, false);
            // Reached only below the pass on these charts, so never part of its route.
            Set(r, kStepNotOnlyClicks, false);
            r[kRouteExceptionsApply] = false;
        }
        if (r[kRouteExceptionsFail2]) {
            r[kRouteNotShortClicks] = true;
            r[kRouteToLqTest] = true;
        }
    }
    if (edition == FlowEdition::Ed5 || edition == FlowEdition::Ed6) {
        // Any of these set means the route went through measuring, so the switching branch is not
        // drawn.
        const bool measured =
            r[kRouteStartToMeasuredN] || r[kRouteIntoMeasuredN] || r[kRouteMeasuredNToNTest];
        if (r[kRouteMeasuredNEntry] && !measured) {
            Set(r, {kRouteStartToSwitchingN, kRouteIntoSwitchingN, kRouteSwitchingNToNTest}, true);
            if (r[kRouteLowNMeasured1] || r[kRouteLowNMeasured2]) {
                // The low-N legs of measuring are swapped for those of switching.
                r[kRouteLowNMeasured1] = r[kRouteLowNMeasured2] = false;
                Set(r, {kRouteLowNSwitching1, kRouteLowNSwitching2}, true);
            } else if (r[kRouteHighNToFail1] || r[kRouteHighNToFail2]) {
                Set(r,
                    {kRouteSwitchingHighNBack1, kRouteSwitchingHighNBack2, kRouteSwitchingHighNBack3,
                     kRouteMeasuredNToNTest},
                    true);
            }
        }
    }
    return r;
}

std::vector<RouteSegment> DrawnSegments(const FlowChart& chart, const FlowRoute& received) {
    std::vector<RouteSegment> out;
    // Flag 0, the pass flag, marks no segment, so the scan starts at 1.
    for (std::size_t flag = 1; flag <= kRouteLastSegment; ++flag) {
        if (!received[flag]) continue;
        if (const std::optional<QLineF> line = chart.Segment(flag)) out.push_back({flag, *line});
    }
    return out;
}

}  // namespace tarvex
