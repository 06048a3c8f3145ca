/*
 * Rounds the time to whole milliseconds, with negatives clamped to zero, then splits it into
 * hours, minutes, seconds and milliseconds; 62.345 gives 0:01:02.345.
 */
#include "base/TimeText.h"

#include <algorithm>
#include <cmath>

namespace tarvex {

QString ClockMs(double time_s) {
    const long long ms = std::llround(std::max(time_s, 0.0) * 1000);
    const long long s = ms / 1000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

}  // namespace tarvex
