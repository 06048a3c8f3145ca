#pragma once
// The time labels under the graph at round steps (1 ms ... 1 h), spaced so
// that the labels of a span never crowd each other.
#include <QString>
#include <vector>

namespace tarvex {

struct cTimeTick {
    double time_s = 0;  // from the start of the measurement
    QString text;
};

// The ticks of the span [begin_s, end_s] drawn over `pixels`: every multiple
// of the smallest round step that leaves at least `minSpacing` pixels
// between two labels. Texts are seconds below a minute ("0.125 s", "45 s"),
// from there on clock time ("2:30", "1:05:00"), with as many decimals as the
// step needs.
std::vector<cTimeTick> TimeTicks(double begin_s, double end_s, int pixels, int minSpacing = 90);

// The step TimeTicks chooses.
double TimeStep(double span_s, int pixels, int minSpacing = 90);

}  // namespace tarvex
