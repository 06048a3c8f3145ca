/*
 * Makes the per-channel live and end graph objects over one shared canvas and composes the
 * complete pictures from them in a fixed order. Graph objects are created on first use in slots 1
 * to 4, and an end graph is rebound to its channel's current result buffer each time it is
 * fetched. The geometry helpers turn buffer levels into canvas lines, with level 100 at the top
 * and 0 at the bottom. RefreshLiveTraces stores what it drew on in m_refreshMark, so the next
 * refresh can start near the newest columns instead of column 0, but only if nothing else has
 * drawn on the canvas in between.
 */
#include "graphs/Graphs.h"

#include <algorithm>
#include <cmath>

#include "base/Numbers.h"
#include "data/MeasurementData.h"
#include "data/ResultBuffer.h"
#include "settings/MeasSettings.h"

namespace tarvex {

namespace {
// Every composition prepares the end graphs' backgrounds at this sample.
constexpr int32_t kEndGraphPosition = 10;
constexpr int32_t kEndGraphResolution = 200;
}  // namespace

cGraphs::cGraphs(cMeasurementData& data, int32_t& expectedSampleCount, IGraphCanvas& canvas,
                 const ITraceBoxes& boxes)
    : m_data(data), m_expectedSampleCount(expectedSampleCount), m_canvas(&canvas), m_boxes(boxes) {}

cGraphs::~cGraphs() = default;

// The channel is clamped, not checked: channel 0 gets graph 1 and channel 7 gets graph 4, so slot
// 0 of the array is never filled.
cDrawGraphLive& cGraphs::LiveGraph(int32_t channel) {
    auto& graph = g_LiveGraph[static_cast<size_t>(std::clamp(channel, 1, 4))];
    if (!graph) graph = std::make_unique<cDrawGraphLive>(*this);
    return *graph;
}

cDrawGraphEnd& cGraphs::EndGraph(int32_t channel) {
    channel = std::clamp(channel, 1, 4);
    auto& graph = g_EndGraph[static_cast<size_t>(channel)];
    if (!graph) graph = std::make_unique<cDrawGraphEnd>(*this);
    // The buffers may have been made anew since the last drawing (a load, a
    // start): the graph always draws from the channel's current one.
    if (cResultBuffer* buffer = Buffer(channel); buffer != nullptr && graph->Buffer() != buffer)
        graph->initialize(*buffer);
    return *graph;
}

void cGraphs::InitEndGraph(int32_t channel) {
    if (channel < 1 || channel > 4) return;
    auto& buffer = m_data.g_ResultBuffer[static_cast<size_t>(channel)];
    if (!buffer) buffer = std::make_unique<cResultBuffer>(m_data);
    EndGraph(channel).initialize(*buffer);
}

int32_t cGraphs::ChannelCount() const {
    // Capped at 4 because the graph and buffer arrays only have slots 1 to 4.
    return std::min(m_data.g_MeasSettings.ChannelCount(), 4);
}

// Null for a channel outside 1 to 4, and also for a channel whose buffer has not been made yet.
cResultBuffer* cGraphs::Buffer(int32_t channel) const {
    if (channel < 1 || channel > 4) return nullptr;
    return m_data.g_ResultBuffer[static_cast<size_t>(channel)].get();
}

const cChannelMeasSettings* cGraphs::ChannelSettings(int32_t channel) const {
    // This is bounded by the configured channel count rather than by 4, so a channel past the
    // count gets null even if it has a buffer.
    if (channel < 1 || channel > m_data.g_MeasSettings.ChannelCount()) return nullptr;
    return &m_data.g_MeasSettings.GetChannelMeasSetting(channel);
}

float cGraphs::LevelToY(float level) const {
    // Level 0 maps to y = H (the bottom) and level 100 to y = 0. For example, with H = 400, level
    // 30 gives 400 × 0.7 = 280. A level above 100 gives a negative y, above the picture.
    return Canvas().Geometry().H() * (1.0f - level * 0.01f);
}

QLineF cGraphs::PKBar(const cResultBuffer& buffer, int32_t k) const {
    const cGraphGeometry& g = Canvas().Geometry();
    const float x = g.TPPX() * static_cast<float>(k);
    const float y1 = LevelToY(buffer.GetPKTrace(k, 1));
    float y2 = LevelToY(buffer.GetPKTrace(k, 0));
    // For example, with TPPY = 15, y1 = 280 and y2 = 285, the gap of 5 is stretched so that y2 =
    // 285 + 15 + 1 = 301.
    if (std::fabs(y2 - y1) < g.TPPY()) y2 = y2 + g.TPPY() + 1;
    return {x, y1, x, y2};
}

QLineF cGraphs::QPColumn(const cResultBuffer& buffer, int32_t k) const {
    const float x = Canvas().Geometry().TPPX() * static_cast<float>(k);
    return {x, LevelToY(buffer.GetQPTrace(k, 1)), x, LevelToY(buffer.GetQPTrace(k, 0))};
}

QLineF cGraphs::QPConnection(const cResultBuffer& buffer, int32_t k, int32_t row) const {
    const float tppx = Canvas().Geometry().TPPX();
    // k must be at least 1, because column k - 1 is read from the buffer.
    return {tppx * static_cast<float>(k - 1), LevelToY(buffer.GetQPTrace(k - 1, row)),
            tppx * static_cast<float>(k), LevelToY(buffer.GetQPTrace(k, row))};
}

void cGraphs::RefreshLiveTraces() {
    IGraphCanvas& canvas = Canvas();
    const cGraphGeometry& g = canvas.Geometry();
    RefreshMark now;
    now.pixels = g.pixels;
    now.columns = g.columns;
    now.channels = ChannelCount();
    now.column = cResultBuffer::kTracePoints;
    for (int32_t c = 1; c <= now.channels; ++c) {
        now.pk[static_cast<size_t>(c)] = m_boxes.ShowPK(c);
        now.qp[static_cast<size_t>(c)] = m_boxes.ShowQP(c);
        const cResultBuffer* buffer = Buffer(c);
        // Once any channel has no buffer the mark becomes -1, and every later min keeps it at -1.
        // That makes keepTo negative below, so a full redraw follows.
        now.column = buffer == nullptr
                         ? -1
                         : std::min({now.column, buffer->m_lngPKTraceIndex, buffer->m_lngQPTraceIndex});
    }
    // Display points before the lowest newest point of the last redraw have
    // not changed since; their lines reach at most a pixel either side of
    // their columns (one column per pixel). Pixels before `keepTo` are
    // therefore final; the lines from `from` on cover every line that
    // reaches `keepTo` and beyond, and the pixels they spill over to the
    // left are kept as they were.
    const RefreshMark& last = m_refreshMark;
    int32_t from = 0;
    // The draw count must match, which means nothing else drew on the canvas after the last
    // refresh. Pixel width must equal the column count, so that there is one column per pixel,
    // which the reasoning above depends on.
    const bool same = last.drawCount >= 0 && last.drawCount == canvas.DrawCount() &&
                      last.pixels == now.pixels && last.columns == now.columns &&
                      g.pixels.width() == g.columns && last.channels == now.channels && last.pk == now.pk &&
                      last.qp == now.qp;
    if (same) {
        // For example, last.column = 300 and now.column = 320 give keepTo = 298. Columns 294 to
        // 298 are kept and drawing starts at 296. If KeepColumns refuses, from stays 0 and the
        // traces are redrawn whole.
        const int32_t keepTo = std::min(last.column, now.column) - 2;
        if (keepTo - 4 > 0 && canvas.KeepColumns(keepTo - 4, keepTo)) from = keepTo - 2;
    }
    // All PK traces are drawn before any QP trace, the same order as ComposeLive, so QP traces lie
    // on top.
    for (int32_t c = 1; c <= now.channels; ++c)
        LiveGraph(c).UpdatePKTraceLive(from);
    for (int32_t c = 1; c <= now.channels; ++c)
        LiveGraph(c).UpdateQPTraceLive(from);
    // This runs only after both trace passes, so anything the lines from `from` drew over the kept
    // pixels is put back.
    if (from > 0) canvas.RestoreKeptColumns();
    // Read after the restore, so the next refresh's comparison only notices drawing done by others
    // in between.
    now.drawCount = canvas.DrawCount();
    m_refreshMark = now;
}

void cGraphs::DrawGrid() {
    IGraphCanvas& canvas = Canvas();
    const float w = canvas.Geometry().W();
    const float h = canvas.Geometry().H();
    // i runs from 1 to 9, so no line is drawn on the picture's edges.
    for (int i = 1; i <= 9; ++i) {
        const float y = static_cast<float>(i) * h / 10;
        canvas.Line({0, y}, {w, y}, kGridColour, LineStyle::Dotted);
    }
    for (int i = 1; i <= 9; ++i) {
        const float x = static_cast<float>(i) * w / 10;
        canvas.Line({x, 0}, {x, h}, kGridColour, LineStyle::Dotted);
    }
}

void cGraphs::DrawLimit(int32_t channel) {
    const cChannelMeasSettings* settings = ChannelSettings(channel);
    if (settings == nullptr) return;
    const float limit = static_cast<float>(RoundHalfEven(settings->Limit_dBuV));
    const float y = LevelToY(limit);
    Canvas().Line({0, y}, {Canvas().Geometry().W(), y}, kLimitColour, LineStyle::Solid);
}

void cGraphs::ComposeLive(bool allLimitLines) {
    Canvas().Clear();
    // The grid is drawn once, through channel 1's graph, under every channel.
    LiveGraph(1).Draw_Graph_Grid();
    const int32_t count = ChannelCount();
    for (int32_t c = 1; c <= count; ++c) {
        if (allLimitLines) {
            LiveGraph(c).DrawLimitLine();
        } else {
            LiveGraph(c).Draw_Graph_Limit();
        }
        LiveGraph(c).UpdatePKTraceLive();
    }
    for (int32_t c = 1; c <= count; ++c)
        LiveGraph(c).UpdateQPTraceLive();
}

void cGraphs::ComposeEnd() {
    // Each channel's background is followed by its PK trace, so a later
    // channel's grid and limit line lie over an earlier channel's PK trace.
    const int32_t count = ChannelCount();
    Canvas().Clear();
    int32_t position = kEndGraphPosition;
    // Channel 1's background is drawn before the loop as well, so a background exists even when
    // ChannelCount() is 0. When there are channels, channel 1's background is drawn twice.
    EndGraph(1).PreparePicSprite(position, kEndGraphResolution);
    for (int32_t n = 1; n <= count; ++n) {
        // Set back before every call, so each background starts at the same sample whatever an
        // earlier call left in the variable.
        position = kEndGraphPosition;
        EndGraph(n).PreparePicSprite(position, kEndGraphResolution);
        EndGraph(n).RefreshTracesPK(n);
    }
    for (int32_t n = 1; n <= count; ++n)
        EndGraph(n).RefreshTracesQP(n);
}

void cGraphs::ComposeStartBackground() {
    Canvas().Clear();
    int32_t position = kEndGraphPosition;
    EndGraph(1).PreparePicSprite(position, kEndGraphResolution);
    // ChannelCount() is evaluated again on each pass of the loop.
    for (int32_t n = 1; n <= ChannelCount(); ++n) {
        position = kEndGraphPosition;
        EndGraph(n).PreparePicSprite(position, kEndGraphResolution);
    }
}

void cGraphs::DrawAllEndGraphs(int32_t position, int32_t sampleCount) {
    Canvas().Clear();
    for (int32_t n = 1; n <= ChannelCount(); ++n)
        EndGraph(n).Draw_Graph_End(position, sampleCount);
}

}  // namespace tarvex
