#include "data/SampleLines.h"

#include <QString>
#include <algorithm>
#include <optional>

#include "base/ErrorSink.h"
#include "base/Numbers.h"
#include "data/LineIO.h"
#include "data/MeasurementFile.h"

namespace tarvex {

namespace {

// Events run at a bounded interval; the pacer's clock is read only every
// kPaceLines lines.
constexpr int64_t kPaceLines = 1024;

// Lines done of both sections, each `count` lines long, in percent.
int32_t Percent(int64_t lines, int64_t count) {
    if (count <= 0) return 100;
    const double p = RoundHalfEven(static_cast<double>(lines) / (2.0 * static_cast<double>(count)) * 100.0);
    return static_cast<int32_t>(std::clamp(p, 0.0, 100.0));
}

}  // namespace

// ---- writing ----

SampleWriter::SampleWriter(TextWriter& out, IWaitWindow& wait, int64_t pkCount)
    : m_out(out), m_wait(wait), m_pkCount(pkCount), m_aborted(wait.AbortRequested()) {}

void SampleWriter::Write(const SampleView& values) {
    const float* v = values.data();
    int64_t left = values.size();
    while (left > 0 && !m_aborted && !m_out.Failed()) {
        // Up to the next multiple of kPaceLines lines, where events may run.
        const int64_t chunk = std::min(left, kPaceLines - m_lines % kPaceLines);
        for (int64_t k = 0; k < chunk; ++k)
            WriteValueLine(m_out, v[k]);
        v += chunk;
        left -= chunk;
        m_lines += chunk;
        if (m_lines % kPaceLines == 0 && m_pacer.Due()) {
            m_wait.ProcessEvents();
            m_wait.SetProgress(std::min(100, Percent(m_lines, m_pkCount)));
            m_aborted = m_wait.AbortRequested();
        }
    }
}

}  // namespace tarvex
