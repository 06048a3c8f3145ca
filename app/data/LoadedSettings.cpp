#include "data/LoadedSettings.h"

#include "base/MainModule.h"
#include "base/UserInterface.h"
#include "data/MeasurementData.h"
#include "data/MeasurementFile.h"
#include "settings/EntryRules.h"

namespace tarvex {

namespace {

// The file's period and duration into the working copy `tmp`; false for a
// duration of 0:00:00, which the "Meas. Settings" page refuses (4:00:00 is
// taken then). A duration longer than the page's 4:00:00 (`record` measures
// up to 9:59:59, other programs longer) is taken as it is: the analysis, the
// graphs and the report cover every sample of it; cutting it at 4:00:00
// would drop the clicks after that without a word.
bool TakeLoadedFacts(const FileHeader& header, cMeasSettings& tmp, double period_us) {
    // A file without a usable period is refused as damaged before it gets here.
    if (header.measTime_us) {
        tmp.SetAlterAnalysisMeasTime_us(period_us);
        tmp.m_blnUseAlterAnalMeasTime = true;
    }
    int32_t h = 0, m = 0, s = 0;
    FormatDuration(header.duration_s, h, m, s, false);
    const bool valid = header.duration_s > 0;  // minutes and seconds are 0..59 (ReadDuration)
    if (!valid) h = 4, m = 0, s = 0;
    tmp.Duration_h = h;
    tmp.Duration_m = m;
    tmp.Duration_s = s;
    return valid;
}

}  // namespace

void ApplyLoadedSettings(const FileHeader& header, cMeasurementData& state, cMeasSettings& tmpSettings,
                         IMessages& messages) {
    cMeasSettings& settings = state.g_MeasSettings;
    if (header.measTime_us) {
        settings.SetAlterAnalysisMeasTime_us(*header.measTime_us);
        settings.m_blnUseAlterAnalMeasTime = true;
    }
    if (!TakeLoadedFacts(header, tmpSettings, settings.ExactMeasTime_us())) {
        messages.MsgBox(QString::fromLatin1(kDurationRefusal), kMsgOkOnly,
                        QString::fromLatin1(kDurationRefusalTitle));
    }
    state.ElapsedSeconds = header.duration_s;
    settings.CopyFrom(tmpSettings);
}

void PreviewLoadedSettings(const FileHeader& header, const cMeasSettings& tmpSettings, cMeasSettings& out) {
    out.CopyFrom(tmpSettings);
    TakeLoadedFacts(header, out, header.measTime_us.value_or(0));
}

}  // namespace tarvex
