#pragma once
// The flags of the decision route (EvalRoute). Each flag but kRoutePassed
// marks one segment of the flow chart; the flow diagrams draw the segments
// whose flags are set. Several segments that are always taken together form
// one step of the route; the groups below name those steps.
#include <array>
#include <cstddef>
#include <initializer_list>

namespace tarvex {

enum RouteFlag : std::size_t {
    kRoutePassed = 0,  // the verdict was PASSED

    // From the start box to "N by measuring the clicks", and on to its N test.
    kRouteStartToMeasuredN = 2,
    kRouteIntoMeasuredN = 1,
    kRouteMeasuredNEntry = 42,
    kRouteMeasuredNToNTest = 8,
    // From the start box to "N by counting switching operations" and its N test.
    kRouteStartToSwitchingN = 3,
    kRouteIntoSwitchingN = 4,
    kRouteSwitchingNToNTest = 11,
    // Switching-operation N ≥ 30 back into the measuring branch.
    kRouteSwitchingHighNBack1 = 7,
    kRouteSwitchingHighNBack2 = 6,
    kRouteSwitchingHighNBack3 = 5,
    // N ≥ 30 to a Fail box.
    kRouteHighNToFail1 = 9,
    kRouteHighNToFail2 = 10,
    // N < 30 of the measuring branch down to the next decision.
    kRouteLowNMeasured1 = 12,
    kRouteLowNMeasured2 = 13,
    kRouteLowNMeasured3 = 16,
    // N < 30 of the switching-operation branch to the same point.
    kRouteLowNSwitching1 = 15,
    kRouteLowNSwitching2 = 14,
    // Yes of the click-definition decision down to the short-click decision.
    kRouteOnlyClicks = 19,
    kRouteOnlyClicksToShortTest = 43,
    // No of the click-definition decision to the exceptions decision.
    kRouteNotOnlyClicks1 = 17,
    kRouteNotOnlyClicks2 = 18,
    // Yes of the exceptions decision back to the main line.
    kRouteExceptionsApply = 20,
    // No of the exceptions decision to a Fail box.
    kRouteExceptionsFail1 = 21,
    kRouteExceptionsFail2 = 22,
    // Yes of the short-click decision to the small N test.
    kRouteShortClicks1 = 23,
    kRouteShortClicks2 = 24,
    // No of the short-click decision down the main line.
    kRouteNotShortClicks = 25,
    // N > 5 back to the main line; N ≤ 5 to a Pass box.
    kRouteManyShortClicks = 26,
    kRouteFewShortClicksPass1 = 27,
    kRouteFewShortClicksPass2 = 28,
    // Main line down to the N test of the Lq formula, and from the formulas
    // down to the upper-quartile decision.
    kRouteToLqTest = 44,
    kRouteLqToQuartile = 37,
    // N < 0.2: through Lq = L + 44 back to the main line.
    kRouteLowRateLq1 = 29,
    kRouteLowRateLq2 = 30,
    kRouteLowRateLq3 = 31,
    kRouteLowRateLq4 = 32,
    // N ≥ 0.2: through Lq = L + 20 lg(30/N) back to the main line.
    kRouteRateLq1 = 33,
    kRouteRateLq2 = 34,
    kRouteRateLq3 = 35,
    kRouteRateLq4 = 36,
    // More than 25 % exceed Lq: to a Fail box.
    kRouteQuartileFail1 = 38,
    kRouteQuartileFail2 = 39,
    // At most 25 % exceed Lq: to a Pass box.
    kRouteQuartilePass1 = 40,
    kRouteQuartilePass2 = 41,
};

// The highest segment flag; flags 1..kRouteLastSegment are drawn.
inline constexpr std::size_t kRouteLastSegment = 44;

// Steps of the route: the segments set together.
using RouteStep = std::initializer_list<RouteFlag>;
inline constexpr RouteStep kStepMeasuredN = {kRouteIntoMeasuredN, kRouteStartToMeasuredN,
                                             kRouteMeasuredNToNTest};
inline constexpr RouteStep kStepHighNFail = {kRouteHighNToFail1, kRouteHighNToFail2};
inline constexpr RouteStep kStepLowNMeasured = {kRouteLowNMeasured1, kRouteLowNMeasured2,
                                                kRouteLowNMeasured3};
inline constexpr RouteStep kStepOnlyClicks = {kRouteOnlyClicksToShortTest, kRouteOnlyClicks};
inline constexpr RouteStep kStepNotOnlyClicks = {kRouteNotOnlyClicks1, kRouteNotOnlyClicks2};
inline constexpr RouteStep kStepExceptionsApply = {kRouteOnlyClicksToShortTest, kRouteExceptionsApply};
inline constexpr RouteStep kStepExceptionsFail = {kRouteExceptionsFail1, kRouteExceptionsFail2};
inline constexpr RouteStep kStepShortClicks = {kRouteShortClicks1, kRouteShortClicks2};
inline constexpr RouteStep kStepFewShortClicksPass = {kRouteFewShortClicksPass1, kRouteFewShortClicksPass2};
inline constexpr RouteStep kStepToLqTest = {kRouteToLqTest, kRouteLqToQuartile};
inline constexpr RouteStep kStepRateLq = {kRouteRateLq1, kRouteRateLq2, kRouteRateLq3, kRouteRateLq4};
inline constexpr RouteStep kStepLowRateLq = {kRouteLowRateLq1, kRouteLowRateLq2, kRouteLowRateLq3,
                                             kRouteLowRateLq4};
inline constexpr RouteStep kStepQuartilePass = {kRouteQuartilePass1, kRouteQuartilePass2};
inline constexpr RouteStep kStepQuartileFail = {kRouteQuartileFail1, kRouteQuartileFail2};

}  // namespace tarvex
