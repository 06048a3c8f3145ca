#pragma once
// The graphs of the main window's picture: one live and one end graph per
// channel (created on first use), the picture they share, the trace boxes
// they read and the time labels they set, and the complete pictures the
// program composes from them. The window, tarvex-cli and the tests each make
// one over their own picture.
#include <QLineF>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

#include "graphs/DrawGraphEnd.h"
#include "graphs/DrawGraphLive.h"
#include "graphs/GraphCanvas.h"
#include "graphs/TraceBoxes.h"

namespace tarvex {

class cMeasurementData;
class cChannelMeasSettings;
class cResultBuffer;

// The time labels under the picture, and the times they were made from
// (for pictures that write their own labels).
struct cGraphScale {
    QString MeasEndBeg = QStringLiteral("0 s");
    QString ResLab;
    QString MeasEndEnd;
    double Division_s = 0;  // a tenth of the test duration
    double End_s = 0;       // the last sample drawn
};

class cGraphs {
public:
    // `expectedSampleCount`: the program-wide ExpectedSampleCount, written by
    // every InitGraphLive.
    cGraphs(cMeasurementData& data, int32_t& expectedSampleCount, IGraphCanvas& canvas,
            const ITraceBoxes& boxes);
    cGraphs(const cGraphs&) = delete;
    cGraphs& operator=(const cGraphs&) = delete;
    ~cGraphs();

    cDrawGraphLive& LiveGraph(int32_t channel);  // g_LiveGraph(1..4)
    cDrawGraphEnd& EndGraph(int32_t channel);    // g_EndGraph(1..4), bound to buffer n when made
    // The end graph made if missing and bound to the channel's result buffer
    // (made if missing too).
    void InitEndGraph(int32_t channel);

    // The configured channels the graphs serve (at most four).
    int32_t ChannelCount() const;
    cResultBuffer* Buffer(int32_t channel) const;
    const cChannelMeasSettings* ChannelSettings(int32_t channel) const;

    cMeasurementData& Data() const { return m_data; }
    IGraphCanvas& Canvas() const { return *m_canvas; }
    void SetCanvas(IGraphCanvas& canvas) {
        m_canvas = &canvas;
        m_refreshMark = {};  // the next refresh redraws the whole traces
    }
    const ITraceBoxes& Boxes() const { return m_boxes; }
    int32_t& ExpectedSampleCount() const { return m_expectedSampleCount; }
    cGraphScale Scale;

    // The complete pictures, in the order the program has always drawn them.
    // Live (a trace box clicked during a run): clear, grid, then per channel
    // limit line and PK trace, then per channel QP trace. With
    // `allLimitLines` every limit line is drawn whatever the trace boxes.
    void ComposeLive(bool allLimitLines = false);
    // End (graph tab, trace box while idle, after a load or a run): clear,
    // background of channel 1, then per channel background and PK trace,
    // then per channel QP trace.
    void ComposeEnd();
    // Start of a run: the end composition without traces, grid and limit
    // lines for the live graph to draw on.
    void ComposeStartBackground();
    // After a load: clear, then Draw_Graph_End of every channel (the time
    // labels of the loaded samples).
    void DrawAllEndGraphs(int32_t position, int32_t sampleCount);

    // Refresh mode's redraw of every channel's whole traces (PK traces of
    // all channels, then their QP traces) over the picture as it is. Columns
    // that have not changed since the last such redraw are left out when
    // the canvas can keep pixels and nothing else was drawn since: the
    // picture comes out the same, for a fraction of the drawing.
    void RefreshLiveTraces();

    // The grid: white, dotted, nine lines each way at tenths of W and H.
    void DrawGrid();
    // The limit line of a channel at its rounded limit, pure red.
    void DrawLimit(int32_t channel);
    float LevelToY(float level) const;
    // The bar of PK column k, from its minimum to its maximum; a flat column
    // (shorter than a pixel) is stretched to a pixel and a twip.
    QLineF PKBar(const cResultBuffer& buffer, int32_t k) const;
    // The vertical line of QP column k, minimum to maximum (no stretching).
    QLineF QPColumn(const cResultBuffer& buffer, int32_t k) const;
    // The line through row `row` (0 maximum, 1 minimum) of QP columns k - 1 and k.
    QLineF QPConnection(const cResultBuffer& buffer, int32_t k, int32_t row) const;

private:
    cMeasurementData& m_data;
    int32_t& m_expectedSampleCount;
    IGraphCanvas* m_canvas;
    const ITraceBoxes& m_boxes;
    std::array<std::unique_ptr<cDrawGraphLive>, 5> g_LiveGraph;
    std::array<std::unique_ptr<cDrawGraphEnd>, 5> g_EndGraph;

    // What the last RefreshLiveTraces drew on.
    struct RefreshMark {
        int64_t drawCount = -1;  // the canvas's count right after it
        QSize pixels;
        int32_t columns = 0;
        int32_t channels = 0;
        int32_t column = -1;  // the lowest newest display point of any trace then
        std::array<bool, 5> pk{}, qp{};
    };
    RefreshMark m_refreshMark;
};

// The limit line's colour and the grid's.
inline const QColor kLimitColour{255, 0, 0};
inline const QColor kGridColour{255, 255, 255};

}  // namespace tarvex
