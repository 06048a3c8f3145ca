#pragma once
// What the evaluation rules allow but a user must know about an analysed
// channel: said beside the result, never silently passed over.
#include <QStringList>
#include <cstdint>

namespace tarvex {

class cMeasurementData;

// The warnings for channel `channel` (1..4) after its final analysis, as
// sentences; empty when there is nothing to say:
// - the PK level is above L + margin from the first sample, and the QP level
//   rises above L with it: the rules do not carry a disturbance that starts
//   at the first sample into the click list, so the click evaluation passes
//   over it, but the limit for continuous disturbances is exceeded;
// - the data time (DURATION) differs by more than a second from the samples
//   held times the sample period: the click rate is computed over the data time;
// - no data time was recorded: the evaluation list is empty.
QStringList ChannelWarnings(cMeasurementData& state, int32_t channel);

}  // namespace tarvex
