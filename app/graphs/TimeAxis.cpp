#include "graphs/TimeAxis.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tarvex {

namespace {

// Round steps a reader can add up in the head.
constexpr std::array<double, 22> kSteps = {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1,    2,
                                           5,     10,    15,    30,   60,   120,  300, 600, 900, 1800, 3600};

int DecimalsFor(double step) {
    if (step >= 1) return 0;
    if (step >= 0.1) return 1;
    if (step >= 0.01) return 2;
    return 3;
}

QString TickText(double t, double step, bool clock, bool hours) {
    const int decimals = DecimalsFor(step);
    if (!clock) {
        // Ticks are multiples of the step: rounding to its decimals is exact.
        return QString::number(t, 'f', decimals) + QStringLiteral(" s");
    }
    const double scale = std::pow(10.0, decimals);
    const long long units = std::llround(t * scale);
    const long long whole = units / static_cast<long long>(scale);
    const long long frac = units % static_cast<long long>(scale);
    const long long h = whole / 3600, m = whole / 60 % 60, s = whole % 60;
    QString text = hours ? QStringLiteral("%1:%2:%3")
                               .arg(h)
                               .arg(m, 2, 10, QLatin1Char('0'))
                               .arg(s, 2, 10, QLatin1Char('0'))
                         : QStringLiteral("%1:%2").arg(whole / 60).arg(s, 2, 10, QLatin1Char('0'));
    if (decimals > 0) text += QStringLiteral(".%1").arg(frac, decimals, 10, QLatin1Char('0'));
    return text;
}

}  // namespace

double TimeStep(double span_s, int pixels, int minSpacing) {
    if (!(span_s > 0) || pixels <= 0) return kSteps.back();
    const double least = span_s * std::max(minSpacing, 1) / pixels;
    for (double step : kSteps) {
        if (step >= least) return step;
    }
    // Longer than any test: whole hours.
    return std::ceil(least / 3600) * 3600;
}

std::vector<cTimeTick> TimeTicks(double begin_s, double end_s, int pixels, int minSpacing) {
    std::vector<cTimeTick> ticks;
    if (!(end_s > begin_s) || pixels <= 0) return ticks;
    const double step = TimeStep(end_s - begin_s, pixels, minSpacing);
    const bool clock = end_s >= 60;
    const bool hours = end_s >= 3600;
    // Counted in steps, so that 0.1 + 0.2 never drifts off its tick.
    const long long first = static_cast<long long>(std::ceil(begin_s / step - 1e-9));
    const long long last = static_cast<long long>(std::floor(end_s / step + 1e-9));
    // A span and a spacing that give more than a screen's worth are clamped
    // to the first 1000 ticks (never more than the pixels can show anyway).
    for (long long k = first; k <= last && ticks.size() < 1000; ++k) {
        const double t = static_cast<double>(k) * step;
        ticks.push_back({t, TickText(t, step, clock, hours)});
    }
    return ticks;
}

}  // namespace tarvex
