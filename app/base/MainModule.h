#pragma once
#include <QString>
#include <cstdint>

namespace tarvex {

// Seconds as "h:mm:ss", or "mm:ss" in the short form (hours dropped).
// The parts are also returned through the out arguments.
QString FormatDuration(int32_t seconds, int32_t& hours, int32_t& minutes, int32_t& secs, bool shortForm);
inline QString FormatDuration(int32_t seconds, bool shortForm = false) {
    int32_t h = 0, m = 0, s = 0;
    return FormatDuration(seconds, h, m, s, shortForm);
}

}  // namespace tarvex
