#pragma once
// Where the graphs draw. The graphs think in twips (1/1440 inch) on a picture
// W × H twips with TPPX × TPPY twips per pixel, as the picture box they were
// designed for; one transform (ToPixels) maps that onto a device.
//
// Horizontally one twip column of TPPX is one display column of the result
// buffers' traces: W = columns × TPPX, where `columns` is the picture width the
// display decimation was taken from. When the device is as many pixels wide as
// there are columns, a column is a pixel; after the picture has followed a
// resized window the columns are stretched or squeezed onto its width.
#include <QColor>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPointF>
#include <QSize>
#include <QTransform>
#include <cstdint>
#include <optional>
#include <vector>

namespace tarvex {

enum class LineStyle { Solid, Dotted };

struct cGraphGeometry {
    static constexpr float kTwipsPerPixel = 15;  // 96 dpi
    // The picture box as designed: 593 × 353 pixels (8895 × 5295 twips).
    static constexpr int32_t kDesignWidth = 593;
    static constexpr int32_t kDesignHeight = 353;

    QSize pixels{kDesignWidth, kDesignHeight};  // the device, in device pixels
    int32_t columns = kDesignWidth;             // display columns across the width

    float TPPX() const { return kTwipsPerPixel; }
    float TPPY() const { return kTwipsPerPixel; }
    float W() const { return static_cast<float>(columns) * TPPX(); }
    float H() const { return static_cast<float>(pixels.height()) * TPPY(); }
    QTransform ToPixels() const;
};

// The drawing operations of the graphs, in twips.
class IGraphCanvas {
public:
    virtual ~IGraphCanvas() = default;
    virtual const cGraphGeometry& Geometry() const = 0;
    // Fills the picture black.
    virtual void Clear() = 0;
    // A line one pixel wide; both ends in twips.
    virtual void Line(QPointF from, QPointF to, const QColor& colour, LineStyle style) = 0;
    // Many lines of one colour and style, in order (a whole trace).
    virtual void Lines(const std::vector<QLineF>& lines, const QColor& colour, LineStyle style) {
        for (const QLineF& l : lines)
            Line(l.p1(), l.p2(), colour, style);
    }
    // Keeps the device pixel columns [first, last) as they are now until
    // RestoreKeptColumns puts them back, whatever is drawn meanwhile. A canvas
    // that keeps no pixels says false.
    virtual bool KeepColumns(int32_t /*first*/, int32_t /*last*/) { return false; }
    virtual void RestoreKeptColumns() {}
    // How many drawing calls the canvas has seen (clears included), so a
    // caller can tell that nobody else drew since; -1 when it does not count.
    virtual int64_t DrawCount() const { return -1; }
};

// The pen last set on a painter, so that lines of one colour and style set it once.
class cGraphPen {
public:
    void Apply(QPainter& painter, const QColor& colour, LineStyle style);

private:
    bool m_set = false;
    QRgb m_rgb = 0;
    LineStyle m_style = LineStyle::Solid;
};

// Draws through a painter someone else holds (an SVG file, a test image).
class cPainterCanvas final : public IGraphCanvas {
public:
    cPainterCanvas(QPainter& painter, const cGraphGeometry& geometry);
    const cGraphGeometry& Geometry() const override { return m_geometry; }
    void Clear() override;
    void Line(QPointF from, QPointF to, const QColor& colour, LineStyle style) override;
    void Lines(const std::vector<QLineF>& lines, const QColor& colour, LineStyle style) override;

private:
    QPainter& m_painter;
    cGraphGeometry m_geometry;
    QTransform m_toPixels;
    cGraphPen m_pen;
};

// The window's persistent picture (PicSprite): an image that keeps what is
// drawn until it is cleared. The painter on it is opened on the first line
// and closed by Image(), so a run's thousands of samples per tick open it once.
class cGraphPicture final : public IGraphCanvas {
public:
    explicit cGraphPicture(const cGraphGeometry& geometry = {});
    ~cGraphPicture() override;
    cGraphPicture(const cGraphPicture&) = delete;
    cGraphPicture& operator=(const cGraphPicture&) = delete;

    const cGraphGeometry& Geometry() const override { return m_geometry; }
    void Clear() override;
    void Line(QPointF from, QPointF to, const QColor& colour, LineStyle style) override;
    void Lines(const std::vector<QLineF>& lines, const QColor& colour, LineStyle style) override;

    bool KeepColumns(int32_t first, int32_t last) override;
    void RestoreKeptColumns() override;
    int64_t DrawCount() const override { return m_drawCount; }

    // A new size or number of columns: the picture is cleared.
    void SetGeometry(const cGraphGeometry& geometry);
    // The picture as drawn so far (the painter is closed first).
    const QImage& Image();
    // Whether anything was drawn or cleared since the last call.
    bool TakeChanged();

private:
    void EndPainting();
    QPainter& Painter();

    cGraphGeometry m_geometry;
    QTransform m_toPixels;
    cGraphPen m_pen;
    QImage m_image;
    std::optional<QPainter> m_painter;
    bool m_changed = true;
    int64_t m_drawCount = 0;
    QImage m_kept;  // KeepColumns
    int32_t m_keptFirst = 0;
};

// Draws `lines` (twips) mapped by `toPixels`, in one call to the painter.
void DrawMappedLines(QPainter& painter, const QTransform& toPixels, const std::vector<QLineF>& lines);

// The pen of a graph line: one device pixel, not smoothed, dotted for the grid.
QPen GraphPen(const QColor& colour, LineStyle style);

}  // namespace tarvex
