/*
 * Draws the end-of-measurement graph of one bound channel. Draw_Graph_End prepares the background
 * through PreparePicSprite, which also sets the buffer's read positions, and writes the scale's
 * time texts. RefreshTracesPK and RefreshTracesQP then draw the stored traces as lines on the
 * graphs' canvas. Without a bound buffer the grid and labels are still drawn, but no traces.
 */
#include "graphs/DrawGraphEnd.h"

#include <cmath>
#include <vector>

#include "base/ErrorSink.h"
#include "base/MainModule.h"
#include "base/Numbers.h"
#include "data/MeasurementData.h"
#include "data/ResultBuffer.h"
#include "graphs/GraphColor.h"
#include "graphs/Graphs.h"
#include "settings/MeasSettings.h"

namespace tarvex {

namespace {

// A number in the invariant text form of the time labels: a decimal point,
// a blank before a non-negative number, no zero before the point of a
// number below 1 (" .005", " 120", "-.5").
QString InvariantNumberText(double value) {
    // The digits come from the magnitude and the sign is added separately, so dropping a leading
    // zero also works for negative values.
    QString text = FormatShortest(std::fabs(value));
    if (text.startsWith(QLatin1String("0."))) text.remove(0, 1);
    return (value < 0 ? QStringLiteral("-") : QStringLiteral(" ")) + text;
}

}  // namespace

int32_t cDrawGraphEnd::Channel() const {
    // An unbound instance reports channel 0.
    return m_buffer != nullptr ? m_buffer->GetChannelNumber() : 0;
}

float cDrawGraphEnd::LevelToY(float level) const {
    return m_graphs.LevelToY(level);
}

void cDrawGraphEnd::PreparePicSprite(int32_t& lngPosition, int32_t /*lngNumOfRes*/) {
    const int32_t c = Channel();
    const cMeasSettings& settings = m_graphs.Data().g_MeasSettings;
    // A measurement spans ten grid divisions: 125 s gives Division_s 12.5 and a label built from
    // 12, since half-even rounding takes 12.5 to 12.
    m_graphs.Scale.ResLab =
        QLatin1Char('\\') + FormatDuration(ToInt32HalfEven(settings.GetMeasDuration_s() / 10.0), true);
    m_graphs.Scale.Division_s = settings.GetMeasDuration_s() / 10.0;
    if (lngPosition < 0) lngPosition = 0;
    if (m_buffer != nullptr) {
        // Four bytes per sample plus 1, computed in 64 bits: sample 10 gives byte 41.
        const int64_t byte = int64_t{lngPosition} * 4 + 1;
        m_buffer->SeekPK(byte);
        m_buffer->SeekQP(byte);
    }
    m_graphs.DrawGrid();
    if (m_graphs.Boxes().ShowPK(c) || m_graphs.Boxes().ShowQP(c)) m_graphs.DrawLimit(c);
}

void cDrawGraphEnd::RefreshTracesPK(int32_t lngChannelNumber) {
    if (!m_graphs.Boxes().ShowPK(lngChannelNumber) || m_buffer == nullptr) return;
    const cChannelMeasSettings* settings = m_graphs.ChannelSettings(Channel());
    if (settings == nullptr) return;
    std::vector<QLineF> bars;
    for (int32_t k = 0; k < cResultBuffer::kTracePoints; ++k) {
        // Point 0 is always drawn; the first later point whose column-0 value is zero ends the
        // trace.
        if (k != 0 && m_buffer->GetPKTrace(k, 0) == 0) break;
        bars.push_back(m_graphs.PKBar(*m_buffer, k));
    }
    // PK bars take the channel's dark colour, and QP lines take its normal one.
    m_graphs.Canvas().Lines(bars, ColorFromBgr(settings->ColorDark()), LineStyle::Solid);
}

void cDrawGraphEnd::RefreshTracesQP(int32_t lngChannelNumber) {
    if (!m_graphs.Boxes().ShowQP(lngChannelNumber) || m_buffer == nullptr) return;
    const cChannelMeasSettings* settings = m_graphs.ChannelSettings(Channel());
    if (settings == nullptr) return;
    std::vector<QLineF> lines;
    for (int32_t k = 0; k < cResultBuffer::kTracePoints; ++k) {
        if (k != 0 && m_buffer->GetQPTrace(k, 0) == 0) break;
        // Column 0 too has its own line here, unlike on the live graph.
        lines.push_back(m_graphs.QPColumn(*m_buffer, k));
        // Because the loop stops at a zero point, this check can only fail at k 1, when point 0 is
        // zero.
        if (k >= 1 && m_buffer->GetQPTrace(k - 1, 0) != 0) {
            lines.push_back(m_graphs.QPConnection(*m_buffer, k, 0));
            lines.push_back(m_graphs.QPConnection(*m_buffer, k, 1));
        }
    }
    m_graphs.Canvas().Lines(lines, ColorFromBgr(settings->Color()), LineStyle::Solid);
}

void cDrawGraphEnd::Draw_Graph_End(int32_t position, int32_t sampleCount) {
    RunStep(
        [](const QString& description) {
            ReportError(
                QStringLiteral("Error Number: 0\r\nDescription: %1\r\nSource: Draw_Graph_End\r\nLine: "
                               "0\r\n--- Status ---\r\nk = 0\r\ni = 0")
                    .arg(description),
                kMsgCritical, QStringLiteral("Error!"));
        },
        [&] {
            int32_t copy = position;
            // A copy keeps the clamping of a negative position away from the time labels below;
            // the 200 is not used.
            PreparePicSprite(copy, 200);
            const double period_s = m_graphs.Data().g_MeasSettings.ExactMeasTime_us() / 1000000.0;
            // Summed in 64 bits: with a period of 1000 µs, position 200 and 800 samples give End_s
            // 1.
            m_graphs.Scale.End_s = static_cast<double>(int64_t{position} + sampleCount) * period_s;
            m_graphs.Scale.MeasEndBeg = InvariantNumberText(position * period_s) + QStringLiteral(" s");
            m_graphs.Scale.MeasEndEnd = InvariantNumberText(m_graphs.Scale.End_s) + QStringLiteral(" s");
        });
}

}  // namespace tarvex
