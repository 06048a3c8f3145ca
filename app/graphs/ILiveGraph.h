#pragma once
// What trace acquisition draws into: the live trace graph of one channel
// (cDrawGraphLive). It sits with the graphs so that the acquisition, a layer
// above, can take it without the graphs knowing the receiver.

namespace tarvex {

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

}  // namespace tarvex
