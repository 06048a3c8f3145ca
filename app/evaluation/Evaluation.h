#pragma once
// Detection and classification of discontinuous disturbances ("clicks") and
// the exception rules that run between them. One cEvaluation serves one
// channel at a time; the final analysis and the live check share it. The
// detection is in Detection.cpp; the rules, the click classes and Lq are
// functions of ClickRules.h, which cEvaluation's steps apply with the
// measurement's settings.
//
// Lists of records are vectors indexed from 0 whose last element is an empty
// record (all fields 0): a list of n records has upper bound n, and every pass
// over the records runs over 0..n-1. Several steps read the empty record on
// purpose (a separation of 0 after the last record ends a run).
#include <QString>
#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

#include "base/ErrorSink.h"

namespace tarvex {

class cMeasurementData;
class cResultBuffer;
class IWaitWindow;

// One entry of the detection list.
struct DisturbanceRecord {
    float ValueQP = 0;          // QP peak level (dBuV)
    float ValuePK = 0;          // PK level of the first sample
    int32_t PPosition = 0;      // first sample above the detection threshold
    int32_t NPosition = 0;      // last such sample (inclusive)
    int32_t QPosition = 0;      // first sample whose QP level exceeds L (0 = never)
    int32_t QPeakPosition = 0;  // sample of the QP peak
    double Duration = 0;        // (NPosition - PPosition + 1) x T, ms
    float ValueQPStart = 0;     // live check only
    bool PeakFixed = false;     // live check only
};

// One entry of the evaluation list that the rules and counters work on.
struct ClickRecord {
    float sngLevelQP = 0;
    float sngLevelPK = 0;
    int32_t lngStartPos = 0;
    int32_t lngQPStartPos = 0;
    int32_t lngQPPeakPos = 0;
    float sngDuration = 0;       // ms
    float sngSeparation = 0;     // gap to the next record in ms; 0 for the last one
    bool blnRule600 = false;     // starts a 600 ms group
    int32_t lngGroupCount = 0;   // further records in that group
    bool blnFridgePair = false;  // first record of a switching pair
    int32_t reserved = 0;
};

struct ClickCounts {
    int32_t Clicks10ms = 0;
    int32_t Clicks10_20ms = 0;
    int32_t Clicks20ms = 0;  // 600 ms groups included
    int32_t ContDist = 0;
    int32_t Clicks() const { return Clicks10ms + Clicks10_20ms + Clicks20ms; }
    ClickCounts& operator+=(const ClickCounts& o) {
        Clicks10ms += o.Clicks10ms;
        Clicks10_20ms += o.Clicks10_20ms;
        Clicks20ms += o.Clicks20ms;
        ContDist += o.ContDist;
        return *this;
    }
};

// The upper-quartile test's outcome.
struct UpperQuartileOutcome {
    double Lq = 0;
    // The percentage of records above Lq, or the maximum allowed number of
    // clicks above Lq where that number is fixed; `xIsMaximum` says which.
    int32_t X = 0;
    int32_t clicksAboveLq = 0;
    bool passed = false;
    bool xIsMaximum = false;
};

// Upper bound of a list: the index of its empty last record.
template <class List>
int32_t UpperBound(const List& list) {
    return list.empty() ? 0 : static_cast<int32_t>(list.size()) - 1;
}

// The samples of one trace by sample index 0..Upper(), read on demand from
// the sample file through a small block cache instead of being copied into
// memory whole (a four-hour trace is 115 MB). Indices past what the detection
// pass read (after an abort, or the end state at index Upper()) give 0, as a
// freshly sized array would.
class SampleCopy {
public:
    // Copies up to `count` samples from sample index `first` into `dest` and
    // returns how many it copied.
    using Reader = std::function<int64_t(int64_t first, float* dest, int64_t count)>;

