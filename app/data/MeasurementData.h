#pragma once
// The measurement in memory: the settings it was made with, its run facts and
// the four channels' result buffers. The data and evaluation layers work on
// this part of the program state only.
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

#include "data/ResultBuffer.h"
#include "settings/MeasSettings.h"

namespace tarvex {

class cMeasurementData {
public:
    cMeasurementData() = default;
    cMeasurementData(const cMeasurementData&) = delete;
    cMeasurementData& operator=(const cMeasurementData&) = delete;

    cMeasSettings g_MeasSettings;

    // Run facts the files and the evaluation read.
    int32_t ElapsedSeconds = 0;
    QString MeasStartText;
    bool OverloadFlag = false;
    // Why the run ended before its duration (receiver lost, stopped, ...);
    // empty when it ran its course or nothing was measured yet. The final
    // analysis names it in the warning of a short run.
    QString CutShortReason;
    QString TempFolder;

    // g_ResultBuffer[n] serves channel n (1..4; index 0 unused). Created by
    // CreateResultBuffers; the files go with the buffers.
    std::array<std::unique_ptr<cResultBuffer>, 5> g_ResultBuffer;
    void CreateResultBuffers();
    int32_t GraphPictureWidth = cResultBuffer::kDefaultPictureWidth;  // sets the display decimation
    QString LastLoadFolder;            // folder of the last loaded measurement file
    bool MeasurementFileBusy = false;  // a save or load runs (it lets events run)

protected:
    ~cMeasurementData() = default;
};

}  // namespace tarvex
