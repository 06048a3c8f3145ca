#pragma once
// What the evaluation works on: the measurement, whether a receiver is there
// (for the overload query), and the decision route and click rates it hands
// to the flow diagrams.
#include <array>

#include "data/MeasurementData.h"
#include "receiver/visa/ReceiverLink.h"

namespace tarvex {

class cAnalysisState : public cMeasurementData, public cReceiverLink {
public:
    // The decision route of the last analysed channel (flags 0..45; 45 is
    // never used) and the click rates handed with it to the flow diagrams.
    // Shared by the channels in turn.
    std::array<bool, 46> EvalRoute{};
    std::array<double, 4> ClickrateFD{};

protected:
    ~cAnalysisState() = default;
};

}  // namespace tarvex
