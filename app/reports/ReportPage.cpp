/*
 * Builds the report font and two print documents that both take drawing in twips from the top left
 * of the printable area. PagedReportDocument opens one QPainter on a PDF writer or printer, and
 * SetTransform maps twips to device units, keeping each margin at least kPrintMargin; NewPage
 * applies the transform again on each new page. ImageReportDocument paints each page into a new A4
 * QImage with its own painter. Pages() ends painting, so it comes after the last drawing.
 * NewPdfWriter sets up an A4 writer with zero margins at 1440 dpi, so one device unit is one twip.
 */
#include "reports/ReportPage.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>

namespace tarvex {

QString ReportFontFamily() {
    // The font lookup runs once, at the first call, and the chosen family stays fixed for the rest
    // of the process.
    static const QString family = QFontDatabase::hasFamily(QStringLiteral("Arial"))
                                      ? QStringLiteral("Arial")
                                      : QStringLiteral("Liberation Sans");
    return family;
}

QFont ReportFont(double points, bool bold) {
    QFont f(ReportFontFamily());
    f.setStyleHint(QFont::SansSerif);
    // The pixel size is given in twips, e.g. 10 pt gives 200. Because the painters draw in twips,
    // one pixel here is one twip, and the point size comes out right on every device.
    f.setPixelSize(static_cast<int>(std::lround(points * kTwipsPerPoint)));
    f.setBold(bold);
    // Unhinted: the same widths on the screen, on paper and in the file.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

double DrawTextAt(QPainter& p, double x, double y, const QString& text) {
    const QFontMetricsF fm(p.font());
    // drawText places the baseline at the given y; adding the ascent puts the top of the text at
    // y.
    p.drawText(QPointF(x, y + fm.ascent()), text);
    // The width is in the painter's current units, which are twips for the report documents.
    return fm.horizontalAdvance(text);
}

double LineHeight(const QPainter& p) {
    return QFontMetricsF(p.font()).height();
}

// ---- paged devices ----

PagedReportDocument::PagedReportDocument(QPagedPaintDevice& device) : m_device(device) {
    // The transform is only set when the painter has begun; if begin fails, Begun() is false and
    // NewPage returns false.
    if (m_painter.begin(&device)) SetTransform();
}

PagedReportDocument::~PagedReportDocument() {
    End();
}

void PagedReportDocument::SetTransform() {
    // The device's painter starts at the top left of its paint rectangle;
    // the pages start at the device's margins or kPrintMargin, the larger.
    const double dpiX = m_device.logicalDpiX();
    const double dpiY = m_device.logicalDpiY();
    const QPageLayout layout = m_device.pageLayout();
    const QRectF full = layout.fullRectPoints();
    const QRectF paint = layout.paintRectPoints();
    // Each margin is in points: the device's own margin, raised to kPrintMargin / 20 = 18 pt where
    // it is smaller. With NewPdfWriter's zero margins, every side gets 18 pt.
    const double left = std::max(paint.left() - full.left(), kPrintMargin / kTwipsPerPoint);
    const double top = std::max(paint.top() - full.top(), kPrintMargin / kTwipsPerPoint);
    const double right = std::max(full.right() - paint.right(), kPrintMargin / kTwipsPerPoint);
    const double bottom = std::max(full.bottom() - paint.bottom(), kPrintMargin / kTwipsPerPoint);
    // The printable area in twips: A4 is about 595.3 x 841.9 pt, minus 36 pt each way, times 20
    // gives about 11186 x 16118, which is kA4PrintTwips.
    m_page = QSizeF(full.width() - left - right, full.height() - top - bottom) * kTwipsPerPoint;
    m_painter.resetTransform();
    // The painter already starts inside the device's margin, so only the extra part up to 18 pt is
    // added, converted from points to device units (dpi / 72).
    m_painter.translate((left - (paint.left() - full.left())) * dpiX / 72,
                        (top - (paint.top() - full.top())) * dpiY / 72);
    // Twips to device units; on the 1440 dpi PDF writer the factor is 1.
    m_painter.scale(dpiX / kTwipsPerInch, dpiY / kTwipsPerInch);
    m_painter.setRenderHint(QPainter::Antialiasing, true);
    m_painter.setRenderHint(QPainter::TextAntialiasing, true);
}

bool PagedReportDocument::NewPage() {
    if (!m_painter.isActive()) return false;
    // The font and pen are carried across the page break, so the next page draws the same way.
    const QFont font = m_painter.font();
    const QPen pen = m_painter.pen();
    // When the device refuses the new page, the painter stays on the current page and its
    // transform is left as it is.
    if (!m_device.newPage()) return false;
    SetTransform();
    m_painter.setFont(font);
    m_painter.setPen(pen);
    return true;
}

void PagedReportDocument::End() {
    // The guard lets End and the destructor both run; the second call does nothing.
    if (m_painter.isActive()) m_painter.end();
}

namespace {

std::unique_ptr<QPagedPaintDevice> SetUpPdfWriter(std::unique_ptr<QPdfWriter> writer, const QString& title) {
    writer->setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    // Device units are twips: the pages' coordinates go into the file as they are.
    writer->setResolution(static_cast<int>(kTwipsPerInch));
    writer->setTitle(title);
    writer->setCreator(QStringLiteral("Norvik Tarvex"));
    return writer;
}

}  // namespace

std::unique_ptr<QPagedPaintDevice> NewPdfWriter(const QString& path, const QString& title) {
    return SetUpPdfWriter(std::make_unique<QPdfWriter>(path), title);
}

std::unique_ptr<QPagedPaintDevice> NewPdfWriter(QIODevice& device, const QString& title) {
    return SetUpPdfWriter(std::make_unique<QPdfWriter>(&device), title);
}

// ---- images ----

ImageReportDocument::ImageReportDocument(double pixelsPerInch) : m_scale(pixelsPerInch / kTwipsPerInch) {
    Begin();
}

ImageReportDocument::~ImageReportDocument() {
    if (m_painter) m_painter->end();
}

void ImageReportDocument::Begin() {
    // The page size in pixels, rounded up: at 96 ppi the scale is 1/15, giving 794 x 1123.
    QImage page(static_cast<int>(std::ceil(kA4Twips.width() * m_scale)),
                static_cast<int>(std::ceil(kA4Twips.height() * m_scale)), QImage::Format_RGB32);
    page.fill(Qt::white);
    m_pages.push_back(page);
    // The painter paints on the image inside the vector, so the vector must not grow while that
    // painter is active.
    m_painter = std::make_unique<QPainter>(&m_pages.back());
    m_painter->scale(m_scale, m_scale);
    // The translation is applied after the scale, so it is in twips: the origin lies 360 twips (a
    // quarter inch) in from the paper's edge.
    m_painter->translate(kPrintMargin, kPrintMargin);
    m_painter->setRenderHint(QPainter::Antialiasing, true);
    m_painter->setRenderHint(QPainter::TextAntialiasing, true);
}

bool ImageReportDocument::NewPage() {
    if (!m_painter) return false;
    const QFont font = m_painter->font();
    const QPen pen = m_painter->pen();
    // The old painter is ended before Begin adds a page, because push_back can move the images
    // held in the vector.
    m_painter->end();
    Begin();
    m_painter->setFont(font);
    m_painter->setPen(pen);
    return true;
}

const std::vector<QImage>& ImageReportDocument::Pages() {
    // After this, NewPage returns false and the destructor has nothing left to end.
    if (m_painter) {
        m_painter->end();
        m_painter.reset();
    }
    return m_pages;
}

}  // namespace tarvex
