/*
 * Fills the summary report's fields from the settings and the four channels' result buffers, and
 * moves the summary page while it is dragged. UpdateSummaryReport first sets the captions and test
 * conditions that depend only on the settings. It then walks channels 1 to 4, filling one column
 * each and collecting each result's qualifier notes with their channel, and finally merges
 * identical notes into one line. cPageDrag keeps the page's top and the last pointer y between
 * Press, Move and Release.
 */
#include "reports/SummaryReport.h"

#include <utility>
#include <vector>

#include "base/MainModule.h"
#include "base/Numbers.h"
#include "data/MeasurementData.h"
#include "settings/MeasSettings.h"

namespace tarvex {

namespace {

const cTestResults* ValidResults(const cMeasurementData& d, int32_t n) {
    const auto& buffer = d.g_ResultBuffer[static_cast<std::size_t>(n)];
    // Null both for a missing buffer and for an invalid result; every caller treats the two alike.
    if (!buffer || !buffer->m_TestResults.m_blnValid) return nullptr;
    return &buffer->m_TestResults;
}

}  // namespace

cSummaryReport UpdateSummaryReport(const cMeasurementData& d) {
    const cMeasSettings& s = d.g_MeasSettings;
    cSummaryReport r;
    if (s.m_blnRepetitiveIgniters) {
        r.row19Caption = QStringLiteral("Shortest Dist. Seq. (ms)");
        r.row20Caption = QStringLiteral("Longest Dist. (ms)");
    }
    r.header = HeaderOf(s);
    if (s.N_Type == 1) {
        // Appended to the default caption, which already ends in a space before the line break.
        r.clickRateCaption += QStringLiteral("\n(user-defined) ");
    } else if (s.N_Type == 2) {
        r.clickRateCaption +=
            QStringLiteral("\n(factor f = ") + Decimals(s.FactorF, 2) + QStringLiteral(") ");
    }
    r.lisnPhase = LisnPhaseText(s.m_eLisnType, s.m_eLisnPhase);
    r.attenuation = FormatShortest(s.HeldAttenuation());
    const cTestResults* first = ValidResults(d, 1);
    // Overload is read from channel 1 only; "No" when channel 1 has no valid result.
    r.overload = first && first->m_blnOverloadOccured ? QStringLiteral("Yes") : QStringLiteral("No");
    r.shortCaption = ShortClicksCaption(s.m_FDType);
    r.midCaption = MidClicksCaption(s.m_FDType, true);

    // Channel 4's duration; without its result the last channel that has one.
    const cTestResults* durationFrom = nullptr;
    std::vector<std::pair<QString, QString>> noted;  // sentence, "n (frequency)"
    for (int32_t n = 1; n <= 4; ++n) {
        cSummaryReport::Column& c = r.columns[static_cast<std::size_t>(n - 1)];
        // Settings fields are filled only for configured channels; the others stay empty until the
        // "-" fill below.
        if (n <= s.ChannelCount()) {
            const cChannelMeasSettings& ch = s.GetChannelMeasSetting(n);
            c.frequency = ch.Frequency_String();
            c.color = ch.Color();
            c.limit = FormatShortest(ch.Limit_dBuV);
            c.correction = Decimals(s.Correction + ch.dblChannelCorrection, 2);
            c.pkMargin = Decimals(ch.dblPkMargin, 2);
        }
        const cTestResults* t = ValidResults(d, n);
        if (!t) {
            // The result rows always get "-". The settings rows get it only when still empty, so a
            // configured channel without a result keeps its frequency, limit, correction and
            // margin. percent, maxAllowed and result keep their defaults.
            for (QString* v : {&c.clicks10, &c.clicks10_20, &c.clicks20, &c.clickRate, &c.contDist, &c.lq,
                               &c.clicksAboveLq, &c.row19, &c.row20}) {
                *v = QStringLiteral("-");
            }
            if (c.frequency.isEmpty()) c.frequency = QStringLiteral("-");
            for (QString* v : {&c.limit, &c.correction, &c.pkMargin}) {
                if (v->isEmpty()) *v = QStringLiteral("-");
            }
            continue;
        }
        // Remembers the last channel with a valid result, for the duration below.
        durationFrom = t;
        c.valid = true;
        c.clicks10 = QString::number(t->m_lng_Clicks10ms);
        c.clicks10_20 = QString::number(t->m_lng_Clicks10_20ms);
        c.clicks20 = QString::number(t->m_lng_Clicks20ms);
        c.clickRate = Decimals(t->m_dbl_ClickRate, 2);
        c.contDist = QString::number(t->m_lng_ContDist);
        c.lq = Decimals(t->m_dbl_Lq, 1);
        c.clicksAboveLq = QString::number(t->m_lngClicksLqNumber);
        const QString figure = FormatShortest(t->m_dblClicksLqPrcnt);
        // In four-channel mode with interpretation 2, channels 3 and 4 put the figure in the
        // max-allowed row and leave "-" in the percent row.
        if (s.m_Interpretation == 2 && s.MCM && n > 2) {
            c.maxAllowed = figure;
        } else {
            c.percent = figure;
        }
        if (s.m_blnRepetitiveIgniters) {
            c.row19 = Decimals(t->m_dblShortestDurationOfSeparation, 1);
            c.row20 = Decimals(t->m_dblLongestDurationOfClick, 1);
        } else {
            c.row19 = QString::number(t->m_lngNumFridgeRules);
            c.row20 = t->m_blnRule600Used ? QStringLiteral("YES") : QStringLiteral("NO");
        }
        c.passed = t->m_eTestStatus == kStatusPassed;
        c.result = c.passed ? QStringLiteral("PASSED") : QStringLiteral("FAILED");
        for (const VerdictQualifier& q : t->m_Qualifiers)
            noted.push_back({q.note, QStringLiteral("%1 (%2)").arg(n).arg(c.frequency)});
    }
    // A sentence that holds for several channels (the observation time does) is said once.
    for (std::size_t i = 0; i < noted.size(); ++i) {
        // Skips empty notes and notes already merged into an earlier line, which were cleared.
        if (noted[i].first.isEmpty()) continue;
        QStringList channels{noted[i].second};
        // Later notes with the same sentence join the first one's line in order. The same sentence
        // on channels 1 and 3 gives "Channels 1 (f1), 3 (f3): sentence".
        for (std::size_t j = i + 1; j < noted.size(); ++j) {
            if (noted[j].first != noted[i].first) continue;
            channels << noted[j].second;
            noted[j].first.clear();
        }
        r.notes << QStringLiteral("%1 %2: %3")
                       .arg(channels.size() == 1 ? QLatin1String("Channel") : QLatin1String("Channels"),
                            channels.join(QStringLiteral(", ")), noted[i].first);
    }
    const cTestResults* fourth = ValidResults(d, 4);
    if (fourth) durationFrom = fourth;
    // "-" when no channel holds a valid result.
    r.duration = durationFrom ? FormatDuration(durationFrom->m_lngDurationInSec) : QStringLiteral("-");
    r.DateLab = d.MeasStartText;
    return r;
}

void cPageDrag::Press(double y) {
    m_dragging = true;
    m_recordedY = y;
}

void cPageDrag::Move(double y, double formHeight, double pageHeight) {
    // Moves without a Press, or after Release, are ignored.
    if (!m_dragging) return;
    // The page's bottom is 500 twips above the window's and the pointer goes
    // up: the page stays.
    if (formHeight - pageHeight >= m_top + 500 && y <= m_recordedY) {
        m_recordedY = y;
        return;
    }
    // Example: top -100, recorded y 400, new y 250 gives top -250, which is kept because it is not
    // above 200.
    const double top = m_top + y - m_recordedY;
    if (top <= 200) {
        // The pointer's y is measured on the page, which moves with it.
        m_top = top;
    } else {
        // A pull that would put the top more than 200 twips down snaps the page back to 0 and
        // takes the current y as the new reference.
        m_top = 0;
        m_recordedY = y;
    }
}

}  // namespace tarvex
