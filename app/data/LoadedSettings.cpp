#include "data/LoadedSettings.h"

#include "base/MainModule.h"
#include "base/UserInterface.h"
#include "data/MeasurementData.h"
#include "data/MeasurementFile.h"
#include "settings/EntryRules.h"

namespace tarvex {

namespace {

// The file's period and duration into the working copy `tmp`, the duration
// checked as the "Meas. Settings" page checks it; false when the page would
// refuse it (4:00:00 is taken then).
bool TakeLoadedFacts(const FileHeader& header, cMeasSettings& tmp, double period_us) {
    // A file without a usable period is refused as damaged before it gets here.
    if (header.measTime_us) {
        tmp.SetAlterAnalysisMeasTime_us(period_us);
        tmp.m_blnUseAlterAnalMeasTime = true;
    }
    int32_t h = 0, m = 0, s = 0;
    FormatDuration(header.duration_s, h, m, s, false);
    const bool valid = DurationValid(h, m, s);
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
