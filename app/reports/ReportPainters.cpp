/*
 * Paints the detailed results page and the summary page in twips onto a painter from the report
 * documents. Text goes through DrawFitted, which shrinks and, where allowed, wraps it to stay
 * inside its box. PaintResultTable draws the rows from ResultRows and a result frame in its own
 * 10106 x 6460 coordinates, scaled into whatever area it is given. PaintResultsPage places the
 * header, the table and the notes at fixed heights. PaintSummaryPage centres a 9375-twip block and
 * draws the header, the test conditions and four channel columns of values and verdicts. Both only
 * set the pen, font and brush; the page and the painter come from the caller.
 */
#include "reports/ReportPainters.h"

#include <QFontMetricsF>
#include <QPen>
#include <QStringList>
#include <algorithm>

#include "graphs/GraphColor.h"
#include "reports/ReportPage.h"

namespace tarvex {

namespace {

const QColor kInk(0, 0, 0);
const QColor kMutedInk(0x55, 0x55, 0x55);
const QColor kRule(0xc8, 0xc8, 0xc8);
const QColor kDisabledInk(0xa0, 0xa0, 0xa0);
// Line widths in twips: 8 twips is 0.4 pt, 12 twips is 0.6 pt.
constexpr double kHairline = 8;
constexpr double kBoxLine = 12;
constexpr double kFrequencyFrame = 30;  // the channel colour's frame
// The wrapped pass of DrawFitted stops here; text that still does not fit is drawn at this size
// anyway.
constexpr double kMinPoints = 6.5;

QString Lines(QString text) {
    // Both CRLF and a lone CR become \n, so every line break reaches the layout in the same form.
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

bool Fits(const QFont& font, const QRectF& rect, int flags, const QString& text) {
    const QRectF need = QFontMetricsF(font).boundingRect(rect, flags, text);
    // Half a twip of slack absorbs rounding in the font metrics.
    return need.width() <= rect.width() + 0.5 && need.height() <= rect.height() + 0.5;
}

// Draws `text` in `rect` at `points`, or smaller where it does not fit: a
// little smaller on one line first, then wrapped where the flags allow, then
// smaller still.
void DrawFitted(QPainter& p, const QRectF& rect, int flags, const QString& text, double points,
                bool bold = false) {
    const QString t = Lines(text);
    // The first pass drops word wrap, so the text stays on one line whenever shrinking by at most
    // 15% is enough.
    const int oneLine = flags & ~Qt::TextWordWrap;
    double size = points;
    QFont font = ReportFont(size, bold);
    // For 10 pt the sizes tried are 10, 9.75, ... down to 8.5; the loop stops once the size
    // reaches 85% of the request.
    while (size > points * 0.85 && !Fits(font, rect, oneLine, t)) {
        size -= 0.25;
        font = ReportFont(size, bold);
    }
    if (Fits(font, rect, oneLine, t)) {
        p.setFont(font);
        p.drawText(rect, oneLine, t);
        return;
    }
    // The second pass starts again from the full size with the caller's flags. With TextWordWrap,
    // wrapping is tried before the text gets small; without it, the text only shrinks further,
    // down to kMinPoints.
    size = points;
    font = ReportFont(size, bold);
    while (size > kMinPoints && !Fits(font, rect, flags, t)) {
        size -= 0.25;
        font = ReportFont(size, bold);
    }
    p.setFont(font);
    p.drawText(rect, flags, t);
}

// A bordered value box with its text centred.
void ValueBox(QPainter& p, const QRectF& r, const QString& value, const QColor& ink, const QColor& frame,
              double frameWidth) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(frame, frameWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawRect(r);
    p.setPen(ink);
    // The text is kept 40 twips inside each side of the box so it does not touch the frame.
    DrawFitted(p, r.adjusted(40, 0, -40, 0), Qt::AlignCenter, value, 10);
}

// ---- results page geometry (twips, relative to the table's top left) ----
namespace table {
constexpr double kWidth = 10106;
constexpr double kRowHeight = 520;
constexpr double kBoxHeight = 380;
constexpr double kLeftCaption = 0, kLeftCaptionWidth = 3050;
constexpr double kLeftValue = 3150, kLeftValueWidth = 1300;
constexpr double kRightCaption = 4850, kRightCaptionWidth = 3450;
constexpr double kRightValue = 8406, kRightValueWidth = 1700;
constexpr int kRows = 10;
constexpr double kResultGap = 360;
constexpr double kResultHeight = 900;
// 10 x 520 + 360 + 900 = 6460 twips.
constexpr double kHeight = kRows * kRowHeight + kResultGap + kResultHeight;
}  // namespace table

}  // namespace

QSizeF ResultTableSize() {
    return {table::kWidth, table::kHeight};
}

void PaintResultTable(QPainter& p, const cDetailedReport& r, const QRectF& area, bool enabled) {
    using namespace table;
    p.save();
    p.translate(area.topLeft());
    // The two axes are scaled separately; passing ResultTableSize() times one factor, as
    // PaintResultsPage does, keeps the proportions.
    p.scale(area.width() / kWidth, area.height() / kHeight);
    const QColor ink = enabled ? kInk : kDisabledInk;
    const std::vector<ResultRow> rows = ResultRows(r);
    const int captionFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ResultRow& row = rows[i];
        const double top = static_cast<double>(i) * kRowHeight;
        // Row i starts at i x 520; its value box is centred in it, (520 - 380) / 2 = 70 below the
        // row's top.
        const double boxTop = top + (kRowHeight - kBoxHeight) / 2;
        p.setPen(QPen(kRule, kHairline));
        p.drawLine(QPointF(0, top + kRowHeight), QPointF(kWidth, top + kRowHeight));
        p.setPen(ink);
        DrawFitted(p, QRectF(kLeftCaption, top, kLeftCaptionWidth, kRowHeight), captionFlags, row.leftCaption,
                   10);
        ValueBox(p, QRectF(kLeftValue, boxTop, kLeftValueWidth, kBoxHeight), row.leftValue, ink, ink,
                 kBoxLine);
        // A row with neither a right caption nor a right value leaves the right half empty.
        if (row.rightCaption.isEmpty() && row.rightValue.isEmpty()) continue;
        p.setPen(ink);
        DrawFitted(p, QRectF(kRightCaption, top, kRightCaptionWidth, kRowHeight), captionFlags,
                   row.rightCaption, 10);
        // The channel colour is used only for framed rows of an enabled table; a framed row keeps
        // its 30-twip width even when it is disabled.
        const QColor frame = row.framed && enabled ? ColorFromBgr(r.shpFreqColor) : ink;
        ValueBox(p, QRectF(kRightValue, boxTop, kRightValueWidth, kBoxHeight), row.rightValue, ink, frame,
                 row.framed ? kFrequencyFrame : kBoxLine);
    }
    // The result frame.
    const QRectF frame(0, kRows * kRowHeight + kResultGap, kWidth, kResultHeight);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(enabled ? kMutedInk : kDisabledInk, kBoxLine));
    p.drawRect(frame);
    p.setPen(enabled ? kMutedInk : kDisabledInk);
    p.setFont(ReportFont(10));
    // The word "Result" sits 240 twips in from the frame's left side, with the verdict centred
    // across the whole frame.
    p.drawText(frame.adjusted(240, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Result"));
    if (!r.RepWinResultLabel.isEmpty()) {
        // The verdict is green or red from Passed() and grey when the table is disabled; without a
        // label, only the frame and the word are drawn.
        p.setPen(enabled ? (r.Passed() ? kPassedColour : kFailedColour) : kDisabledInk);
        p.setFont(ReportFont(13.5, true));
        p.drawText(frame, Qt::AlignCenter, r.RepWinResultLabel);
    }
    p.restore();
}

void PaintResultsPage(QPainter& p, const cDetailedReport& r, QSizeF pageTwips) {
    const double W = pageTwips.width();
    // The page content keeps 540 twips from each side of the printable area.
    const double left = 540;
    const double right = W - 540;
    p.setPen(kInk);
    p.setFont(ReportFont(9.75));
    const QString& pageLabel = r.PageLab;
    // The page label is centred at y = 300; the date starts 3000 twips from the right edge.
    DrawTextAt(p, W / 2 - QFontMetricsF(p.font()).horizontalAdvance(pageLabel) / 2, 300, pageLabel);
    DrawTextAt(p, W - 3000, 300, r.DateLab);

    p.setFont(ReportFont(18, true));
    const QString title = QStringLiteral("Test report");
    DrawTextAt(p, W / 2 - QFontMetricsF(p.font()).horizontalAdvance(title) / 2, 800, title);
    p.setPen(QPen(kMutedInk, kHairline));
    p.drawLine(QPointF(left, 1450), QPointF(right, 1450));

    // The report header.
    p.setPen(kInk);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    DrawFitted(p, QRectF(left, 1700, right - left, 330), flags, r.header.company, 13, true);
    DrawFitted(p, QRectF(left, 2080, right - left, 300), flags, r.header.device, 12);
    const double labelWidth = 1500;
    const double valueLeft = left + labelWidth;
    struct Line {
        const char* label;
        // The Line entries refer to r's strings, so nothing is copied; the array lives only during
        // this call.
        const QString& text;
        double top, height;
    };
    const Line lines[] = {{"Operator :", r.header.operatorName, 2550, 260},
                          {"Op.Cond. :", r.header.opCond, 2900, 260},
                          {"Comment :", r.header.comment, 3250, 1050}};
    for (const Line& line : lines) {
        p.setPen(kMutedInk);
        p.setFont(ReportFont(10));
        DrawTextAt(p, left, line.top, QString::fromLatin1(line.label));
        p.setPen(kInk);
        DrawFitted(p, QRectF(valueLeft, line.top, right - valueLeft, line.height), flags, line.text, 10);
    }
    p.setPen(QPen(kMutedInk, kHairline));
    p.drawLine(QPointF(left, 4500), QPointF(right, 4500));

    const QSizeF size = ResultTableSize();
    // The table is shrunk to fit the width but never enlarged. On A4, 11186 - 2 x 540 = 10106, so
    // the scale is exactly 1.
    const double scale = std::min(1.0, (right - left) / size.width());
    PaintResultTable(p, r, QRectF(QPointF(left, 4900), size * scale));
    // What the verdict stands on is said under it, a note a line.
    if (!r.dataWarning.isEmpty()) {
        // The notes start 300 twips under the table: 4900 + 6460 + 300 = 11660 at scale 1, in a
        // box 1800 high.
        const QRectF note(left, 4900 + size.height() * scale + 300, right - left, 1800);
        p.setPen(kQualifiedColour);
        // Each line of the warning gets its own prefix: "a\nb" becomes "Note: a\nNote: b".
        DrawFitted(p, note, flags,
                   QStringLiteral("Note: ") +
                       r.dataWarning.split(QLatin1Char('\n')).join(QStringLiteral("\nNote: ")),
                   10);
    }
}

// ---- summary page ----

namespace {
namespace summary {
// The page's block is 9375 twips wide (x 240..9615 of the form), centred.
constexpr double kBlockLeft = 240;
constexpr double kBlockWidth = 9375;
// The column x positions are the form's; SummaryOffset shifts them onto the page.
constexpr std::array<double, 4> kColumns = {3120, 4800, 6480, 8160};
constexpr double kColumnWidth = 1455;
constexpr double kHeaderTop = 600;
constexpr double kFrequencyTop = 4750;
constexpr double kRowsTop = 5350;
constexpr double kRowPitch = 480;
}  // namespace summary

double SummaryOffset(QSizeF page) {
    // On the A4 printable width, (11186 - 9375) / 2 - 240 = 665.5, so the block starts at x =
    // 905.5 and each form x is moved by 665.5.
    return (page.width() - summary::kBlockWidth) / 2 - summary::kBlockLeft;
}

}  // namespace

std::array<QRectF, 5> SummaryHeaderRects(QSizeF page) {
    using namespace summary;
    // The rects are, in order, company, device, operator, operating conditions and comment;
    // PaintSummaryPage puts the labels at the same tops.
    const double x = SummaryOffset(page) + kBlockLeft;
    const double valueX = x + 1560;
    const double right = x + kBlockWidth;
    // The company leaves room for the date at the top right.
    return {QRectF(x, kHeaderTop, kBlockWidth - 2200, 480), QRectF(x, kHeaderTop + 520, kBlockWidth, 420),
            QRectF(valueX, kHeaderTop + 1060, right - valueX, 330),
            QRectF(valueX, kHeaderTop + 1430, right - valueX, 520),
            QRectF(valueX, kHeaderTop + 1990, right - valueX, 900)};
}

void PaintSummaryPage(QPainter& p, const cSummaryReport& r, QSizeF page, bool withHeader) {
    using namespace summary;
    const double ox = SummaryOffset(page);
    const double left = ox + kBlockLeft;
    const double right = left + kBlockWidth;
    const auto header = SummaryHeaderRects(page);
    const int wrap = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

    // Header rows 1 to 5; the date at the top right.
    p.setPen(kInk);
    p.setFont(ReportFont(10));
    const double dateWidth = QFontMetricsF(p.font()).horizontalAdvance(r.DateLab);
    // The date is right-aligned to the block's right edge.
    DrawTextAt(p, right - dateWidth, kHeaderTop, r.DateLab);
    p.setPen(kMutedInk);
    p.setFont(ReportFont(10));
    DrawTextAt(p, left, header[2].top(), QStringLiteral("Operator :"));
    DrawTextAt(p, left, header[3].top(), QStringLiteral("Op.Cond. :"));
    DrawTextAt(p, left, header[4].top(), QStringLiteral("Comment :"));
    // Without the header, the date and the labels are still drawn, and the value boxes stay empty.
    if (withHeader) {
        p.setPen(kInk);
        DrawFitted(p, header[0], wrap, r.header.company, 13, true);
        DrawFitted(p, header[1], wrap, r.header.device, 12);
        DrawFitted(p, header[2], wrap, r.header.operatorName, 10);
        DrawFitted(p, header[3], wrap, r.header.opCond, 10);
        DrawFitted(p, header[4], wrap, r.header.comment, 10);
    }
    p.setPen(QPen(kMutedInk, kHairline));
    p.drawLine(QPointF(left, 3650), QPointF(right, 3650));

    // Rows 6 and 7: the test conditions.
    struct Pair {
        const char* caption;
        const QString& value;
        double x, y;
    };
    const Pair pairs[] = {{"Test Duration:", r.duration, left, 3850},
                          {"LISN Phase:", r.lisnPhase, ox + kColumns[1] - 300, 3850},
                          {"Attenuation [dB]:", r.attenuation, ox + kColumns[2] + 400, 3850},
                          {"Overload:", r.overload, left, 4230}};
    for (const Pair& pair : pairs) {
        p.setPen(kMutedInk);
        p.setFont(ReportFont(10));
        const double w = DrawTextAt(p, pair.x, pair.y, QString::fromLatin1(pair.caption));
        p.setPen(kInk);
        p.setFont(ReportFont(10, true));
        // The value starts 1500 twips after the caption's x, or 150 twips after the caption itself
        // when the caption is wider than 1350.
        DrawTextAt(p, pair.x + std::max(w + 150, 1500.0), pair.y, pair.value);
    }

    // Row 8: the frequencies, framed in the channels' colours.
    const int captionFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
    // The caption column ends 150 twips before the first channel column: 3120 - 150 - 240 = 2730
    // wide.
    const double captionWidth = ox + kColumns[0] - 150 - left;
    p.setPen(kInk);
    DrawFitted(p, QRectF(left, kFrequencyTop, captionWidth, 420), captionFlags, QStringLiteral("Frequency "),
               10, true);
    for (std::size_t n = 0; n < 4; ++n) {
        const auto& c = r.columns[n];
        const QRectF box(ox + kColumns[n], kFrequencyTop + 20, kColumnWidth, 380);
        const QColor frame = ColorFromBgr(c.color);
        p.setBrush(Qt::NoBrush);
        // A column whose frequency is "-" is framed in rule grey instead of its channel colour.
        p.setPen(QPen(c.frequency == QLatin1String("-") ? kRule : frame, kFrequencyFrame));
        p.drawRect(box);
        p.setPen(kInk);
        DrawFitted(p, box.adjusted(30, 0, -30, 0), Qt::AlignCenter, c.frequency, 10, true);
    }

    // Rows 9 to 23.
    using Getter = const QString& (*)(const cSummaryReport::Column&);
    struct Row {
        QString caption;
        Getter value;
    };
    // There are fourteen rows, 480 twips each, running from 5350 down to 5350 + 14 x 480 = 12070,
    // where the result row starts.
    const Row rows[] = {
        {r.shortCaption, [](const cSummaryReport::Column& c) -> const QString& { return c.clicks10; }},
        {r.midCaption, [](const cSummaryReport::Column& c) -> const QString& { return c.clicks10_20; }},
        {QStringLiteral("Clicks (> 20 ms <= 200 ms) "),
         [](const cSummaryReport::Column& c) -> const QString& { return c.clicks20; }},
        {r.clickRateCaption, [](const cSummaryReport::Column& c) -> const QString& { return c.clickRate; }},
        {QStringLiteral("Continuous Disturbances "),
         [](const cSummaryReport::Column& c) -> const QString& { return c.contDist; }},
        {QStringLiteral("L [dBuV] "),
         [](const cSummaryReport::Column& c) -> const QString& { return c.limit; }},
        {QStringLiteral("Lq [dBuV] "),
         [](const cSummaryReport::Column& c) -> const QString& { return c.lq; }},
        {QStringLiteral("Clicks > Lq "),
         [](const cSummaryReport::Column& c) -> const QString& { return c.clicksAboveLq; }},
        {QStringLiteral("Clicks > Lq [%]"),
         [](const cSummaryReport::Column& c) -> const QString& { return c.percent; }},
        {QStringLiteral("Max. Allowed Nr. of Clicks > Lq"),
         [](const cSummaryReport::Column& c) -> const QString& { return c.maxAllowed; }},
        {r.row19Caption, [](const cSummaryReport::Column& c) -> const QString& { return c.row19; }},
        {r.row20Caption, [](const cSummaryReport::Column& c) -> const QString& { return c.row20; }},
        {QStringLiteral("Overall Correction "),
         [](const cSummaryReport::Column& c) -> const QString& { return c.correction; }},
        {QStringLiteral("Margin for PK Detector "),
         [](const cSummaryReport::Column& c) -> const QString& { return c.pkMargin; }},
    };
    double top = kRowsTop;
    for (const Row& row : rows) {
        p.setPen(QPen(kRule, kHairline));
        p.drawLine(QPointF(left, top), QPointF(right, top));
        p.setPen(kInk);
        DrawFitted(p, QRectF(left, top, captionWidth, kRowPitch), captionFlags, row.caption, 10);
        for (std::size_t n = 0; n < 4; ++n) {
            DrawFitted(p, QRectF(ox + kColumns[n], top, kColumnWidth, kRowPitch), Qt::AlignCenter,
                       row.value(r.columns[n]), 10);
        }
        top += kRowPitch;
    }
    // Row 23: the verdicts.
    p.setPen(QPen(kMutedInk, kHairline));
    p.drawLine(QPointF(left, top), QPointF(right, top));
    p.setPen(kInk);
    // The result row is 600 twips high (480 + 120) and uses 12 pt bold.
    DrawFitted(p, QRectF(left, top, captionWidth, kRowPitch + 120), captionFlags, QStringLiteral("Result "),
               12, true);
    for (std::size_t n = 0; n < 4; ++n) {
        const auto& c = r.columns[n];
        // A column that is not valid is drawn in muted ink, whatever its passed flag says.
        p.setPen(c.valid ? (c.passed ? kPassedColour : kFailedColour) : kMutedInk);
        DrawFitted(p, QRectF(ox + kColumns[n], top, kColumnWidth, kRowPitch + 120), Qt::AlignCenter, c.result,
                   12, true);
    }
    p.setPen(QPen(kMutedInk, kHairline));
    p.drawLine(QPointF(left, top + kRowPitch + 120), QPointF(right, top + kRowPitch + 120));
    // What the verdicts stand on, a channel's note a line.
    if (!r.notes.isEmpty()) {
        p.setPen(kQualifiedColour);
        // The notes box starts 180 twips under the last rule (12070 + 780 = 12850 on the default
        // layout) and is 2400 high. Each channel's note gets its own "Note: " line.
        DrawFitted(p, QRectF(left, top + kRowPitch + 300, right - left, 2400), wrap,
                   QStringLiteral("Note: ") + r.notes.join(QStringLiteral("\nNote: ")), 9);
    }
}

}  // namespace tarvex
