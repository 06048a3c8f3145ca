#include "data/LoadedSettings.h"

#include "base/MainModule.h"
#include "base/UserInterface.h"
#include "data/MeasurementData.h"
#include "data/MeasurementFile.h"
#include "settings/EntryRules.h"

namespace tarvex {

namespace {

// Panel validation of the test duration, as the "Meas. Settings" page does it.
void ApplyLoadedDuration(IMessages& messages, cMeasSettings& tmp, int32_t seconds) {
    int32_t h = 0, m = 0, s = 0;
    FormatDuration(seconds, h, m, s, false);
    if (!DurationValid(h, m, s)) {
        messages.MsgBox(QString::fromLatin1(kDurationRefusal), kMsgOkOnly,
                        QString::fromLatin1(kDurationRefusalTitle));
        h = 4, m = 0, s = 0;
    }
    tmp.Duration_h = h;
    tmp.Duration_m = m;
    tmp.Duration_s = s;
}

}  // namespace

void ApplyLoadedSettings(const FileHeader& header, cMeasurementData& state, cMeasSettings& tmpSettings,
                         IMessages& messages) {
    cMeasSettings& settings = state.g_MeasSettings;
    // A file without a usable period is refused as damaged before it gets here.
    if (header.measTime_us) {
        settings.SetAlterAnalysisMeasTime_us(*header.measTime_us);
        settings.m_blnUseAlterAnalMeasTime = true;
        tmpSettings.SetAlterAnalysisMeasTime_us(settings.ExactMeasTime_us());
        tmpSettings.m_blnUseAlterAnalMeasTime = true;
    }
    state.ElapsedSeconds = header.duration_s;
    ApplyLoadedDuration(messages, tmpSettings, header.duration_s);
    settings.CopyFrom(tmpSettings);
}

}  // namespace tarvex
