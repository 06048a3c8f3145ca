#pragma once
// The end-of-measurement graph of one channel (g_EndGraph(n)): the stored
// display traces of the result buffer it is bound to, on the background of
// grid and limit line that also starts every run's live picture.
#include <cstdint>

namespace tarvex {

class cGraphs;
class cResultBuffer;

class cDrawGraphEnd {
public:
    explicit cDrawGraphEnd(cGraphs& graphs) : m_graphs(graphs) {}

    // Binds the instance to one channel's result buffer.
    void initialize(cResultBuffer& resultBuffer) { m_buffer = &resultBuffer; }
    cResultBuffer* Buffer() const { return m_buffer; }

    // Background of the bound channel (grid, limit line), the time per grid
    // division into ResLab, and the buffer's raw read positions set to
    // sample `lngPosition` (a negative one becomes 0, in the caller's
    // variable too). `lngNumOfRes` is not used.
    void PreparePicSprite(int32_t& lngPosition, int32_t lngNumOfRes);
    // The stored traces; the trace box of channel `lngChannelNumber` decides,
    // the colour is the bound buffer's channel's.
    void RefreshTracesPK(int32_t lngChannelNumber);
    void RefreshTracesQP(int32_t lngChannelNumber);
    // The background for `position` and the time labels under the graph
    // (MeasEndBeg, MeasEndEnd); errors are reported, never raised.
    void Draw_Graph_End(int32_t position, int32_t sampleCount);
    float LevelToY(float level) const;

private:
    int32_t Channel() const;

    cGraphs& m_graphs;
    cResultBuffer* m_buffer = nullptr;
};

}  // namespace tarvex
