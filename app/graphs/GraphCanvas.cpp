#include "graphs/GraphCanvas.h"

#include <algorithm>

namespace tarvex {

QTransform cGraphGeometry::ToPixels() const {
    const double sx = W() > 0 ? pixels.width() / static_cast<double>(W()) : 0;
    const double sy = H() > 0 ? pixels.height() / static_cast<double>(H()) : 0;
    return QTransform::fromScale(sx, sy);
}

QPen GraphPen(const QColor& colour, LineStyle style) {
    QPen pen(colour, 0);  // cosmetic: one device pixel whatever the transform
    pen.setCapStyle(Qt::FlatCap);
    if (style == LineStyle::Dotted) pen.setDashPattern({1, 1});
    return pen;
}

namespace {

void DrawLine(QPainter& painter, const cGraphGeometry& g, QPointF from, QPointF to, const QColor& colour,
              LineStyle style) {
    painter.setPen(GraphPen(colour, style));
    const QTransform t = g.ToPixels();
    painter.drawLine(t.map(from), t.map(to));
}

}  // namespace

cPainterCanvas::cPainterCanvas(QPainter& painter, const cGraphGeometry& geometry)
    : m_painter(painter), m_geometry(geometry) {
    m_painter.setRenderHint(QPainter::Antialiasing, false);
}

void cPainterCanvas::Clear() {
    m_painter.fillRect(QRect(QPoint(0, 0), m_geometry.pixels), Qt::black);
}

void cPainterCanvas::Line(QPointF from, QPointF to, const QColor& colour, LineStyle style) {
    DrawLine(m_painter, m_geometry, from, to, colour, style);
}

cGraphPicture::cGraphPicture(const cGraphGeometry& geometry) {
    SetGeometry(geometry);
}

cGraphPicture::~cGraphPicture() {
    EndPainting();
}

void cGraphPicture::SetGeometry(const cGraphGeometry& geometry) {
    EndPainting();
    m_geometry = geometry;
    m_geometry.pixels = m_geometry.pixels.expandedTo(QSize(1, 1));
    m_geometry.columns = std::max(m_geometry.columns, 1);
    if (m_image.size() != m_geometry.pixels) m_image = QImage(m_geometry.pixels, QImage::Format_RGB32);
    Clear();
}

void cGraphPicture::Clear() {
    EndPainting();
    m_image.fill(Qt::black);
    m_changed = true;
}

void cGraphPicture::Line(QPointF from, QPointF to, const QColor& colour, LineStyle style) {
    if (!m_painter) {
        m_painter.emplace(&m_image);
        m_painter->setRenderHint(QPainter::Antialiasing, false);
    }
    DrawLine(*m_painter, m_geometry, from, to, colour, style);
    m_changed = true;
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
