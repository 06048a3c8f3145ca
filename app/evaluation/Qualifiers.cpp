/*
 * Works out the qualifiers shown beside each channel's final verdict and hands them to the result
 * grid and the reports. QualifyVerdicts goes through channels 1 to 4, capped by the configured
 * channel count. For each active channel with a buffer it clears the old list; for a reportable
 * channel it then appends the short-run, above-L-at-start and observation qualifiers in that
 * order. The observation qualifier is worked out once for all channels, because it reads channels
 * 1 and 2 together. The above-L check and the report creation both run through RunStep with
 * ReportStepError.
 */
#include "evaluation/Qualifiers.h"

#include <QStringList>
#include <algorithm>

#include "base/ErrorSink.h"
#include "base/MainModule.h"
#include "base/Numbers.h"
#include "data/MeasurementData.h"
#include "data/ResultBuffer.h"
#include "evaluation/ClickCheckEnd.h"
#include "evaluation/Evaluation.h"
#include "evaluation/ResultGrid.h"

namespace tarvex {

namespace {

// Sums the three duration classes of one channel's clicks. It gives 0 when the channel is outside
// 1..4 or beyond the channel count, has no buffer, or is not reportable, so such a channel never
// completes the observation.
int32_t ClicksOf(const cMeasurementData& state, int32_t channel) {
    if (channel < 1 || channel > 4 || channel > state.g_MeasSettings.ChannelCount()) return 0;
    const cResultBuffer* b = state.g_ResultBuffer[static_cast<std::size_t>(channel)].get();
    if (b == nullptr || !b->m_TestResults.IsReportable()) return 0;
    const cTestResults& t = b->m_TestResults;
    return t.m_lng_Clicks10ms + t.m_lng_Clicks10_20ms + t.m_lng_Clicks20ms;
}

// Fewer clicks than the end condition's number at the channels its edition
// names, in less than two hours of data.
std::optional<VerdictQualifier> ObservationQualifier(const cMeasurementData& state) {
    const cMeasSettings& s = state.g_MeasSettings;
    const int32_t held = state.ElapsedSeconds;
    // At or past the cap of 7200 s (120 × 60), the observation counts as complete whatever the
    // click count is.
    if (held >= kObservationCap_s) return std::nullopt;
    // A positive TestDurationNoClicks replaces the default 40; zero or a negative value falls back
    // to kObservationClicks.
    const int32_t needed = s.TestDurationNoClicks > 0 ? s.TestDurationNoClicks : kObservationClicks;
    QString counted;
    bool complete = false;
    // With N_Type 2 the count is of switching operations, not clicks.
    if (s.N_Type == 2) {
        complete = s.lngSwitchingOperations >= needed;
        counted = QStringLiteral("%1 of %2 switching operations").arg(s.lngSwitchingOperations).arg(needed);
    } else if (!s.MCM || s.ChannelCount() < 2) {
        // Only channel 1 counts when MCM is off or fewer than two channels are configured.
        const int32_t clicks = ClicksOf(state, 1);
        complete = clicks >= needed;
        counted = QStringLiteral("%1 of %2 clicks").arg(clicks).arg(needed);
    } else {
        // Ed. 5 ends at both low channels, Ed. 6 and 7 at either.
        const bool both = s.m_FDType == 1;
        const int32_t first = ClicksOf(state, 1), second = ClicksOf(state, 2);
        complete = both ? first >= needed && second >= needed : first >= needed || second >= needed;
        counted = QStringLiteral("%1 %2 at %3 %4 %5 at %6, of %7")
                      .arg(first)
                      .arg(first == 1 ? QLatin1String("click") : QLatin1String("clicks"))
                      .arg(s.GetChannelMeasSetting(1).Frequency_String(), QLatin1String(both ? "and" : "or"))
                      .arg(second)
                      .arg(s.GetChannelMeasSetting(2).Frequency_String())
                      .arg(needed);
    }
    // The qualifier exists only while the count falls short and the cap has not been reached.
    if (complete) return std::nullopt;
    return VerdictQualifier{
        QLatin1String(kQualifierObservation), QStringLiteral("incomplete"),
        QStringLiteral("Observation incomplete"),
        QStringLiteral("%1 in %2 of %3: the test is shorter than the minimum observation time (until %4 "
                       "clicks, at most 120 minutes); the verdict may change in a longer test")
            .arg(counted, FormatDuration(held), FormatDuration(kObservationCap_s))
            .arg(needed)};
}

// The session's reason for a run that ended early; a loaded file has none.
std::optional<VerdictQualifier> ShortRunQualifier(const cMeasurementData& state,
                                                  const cResultBuffer& buffer) {
    const cMeasSettings& s = state.g_MeasSettings;
    const int32_t requested = s.GetMeasDuration_s();
    // A click-count run may end early by design; a run cut short by the
    // receiver or the user, or by time before its duration, may not.
    const bool shortByTime =
        !buffer.m_ReportFacts.Loaded && s.TestDurationType && state.ElapsedSeconds < requested;
    // A non-empty CutShortReason yields the qualifier even when the run reached its requested
    // duration.
    if (!shortByTime && state.CutShortReason.isEmpty()) return std::nullopt;
    // The reason is appended in parentheses after the requested duration; with no reason nothing
    // is added.
    const QString why = state.CutShortReason.isEmpty()
                            ? QString()
                            : QStringLiteral(" (") + state.CutShortReason + QLatin1Char(')');
    return VerdictQualifier{
        QLatin1String(kQualifierShortRun), QStringLiteral("short run"), QStringLiteral("Short run"),
        QStringLiteral("measured %1 of the requested %2%3; the figures cover what was measured")
            .arg(FormatDuration(state.ElapsedSeconds), FormatDuration(requested), why)};
}

}  // namespace

int64_t SamplesAboveAtStart(const SampleView& pk, double threshold) {
    // Counts the leading samples strictly above the threshold. The first sample at or below it
    // ends the count, and an empty view gives 0.
    int64_t end = 0;
    while (end < pk.size() && static_cast<double>(pk[end]) > threshold)
        ++end;
    return end;
}

QString GridNote(const VerdictQualifier& q) {
    // Upper-cases only the first character of the label, e.g. "incomplete" becomes "Incomplete".
    return q.label.left(1).toUpper() + q.label.mid(1);
}

double DetectionThreshold(const cMeasSettings& settings, int32_t channel) {
    const cChannelMeasSettings& ch = settings.GetChannelMeasSetting(channel);
    // Example: a limit of 40 dBuV with a margin of 6 dB gives 46 dBuV.
    return ch.Limit_dBuV + ch.dblPkMargin;
}

std::optional<VerdictQualifier> AboveLimitQualifier(const cMeasSettings& settings, int32_t channel,
                                                    int64_t samplesAbove, bool live) {
    // Sample count times the per-sample time in µs, divided by 1000. For example, 300 samples at
    // 1000 µs give 300 ms, which is above 200 and yields a qualifier; exactly 200 ms yields none.
    const double ms = static_cast<double>(samplesAbove) * settings.ExactMeasTime_us() / 1000;
    if (ms <= kAboveAtStart_ms) return std::nullopt;
    const cChannelMeasSettings& ch = settings.GetChannelMeasSetting(channel);
    const QString level =
        ch.dblPkMargin == 0
            ? QStringLiteral("L (%1 dBuV)").arg(FormatShortest(ch.Limit_dBuV))
            : QStringLiteral("L + margin (%1 dBuV)").arg(FormatShortest(ch.Limit_dBuV + ch.dblPkMargin));
    // A live run gives no duration, since it is still growing; a final one gives seconds rounded
    // half-even to three decimals.
    const QString span = live ? QStringLiteral("from the first sample on")
                              : QStringLiteral("from the first sample for %1 s")
                                    .arg(FormatShortest(RoundHalfEven(ms / 1000, 3)));
    return VerdictQualifier{
        QLatin1String(kQualifierAboveLimit), QStringLiteral("above L"), QStringLiteral("Above L at start"),
        QStringLiteral("the PK level is above %1 %2: a disturbance that begins with the measurement is "
                       "not classified; check the limit, the attenuation and the noise floor")
            .arg(level, span)};
}

void QualifyVerdicts(cMeasurementData& state, const AnalysisHooks& hooks) {
    const cMeasSettings& s = state.g_MeasSettings;
    // The cap matches the result buffers, which are indexed by channel 1..4.
    const int32_t channels = std::min(s.ChannelCount(), 4);
    const std::optional<VerdictQualifier> observation = ObservationQualifier(state);
    for (int32_t c = 1; c <= channels; ++c) {
        if (!s.GetChannelMeasSetting(c).blnActive) continue;
        cResultBuffer* buffer = state.g_ResultBuffer[static_cast<std::size_t>(c)].get();
        if (buffer == nullptr) continue;
        cTestResults& t = buffer->m_TestResults;
        // Clearing happens before the reportable test, so a non-reportable channel does not keep
        // qualifiers from an earlier analysis.
        t.m_Qualifiers.clear();
        if (!t.IsReportable()) continue;  // "No data" keeps its own note
        // The most pressing first: the word beside the verdict is the first one's.
        if (auto q = ShortRunQualifier(state, *buffer)) t.m_Qualifiers.push_back(*q);
        RunStep(ReportStepError, [&] {
            if (auto q = AboveLimitQualifier(
                    s, c, SamplesAboveAtStart(buffer->MapPK(), DetectionThreshold(s, c)), false))
                t.m_Qualifiers.push_back(*q);
        });
        if (observation) t.m_Qualifiers.push_back(*observation);
        if (hooks.grid != nullptr) {
            // The grid gets the first qualifier's word plus every note joined by newlines; an
            // empty list sends empty texts, which clear the note.
            hooks.grid->SetChannelNote(c, t.m_Qualifiers.empty() ? QString() : GridNote(t.m_Qualifiers[0]),
                                       t.QualifierNotes().join(QLatin1Char('\n')));
        }
        if (hooks.reports != nullptr) RunStep(ReportStepError, [&] { hooks.reports->CreateReport(c); });
    }
}

}  // namespace tarvex
