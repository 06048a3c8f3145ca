#include "reports/DisturbancePages.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "base/ErrorSink.h"
#include "base/UserInterface.h"
#include "data/MeasurementData.h"
#include "data/ResultBuffer.h"
#include "reports/ReportPage.h"

namespace tarvex {

using namespace disturbance_page;

namespace {

const QColor kPkColour(0, 0, 255);
const QColor kQpColour(0, 128, 0);
const QColor kLimitColour(255, 0, 0);
const QColor kMarkerColour(255, 0, 255);
// Pen widths in twips: the frame, the thick limit line, the traces and the
// dotted grid.
constexpr double kFrameWidth = 10;
constexpr double kLimitWidth = 20;
constexpr double kTraceWidth = 10;
constexpr double kGridWidth = 4;
constexpr double kMarkerWidth = 12;

double LevelY(double bottom, double level) {
    return bottom - level * 0.01 * kHeight;
}

double StepX(double n) {
    return kGraphLeft + kStep * n;
}

// The samples of one trace around a disturbance, read in one block. Reading
// past the end of the file repeats the last value read.
class TraceWindow {
public:
    TraceWindow(cResultBuffer& buffer, cResultBuffer::Trace trace, int64_t first, int64_t count)
        : m_values(static_cast<std::size_t>(count)) {
        m_have = std::max<int64_t>(0, buffer.ReadBlock(trace, first, m_values.data(), count));
    }
    // Sample `first + i`.
    float At(int64_t i) const {
        if (m_have == 0) return 0;
        return m_values[static_cast<std::size_t>(std::min(i, m_have - 1))];
    }
    int64_t Have() const { return m_have; }

private:
    std::vector<float> m_values;
    int64_t m_have = 0;
};

// A trace point on whole twips (1/1440 inch, far below what paper shows):
// the file then holds short integers, not float noise, which roughly halves
// the size of a report with every disturbance.
QPointF TracePoint(double x, double y) {
    return {std::round(x), std::round(y)};
}

// The 1000 drawing steps of a trace as one polyline: from the starting level,
// each step one new sample, or in the long form the larger of the next two.
QPolygonF TracePolyline(const TraceWindow& w, int64_t firstStep, float startLevel, bool longForm,
                        double bottom) {
    QPolygonF line;
    line.reserve(kSteps + 1);
    line.append(TracePoint(StepX(0), LevelY(bottom, startLevel)));
    for (int n = 0; n < kSteps; ++n) {
        float level;
        if (longForm) {
            level = std::max(w.At(firstStep + 2 * n), w.At(firstStep + 2 * n + 1));
        } else {
            level = w.At(firstStep + n);
        }
        line.append(TracePoint(StepX(n + 1), LevelY(bottom, level)));
    }
    return line;
}

// `b` lies on the straight line from `a` to `c`, between them.
bool OnTheWay(const QPointF& a, const QPointF& b, const QPointF& c) {
    const double cross = (b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x());
    return cross == 0 && (b.x() - a.x()) * (c.x() - b.x()) >= 0 && (b.y() - a.y()) * (c.y() - b.y()) >= 0;
}

// A trace on the page, the same line in fewer bytes: a PDF writer spends its
// time compressing the page's path text. Its whole-twip points are written
// from the graph's bottom left, up (short numbers), and a point on the way
// from its neighbour to the next (a run of one level) is left out.
void DrawTrace(QPainter& p, const QPolygonF& line, double bottom) {
    QPolygonF from;
    from.reserve(line.size());
    for (const QPointF& at : line) {
        const QPointF r(at.x() - kGraphLeft, bottom - at.y());
        if (from.size() >= 2 && OnTheWay(from[from.size() - 2], from.back(), r)) {
            from.back() = r;
        } else {
            from.append(r);
        }
    }
    p.save();
    p.translate(kGraphLeft, bottom);
    p.scale(1, -1);
    p.drawPolyline(from);
    p.restore();
}

void PrintPageLabel(QPainter& p, double pageWidth, const QString& text) {
    const double width = QFontMetricsF(p.font()).horizontalAdvance(text);
    DrawTextAt(p, pageWidth / 2 - width / 2, 300, text);
}

struct TextLine {
    QString text;
    bool bold = false;
};

}  // namespace

double DisturbanceTextPoints() {
    return 8;
}

void PrintPageHeader(QPainter& p, double pageWidth, const ReportHeader& h, const QString& measStartText) {
    const QFontMetricsF fm(p.font());
    const double dateLeft = pageWidth - 3000;
    DrawTextAt(p, dateLeft, 300, measStartText);
    // Nothing runs into the date, the page label or the first graph.
    const double firstLine = std::max(0.0, pageWidth / 2 - 600 - 300);
    DrawTextAt(p, 300, 300, fm.elidedText(h.company, Qt::ElideRight, firstLine));
    const double width = dateLeft - 300 - 200;
    DrawTextAt(p, 300, 600, fm.elidedText(h.device, Qt::ElideRight, width));
    DrawTextAt(p, 300, 900, fm.elidedText(h.operatorName, Qt::ElideRight, width));
    DrawTextAt(p, 300, 1200, fm.elidedText(h.opCond, Qt::ElideRight, width));
    // The comment gets the room above the first graph's label: two lines.
    QStringList lines =
        QString(h.comment).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
    if (lines.size() > 2) {
        lines[1] = lines.mid(1).join(QLatin1Char(' '));
        lines = lines.mid(0, 2);
    }
    double y = 1500;
    for (const QString& line : lines) {
        DrawTextAt(p, 300, y, fm.elidedText(line, Qt::ElideRight, pageWidth - 600));
        y += fm.height();
    }
}

std::vector<int32_t> PrintedDisturbances(const cResultBuffer& b, bool exceptionsOnly,
                                         bool repetitiveIgniters) {
    const int32_t longest = repetitiveIgniters ? b.GetLongestDurationOfClick() : 0;
    const int32_t shortest = repetitiveIgniters ? b.GetShortestDurationOfSeparation() : 0;
    std::vector<int32_t> list;
    for (int32_t i = 0; i < b.intClickPosCnt(); ++i) {
        bool printed = true;
        if (exceptionsOnly)
            printed = repetitiveIgniters ? (i == longest || i == shortest) : b.UsedRule(i) != 0;
        if (printed) list.push_back(i);
    }
    return list;
}

namespace {

// One disturbance at place k (0..2) of its page.
void PrintDisturbance(QPainter& p, cResultBuffer& b, const DisturbancePagesInput& in, int32_t i, int k,
                      int32_t longest, int32_t shortest) {
    const double T = kFirstTop + kPitch * k;
    const double B = T + kHeight;
    const bool critical = in.exceptionsOnly && in.repetitiveIgniters;
    const QFont font = ReportFont(DisturbanceTextPoints());
    const QFont bold = ReportFont(DisturbanceTextPoints(), true);

    // Text block.
    std::vector<TextLine> lines;
    if (critical && i == shortest) lines.push_back({QStringLiteral("Shortest Dist. Sequence")});
    if (critical && i == longest) lines.push_back({QStringLiteral("Longest Disturbance")});
    lines.push_back({DisturbanceTypeText(b.bytClickType(i), in.fdType)});
    const float duration = b.DurationOfClick(i);
    const float separation = b.DurationOfSeparation(i);
    lines.push_back({QStringLiteral("Pulse Duration = ") + FormatMs1(duration) + QStringLiteral(" ms"),
                     critical && i == longest});
    if (i < b.intClickPosCnt() - 1 && duration + separation <= 450.0f) {
        lines.push_back({QStringLiteral("Separation = ") + FormatMs1(separation) + QStringLiteral(" ms"),
                         critical && i == shortest});
        lines.push_back({QStringLiteral("Pulse Duration = ") + FormatMs1(b.DurationOfClick(i + 1)) +
                         QStringLiteral(" ms")});
    }
    const int32_t rule = b.UsedRule(i);
    if (rule != 0) {
        lines.push_back(
            {rule == 2 ? QStringLiteral("(600ms Rule used)") : QStringLiteral("(Fridge Rule used)")});
    }
    p.setPen(Qt::black);
    double y = kTextTop + kPitch * k;
    for (const TextLine& line : lines) {
        QFont f = line.bold ? bold : font;
        // A line too long for the column (a disturbance of hours) gets smaller
        // rather than running into the level labels.
        const double width = QFontMetricsF(f).horizontalAdvance(line.text);
        if (width > kTextWidth)
            f.setPixelSize(std::max(1, static_cast<int>(f.pixelSize() * kTextWidth / width)));
        p.setFont(f);
        DrawTextAt(p, kTextLeft, y, line.text);
        y += QFontMetricsF(line.bold ? bold : font).height();
    }
    p.setFont(font);

    // Start sample and pre-trigger.
    const int32_t position = b.lngClickPos(i);
    const bool preTrigger = position > kPreTrigger;
    const int64_t S = preTrigger ? position - kPreTrigger : std::max(0, position);
    const bool longForm = b.bytClickType(i) >= 3 || rule == 2;

    // Frame and dotted grid.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, kFrameWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawRect(QRectF(QPointF(kGraphLeft, T), QPointF(kGraphRight, B)));
    QPen dotted(Qt::black, kGridWidth, Qt::CustomDashLine, Qt::FlatCap);
    dotted.setDashPattern({1, 6});
    p.setPen(dotted);
    for (int j = 1; j <= 9; ++j) {
        const double x = kGraphLeft + 760 * j;
        p.drawLine(QPointF(x, B), QPointF(x, T));
        const double gy = T + 300 * j;
        p.drawLine(QPointF(kGraphLeft, gy), QPointF(kGraphRight, gy));
    }

    // Level labels, each beside its grid line, ending just left of the frame.
    p.setPen(Qt::black);
    const QFontMetricsF fm(font);
    auto label = [&](double lineY, const QString& text) {
        DrawTextAt(p, kLabelRight - fm.horizontalAdvance(text), lineY - fm.height() / 2, text);
    };
    for (int j = 0; j <= 9; ++j) {
        label(B - 300 * j, QStringLiteral(" ") + QString::number(10 * j));
    }
    label(T, QStringLiteral("dBuV 100"));

    // The samples: PK from S (the start level), then S + 1 (read for the
    // start time), then the steps; QP from S + 1, then the steps.
    const int64_t span = 2 + 2 * kSteps;
    const TraceWindow pk(b, cResultBuffer::Trace::PK, S, span);
    const TraceWindow qp(b, cResultBuffer::Trace::QP, S, span);
    const double period_s = in.exactMeasTime_us / 1e6;
    // The 1-based number of the last PK sample read: S + 2, or the file's last.
    const int64_t lastRead = std::min<int64_t>(S + 2, b.PKFileLength() / 4);
    const double t0 = static_cast<double>(lastRead) * period_s;
    const double t1 = static_cast<double>(lastRead + (longForm ? 2 * kSteps : kSteps)) * period_s;
    // The start and end times under the frame's corners, the time per division between.
    DrawTextAt(p, kGraphLeft - 100, B + 200, Decimals(t0, 2) + QStringLiteral(" s"));
    const QString end = Decimals(t1, 2) + QStringLiteral(" s");
    DrawTextAt(p, kGraphRight + 100 - fm.horizontalAdvance(end), B + 200, end);
    if (in.timePerDivision)
        DrawTextAt(p, 5800, B + 200,
                   QStringLiteral("/") + Decimals((t1 - t0) / 10, 4) + QStringLiteral(" s"));

    // Limit line.
    p.setPen(QPen(kLimitColour, kLimitWidth, Qt::SolidLine, Qt::FlatCap));
    const double limitY = LevelY(B, in.limit_dBuV);
    p.drawLine(QPointF(kGraphLeft, limitY), QPointF(kGraphRight, limitY));

    // PK trace, the start marker, the QP trace.
    p.setPen(QPen(kPkColour, kTraceWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    DrawTrace(p, TracePolyline(pk, 2, pk.At(0), longForm, B), B);
    if (preTrigger) {
        const double x = StepX(longForm ? kPreTrigger / 2 : kPreTrigger);
        p.setPen(QPen(kMarkerColour, kMarkerWidth, Qt::DotLine, Qt::FlatCap));
        p.drawLine(QPointF(x, B + 100), QPointF(x, T - 100));
    }
    p.setPen(QPen(kQpColour, kTraceWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    DrawTrace(p, TracePolyline(qp, 2, qp.At(1), longForm, B), B);
    p.setPen(Qt::black);
}

}  // namespace

DisturbancePagesInput DisturbanceInput(const cMeasurementData& data, int32_t channel) {
    DisturbancePagesInput in;
    in.channel = channel;
    const cMeasSettings& s = data.g_MeasSettings;
    const cResultBuffer* buffer =
        channel >= 1 && channel <= 4 ? data.g_ResultBuffer[static_cast<std::size_t>(channel)].get() : nullptr;
    if (channel >= 1 && channel <= s.ChannelCount()) {
        in.limit_dBuV = s.GetChannelMeasSetting(channel).Limit_dBuV;
    } else if (buffer != nullptr) {
        in.limit_dBuV = buffer->m_TestResults.m_ChannelMeasSettings.Limit_dBuV;
    }
    in.measStartText = data.MeasStartText;
    in.exactMeasTime_us = s.ExactMeasTime_us();
    in.fdType = s.m_FDType;
    in.repetitiveIgniters = s.m_blnRepetitiveIgniters;
    return in;
}

void PaintDisturbance(QPainter& p, cResultBuffer& b, const DisturbancePagesInput& in, int32_t index) {
    if (index < 0 || index >= b.intClickPosCnt()) return;
    const int32_t longest = in.repetitiveIgniters ? b.GetLongestDurationOfClick() : 0;
    const int32_t shortest = in.repetitiveIgniters ? b.GetShortestDurationOfSeparation() : 0;
    p.save();
    p.setFont(ReportFont(DisturbanceTextPoints()));
    PrintDisturbance(p, b, in, index, 0, longest, shortest);
    p.restore();
}

QRectF DisturbanceArea() {
    // From the text block's left to past the end time under the frame's
    // right corner; from the "100" label to the time labels underneath.
    return {QPointF(kTextLeft - 140, kFirstTop - 240), QPointF(kGraphRight + 240, kFirstTop + kHeight + 480)};
}

int32_t DisturbancePageCount(std::size_t count) {
    return 1 + static_cast<int32_t>(count / 3);
}

bool PrintDisturbancePages(IReportDocument& doc, cResultBuffer& b, const DisturbancePagesInput& in,
                           IWaitWindow* wait) {
    if (in.channel < 1) return true;
    QPainter& p = doc.Painter();
    const double width = doc.PageTwips().width();
    p.setFont(ReportFont(DisturbanceTextPoints()));
    p.setPen(Qt::black);
    PrintPageLabel(p, width, in.numbering.Label(2));
    PrintPageHeader(p, width, in.header, in.measStartText);
    int32_t page = 2;

    const int32_t longest = in.repetitiveIgniters ? b.GetLongestDurationOfClick() : 0;
    const int32_t shortest = in.repetitiveIgniters ? b.GetShortestDurationOfSeparation() : 0;
    const std::vector<int32_t> printed = PrintedDisturbances(b, in.exceptionsOnly, in.repetitiveIgniters);
    EventPacer pacer;
    for (std::size_t p_ = 0; p_ < printed.size(); ++p_) {
        const int32_t i = printed[p_];
        const int k = static_cast<int>(p_ % 3);
        RunStep(ReportPlain, [&] { PrintDisturbance(p, b, in, i, k, longest, shortest); });
        if ((p_ + 1) % 3 == 0) {
            // After every third, also after the last one.
            RunStep(ReportPlain, [&] {
                doc.NewPage();
                ++page;
                p.setFont(ReportFont(DisturbanceTextPoints()));
                p.setPen(Qt::black);
                PrintPageLabel(p, width, in.numbering.Label(page));
                PrintPageHeader(p, width, in.header, in.measStartText);
            });
        }
        if (wait && pacer.Due()) {
            wait->SetProgress(static_cast<int32_t>((p_ + 1) * 100 / printed.size()));
            wait->ProcessEvents();
            if (wait->AbortRequested()) return false;
        }
    }
    return true;
}

}  // namespace tarvex
