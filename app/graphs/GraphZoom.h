#pragma once
// Part of the end graph drawn from the sample files at full resolution: a
// zoomed view of a finished or loaded measurement. Each pixel column shows
// the maximum and minimum of every sample it covers (so a click of a few
// samples keeps its height at any zoom); closer in than a sample per pixel
// the samples are joined by lines.
//
// The samples are read through the memory-mapped files with a table of
// block extremes beside them, so that a redraw touches a few samples per
// pixel whatever the span: a four-hour channel redraws in milliseconds.
#include <array>
#include <cstdint>
#include <vector>

#include "data/ResultBuffer.h"
#include "data/SampleFile.h"

namespace tarvex {

class cGraphs;

// Samples [first, first + count) across the picture (0-based sample index;
// sample i was taken at i × the sample period).
struct cGraphSpan {
    double first = 0;
    double count = 0;
    double end() const { return first + count; }
    bool operator==(const cGraphSpan&) const = default;
};

// One trace's samples with the extremes of every block of kBlock of them.
class cTraceExtremes {
public:
    static constexpr int64_t kBlock = 64;

    // Takes the samples the buffer stores now; again only when their number
    // or the file changed (or after Forget).
    void Follow(cResultBuffer& buffer, cResultBuffer::Trace trace);
    void Forget();
    int64_t Samples() const { return m_view.size(); }
    float At(int64_t i) const { return m_view[i]; }
    // The maximum and minimum of samples [a, b), clamped to the samples
    // there are; false when none are left.
    bool Extremes(int64_t a, int64_t b, float& high, float& low) const;

private:
    SampleView m_view;
    QString m_path;
    std::vector<float> m_high, m_low;  // per whole block
};

class cGraphZoom {
public:
    explicit cGraphZoom(cGraphs& graphs) : m_graphs(graphs) {}

    // The samples the whole end graph spans: its columns times the display
    // decimation (channel 1's), or nothing without results.
    cGraphSpan Whole() const;
    double Period_s() const;
    // `span` kept inside the whole graph and no shorter than kLeastSamples.
    cGraphSpan Clamp(cGraphSpan span) const;
    static constexpr double kLeastSamples = 10;

    // The end composition over `span`: clear, then per channel the grid
    // (levels at tenths, times at `gridTimes_s`), limit line and PK trace,
    // then every channel's QP trace, as ComposeEnd orders them.
    void Compose(const cGraphSpan& span, const std::vector<double>& gridTimes_s);
    // The PK and QP maximum of channel n over samples [a, b); false without samples there.
    bool Levels(int32_t channel, int64_t a, int64_t b, float& pk, float& qp);
    // Drops the tables (a new run or load makes the files anew).
    void Forget();

private:
    cTraceExtremes& Extremes(int32_t channel, cResultBuffer::Trace trace);
    void DrawTrace(int32_t channel, cResultBuffer::Trace trace, const cGraphSpan& span);

    cGraphs& m_graphs;
    std::array<cTraceExtremes, 5> m_pk, m_qp;  // index = channel
};

}  // namespace tarvex
