/*
 * Formats a click-rate label as "(N = rate)", rounding to two places with RoundHalfEven only when
 * `rounded` is set.
 */
#include "flowdiagrams/FlowDiagram.h"

#include "base/Numbers.h"

namespace tarvex {

QString cFlowDiagram::RateText(double rate, bool rounded) {
    return QStringLiteral("(N = ") + FormatShortest(rounded ? RoundHalfEven(rate, 2) : rate) +
           QStringLiteral(")");
}

}  // namespace tarvex
