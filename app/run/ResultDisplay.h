#pragma once
// The main window's result grid at the start of a run, and the verdict row
// under it.
#include <QColor>
#include <QString>
#include <cstdint>

namespace tarvex {

class IResultGrid;
class cMeasSettings;
class cResultBuffer;

// A channel's verdict as the result strip shows it: PASSED in green, FAILED
// in red, "PASSED (short run)" in amber for a verdict with a qualifier beside
// it (the first qualifier's words), "No data" for a run without a verdict, the loaded file's result
// after a load; "Live" in grey while a run measures (its figures are
// provisional), "Provisional" after a run stopped before its analysis, and
// "-" while there is nothing to judge.
struct VerdictCell {
    QString text;
    QColor colour;
};
VerdictCell ChannelVerdict(const cResultBuffer* buffer, bool measuring);

// Resets the result columns of channel `channel`, or of every channel for -1:
// L is the channel's limit, every other figure 0 ("0.00" for the click
// rate); then the caption reads "Live Analysis" in grey.
void ResetLiveInfo(IResultGrid& grid, const cMeasSettings& settings, int32_t channel);

}  // namespace tarvex
