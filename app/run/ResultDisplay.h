#pragma once
// The main window's result grid at the start of a run.
#include <cstdint>

namespace tarvex {

class IResultGrid;
class cMeasSettings;

// Resets the result columns of channel `channel`, or of every channel for -1:
// L is the channel's limit, every other figure 0 ("0.00" for the click
// rate); then the caption reads "Live Analysis" in grey.
void ResetLiveInfo(IResultGrid& grid, const cMeasSettings& settings, int32_t channel);

}  // namespace tarvex
