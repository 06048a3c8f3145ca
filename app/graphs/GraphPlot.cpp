#include "graphs/GraphPlot.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "graphs/GraphColor.h"
#include "graphs/Graphs.h"
#include "settings/MeasSettings.h"

namespace tarvex {

namespace {
constexpr int kTextPixels = 12;
constexpr int kGap = 4;
const QColor kBackground{240, 240, 240};
const QColor kInk{0, 0, 0};
}  // namespace

QFont PlotFont(int pixelSize) {
    // Arial on paper; fontconfig gives its metric twin where it is missing.
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixelSize);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

cPlotLayout PlotLayout(QSize picture, int legendEntries) {
    const QFontMetrics fm(PlotFont(kTextPixels));
    const int line = fm.height();
    const int levelWidth =
        std::max(fm.horizontalAdvance(QStringLiteral("100")), fm.horizontalAdvance("dBuV"));
    cPlotLayout l;
    l.levelRight = kGap + levelWidth;
    const int left = l.levelRight + kGap;
    const int top = kGap + line + line / 2;  // "dBuV" and half of "100"
    l.picture = QRect(QPoint(left, top), picture);
    // Under the graph: the time labels, then one row of legend entries.
    const int bottom = kGap + line + (legendEntries > 0 ? kGap + line : 0) + kGap;
    l.total = QSize(left + picture.width() + 2 * kGap, top + picture.height() + bottom);
    return l;
}

std::vector<cPlotLegendEntry> PlotLegend(const cGraphs& graphs) {
    std::vector<cPlotLegendEntry> legend;
    for (int32_t c = 1; c <= graphs.ChannelCount(); ++c) {
        const cChannelMeasSettings* s = graphs.ChannelSettings(c);
        if (s == nullptr) continue;
        legend.push_back({ColorFromBgr(s->Color()), s->Frequency_String()});
    }
    return legend;
}

void PaintEndGraphPlot(QPainter& painter, cGraphs& graphs, const cPlotLayout& layout, int32_t columns,
                       const std::vector<cPlotLegendEntry>& legend) {
    painter.fillRect(QRect(QPoint(0, 0), layout.total), kBackground);

    // The graph, through the same compositions as the window's picture.
    painter.save();
    painter.translate(layout.picture.topLeft());
    painter.setClipRect(QRect(QPoint(0, 0), layout.picture.size()));
    cGraphGeometry geometry;
    geometry.pixels = layout.picture.size();
    geometry.columns = std::max(columns, 1);
    cPainterCanvas canvas(painter, geometry);
    IGraphCanvas& previous = graphs.Canvas();
    graphs.SetCanvas(canvas);
    graphs.ComposeEnd();
    graphs.SetCanvas(previous);
    painter.restore();

    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setFont(PlotFont(kTextPixels));
    painter.setPen(kInk);
    const QFontMetrics fm(painter.font());
    const QRect& pic = layout.picture;
    // Levels at every grid line, "dBuV" above them.
    for (int i = 0; i <= 10; ++i) {
        const int y = pic.top() + i * pic.height() / 10;
        const QString text = QString::number(100 - 10 * i);
        painter.drawText(layout.levelRight - fm.horizontalAdvance(text), y + fm.ascent() / 2 - 1, text);
    }
    const QString unit = QStringLiteral("dBuV");
    painter.drawText(
        layout.levelRight - fm.horizontalAdvance(unit) + fm.horizontalAdvance(QStringLiteral(" ")),
        pic.top() - fm.ascent() / 2 - fm.descent() - 1, unit);
    // MeasEndBeg, ResLab, MeasEndEnd under the left edge, centre and right edge.
    const int timeBaseline = pic.bottom() + 1 + kGap + fm.ascent();
    painter.drawText(pic.left(), timeBaseline, graphs.Scale.MeasEndBeg);
    painter.drawText(pic.center().x() - fm.horizontalAdvance(graphs.Scale.ResLab) / 2, timeBaseline,
                     graphs.Scale.ResLab);
    painter.drawText(pic.right() + 1 - fm.horizontalAdvance(graphs.Scale.MeasEndEnd), timeBaseline,
                     graphs.Scale.MeasEndEnd);
    // The legend: a filled circle in the channel's colour and its frequency.
    int x = pic.left();
    const int legendBaseline = timeBaseline + fm.descent() + kGap + fm.ascent();
    const int dot = fm.ascent() * 2 / 3;
    for (const cPlotLegendEntry& e : legend) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(e.colour);
        painter.drawEllipse(QRect(x, legendBaseline - fm.ascent() / 2 - dot / 2 - 1, dot, dot));
        painter.setPen(kInk);
        painter.setBrush(Qt::NoBrush);
        x += dot + kGap;
        painter.drawText(x, legendBaseline, e.text);
        x += fm.horizontalAdvance(e.text) + 4 * kGap;
    }
}

}  // namespace tarvex
