/*
 * Collects, as sentences, the warnings shown beside an analysed channel's result. It first checks
 * the channel number and its result buffer. It then takes the analysis's data warning and
 * short-run qualifier notes from the stored test results. Unless the status says there is no data,
 * it adds overload, replaced-level, level-at-start and duration warnings in that order. It only
 * reads the settings, the PK and QP sample views and the elapsed data time; nothing is changed.
 */
#include "evaluation/AnalysisWarnings.h"

#include <algorithm>
#include <cmath>

#include "base/MainModule.h"
#include "base/Numbers.h"
#include "data/MeasurementData.h"
#include "data/ResultBuffer.h"
#include "evaluation/Qualifiers.h"

namespace tarvex {

namespace {

// The time the QP level may take to rise after the PK burst, as the
// detection allows it (ms).
constexpr double kQpOnsetWindow_ms = 500;

}  // namespace

QStringList ChannelWarnings(cMeasurementData& state, int32_t channel) {
    QStringList warnings;
    const cMeasSettings& s = state.g_MeasSettings;
    // Channels outside 1..4 or beyond the configured channel count give an empty list, as does a
    // channel without a result buffer.
    if (channel < 1 || channel > 4 || channel > s.ChannelCount()) return warnings;
    cResultBuffer* buffer = state.g_ResultBuffer[static_cast<std::size_t>(channel)].get();
    if (buffer == nullptr) return warnings;
    // What the analysis said about the data behind the verdict comes first.
    const cTestResults& results = buffer->m_TestResults;
    if (!results.m_strDataWarning.isEmpty()) warnings << results.m_strDataWarning;
    // A run cut short is a fault of the run as well as a qualifier: it is warned of too.
    for (const VerdictQualifier& q : results.m_Qualifiers) {
        if (q.code == QLatin1String(kQualifierShortRun)) warnings << q.note;
    }
    // Without data only the data warning and short-run notes apply; the checks below need samples.
    if (results.m_eTestStatus == kStatusNoData) return warnings;
    if (results.m_blnOverloadOccured) {
        warnings << QStringLiteral(
            "the receiver reported an overload during the measurement: levels may be wrong; check the "
            "attenuation and measure again");
    }
    if (buffer->ReplacedLevels() > 0) {
        warnings << QStringLiteral(
                        "%1 levels the receiver sent were not numbers (NaN or infinite) and were replaced by "
                        "the trace's previous level")
                        .arg(buffer->ReplacedLevels());
    }
    const cChannelMeasSettings& ch = s.GetChannelMeasSetting(channel);
    const double period_us = s.ExactMeasTime_us();
    const SampleView pk = buffer->MapPK();
    const SampleView qp = buffer->MapQP();

    const double threshold = DetectionThreshold(s, channel);
    if (!pk.empty() && period_us > 0 && static_cast<double>(pk[0]) > threshold) {
        const int64_t end = SamplesAboveAtStart(pk, threshold);  // first sample at or below it
        // The QP onset window in samples. With a 10000 us period it is 500 / 10 = 50, so for end 3
        // the QP search covers samples 0 to 52, capped at the last QP sample.
        const auto window = static_cast<int64_t>(RoundHalfEven(kQpOnsetWindow_ms / (period_us / 1000)));
        const int64_t last = std::min<int64_t>(qp.size() - 1, end - 1 + window);
        const auto limit = static_cast<float>(ch.Limit_dBuV);
        bool qpAbove = false;
        for (int64_t j = 0; j <= last && !qpAbove; ++j)
            qpAbove = limit < qp[j];
        if (qpAbove) {
            // The time above the threshold is end samples times the period, in seconds rounded to
            // the millisecond.
            const double seconds = RoundHalfEven(static_cast<double>(end) * period_us / 1e6, 3);
            warnings
                << QStringLiteral(
                       "the PK level is above L + margin from the first sample on for %1 s: a disturbance "
                       "that starts at the first sample is not counted as a click, so the click "
                       "evaluation passes over it; the limit for continuous disturbances is exceeded and "
                       "must be assessed")
                       .arg(FormatShortest(seconds));
        }
    }

    const int64_t samples = pk.size();
    if (samples > 0 && state.ElapsedSeconds == 0) {
        warnings << QStringLiteral(
            "no data time was recorded (DURATION 0:00:00): the evaluation list is empty, no disturbance was "
            "classified");
    } else if (samples > 0) {
        const double held = static_cast<double>(samples) * period_us / 1e6;
        // For example, 36000 samples at 100000 us hold 3600 s. A DURATION of 3598 s differs by 2
        // and is warned of; one of 3599.5 s is not.
        if (std::fabs(held - state.ElapsedSeconds) > 1) {
            warnings << QStringLiteral(
                            "DURATION %1 differs from the %2 samples x %3 us = %4 s held: the click rate is "
                            "computed over DURATION")
                            .arg(FormatDuration(state.ElapsedSeconds))
                            .arg(samples)
                            .arg(FormatShortest(period_us), FormatShortest(RoundHalfEven(held, 3)));
        }
    }
    return warnings;
}

}  // namespace tarvex
