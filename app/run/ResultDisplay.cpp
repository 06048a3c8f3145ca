#include "run/ResultDisplay.h"

#include "base/Numbers.h"
#include "data/ResultBuffer.h"
#include "evaluation/ResultGrid.h"
#include "settings/MeasSettings.h"

namespace tarvex {

void ResetLiveInfo(IResultGrid& grid, const cMeasSettings& settings, int32_t channel) {
    for (int32_t c = 1; c <= settings.ChannelCount() && c <= 4; ++c) {
        if (c != channel && channel != -1) continue;
        ChannelResultTexts t;
        t.limit = FormatShortest(settings.GetChannelMeasSetting(c).Limit_dBuV);
        t.lq = QStringLiteral("0");
        t.clickRate = QStringLiteral("0.00");
        t.clicksAboveLq = QStringLiteral("0");
        t.clicks = QStringLiteral("0");
        t.clicksAboveLqPercent = QStringLiteral("0");
        t.contDist = QStringLiteral("0");
        grid.SetChannelResults(c, t);
        grid.SetChannelNote(c, QString(), QString());
    }
    grid.SetAnalysisCaption(QStringLiteral("Live Analysis"), kAnalysisLabelGrey);
}

VerdictCell ChannelVerdict(const cResultBuffer* buffer, bool measuring) {
    const QColor grey(128, 128, 128), green(0, 140, 0), red(200, 0, 0), amber(180, 110, 0);
    if (measuring) return {QStringLiteral("Live"), grey};
    if (buffer == nullptr) return {QStringLiteral("-"), grey};
    const cTestResults& t = buffer->m_TestResults;
    if (t.m_blnValid && t.m_eTestStatus == kStatusNoData) return {t.GetStatusString(), grey};
    // A verdict with something beside it (a run cut short, too short an
    // observation, a level above L from the start) says so, and a pass is not green.
    if (t.IsQualified()) return {t.QualifiedStatusString(), t.m_eTestStatus == kStatusPassed ? amber : red};
    if (t.m_blnValid && t.m_blnFinal)
        return {t.GetStatusString(), t.m_eTestStatus == kStatusPassed ? green : red};
    if (t.m_blnValid) return {QStringLiteral("Provisional"), grey};
    // A loaded file carries the verdict it was saved with.
    const cReportFacts& f = buffer->m_ReportFacts;
    if (f.Loaded && !f.Result.isEmpty()) return {f.Result, f.ResultPassed ? green : red};
    return {QStringLiteral("-"), grey};
}

}  // namespace tarvex
