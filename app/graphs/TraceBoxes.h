#pragma once
// The PK and QP trace boxes under the graph (chkShowPKTraceLive,
// chkShowQPTraceLive), as the graphs read them at every drawing step.
#include <cstdint>

namespace tarvex {

class ITraceBoxes {
public:
    virtual ~ITraceBoxes() = default;
    // Channel 1..4.
    virtual bool ShowPK(int32_t channel) const = 0;
    virtual bool ShowQP(int32_t channel) const = 0;
};

// Every trace shown (exports, benchmarks).
class AllTracesShown final : public ITraceBoxes {
public:
    bool ShowPK(int32_t) const override { return true; }
    bool ShowQP(int32_t) const override { return true; }
};

}  // namespace tarvex
