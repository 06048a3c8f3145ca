#include "run/ResultDisplay.h"

#include "base/Numbers.h"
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

}  // namespace tarvex
