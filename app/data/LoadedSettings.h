#pragma once
// What loading a measurement file changes in the settings.
namespace tarvex {

class cMeasSettings;
class cMeasurementData;
class IMessages;
struct FileHeader;

// The file's sample period becomes the analysis period of the program's
// settings and of the working copy `tmpSettings`; its duration becomes the
// measured duration and, checked as the "Meas. Settings" page checks an
// entry, the test duration of the working copy; the working copy then goes
// into the program's settings, as the panels would do.
void ApplyLoadedSettings(const FileHeader& header, cMeasurementData& state, cMeasSettings& tmpSettings,
                         IMessages& messages);
// The program's settings as ApplyLoadedSettings would leave them, into
// `out`, with nothing changed and nobody asked.
void PreviewLoadedSettings(const FileHeader& header, const cMeasSettings& tmpSettings, cMeasSettings& out);

}  // namespace tarvex
