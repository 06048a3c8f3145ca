#pragma once
// The menu items "&Save" and "&Load" of the measurement file: every channel
// of the settings in turn, each through cResultBuffer::SaveMeasurement or
// LoadMeasurement (file dialog, questions, wait window). After loading, the
// window shows the working copy (UpdateForm) and redraws the end graphs.
#include <QString>
#include <cstdint>

namespace tarvex {

class cMeasSettings;
class cMeasurementData;
class cResultBuffer;
class IMessages;
class IWaitWindow;

// Why channel `n` of `buffer` has nothing a file could hold (no samples, no
// verdict); empty when it has. A file of no measurement would read as a
// result (RESULT : PASSED).
QString NothingToSave(const cResultBuffer& buffer, int32_t n);
// Says `why` and that nothing was saved.
void RefuseSave(IMessages& messages, const QString& why);

// True when every channel's file was written.
bool SaveAllChannels(cMeasurementData& state, IMessages& messages, IWaitWindow& wait);
void LoadAllChannels(cMeasurementData& state, IMessages& messages, IWaitWindow& wait,
                     cMeasSettings& tmpSettings);

}  // namespace tarvex
