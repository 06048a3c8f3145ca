#pragma once
// What trace acquisition (Scan.h) calls outside itself, each behind a small
// interface so that the live graph and the run control can be built on their
// own and tests can watch the calls; where one is missing the fetch is given
// none (nullptr), and the calls go nowhere. The live click check's interface,
// ILiveCheck, sits beside the check itself (evaluation/CheckClickLive.h): the
// check is of a lower layer and implements it.
#include <cstdint>

namespace tarvex {

// The live trace graph of one channel (cDrawGraphLive).
class ILiveGraph {
public:
    virtual ~ILiveGraph() = default;
    // Redraws the channel's limit line; time-domain blocks call it once per
    // block, before the block's samples.
    virtual void Draw_Graph_Limit() = 0;
    // One acquired sample, called after it has been appended to the channel's
    // result buffer.
    virtual void AddSampleLive(float pkLevel, float qpLevel) = 0;
};

// What the time-domain fetch needs of the run that drives it (the run control).
class IAcquisitionRun {
public:
    virtual ~IAcquisitionRun() = default;
    // Lets pending window events run; the fetch may be re-entered from
    // there, so the run keeps its own busy flag.
    virtual void ProcessEvents() = 0;
    // True when the remaining-time labels read hour "0", minutes "00", seconds "00".
    virtual bool RemainingTimeIsUp() = 0;
    // Ends the run (EndMeasurement) and sets the labels to "00", "00", "0".
    virtual void EndRunAtTimeUp() = 0;
};

// Ends the program at once, without the shutdown that saves the settings
// (the fatal reading error). The fetch does nothing more once it has called it.
class IProgramEnd {
public:
    virtual ~IProgramEnd() = default;
    virtual void EndProgramNow() = 0;
};

// Exits the process with status 1.
class ExitProcessNow final : public IProgramEnd {
public:
    void EndProgramNow() override;
};

}  // namespace tarvex
