#pragma once
// What trace acquisition (Scan.h) calls outside itself, each behind a small
// interface so that the live graph and the run control can be built on their
// own and tests can watch the calls; where one is missing the fetch is given
// none (nullptr), and the calls go nowhere. The live click check's interface,
// ILiveCheck, sits beside the check itself (evaluation/CheckClickLive.h), and
// the live graph's, ILiveGraph, beside the graphs (graphs/ILiveGraph.h): both
// are of lower layers and implement them.
#include <cstdint>

#include "graphs/ILiveGraph.h"

namespace tarvex {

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
