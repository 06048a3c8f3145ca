/*
 * Draws one channel's live PK and QP traces onto the canvas of the shared cGraphs while samples
 * arrive. InitGraphLive has to run before a run's samples: it sets the expected sample count and
 * binds the instance to its channel. AddSampleLive then counts samples and, below that count, lets
 * DrawSample either draw the newest PK bar and QP column or, in refresh mode, have channel 1 ask
 * cGraphs to redraw every live trace. The result buffer's m_blnNewPK and m_blnNewQP flags are the
 * state shared with whoever fills the buffer. UpdatePKTraceLive and UpdateQPTraceLive draw whole
 * traces in one batched call.
 */
#include "graphs/DrawGraphLive.h"

#include <stdexcept>
#include <vector>

#include "base/ErrorSink.h"
#include "base/Numbers.h"
#include "data/MeasurementData.h"
#include "data/ResultBuffer.h"
#include "graphs/GraphColor.h"
#include "graphs/Graphs.h"
#include "settings/MeasSettings.h"

namespace tarvex {

void cDrawGraphLive::InitGraphLive(int32_t channel) {
    const cMeasSettings& settings = m_graphs.Data().g_MeasSettings;
    // A zero or negative period gives an expected count of 0, so AddSampleLive then draws nothing.
    // For example, 500000 µs is 0.5 s, and a 60 s test expects 120 samples.
    const double period_s = settings.ExactMeasTime_us() / 1000000.0;
    m_graphs.ExpectedSampleCount() =
        period_s > 0 ? ToInt32HalfEven(settings.GetMeasDuration_s() / period_s) : 0;
    m_lngSampleCounter = 0;
    // A channel of 0 means the instance is not yet bound. Reinitialising with the same channel
    // only resets the counter, while a different channel is reported and the old channel is kept.
    if (m_lngChannel == 0) {
        m_lngChannel = channel;
    } else if (channel != m_lngChannel) {
        ReportError(QStringLiteral("Wrong reinitialization of graphic!"), kMsgOkOnly,
                    QStringLiteral("ERROR"));
    }
}

cResultBuffer* cDrawGraphLive::Buffer() const {
    return m_graphs.Buffer(m_lngChannel);
}
bool cDrawGraphLive::ShowPK() const {
    return m_graphs.Boxes().ShowPK(m_lngChannel);
}
bool cDrawGraphLive::ShowQP() const {
    return m_graphs.Boxes().ShowQP(m_lngChannel);
}

float cDrawGraphLive::LevelToY(float level) const {
    return m_graphs.LevelToY(level);
}

// The levels are drawn from the buffer's display columns, which already hold them.
void cDrawGraphLive::AddSampleLive(float /*pkLevel*/, float /*qpLevel*/) {
    // The increment saturates at INT32_MAX. This bound matters when the expected count is 0 and
    // the reset below never fires.
    if (m_lngSampleCounter < INT32_MAX) ++m_lngSampleCounter;
    const int32_t expected = m_graphs.ExpectedSampleCount();
    // Only samples counted below the expected count are drawn. With 120 expected, counts 1 to 119
    // draw and the 120th does not.
    if (m_lngSampleCounter < expected) RunStep(ReportPlain, [&] { DrawSample(); });
    // Nothing more is drawn past the expected count; the counter is held
    // there so it never overflows however long acquisition goes on.
    if (static_cast<int64_t>(m_lngSampleCounter) == 2 * static_cast<int64_t>(expected))
        m_lngSampleCounter = expected;
}

void cDrawGraphLive::DrawSample() {
    cResultBuffer* buffer = Buffer();
    if (buffer == nullptr) throw std::runtime_error("Object variable not set");
    const cMeasSettings& settings = m_graphs.Data().g_MeasSettings;
    // The mode is chosen by test duration: a 60 s test draws incrementally and a 120 s test
    // redraws whole traces.
    if (settings.GetMeasDuration_s() < kRefreshModeFrom_s) {
        // Incremental: the column the sample went into.
        RunStep(ReportPlain, [&] {
            // Clearing the flag after drawing means each new PK value is drawn once. Later samples
            // without a new value draw nothing.
            if (ShowPK() && buffer->m_blnNewPK) {
                PKBar(*buffer, buffer->m_lngPKTraceIndex);
                buffer->m_blnNewPK = false;
            }
        });
        // The QP flag stays set: the current column and its connections are
        // drawn again for every sample, growing with the column.
        RunStep(ReportPlain, [&] {
            if (buffer->m_blnNewQP && ShowQP()) QPColumn(*buffer, buffer->m_lngQPTraceIndex);
        });
        return;
    }
    // Refresh: every channel's whole traces, once per new QP column of channel 1.
    RunStep(ReportPlain, [&] {
        if (!buffer->m_blnNewQP) return;
        // Only channel 1's instance starts the redraw of all channels and counts it. The other
        // channels' instances only clear their flag.
        if (m_lngChannel == 1) {
            ++m_traceRefreshes;
            m_graphs.RefreshLiveTraces();
        }
        // The flag is cleared on every channel, so each new column is handled once.
        buffer->m_blnNewQP = false;
    });
}

void cDrawGraphLive::PKBar(const cResultBuffer& buffer, int32_t k) {
    const cChannelMeasSettings* settings = m_graphs.ChannelSettings(m_lngChannel);
    if (settings == nullptr) return;
    const QLineF bar = m_graphs.PKBar(buffer, k);
    m_graphs.Canvas().Line(bar.p1(), bar.p2(), ColorFromBgr(settings->ColorDark()), LineStyle::Solid);
}

void cDrawGraphLive::QPColumn(const cResultBuffer& buffer, int32_t k) {
    const cChannelMeasSettings* settings = m_graphs.ChannelSettings(m_lngChannel);
    if (settings == nullptr) return;
    const QColor colour = ColorFromBgr(settings->Color());
    IGraphCanvas& canvas = m_graphs.Canvas();
    const QLineF column = m_graphs.QPColumn(buffer, k);
    canvas.Line(column.p1(), column.p2(), colour, LineStyle::Solid);
    // A zero in row 1 of the previous column marks it as not yet filled, as the Update loops treat
    // zeros. Column 0 therefore gets no connections.
    if (buffer.GetQPTrace(k - 1, 1) != 0) {
        for (int32_t row = 0; row <= 1; ++row) {
            const QLineF l = m_graphs.QPConnection(buffer, k, row);
            canvas.Line(l.p1(), l.p2(), colour, LineStyle::Solid);
        }
    }
}

void cDrawGraphLive::UpdatePKTraceLive(int32_t from) {
    if (!ShowPK()) return;
    const cResultBuffer* buffer = Buffer();
    const cChannelMeasSettings* settings = m_graphs.ChannelSettings(m_lngChannel);
    if (buffer == nullptr || settings == nullptr) return;
    std::vector<QLineF> bars;
    // Column 0 is always taken. The walk stops at the first later column whose row-0 value is
    // zero, and columns before `from` are walked but not collected.
    for (int32_t k = 0; k < cResultBuffer::kTracePoints; ++k) {
        if (k != 0 && buffer->GetPKTrace(k, 0) == 0) break;
        if (k >= from) bars.push_back(m_graphs.PKBar(*buffer, k));
    }
    m_graphs.Canvas().Lines(bars, ColorFromBgr(settings->ColorDark()), LineStyle::Solid);
}

void cDrawGraphLive::UpdateQPTraceLive(int32_t from) {
    if (!ShowQP()) return;
    const cResultBuffer* buffer = Buffer();
    const cChannelMeasSettings* settings = m_graphs.ChannelSettings(m_lngChannel);
    if (buffer == nullptr || settings == nullptr) return;
    std::vector<QLineF> lines;
    // The loop starts at 1 and stops at the first zero column. Connections are added only when the
    // previous column's row-0 value is nonzero.
    for (int32_t k = 1; k < cResultBuffer::kTracePoints; ++k) {
        if (buffer->GetQPTrace(k, 0) == 0) break;
        if (k < from) continue;
        // Column 0 has no line of its own; the connections to column 1 reach it.
        lines.push_back(m_graphs.QPColumn(*buffer, k));
        if (buffer->GetQPTrace(k - 1, 0) != 0) {
            lines.push_back(m_graphs.QPConnection(*buffer, k, 0));
            lines.push_back(m_graphs.QPConnection(*buffer, k, 1));
        }
    }
    m_graphs.Canvas().Lines(lines, ColorFromBgr(settings->Color()), LineStyle::Solid);
}

void cDrawGraphLive::Draw_Graph_Grid() {
    m_graphs.DrawGrid();
}

void cDrawGraphLive::Draw_Graph_Limit() {
    // The limit is drawn only while one of the channel's traces is shown. DrawLimitLine skips this
    // check.
    if (ShowPK() || ShowQP()) DrawLimitLine();
}

void cDrawGraphLive::DrawLimitLine() {
    m_graphs.DrawLimit(m_lngChannel);
}

}  // namespace tarvex
