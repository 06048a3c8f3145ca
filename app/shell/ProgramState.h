#pragma once
// Program-wide state: created once at start-up and handed to whoever needs it;
// tests make their own fresh instance. Members keep the program's names.
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

#include "data/ResultBuffer.h"
#include "settings/MeasSettings.h"
#include "shell/DebugLog.h"

namespace tarvex {

class VisaLibrary;

class cProgramState {
public:
    cProgramState() = default;
    cProgramState(const cProgramState&) = delete;
    cProgramState& operator=(const cProgramState&) = delete;

    // Settings
    cMeasSettings g_MeasSettings;
    QString CommandLine;  // the program's arguments joined by blanks

    // Shell
    int32_t ExpectedSampleCount = 200;
    bool MeasurementRunning = false;
    bool RunsOnInstrument = false;
    QString TempFolder;
    DebugLog frmDebugInfo;

    // Receiver link
    int32_t ReceiverType = 0;  // 0 none/unsupported, 1 KORA, 2 MELT, 3 PIRX or DOBNA, 4 VANT
    uint32_t VisaDefaultRM = 0;
    uint32_t VisaSession = 0;
    int32_t VisaStatus = 0;
    double FirmwareVersion = 0;
    QString ReceiverOptions;
    std::shared_ptr<VisaLibrary> Visa;  // the VISA calls go here; created by Connect when empty

    // Run
    int32_t ElapsedSeconds = 0;
    int32_t RemainingSeconds = 0;
    QDateTime MeasStartTime;
    QString MeasStartText;
    double SampleScale = 0;
    bool OverloadFlag = false;

    // Evaluation: the decision route of the last analysed channel (flags
    // 0..45; 45 is never used) and the click rates handed with it to the flow
    // diagrams. Shared by the channels in turn.
    std::array<bool, 46> EvalRoute{};
    std::array<double, 4> ClickrateFD{};

    // Measurement data: g_ResultBuffer[n] serves channel n (1..4; index 0 unused).
    // Created by CreateResultBuffers; the files go with the buffers.
    std::array<std::unique_ptr<cResultBuffer>, 5> g_ResultBuffer;
    void CreateResultBuffers();
    int32_t GraphPictureWidth = cResultBuffer::kDefaultPictureWidth;  // sets the display decimation
    QString LastLoadFolder;            // folder of the last loaded measurement file
    bool MeasurementFileBusy = false;  // a save or load runs (it lets events run)

    // The temporary folder: the trimmed variable "temp", else "tmp", else the
    // program's own folder (`programFolder`).
    void SetTempFolder(const QString& programFolder);
};

}  // namespace tarvex
