/*
 * Turns a channel's decision-route flags into sentences, one for each step of the flow that was
 * taken, ending with the verdict. Each test checks, through AllSet, that every segment of a
 * RouteStep group is set. The tests run in flow order: where N came from, the N test against 30,
 * the click definition and its exceptions, the short-click pattern, the Lq formula, and the upper
 * quartile. The rates come from GetClickrateFD: index 2 feeds the short-click sentence and index 3
 * the Lq sentence.
 */
#include "evaluation/RouteWords.h"

#include "base/Numbers.h"
#include "data/TestResults.h"
#include "evaluation/RouteFlags.h"

namespace tarvex {

namespace {

// True only when every flag of the step is set; a step that fails at one segment adds no sentence.
bool AllSet(const std::array<bool, cTestResults::kRouteFlags>& route, RouteStep step) {
    for (RouteFlag f : step) {
        if (!route[f]) return false;
    }
    return true;
}

}  // namespace

QStringList RouteInWords(const cTestResults& t, int32_t nType, bool repetitiveIgniters) {
    const auto& route = t.GetEvalRoute();
    const auto& rates = t.GetClickrateFD();
    // No data, no route: the flow was never gone through, and a verdict
    // line (FAILED by default) would read as one.
    if (t.m_eTestStatus == kStatusNoData) return {QStringLiteral("No data: no verdict")};
    const bool passed = t.m_eTestStatus == kStatusPassed;
    auto rate = [](double n) { return FormatFixed(n, 2); };
    QStringList words;

    // User-entered N and measured N share the same segments, so nType alone tells them apart; a
    // route without this step is read as switching-operation N.
    if (AllSet(route, kStepMeasuredN)) {
        words << (nType == 1 ? QStringLiteral("N entered by the user")
                             : QStringLiteral("N from the measured clicks"));
    } else {
        words << QStringLiteral("N from the counted switching operations");
    }
    // When neither group is fully set, no N-test sentence is added.
    if (AllSet(route, kStepHighNFail)) {
        words << QStringLiteral("N >= 30: FAILED");
    } else if (AllSet(route, kStepLowNMeasured)) {
        words << (repetitiveIgniters ? QStringLiteral("N not tested against 30 (repetitive igniters)")
                                     : QStringLiteral("N < 30"));
    }

    // The else-if gives at most one click-definition sentence; the "not only clicks" branch is
    // tested first.
    if (AllSet(route, kStepNotOnlyClicks)) {
        words << QStringLiteral("not only clicks: the refrigerator and 600 ms rules applied");
        // This branch tests the single kRouteExceptionsApply flag rather than the whole
        // kStepExceptionsApply group.
        if (route[kRouteExceptionsApply]) {
            words << QStringLiteral("only clicks after the exceptions");
        } else if (AllSet(route, kStepExceptionsFail)) {
            words << QStringLiteral("disturbances other than clicks remain after the exceptions: FAILED");
        }
    } else if (AllSet(route, kStepOnlyClicks)) {
        words << QStringLiteral("only clicks: no exception rule needed");
    }

    if (AllSet(route, kStepShortClicks)) {
        words << QStringLiteral("short-click pattern, N = %1").arg(rate(rates[2]));
        if (AllSet(route, kStepFewShortClicksPass)) {
            words << QStringLiteral("N <= 5: PASSED");
        } else if (route[kRouteManyShortClicks]) {
            words << QStringLiteral("N > 5: on to the upper-quartile test");
        }
    } else if (route[kRouteNotShortClicks]) {
        words << QStringLiteral("no short-click pattern: on to the upper-quartile test");
    }

    if (AllSet(route, kStepToLqTest)) {
        const QString lq = FormatFixed(t.m_dbl_Lq, 1);
        // Repetitive igniters take the fixed L + 24 wording, whatever rate flags are set.
        if (repetitiveIgniters) {
            words << QStringLiteral("Lq = L + 24 = %1 dBuV (repetitive igniters)").arg(lq);
        } else if (AllSet(route, kStepRateLq)) {
            words << QStringLiteral("N = %1 >= 0.2: Lq = L + 20 lg(30/N) = %2 dBuV").arg(rate(rates[3]), lq);
        } else if (AllSet(route, kStepLowRateLq)) {
            words << QStringLiteral("N = %1 < 0.2: Lq = L + 44 = %2 dBuV").arg(rate(rates[3]), lq);
        }
    }

    const bool quartilePassed = AllSet(route, kStepQuartilePass);
    if (quartilePassed || AllSet(route, kStepQuartileFail)) {
        const QString verdict = quartilePassed ? QStringLiteral("PASSED") : QStringLiteral("FAILED");
        const QString figure = FormatShortest(t.m_dblClicksLqPrcnt);
        // When set, the figure is the allowed maximum count; otherwise it is a percentage of the
        // disturbances.
        if (t.m_blnClicksLqIsMaximum) {
            words << QStringLiteral("upper quartile: %1 clicks above Lq, at most %2 allowed: %3")
                         .arg(t.m_lngClicksLqNumber)
                         .arg(figure, verdict);
        } else {
            words << QStringLiteral(
                         "upper quartile: %1 disturbances above Lq (%2 %), at most a quarter allowed: %3")
                         .arg(t.m_lngClicksLqNumber)
                         .arg(figure, verdict);
        }
    }
    // Only PASSED and FAILED get a verdict line; any other status ends the list without one.
    if (passed || t.m_eTestStatus == kStatusFailed)
        words << QStringLiteral("verdict: %1")
                     .arg(passed ? QStringLiteral("PASSED") : QStringLiteral("FAILED"));
    return words;
}

}  // namespace tarvex
