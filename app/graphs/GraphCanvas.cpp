/*
 * Maps twips onto device pixels and provides two canvases. cPainterCanvas draws through a borrowed
 * painter, and cGraphPicture draws into its own QImage. cGraphPen remembers the last pen set, so
 * runs of lines in one colour and style call setPen once. cGraphPicture opens its painter on the
 * first draw and closes it in Image, Clear, SetGeometry and its destructor. It also counts draw
 * calls, records a changed flag and can save a band of pixel columns to paint back after a redraw.
 */
#include "graphs/GraphCanvas.h"

#include <algorithm>

namespace tarvex {

QTransform cGraphGeometry::ToPixels() const {
    // At the design size of 593 pixels over 593 columns, W is 8895 twips and sx is 593/8895, which
    // is 1/15. A zero extent gives scale 0 rather than a division by zero.
    const double sx = W() > 0 ? pixels.width() / static_cast<double>(W()) : 0;
    const double sy = H() > 0 ? pixels.height() / static_cast<double>(H()) : 0;
    return QTransform::fromScale(sx, sy);
}

QPen GraphPen(const QColor& colour, LineStyle style) {
    QPen pen(colour, 0);  // cosmetic: one device pixel whatever the transform
    pen.setCapStyle(Qt::FlatCap);
    // The pattern is one unit on and one unit off.
    if (style == LineStyle::Dotted) pen.setDashPattern({1, 1});
    return pen;
}

void cGraphPen::Apply(QPainter& painter, const QColor& colour, LineStyle style) {
    // Setting a pen costs more than the short line drawn with it: a trace's
    // lines share one.
    const QRgb rgb = colour.rgba();
    // m_set makes the first call always set the pen. The cache holds only for one painter, which
    // is why cGraphPicture resets it when it opens a new one.
    if (m_set && rgb == m_rgb && style == m_style) return;
    painter.setPen(GraphPen(colour, style));
    m_set = true;
    m_rgb = rgb;
    m_style = style;
}

void DrawMappedLines(QPainter& painter, const QTransform& toPixels, const std::vector<QLineF>& lines) {
    // The buffer is reused across calls and keeps its capacity, so a trace's batch does not
    // allocate each time.
    thread_local std::vector<QLineF> mapped;
    mapped.clear();
    mapped.reserve(lines.size());
    for (const QLineF& l : lines)
        mapped.push_back(toPixels.map(l));
    painter.drawLines(mapped.data(), static_cast<int>(mapped.size()));
}

cPainterCanvas::cPainterCanvas(QPainter& painter, const cGraphGeometry& geometry)
    : m_painter(painter), m_geometry(geometry), m_toPixels(geometry.ToPixels()) {
    // With antialiasing off, the one-pixel lines are drawn unsmoothed.
    m_painter.setRenderHint(QPainter::Antialiasing, false);
}

void cPainterCanvas::Clear() {
    m_painter.fillRect(QRect(QPoint(0, 0), m_geometry.pixels), Qt::black);
}

void cPainterCanvas::Line(QPointF from, QPointF to, const QColor& colour, LineStyle style) {
    m_pen.Apply(m_painter, colour, style);
    m_painter.drawLine(m_toPixels.map(from), m_toPixels.map(to));
}

void cPainterCanvas::Lines(const std::vector<QLineF>& lines, const QColor& colour, LineStyle style) {
    m_pen.Apply(m_painter, colour, style);
    DrawMappedLines(m_painter, m_toPixels, lines);
}

cGraphPicture::cGraphPicture(const cGraphGeometry& geometry) {
    SetGeometry(geometry);
}

cGraphPicture::~cGraphPicture() {
    EndPainting();
}

void cGraphPicture::SetGeometry(const cGraphGeometry& geometry) {
    // The painter has to end before the image it paints on is replaced.
    EndPainting();
    m_geometry = geometry;
    // The geometry is held to at least 1×1 pixels and 1 column, so a 0×0 window still has an
    // image.
    m_geometry.pixels = m_geometry.pixels.expandedTo(QSize(1, 1));
    m_geometry.columns = std::max(m_geometry.columns, 1);
    m_toPixels = m_geometry.ToPixels();
    // The image is reallocated only when its size changes. Clear then fills it either way.
    if (m_image.size() != m_geometry.pixels) m_image = QImage(m_geometry.pixels, QImage::Format_RGB32);
    Clear();
}

void cGraphPicture::Clear() {
    EndPainting();
    // A clear counts as a draw call, so DrawCount reveals it.
    ++m_drawCount;
    m_image.fill(Qt::black);
    m_changed = true;
}

QPainter& cGraphPicture::Painter() {
    ++m_drawCount;
    // The painter opens once until EndPainting. Its fresh default pen makes the cached one stale,
    // so the cache is reset.
    if (!m_painter) {
        m_painter.emplace(&m_image);
        m_painter->setRenderHint(QPainter::Antialiasing, false);
        m_pen = {};
    }
    m_changed = true;
    return *m_painter;
}

void cGraphPicture::Line(QPointF from, QPointF to, const QColor& colour, LineStyle style) {
    QPainter& painter = Painter();
    m_pen.Apply(painter, colour, style);
    painter.drawLine(m_toPixels.map(from), m_toPixels.map(to));
}

void cGraphPicture::Lines(const std::vector<QLineF>& lines, const QColor& colour, LineStyle style) {
    // An empty batch returns before Painter(), so neither the draw count nor the changed flag
    // moves.
    if (lines.empty()) return;
    QPainter& painter = Painter();
    m_pen.Apply(painter, colour, style);
    DrawMappedLines(painter, m_toPixels, lines);
}

bool cGraphPicture::KeepColumns(int32_t first, int32_t last) {
    first = std::max(first, 0);
    // The range is clamped to the image: first -3 and last 700 on a 593-wide image keep [0, 593).
    // An empty range stores a null image, and RestoreKeptColumns then does nothing.
    last = std::min(last, m_image.width());
    m_keptFirst = first;
    m_kept = last > first ? m_image.copy(first, 0, last - first, m_image.height()) : QImage();
    return true;
}

void cGraphPicture::RestoreKeptColumns() {
    if (m_kept.isNull()) return;
    QPainter& painter = Painter();
    // Source composition replaces the pixels instead of blending them. The mode is restored
    // afterwards because the painter stays open for later lines.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(m_keptFirst, 0), m_kept);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The kept band is dropped, so each KeepColumns restores at most once.
    m_kept = QImage();
}

const QImage& cGraphPicture::Image() {
    EndPainting();
    return m_image;
}

bool cGraphPicture::TakeChanged() {
    const bool changed = m_changed;
    m_changed = false;
    return changed;
}

void cGraphPicture::EndPainting() {
    if (m_painter) {
        m_painter->end();
        m_painter.reset();
    }
}

}  // namespace tarvex
