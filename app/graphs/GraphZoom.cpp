/*
 * Draws a zoomed span of the recorded traces. cTraceExtremes maps a trace's stored file through
 * its result buffer and keeps each block's maximum and minimum. The extremes of any sample range
 * then cost two partial scans plus one comparison per whole block. cGraphZoom keeps one
 * cTraceExtremes per channel and trace and refreshes it when the file path or length changes. It
 * clamps spans to the samples the picture covers, and Compose draws each channel's grid, limit and
 * PK trace, then all QP traces.
 */
#include "graphs/GraphZoom.h"

#include <QLineF>
#include <algorithm>
#include <cmath>

#include "data/MeasurementData.h"
#include "graphs/GraphColor.h"
#include "graphs/Graphs.h"
#include "settings/MeasSettings.h"

namespace tarvex {

// ---- cTraceExtremes ----

void cTraceExtremes::Forget() {
    // Clearing the path makes the next Follow remap.
    m_view = SampleView();
    m_path.clear();
    m_high.clear();
    m_low.clear();
}

void cTraceExtremes::Follow(cResultBuffer& buffer, cResultBuffer::Trace trace) {
    // Each stored sample is a 4-byte float, so the byte length divided by 4 is the sample count.
    const int64_t stored = buffer.FileLength(trace) / 4;
    // The remap is skipped only for the same path and the same count. Any growth remaps and
    // recomputes every block.
    if (!m_path.isEmpty() && m_path == buffer.FilePath(trace) && stored == m_view.size()) return;
    m_view = buffer.Map(trace);
    m_path = buffer.FilePath(trace);
    // Samples past the last full block get no entry, and Extremes scans them raw.
    const int64_t blocks = m_view.size() / kBlock;
    m_high.resize(static_cast<size_t>(blocks));
    m_low.resize(static_cast<size_t>(blocks));
    const float* data = m_view.data();
    for (int64_t b = 0; b < blocks; ++b) {
        const float* v = data + b * kBlock;
        float high = v[0], low = v[0];
        for (int64_t k = 1; k < kBlock; ++k) {
            high = std::max(high, v[k]);
            low = std::min(low, v[k]);
        }
        m_high[static_cast<size_t>(b)] = high;
        m_low[static_cast<size_t>(b)] = low;
    }
}

bool cTraceExtremes::Extremes(int64_t a, int64_t b, float& high, float& low) const {
    a = std::max<int64_t>(a, 0);
    // The range is the half-open [a, b), clamped to the stored samples. An empty range returns
    // false and leaves high and low untouched.
    b = std::min(b, m_view.size());
    if (a >= b) return false;
    const float* data = m_view.data();
    high = low = data[a];
    auto raw = [&](int64_t from, int64_t to) {
        for (int64_t i = from; i < to; ++i) {
            high = std::max(high, data[i]);
            low = std::min(low, data[i]);
        }
    };
    // Say kBlock were 10: a=13 and b=42 give firstBlock 2 and endBlock 4. That scans 13–19 raw,
    // takes blocks 2 and 3 (20–39), then scans 40–41 raw.
    const int64_t firstBlock = (a + kBlock - 1) / kBlock;
    const int64_t endBlock = b / kBlock;
    // A range holding no whole aligned block is scanned raw.
    if (firstBlock >= endBlock) {
        raw(a, b);
        return true;
    }
    raw(a, firstBlock * kBlock);
    for (int64_t k = firstBlock; k < endBlock; ++k) {
        high = std::max(high, m_high[static_cast<size_t>(k)]);
        low = std::min(low, m_low[static_cast<size_t>(k)]);
    }
    raw(endBlock * kBlock, b);
    return true;
}

// ---- cGraphZoom ----

cGraphSpan cGraphZoom::Whole() const {
    const cResultBuffer* buffer = m_graphs.Buffer(1);
    if (buffer == nullptr) return {};
    // Channel 1's decimation sets the extent for every channel: 593 columns at decimation 4 cover
    // 2372 samples.
    return {0, static_cast<double>(m_graphs.Canvas().Geometry().columns) * buffer->Decimation()};
}

double cGraphZoom::Period_s() const {
    return m_graphs.Data().g_MeasSettings.ExactMeasTime_us() / 1e6;
}

cGraphSpan cGraphZoom::Clamp(cGraphSpan span) const {
    const cGraphSpan whole = Whole();
    // Without a positive extent, the whole span is returned as it is.
    if (!(whole.count > 0)) return whole;
    // A 5000-sample request on a 2372-sample whole becomes 2372 from 0. The first sample is moved
    // so the span ends within the whole.
    span.count = std::clamp(span.count, std::min(kLeastSamples, whole.count), whole.count);
    span.first = std::clamp(span.first, 0.0, whole.count - span.count);
    return span;
}

void cGraphZoom::Forget() {
    for (auto* side : {&m_pk, &m_qp}) {
        for (cTraceExtremes& e : *side)
            e.Forget();
    }
}

cTraceExtremes& cGraphZoom::Extremes(int32_t channel, cResultBuffer::Trace trace) {
    auto& side = trace == cResultBuffer::Trace::PK ? m_pk : m_qp;
    // The channel is clamped to 0–4 to pick a slot. Without a buffer, the slot keeps whatever it
    // followed before.
    cTraceExtremes& e = side[static_cast<size_t>(std::clamp(channel, 0, 4))];
    if (cResultBuffer* buffer = m_graphs.Buffer(channel)) e.Follow(*buffer, trace);
    return e;
}

bool cGraphZoom::Levels(int32_t channel, int64_t a, int64_t b, float& pk, float& qp) {
    if (m_graphs.Buffer(channel) == nullptr) return false;
    // The minima are discarded. If the PK lookup fails, the && skips the QP lookup.
    float low = 0;
    return Extremes(channel, cResultBuffer::Trace::PK).Extremes(a, b, pk, low) &&
           Extremes(channel, cResultBuffer::Trace::QP).Extremes(a, b, qp, low);
}

void cGraphZoom::DrawTrace(int32_t channel, cResultBuffer::Trace trace, const cGraphSpan& span) {
    const bool pk = trace == cResultBuffer::Trace::PK;
    if (!(pk ? m_graphs.Boxes().ShowPK(channel) : m_graphs.Boxes().ShowQP(channel))) return;
    const cResultBuffer* buffer = m_graphs.Buffer(channel);
    const cChannelMeasSettings* settings =
        buffer != nullptr ? m_graphs.ChannelSettings(buffer->GetChannelNumber()) : nullptr;
    if (settings == nullptr || !(span.count > 0)) return;
    const cTraceExtremes& e = Extremes(channel, trace);
    const cGraphGeometry& g = m_graphs.Canvas().Geometry();
    const int32_t pixels = g.pixels.width();
    // Example: 2372 samples over 593 pixels give 4 samples per pixel, so the bar branch runs.
    const double twipsPerPixel = g.W() / pixels;
    const double perPixel = span.count / pixels;  // samples
    const float tppy = g.TPPY();
    std::vector<QLineF> lines;
    if (perPixel >= 1) {
        // One column per pixel, as the display traces draw their points;
        // one more past the right edge, so that the line into it is drawn.
        lines.reserve(static_cast<size_t>(pixels + 1) * (pk ? 1 : 3));
        float lastHigh = 0, lastLow = 0;
        for (int32_t x = 0; x <= pixels; ++x) {
            // Pixel x covers [floor(first + x·p), floor(first + (x+1)·p)), with at least one
            // sample. The loop stops at the first pixel past the stored samples, so a short file
            // ends the trace there.
            const auto a = static_cast<int64_t>(std::floor(span.first + x * perPixel));
            const auto b = static_cast<int64_t>(std::floor(span.first + (x + 1) * perPixel));
            float high = 0, low = 0;
            if (!e.Extremes(a, std::max(b, a + 1), high, low)) break;
            const auto tx = static_cast<float>(x * twipsPerPixel);
            float y1 = m_graphs.LevelToY(low), y2 = m_graphs.LevelToY(high);
            if (pk) {
                // A flat column still shows, as on the whole graph.
                if (std::fabs(y2 - y1) < tppy) y2 = y2 + tppy + 1;
                lines.emplace_back(tx, y1, tx, y2);
            } else {
                // For QP, each pixel gets its bar plus two lines joining the previous pixel's high
                // to this high and its low to this low.
                lines.emplace_back(tx, y1, tx, y2);
                if (x > 0) {
                    const auto px = static_cast<float>((x - 1) * twipsPerPixel);
                    lines.emplace_back(px, m_graphs.LevelToY(lastHigh), tx, y2);
                    lines.emplace_back(px, m_graphs.LevelToY(lastLow), tx, y1);
                }
            }
            lastHigh = high;
            lastLow = low;
        }
    } else {
        // Fewer samples than pixels: each sample where it was taken, joined to the next.
        const auto first = static_cast<int64_t>(std::floor(span.first));
        // The last index is capped at the last stored sample. Sample i lies (i − first)/perPixel
        // pixels in: with first 10.5 and 0.25 samples per pixel, sample 11 is 2 pixels in.
        const auto last = std::min<int64_t>(static_cast<int64_t>(std::ceil(span.end())), e.Samples() - 1);
        auto point = [&](int64_t i) {
            return QPointF((static_cast<double>(i) - span.first) / perPixel * twipsPerPixel,
                           m_graphs.LevelToY(e.At(i)));
        };
        for (int64_t i = std::max<int64_t>(first, 0); i < last; ++i)
            lines.emplace_back(point(i), point(i + 1));
    }
    m_graphs.Canvas().Lines(lines, ColorFromBgr(pk ? settings->ColorDark() : settings->Color()),
                            LineStyle::Solid);
}

void cGraphZoom::Compose(const cGraphSpan& span, const std::vector<double>& gridTimes_s) {
    IGraphCanvas& canvas = m_graphs.Canvas();
    const cGraphGeometry& g = canvas.Geometry();
    const float w = g.W(), h = g.H();
    const double period = Period_s();
    auto background = [&](int32_t channel) {
        for (int i = 1; i <= 9; ++i) {
            const float y = static_cast<float>(i) * h / 10;
            // Nine dotted lines at each tenth of the height.
            canvas.Line({0, y}, {w, y}, kGridColour, LineStyle::Dotted);
        }
        for (double t : gridTimes_s) {
            // A time becomes a sample index (t / period), then a fraction of the span. With a 0.5
            // s period, t = 30 s is sample 60, and a span of 240 from 0 puts it at w/4. Lines on
            // or beyond the edges are skipped.
            const auto x = static_cast<float>((t / period - span.first) / span.count * w);
            if (x > 0 && x < w) canvas.Line({x, 0}, {x, h}, kGridColour, LineStyle::Dotted);
        }
        if (m_graphs.Boxes().ShowPK(channel) || m_graphs.Boxes().ShowQP(channel)) m_graphs.DrawLimit(channel);
    };
    // The clear comes before the early return, so no channels or no period leaves a black picture.
    canvas.Clear();
    const int32_t count = m_graphs.ChannelCount();
    if (count < 1 || !(period > 0)) return;
    // Each channel's grid is drawn over earlier channels' PK bars. The QP traces come last, over
    // everything.
    for (int32_t n = 1; n <= count; ++n) {
        background(n);
        DrawTrace(n, cResultBuffer::Trace::PK, span);
    }
    for (int32_t n = 1; n <= count; ++n)
        DrawTrace(n, cResultBuffer::Trace::QP, span);
}

}  // namespace tarvex
