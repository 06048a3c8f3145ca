#include "base/MainModule.h"

#include <cstdlib>

namespace tarvex {

namespace {
QString TwoDigits(int32_t v) {
    // Format "00": at least two digits, sign in front.
    const QString digits =
        QString::number(std::abs(static_cast<int64_t>(v))).rightJustified(2, QLatin1Char('0'));
    return v < 0 ? QLatin1Char('-') + digits : digits;
}
}  // namespace

QString FormatDuration(int32_t seconds, int32_t& hours, int32_t& minutes, int32_t& secs, bool shortForm) {
    hours = seconds / 3600;  // integer division truncates toward zero
    const int32_t rest = seconds - 3600 * hours;
    minutes = rest / 60;
    secs = std::abs(60 * minutes - rest);
    if (shortForm) return TwoDigits(minutes) + QLatin1Char(':') + TwoDigits(secs);
    return QString::number(hours) + QLatin1Char(':') + TwoDigits(minutes) + QLatin1Char(':') +
           TwoDigits(secs);
}

}  // namespace tarvex
