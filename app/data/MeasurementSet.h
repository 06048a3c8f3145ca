#pragma once
// A measurement of all channels saved and loaded in one step, beside the
// per-channel "Save" and "Load": one base name for all the files, each
// channel's file named after it (BASE_ch2_500kHz.txt), and any one file of
// a set finds the others by that stem.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace tarvex {

class cMeasSettings;
class cMeasurementData;
class IMessages;
class IWaitWindow;

// The file of channel `channel` at `frequency_kHz` in the set `base` (a
// path without ".txt").
QString MeasurementSetFile(const QString& base, int32_t channel, double frequency_kHz);

// The files of the set that `oneFile` belongs to, channels 1..`channels`
// (a channel's file with any frequency); a channel without one gets an
// empty path. Nothing when `oneFile` is not named as a file of a set.
std::optional<QStringList> FindMeasurementSet(const QString& oneFile, int32_t channels);

// "Save all channels as...": asks once for a base name, once whether files
// of that name may be replaced, then saves every configured channel. True
// when every file was written.
bool SaveMeasurementSet(cMeasurementData& state, IMessages& messages, IWaitWindow& wait);

// "Load measurement set...": the user picks any one file of a set; the
// other channels' files are found by its stem. A missing file is named and
// nothing is loaded; otherwise one question before the current measurement
// is given up, then every channel as "Load" loads it. True when the files
// were loaded.
bool LoadMeasurementSet(cMeasurementData& state, IMessages& messages, IWaitWindow& wait,
                        cMeasSettings& tmpSettings);

}  // namespace tarvex
