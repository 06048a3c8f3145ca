// The detection pass over a channel's sample files: the threshold pass, the
// 200 ms merge, the QP onsets and peaks, and the click list built from the
// detection list.
#include "evaluation/Evaluation.h"

#include <cfloat>
#include <cmath>
#include <stdexcept>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/ErrorSink.h"
#include "base/Numbers.h"
#include "base/UserInterface.h"
#include "data/MeasurementData.h"
#include "data/ResultBuffer.h"

namespace tarvex {

namespace {

// Samples read per block during the detection pass, and between two looks at
// the wait window (events themselves run at the pacer's interval).
constexpr int64_t kChunkSamples = 1 << 16;

// Durations and separations: the sample count times T, formed in 64-bit (exact
// for any count of a 32-bit position) and stored in the 32-bit field.
float Span(float T, double samples) {
    return static_cast<float>(static_cast<double>(T) * samples);
}

// QP onset of one record: the first sample from PPosition up to 500 ms after
// NPosition whose QP level exceeds L. Index 0 cannot be an onset (0 = never).
void FindQPOnset(DisturbanceRecord& r, const SampleCopy& qp, float Lf, float T) {
    int64_t last = ToInt32HalfEven(r.NPosition + 500.0 / static_cast<double>(T));
    if (last > qp.Upper()) last = qp.Upper();
    for (int64_t j = r.PPosition; j <= last; ++j) {
        r.ValueQP = qp[j];
        if (Lf < r.ValueQP) {
            r.QPosition = static_cast<int32_t>(j);
            break;
        }
    }
}

// The float that decides "pk > threshold" exactly like the 64-bit comparison:
// the largest float not above the threshold. For every float pk,
// pk > threshold holds exactly when pk > FloatThreshold(threshold).
float FloatThreshold(double threshold) {
    if (std::isnan(threshold)) return NAN;
    if (threshold >= FLT_MAX) return threshold == INFINITY ? INFINITY : FLT_MAX;
    if (threshold < -FLT_MAX) return -INFINITY;
    float f = static_cast<float>(threshold);
    if (static_cast<double>(f) > threshold) f = std::nextafter(f, -INFINITY);
    return f;
}

// First index in [i, end) whose "above the threshold" state equals `above`;
// `end` when there is none. Sixteen samples per step where the platform has
// SIMD compares: a four-hour trace is 28.8 million samples.
int64_t NextFlip(const float* p, int64_t i, int64_t end, float threshold, bool above) {
#if defined(__SSE2__)
    const __m128 t = _mm_set1_ps(threshold);
    const int unchanged = above ? 0 : 0xFFFF;
    for (; i + 16 <= end; i += 16) {
        const int mask = _mm_movemask_ps(_mm_cmpgt_ps(_mm_loadu_ps(p + i), t)) |
                         _mm_movemask_ps(_mm_cmpgt_ps(_mm_loadu_ps(p + i + 4), t)) << 4 |
                         _mm_movemask_ps(_mm_cmpgt_ps(_mm_loadu_ps(p + i + 8), t)) << 8 |
                         _mm_movemask_ps(_mm_cmpgt_ps(_mm_loadu_ps(p + i + 12), t)) << 12;
        if (mask != unchanged) break;
    }
#endif
    for (; i < end; ++i) {
        if ((p[i] > threshold) == above) return i;
    }
    return end;
}

// A trace of the buffer read back on demand (see SampleCopy); `upper` is the
// upper sample index.
SampleCopy OnDemandCopy(cResultBuffer& buffer, cResultBuffer::Trace trace, int32_t upper) {
    cResultBuffer* source = &buffer;
    return SampleCopy([source, trace](int64_t first, float* dest,
                                      int64_t count) { return source->ReadBlock(trace, first, dest, count); },
                      buffer.FileLength(trace) / 4, upper);
}

// The threshold pass: streams the PK samples in blocks and makes a record of
// each run of samples strictly above the threshold. The QP onset of a closed
// record is settled as soon as the pass has read every sample its search
// looks at; records without an onset are dropped right there, so a noisy
// trace does not pile up records that the onset filter would remove.
class ThresholdPass {
public:
    struct Limits {
        float threshold;   // the float that decides "above L + margin" exactly (FloatThreshold)
        float L;           // the QP level an onset exceeds
        float T;           // sample period, ms
        int64_t samples;   // complete PK samples to read
        int64_t startEnd;  // a disturbance may start only ahead of this sample
        int32_t upper;     // the sample count the progress is measured against
    };

