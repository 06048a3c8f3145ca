#pragma once
// The menu items "&Save" and "&Load" of the measurement file: every channel
// of the settings in turn, each through cResultBuffer::SaveMeasurement or
// LoadMeasurement (file dialog, questions, wait window). After loading, the
// window shows the working copy (UpdateForm) and redraws the end graphs.
namespace tarvex {

class cMeasSettings;
class cMeasurementData;
class IMessages;
class IWaitWindow;

// True when every channel's file was written.
bool SaveAllChannels(cMeasurementData& state, IMessages& messages, IWaitWindow& wait);
void LoadAllChannels(cMeasurementData& state, IMessages& messages, IWaitWindow& wait,
                     cMeasSettings& tmpSettings);

}  // namespace tarvex
