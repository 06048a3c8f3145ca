#include "graphs/GraphPlot.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "base/MainModule.h"
#include "base/Numbers.h"
#include "graphs/GraphColor.h"
#include "graphs/Graphs.h"
#include "settings/MeasSettings.h"

namespace tarvex {

namespace {
constexpr int kTextPixels = 12;
constexpr int kGap = 4;
const QColor kBackground{240, 240, 240};
const QColor kInk{0, 0, 0};

// From this span on the labels are h:mm:ss.
constexpr double kClockFrom_s = 600;

// `value` with `decimals` decimals, trailing zeros dropped: 60.0 -> "60".
QString Seconds(double value, int decimals) {
    const double unit = std::pow(10.0, -decimals);
    if (std::fabs(value) < unit / 2) value = 0;  // never "-0"
    QString text = QString::number(RoundHalfEven(value, decimals), 'f', decimals);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
    return text + QStringLiteral(" s");
}

QString Clock(double value) {
    return FormatDuration(ToInt32HalfEven(std::max(value, 0.0)));
}

}  // namespace

cPlotTimeLabels PlotTimeLabels(double span_s) {
    span_s = std::max(span_s, 0.0);
    const QString perDivision = QStringLiteral("/div");
    if (span_s >= kClockFrom_s) return {Clock(0), Clock(span_s / 10) + perDivision, Clock(span_s)};
    // A hundredth of the span decides the last digit shown: whole seconds
    // from 100 s on, one decimal more for every tenth as long; the division
    // gets one more.
    const int decimals =
        span_s > 0 ? std::clamp(static_cast<int>(-std::floor(std::log10(span_s / 100))), 0, 5) : 0;
    return {Seconds(0, 0), Seconds(span_s / 10, decimals + 1) + perDivision, Seconds(span_s, decimals)};
}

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
    // The picture spans the test duration (with none recorded: the samples).
    const double span_s = graphs.Scale.Division_s > 0 ? 10 * graphs.Scale.Division_s : graphs.Scale.End_s;
    const cPlotTimeLabels time = PlotTimeLabels(span_s);
    const int timeBaseline = pic.bottom() + 1 + kGap + fm.ascent();
    painter.drawText(pic.left(), timeBaseline, time.begin);
    painter.drawText(pic.center().x() - fm.horizontalAdvance(time.division) / 2, timeBaseline, time.division);
    painter.drawText(pic.right() + 1 - fm.horizontalAdvance(time.end), timeBaseline, time.end);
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