    ThresholdPass(cResultBuffer& buffer, SampleCopy& pk, SampleCopy& qp, IWaitWindow& wait,
                  const Limits& limits)
        : m_buffer(buffer),
          m_pk(pk),
          m_qp(qp),
          m_wait(wait),
          m_limits(limits),
          m_chunk(static_cast<size_t>(std::min<int64_t>(limits.samples, kChunkSamples))) {}

    // The records found, without a trailing empty record. On an abort the
    // records read so far, an open one with NPosition 0.
    std::vector<DisturbanceRecord> Run() {
        EventPacer pacer;
        while (m_k < m_limits.samples) {
            if (m_wait.AbortRequested()) {
                m_aborted = true;
                break;
            }
            ScanChunk(std::min<int64_t>(m_limits.samples, m_k + kChunkSamples));
            m_pk.SetFilled(m_k);
            m_qp.SetFilled(m_k);
            Settle(false);
            if (pacer.Due()) {
                const int64_t n = m_limits.upper;
                m_wait.SetProgress(static_cast<int32_t>(std::min<int64_t>(100, n > 0 ? m_k * 100 / n : 100)));
                m_wait.ProcessEvents();
            }
        }
        // The pass ends on the end state of the file, which is not above the
        // threshold: a disturbance still open at the last stored sample is
        // closed there and reported, never silently dropped.
        if (!m_aborted && m_inside) Close(m_k - 1);
        m_pk.SetFilled(m_k);
        m_qp.SetFilled(m_k);
        Settle(true);
        // Leave the files where the value-by-value pass would have left them:
        // one read past the samples taken, in the end state when all were read.
        m_buffer.SeekPK(4 * m_k + 1);
        m_buffer.SeekQP(4 * m_k + 1);
        if (!m_aborted) {
            m_buffer.ReadPK();
            m_buffer.ReadQP();
        }
        return std::move(m_found);
    }

private:
    // Reads and scans the samples from m_k up to `chunkEnd`.
    void ScanChunk(int64_t chunkEnd) {
        const int64_t aboveEnd = std::min<int64_t>(chunkEnd, m_limits.startEnd);
        if (m_k < aboveEnd) {
            const int64_t got = m_buffer.ReadPKBlock(m_k, m_chunk.data(), aboveEnd - m_k);
            if (got < aboveEnd - m_k) throw std::runtime_error("the PK sample file could not be read");
        }
        // chunk[0] is sample `base`. A sample starts a disturbance when it is
        // strictly above L + margin (the float threshold decides exactly as a
        // 64-bit comparison would) and ends it when it is not.
        const int64_t base = m_k;
        const float* pk = m_chunk.data();
        while (m_k < aboveEnd) {
            const int64_t i = NextFlip(pk, m_k - base, aboveEnd - base, m_limits.threshold, !m_inside) + base;
            if (i >= aboveEnd) break;
            if (!m_inside) {
                // ValueQP would be the QP level at this sample; the onset search
                // starts there and sets it before anything reads it.
                DisturbanceRecord r;
                r.ValuePK = pk[i - base];
                r.PPosition = static_cast<int32_t>(i);
                m_found.push_back(r);
                m_inside = true;
            } else {
                Close(i - 1);
            }
            m_k = i + 1;
        }
        m_k = std::max(m_k, aboveEnd);
        if (m_k < chunkEnd) {
            // Past the test duration no sample counts as above the threshold.
            if (m_inside) Close(m_k - 1);
            m_k = chunkEnd;
        }
    }

    void Close(int64_t lastSample) {
        m_found.back().NPosition = static_cast<int32_t>(lastSample);
        m_inside = false;
    }

