#pragma once
// The end-of-measurement graph as a picture of its own, with scale labels
// around it (levels and "dBuV" on the left as in the window, three readable
// time labels underneath) and a legend of the channels: what `tarvex-cli plot`
// writes as PNG or SVG. The graph itself is drawn by the same graphs as in
// the window.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <vector>

#include "graphs/GraphCanvas.h"

class QPainter;

namespace tarvex {

class cGraphs;

struct cPlotLegendEntry {
    QColor colour;  // the channel's QP colour
    QString text;   // the frequency: "150 kHz", "1.4 MHz"
};

struct cPlotLayout {
    QSize total;         // the whole picture, in pixels
    QRect picture;       // where the graph lies in it
    int levelRight = 0;  // right edge of the level labels
};

// The layout of a plot whose graph is `picture` pixels.
cPlotLayout PlotLayout(QSize picture, int legendEntries);

// Paints the end graph composition of `graphs` with its labels; the graphs
// draw on a canvas over `painter` for the call. `columns`: the display
// columns the traces were decimated for.
void PaintEndGraphPlot(QPainter& painter, cGraphs& graphs, const cPlotLayout& layout, int32_t columns,
                       const std::vector<cPlotLegendEntry>& legend);

// The plot's time axis under the picture's left edge, centre and right edge,
// for a picture spanning `span_s` seconds from the start of the measurement,
// written for a reader rather than as the window writes them: seconds
// rounded to what the span shows ("0 s", "6 s/div", "60 s"; "0.05 s/div" on
// a half-second plot), and h:mm:ss in whole seconds from ten minutes on
// ("0:00:00", "0:12:00/div", "2:00:00").
struct cPlotTimeLabels {
    QString begin, division, end;
};
cPlotTimeLabels PlotTimeLabels(double span_s);

// The legend entries of the channels the graphs serve.
std::vector<cPlotLegendEntry> PlotLegend(const cGraphs& graphs);

QFont PlotFont(int pixelSize);

}  // namespace tarvex
