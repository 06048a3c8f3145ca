#pragma once
// What a final verdict stands on: the qualifiers beside it, computed from the
// measurement held (its samples, its data time, its click counts) so that the
// window, the reports, a saved file analysed again and every command say the
// same. Only "short run" needs the session: it names why a run of this
// session ended early, and a Load or a new run clears that reason.
#include <QString>
#include <cstdint>
#include <optional>

#include "data/TestResults.h"

namespace tarvex {

class SampleView;
class cMeasurementData;
class cMeasSettings;
struct AnalysisHooks;

// The standard's minimum observation time: until this many clicks (or
// switching operations where N comes from them), at most kObservationCap_s.
inline constexpr int32_t kObservationClicks = 40;
inline constexpr int32_t kObservationCap_s = 120 * 60;
// A level above L from the first sample for longer than this hides a
// disturbance from the classification.
inline constexpr double kAboveAtStart_ms = 200;

// Samples of `pk` above `threshold` from the first one on.
int64_t SamplesAboveAtStart(const SampleView& pk, double threshold);

// The word the result grid shows beside the channel's caption: "Incomplete".
QString GridNote(const VerdictQualifier& q);

// The channel's detection threshold: L plus the PK margin.
double DetectionThreshold(const cMeasSettings& settings, int32_t channel);

// The qualifier for `samplesAbove` samples above the threshold from the first
// one on, or nothing when that lasts kAboveAtStart_ms or less. `live`: the
// run is still measuring (the time is "so far").
std::optional<VerdictQualifier> AboveLimitQualifier(const cMeasSettings& settings, int32_t channel,
                                                    int64_t samplesAbove, bool live);

// Sets m_Qualifiers of every active channel with a final verdict and shows
// them in the grid; then fills the channels' report windows, which show them
// too. Runs once every active channel has been analysed: the observation
// condition reads channels 1 and 2 together.
void QualifyVerdicts(cMeasurementData& state, const AnalysisHooks& hooks);

}  // namespace tarvex