    // Finds the QP onsets of the closed records whose search the samples read
    // so far cover (`all`: of every record) and drops those without one.
    void Settle(bool all) {
        const size_t closed = m_found.size() - (!all && m_inside ? 1 : 0);
        size_t keep = m_settled;
        size_t i = m_settled;
        for (; i < closed; ++i) {
            DisturbanceRecord& r = m_found[i];
            if (!all) {
                int64_t last = ToInt32HalfEven(r.NPosition + 500.0 / static_cast<double>(m_limits.T));
                if (last > m_qp.Upper()) last = m_qp.Upper();
                if (last >= m_k) break;
            }
            FindQPOnset(r, m_qp, m_limits.L, m_limits.T);
            if (r.QPosition > 0) m_found[keep++] = r;
        }
        m_found.erase(m_found.begin() + static_cast<std::ptrdiff_t>(keep),
                      m_found.begin() + static_cast<std::ptrdiff_t>(i));
        m_settled = keep;
    }

    cResultBuffer& m_buffer;
    SampleCopy& m_pk;
    SampleCopy& m_qp;
    IWaitWindow& m_wait;
    const Limits m_limits;
    std::vector<float> m_chunk;
    std::vector<DisturbanceRecord> m_found;
    size_t m_settled = 0;  // records before this one have their onset
    int64_t m_k = 0;       // the next sample to read
    bool m_inside = false;
    bool m_aborted = false;
};

// 200 ms merge: disturbances that all end within 200 ms of the start of an
// earlier one become part of it. `found` comes without and leaves with its
// trailing empty record.
void MergeWithin200ms(std::vector<DisturbanceRecord>& found, float T) {
    found.push_back(DisturbanceRecord{});
    const int32_t ub = UpperBound(found);
    for (int32_t i = 0; i < ub;) {
        int32_t j = i + 1;
        for (; j <= ub - 1; ++j) {
            if (static_cast<double>(T) * (static_cast<double>(found[j].NPosition) - found[i].PPosition) > 200)
                break;
            found[i].NPosition = found[j].NPosition;
            found[j].NPosition = 0;
        }
        i = j;
    }
    std::erase_if(found, [](const DisturbanceRecord& r) { return r.NPosition <= 0; });
    found.push_back(DisturbanceRecord{});
}

// Onset filter: a record whose QP rise starts after the next one has begun
// belongs to the next, and a record without a QP onset is no disturbance.
std::vector<DisturbanceRecord> FilterOnsets(const std::vector<DisturbanceRecord>& found) {
    std::vector<DisturbanceRecord> list;
    const int32_t ub = UpperBound(found);
    for (int32_t i = 0; i < ub; ++i) {
        const DisturbanceRecord& next = found[i + 1];
        if (found[i].QPosition > next.PPosition && next.PPosition != 0) continue;
        if (found[i].QPosition > 0) list.push_back(found[i]);
    }
    list.push_back(DisturbanceRecord{});
    return list;
}

// QP peak: the highest QP level from the onset to the end of the burst, then
// along a non-decreasing QP curve, never past the next start. Sets each
// record's duration too.
void FindQPPeaks(std::vector<DisturbanceRecord>& list, const SampleCopy& qp, float T) {
    const int32_t ub = UpperBound(list);
    for (int32_t i = 0; i < ub; ++i) {
        DisturbanceRecord& r = list[i];
        r.Duration = static_cast<double>(T) * (static_cast<double>(r.NPosition) - r.PPosition + 1);
        r.QPeakPosition = r.QPosition;
        for (int64_t j = r.QPosition; j <= r.NPosition; ++j) {
            if (qp[j] > r.ValueQP) {
                r.ValueQP = qp[j];
                r.QPeakPosition = static_cast<int32_t>(j);
            }
        }
        const bool lastRecord = i == ub - 1;
        for (int64_t j = r.QPeakPosition; j <= qp.Upper(); ++j) {
            if (!lastRecord && j > list[i + 1].PPosition) break;
            if (r.ValueQP > qp[j]) break;
            r.ValueQP = qp[j];
            r.QPeakPosition = static_cast<int32_t>(j);
        }
    }
}

}  // namespace

void cEvaluation::DetectDisturbances(std::vector<DisturbanceRecord>& list, SampleCopy& pkCopy, double L,
                                     double margin, float T) {
    list.assign(1, DisturbanceRecord{});
    pkCopy = SampleCopy();
    if (m_buffer == nullptr) throw std::runtime_error("no result buffer bound to the evaluation");
    cResultBuffer& buffer = *m_buffer;

    buffer.SeekPK(1);
    buffer.SeekQP(1);
    const int32_t n = ToInt32HalfEven(buffer.PKFileLength() / 4.0);
    // The pass streams the PK file in blocks; the QP samples and the PK copy
    // are read back on demand. (Mapping the files was measured slower than a
    // plain read: every page costs a fault, and the QP file is mostly never
    // looked at.)
    pkCopy = OnDemandCopy(buffer, cResultBuffer::Trace::PK, n);
    SampleCopy qpCopy = OnDemandCopy(buffer, cResultBuffer::Trace::QP, n);
    const int64_t m = std::min<int64_t>(pkCopy.Stored(), n);  // complete PK samples

    SilentWaitWindow silent;
    IWaitWindow& wait = m_wait != nullptr ? *m_wait : silent;
    wait.Show(QStringLiteral("Calculating clicks..."));
    wait.SetProgress(1);

    const cMeasSettings& settings = m_state.g_MeasSettings;
    const double samplesInTest = settings.GetMeasDuration_s() / (settings.ExactMeasTime_us() / 1000000.0);
    // A disturbance may start at sample k only while k < samplesInTest.
    int64_t startEnd = m;
    if (!(samplesInTest > 0)) {
        startEnd = 0;
    } else if (samplesInTest < static_cast<double>(m)) {
        startEnd = static_cast<int64_t>(std::ceil(samplesInTest));
    }
    const ThresholdPass::Limits limits{.threshold = FloatThreshold(L + margin),
                                       .L = static_cast<float>(L),
                                       .T = T,
                                       .samples = m,
                                       .startEnd = startEnd,
                                       .upper = n};
    std::vector<DisturbanceRecord> found = ThresholdPass(buffer, pkCopy, qpCopy, wait, limits).Run();
    MergeWithin200ms(found, T);
    list = FilterOnsets(found);
    FindQPPeaks(list, qpCopy, T);
    wait.Hide();
}

void cEvaluation::BuildClickList(std::vector<ClickRecord>& clickList, double& N,
                                 const std::vector<DisturbanceRecord>& list, float T) {
    std::vector<ClickRecord> records(1);
    const int32_t ub = UpperBound(list);
    for (int32_t i = 0; i < ub; ++i) {
        const DisturbanceRecord& d = list[i];
        ClickRecord& c = records.back();
        c.lngStartPos = d.PPosition;
        c.lngQPStartPos = d.QPosition;
        c.lngQPPeakPos = d.QPeakPosition;
        c.sngLevelPK = d.ValuePK;
        c.sngLevelQP = d.ValueQP;
        c.sngDuration = Span(T, static_cast<double>(d.NPosition) - d.PPosition + 1);
        if (i < ub - 1)
            c.sngSeparation = Span(T, static_cast<double>(list[i + 1].PPosition) - d.NPosition - 1);
        records.emplace_back();
    }
    if (m_state.ElapsedSeconds == 0) return;
    // The raw click rate counts every disturbance, continuous ones included.
    N = RawClickRate(ub);
    // A disturbance that starts at sample index 0 is not carried over.
    clickList.clear();
    for (int32_t i = 0; i < ub; ++i) {
        if (records[i].lngStartPos >= 1) clickList.push_back(records[i]);
    }
    clickList.emplace_back();
}

double cEvaluation::RawClickRate(int32_t records) const {
    return RoundHalfEven(static_cast<double>(records) / (m_state.ElapsedSeconds / 60.0), 2);
}

}  // namespace tarvex
