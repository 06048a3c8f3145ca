#pragma once
// The painters of the results page (page 1 of the detailed report) and the
// summary page, in twips. The report windows show the same drawings, so the
// screen and the paper never disagree.
#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <array>

#include "reports/DetailedReport.h"
#include "reports/SummaryReport.h"

namespace tarvex {

// ---- results page ----

// The result table with the result frame below it, drawn into `area` (its
// natural size is ResultTableSize(); other sizes scale it). `enabled` false
// draws captions and values greyed, as the header editor shows them.
QSizeF ResultTableSize();
void PaintResultTable(QPainter& p, const cDetailedReport& report, const QRectF& area, bool enabled = true);

// Page 1: page label and date, title, the report header and the table.
void PaintResultsPage(QPainter& p, const cDetailedReport& r, QSizeF pageTwips);

// ---- summary page ----

// Where the five header texts sit on the summary page (company, device,
// operator, operating condition, comment); the summary window puts its text
// boxes there.
std::array<QRectF, 5> SummaryHeaderRects(QSizeF pageTwips);
// The summary page; `withHeader` false leaves the five header texts out (the
// window's text boxes show them).
void PaintSummaryPage(QPainter& p, const cSummaryReport& report, QSizeF pageTwips, bool withHeader = true);

}  // namespace tarvex
