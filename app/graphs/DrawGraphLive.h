#pragma once
// The live trace graph of one channel (g_LiveGraph(n)): while a run goes on it
// draws the channel's display columns from its result buffer, as they grow,
// onto the shared picture. Short tests (under 90 s) draw each sample's column
// at once; longer ones redraw every channel's whole trace once per new QP
// column of channel 1 (cGraphs::RefreshLiveTraces, which leaves out the
// columns unchanged since the previous redraw), which keeps the cost per
// sample constant however long the picture's traces get.
#include <cstdint>

#include "graphs/ILiveGraph.h"

namespace tarvex {

class cGraphs;
class cResultBuffer;

class cDrawGraphLive final : public ILiveGraph {
public:
    // Tests this long or longer redraw whole traces instead of single columns.
    static constexpr int32_t kRefreshModeFrom_s = 90;

    explicit cDrawGraphLive(cGraphs& graphs) : m_graphs(graphs) {}

    // A new run: ExpectedSampleCount from the test duration, the counter
    // restarted; the first call fixes the instance's channel for good.
    void InitGraphLive(int32_t channel);
    void AddSampleLive(float pkLevel, float qpLevel) override;
    void Draw_Graph_Limit() override;
    void Draw_Graph_Grid();
    // The whole PK or QP trace; the lines of columns before `from` are left out.
    void UpdatePKTraceLive(int32_t from = 0);
    void UpdateQPTraceLive(int32_t from = 0);
    // The limit line whatever the trace boxes say (the performance watch
    // keeps the limits in view when it switches the traces off).
    void DrawLimitLine();
    float LevelToY(float level) const;

    int32_t ChannelNumber() const { return m_lngChannel; }
    int32_t SampleCounter() const { return m_lngSampleCounter; }
    // Whole-trace redraws this graph started in refresh mode (channel 1 starts them).
    int64_t TraceRefreshes() const { return m_traceRefreshes; }

private:
    cResultBuffer* Buffer() const;
    bool ShowPK() const;
    bool ShowQP() const;
    void PKBar(const cResultBuffer& buffer, int32_t k);
    void QPColumn(const cResultBuffer& buffer, int32_t k);
    void DrawSample();

    cGraphs& m_graphs;
    int32_t m_lngChannel = 0;
    int32_t m_lngSampleCounter = 0;
    int64_t m_traceRefreshes = 0;
};

}  // namespace tarvex
