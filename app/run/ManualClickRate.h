#pragma once
// The manual click-rate question before a one-channel run at 1.4 or 30 MHz:
// which answers are taken.
#include <QString>
#include <optional>

#include "base/Numbers.h"

namespace tarvex {

// A click rate from 30 per minute on is no case for a manual rate.
inline constexpr double kManualClickRateLimit = 30.0;

// The rate typed into the question, read with a decimal point or comma
// ("29,9" is 29.9; unreadable text counts as 0); nothing when it is not
// below the limit.
inline std::optional<double> AcceptedManualClickRate(const QString& text) {
    const double rate = ParseDecimal(text);
    if (rate < kManualClickRateLimit) return rate;
    return std::nullopt;
}

}  // namespace tarvex