    SampleCopy() = default;
    SampleCopy(Reader reader, int64_t stored, int32_t upper)
        : m_reader(std::move(reader)), m_stored(stored), m_upper(upper) {}
    float operator[](int64_t i) const {
        if (i < 0 || i >= m_filled) return 0.0f;
        if (i - m_blockStart >= m_blockCount || i < m_blockStart) Load(i);
        return i - m_blockStart < m_blockCount ? m_block[static_cast<size_t>(i - m_blockStart)] : 0.0f;
    }
    int32_t Upper() const { return m_upper; }
    int32_t Filled() const { return m_filled; }
    int64_t Stored() const { return m_stored; }
    // Samples 0..count-1 have been read (never more than the file holds).
    void SetFilled(int64_t count) {
        const int64_t limit = std::min<int64_t>(m_stored, m_upper);
        m_filled = static_cast<int32_t>(std::clamp<int64_t>(count, 0, limit));
    }

private:
    // Blocks start small (a disturbance's neighbourhood) and grow while the
    // reads move on forward (a QP curve followed over minutes, or the
    // disturbances of a busy trace one after the other), so that neither many
    // system calls nor large unused reads pile up.
    static constexpr int64_t kMinBlock = 4096;
    static constexpr int64_t kMaxBlock = 1 << 18;
    void Load(int64_t i) const {
        const int64_t end = m_blockStart + m_blockCount;
        if (m_blockCount > 0 && i >= end && i - end < m_blockSize) {
            m_blockSize = std::min(m_blockSize * 2, kMaxBlock);
            m_blockStart = end;
        } else {
            m_blockSize = kMinBlock;
            m_blockStart = i - i % kMinBlock;
        }
        m_block.resize(static_cast<size_t>(m_blockSize));
        m_blockCount = m_reader ? m_reader(m_blockStart, m_block.data(), m_blockSize) : 0;
    }
    Reader m_reader;
    int64_t m_stored = 0;
    int32_t m_upper = 0;
    int32_t m_filled = 0;
    mutable std::vector<float> m_block;
    mutable int64_t m_blockStart = 0;
    mutable int64_t m_blockCount = 0;
    mutable int64_t m_blockSize = kMinBlock;
};

class cEvaluation {
public:
    // `wait` shows the progress of the detection pass; nullptr runs it silently.
    explicit cEvaluation(cMeasurementData& state, IWaitWindow* wait = nullptr)
        : m_state(state), m_wait(wait) {}

    void SetResultBuffer(cResultBuffer& buffer) { m_buffer = &buffer; }
    cResultBuffer* ResultBuffer() const { return m_buffer; }
    cMeasurementData& State() const { return m_state; }

    // Detection (Detection.cpp).
    void DetectDisturbances(std::vector<DisturbanceRecord>& list, SampleCopy& pkCopy, double L, double margin,
                            float T);
    void BuildClickList(std::vector<ClickRecord>& clickList, double& N,
                        const std::vector<DisturbanceRecord>& list, float T);
    // The raw click rate of BuildClickList: `records` disturbances over
    // ElapsedSeconds (not 0), per minute, rounded to 2 decimals.
    double RawClickRate(int32_t records) const;

    // The steps of ClickRules.h with this measurement's settings and data
    // time. cLiveEvaluation has the same steps on the live check's list.
    void MergeCloseDisturbances(std::vector<ClickRecord>& clickList) const;
    ClickCounts CountClickClasses(const std::vector<ClickRecord>& clickList) const;
    // The click rate of `counts` over ElapsedSeconds.
    double ClickRate(const ClickCounts& counts) const;
    bool IsLongerThan10ms(double duration) const;
    // Returns the number of switching pairs.
    int32_t ApplyFridgeRule(std::vector<ClickRecord>& clickList, float N) const;
    void Apply600msRule(std::vector<ClickRecord>& clickList) const;
    bool HasOnlyClicks(const std::vector<ClickRecord>& clickList) const;
    void Collapse600msGroups(std::vector<ClickRecord>& clickList) const;
    bool Check600msRuleUsed(const std::vector<ClickRecord>& clickList) const;
    int32_t CountFridgePairs(const std::vector<ClickRecord>& clickList) const;
    bool IsShortClickPattern(const ClickCounts& counts) const;

    // Lq and the upper-quartile test.
    double CalcLqValue(double N, double L) const;
    UpperQuartileOutcome EvaluateUpperQuartile(const std::vector<ClickRecord>& clickList, float N,
                                               float L) const;
    // EvaluateUpperQuartile in its parts: the Lq that the levels are compared
    // with, and the test of this channel from the number of records above it
    // and the number of all records. Where the channel follows channel 2,
    // channel 2's stored click count replaces `total` (read here and handed to
    // DecideUpperQuartile of ClickRules.h).
    double UpperQuartileLq(float N, float L) const;
    UpperQuartileOutcome DecideUpperQuartileOfChannel(int32_t clicksAboveLq, int32_t total) const;

    // StoreClickList of the result buffer, the step that ends the flow.
    void StoreClickList(cResultBuffer& buffer, const std::vector<ClickRecord>& clickList) const;

private:
    cMeasurementData& m_state;
    IWaitWindow* m_wait;
    cResultBuffer* m_buffer = nullptr;
};

// The analysis' report shape for a failed step: the description, style 16
// and title "Error!".
void ReportStepError(const QString& description);

}  // namespace tarvex
