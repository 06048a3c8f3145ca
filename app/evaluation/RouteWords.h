#pragma once
// The decision route of a channel in words, for the text output and the
// reports: one line per step of the flow, in the order the flow takes them.
#include <QStringList>
#include <cstdint>

namespace tarvex {

class cTestResults;

// How N was determined, N against 30, clicks only or the exceptions used, the
// short-click pattern, the Lq formula, the upper-quartile test and the
// verdict, as far as the route of the test results `t` went. `nType` and
// `repetitiveIgniters` are the settings the channel was evaluated with.
QStringList RouteInWords(const cTestResults& t, int32_t nType, bool repetitiveIgniters);

}  // namespace tarvex
