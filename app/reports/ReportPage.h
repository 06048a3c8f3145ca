#pragma once
// What every report page shares: twip coordinates (1440 per inch) from the
// top left of the printable area, as a printer gives its pages, the report
// font, text placed by its top left corner as the printer places it, and the
// print document the pages go into (a PDF file, a printer or images), each
// drawn through one transform from twips.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <vector>

namespace tarvex {

inline constexpr double kTwipsPerInch = 1440;
inline constexpr double kTwipsPerPoint = 20;
inline constexpr double kTwipsPerPixel = 15;  // a form's pixel at 96 dpi
// A4 portrait.
inline constexpr QSizeF kA4Twips{11906, 16838};
// The margin the pages keep from the paper's edge at least: where a printer
// cannot print anyway, so a PDF page and a printed page look the same.
inline constexpr double kPrintMargin = 360;
// The printable area of an A4 sheet with that margin.
inline constexpr QSizeF kA4PrintTwips{11906 - 2 * kPrintMargin, 16838 - 2 * kPrintMargin};

// Colours of the pages.
inline const QColor kPassedColour(0, 255, 0);
inline const QColor kFailedColour(255, 0, 0);
// The notes on what a verdict stands on.
inline const QColor kQualifiedColour(200, 120, 0);

// "Arial" where it is installed, else its metric twin "Liberation Sans".
QString ReportFontFamily();
// The report font at `points`, sized in twips so it scales with the page.
QFont ReportFont(double points, bool bold = false);

// Text with its top left corner at (x, y), as the printer's current position
// places it. Returns the text's width.
double DrawTextAt(QPainter& p, double x, double y, const QString& text);
// The height of one text line of the painter's font (the step to the next line).
double LineHeight(const QPainter& p);

// A print document: one page at a time, painted in twips from the top left
// of the printable area.
class IReportDocument {
public:
    virtual ~IReportDocument() = default;
    virtual QPainter& Painter() = 0;
    // The printable area.
    virtual QSizeF PageTwips() const = 0;
    // Ends the current page and starts the next; false when the device refused.
    virtual bool NewPage() = 0;
};

// Pages on a PDF writer or a printer, with the device's page layout; its
// margins, at least kPrintMargin, frame the printable area.
class PagedReportDocument : public IReportDocument {
public:
    explicit PagedReportDocument(QPagedPaintDevice& device);
    ~PagedReportDocument() override;  // ends the document
    bool Begun() const { return m_painter.isActive(); }
    QPainter& Painter() override { return m_painter; }
    QSizeF PageTwips() const override { return m_page; }
    bool NewPage() override;
    // Ends the document (the file is complete after this).
    void End();

private:
    void SetTransform();
    QPagedPaintDevice& m_device;
    QPainter m_painter;
    QSizeF m_page;
};

// Pages as images of A4 sheets on a white ground, `pixelsPerInch` each
// (tests, screen), with the margin kPrintMargin.
class ImageReportDocument : public IReportDocument {
public:
    explicit ImageReportDocument(double pixelsPerInch = 96);
    ~ImageReportDocument() override;
    QPainter& Painter() override { return *m_painter; }
    QSizeF PageTwips() const override { return kA4PrintTwips; }
    bool NewPage() override;
    // Ends painting; the pages are complete after this.
    const std::vector<QImage>& Pages();

private:
    void Begin();
    double m_scale;
    std::vector<QImage> m_pages;
    std::unique_ptr<QPainter> m_painter;
};

// A PDF writer set up for the reports: A4, no margins, text kept as text.
std::unique_ptr<QPagedPaintDevice> NewPdfWriter(const QString& path, const QString& title);
// The same into an open device, which stays the caller's (a QSaveFile, so
// that a report is complete or not there at all).
std::unique_ptr<QPagedPaintDevice> NewPdfWriter(QIODevice& device, const QString& title);

}  // namespace tarvex
