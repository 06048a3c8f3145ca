#pragma once
// Program-wide state: created once at start-up and handed to whoever needs it;
// tests make their own fresh instance. Members keep the program's names. The
// layers below see only their part of it: the measurement (cMeasurementData)
// or the receiver link (cReceiverLink).
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

#include "base/DebugLog.h"
#include "data/MeasurementData.h"
#include "receiver/visa/ReceiverLink.h"

namespace tarvex {

class cProgramState final : public cMeasurementData, public cReceiverLink {
public:
    cProgramState() = default;

    QString CommandLine;  // the program's arguments joined by blanks

    // Shell
    int32_t ExpectedSampleCount = 200;
    bool MeasurementRunning = false;
    bool RunsOnInstrument = false;
    DebugLog DebugOutput;       // what the debug window shows
    bool ProgramEnded = false;  // EndProgram has run

    // Run
    int32_t RemainingSeconds = 0;
    QDateTime MeasStartTime;

    // The temporary folder: the trimmed variable "temp", else "tmp", else the
    // program's own folder (`programFolder`).
    void SetTempFolder(const QString& programFolder);
};

}  // namespace tarvex
