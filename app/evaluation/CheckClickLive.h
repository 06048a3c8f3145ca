#pragma once
// The live click check of one channel: while a run is in progress it buffers
// the channel's PK and QP levels block by block, finds disturbances in windows
// of 2000 samples that step by 1000, keeps what it found, and after every
// block runs the final analysis's decision flow on everything found so far.
// The provisional figures go to the result grid ("Live Analysis") and the
// provisional click list and test results into the channel's result buffer;
// the final analysis later recomputes everything from the stored samples.
//
// Where the records differ from those of the final analysis, on purpose:
// - NPosition is the first sample after the disturbance (0 while it is open),
//   one sample later than the final analysis's last sample: a window closes a
//   record on the sample where the level has dropped, and has no "previous
//   sample" of an earlier window to go back to;
// - positions are absolute sample indices of the run, so records from
//   different windows compare and merge directly;
// - ValueQPStart and PeakFixed carry a record's QP peak search from one
//   window to the next, since no window sees the whole QP curve.
// As a consequence the 200 ms merge and the 500 ms QP onset search, both
// measured from NPosition, reach one sample further than in the final
// analysis.
//
// Where the windows would otherwise lose what the final analysis finds, they
// follow it: a burst without QP onset takes no part in the 200 ms merge, so
// it does not lengthen the disturbance before it; a record whose QP rise lies
// in the next record goes also when the next starts only in a later window;
// an onset search cut short by a window's end goes on in the next window.
//
// Runs on the user-interface thread inside the acquisition's timer event and
// lets no events run (a window takes microseconds). A full list stops the
// check for the rest of the run; other errors (a channel outside the
// settings) go to the caller, whose handler reports them.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "evaluation/ClickCheckEnd.h"
#include "evaluation/Evaluation.h"
#include "evaluation/LiveEvaluation.h"

namespace tarvex {

class cMeasurementData;
class IResultGrid;

// What the acquisition hands each new block of an active channel to: `pk` and
// `qp` hold the block's corrected levels, one pair per sample.
class ILiveCheck {
public:
    virtual ~ILiveCheck() = default;
    virtual void CheckClickLive(std::span<const float> pk, std::span<const float> qp) = 0;
};

class cCheckClickLive : public ILiveCheck {
public:
    // Sizes of the buffers and lists. None is ever written past its end: see
    // CheckClickLive for the sample buffer and StopAtCapacity for the lists.
    static constexpr int32_t kBufferSlots = 4201;
    static constexpr int32_t kWindow = 2000;
    static constexpr int32_t kStep = kWindow / 2;
    static constexpr int32_t kWorkingSlots = 251;
    static constexpr int32_t kArchiveSlots = 7001;
    static constexpr int32_t kLiveSlots = 7001;
    // WorkingList is trimmed when it holds more than this many records ...
    static constexpr int32_t kTrimAbove = 120;
    // ... by this many, which move to ArchiveList.
    static constexpr int32_t kTrimBy = 100;

    // `grid` receives the figures after every block; without one nothing is shown.
    explicit cCheckClickLive(cMeasurementData& state, IResultGrid* grid = nullptr);

    void SetResultGrid(IResultGrid* grid) { m_grid = grid; }

    // Starts a run with empty state for channel 1..4. LiveEvalRoute and
    // LiveClickrateFD keep their values.
    void initialize(int32_t channel);

    // One block: `count` PK levels at values[0..count-1] followed by `count`
    // QP levels at values[count..2*count-1].
    void CheckClickLive(const float* values, int32_t count);
    // The same block as two sequences of equal length (a longer one is cut to
    // the shorter).
    void CheckClickLive(std::span<const float> pk, std::span<const float> qp) override;

    // LiveList as last built: ArchiveList followed by WorkingList up to its
    // empty record.
    std::vector<DisturbanceRecord> GetLiveList() const;

    // Cleared by the run control at every start; nothing here reads them.
    bool bln600msRule = false;
    bool bln600msRuleInUse = false;

    // State, for the run control, tests and the benchmark.
    int32_t Channel() const { return m_channel; }
    int32_t WindowOffset() const { return m_WindowOffset; }
    int32_t FillLevel() const { return m_fill; }
    int32_t WorkingCount() const { return m_WorkingCount; }
    int32_t ArchiveCount() const { return m_ArchiveCount; }
    bool InsideDisturbance() const { return m_InsideDisturbance; }
    const EvalRouteFlags& LiveEvalRoute() const { return m_LiveEvalRoute; }
    const ClickRates& LiveClickrateFD() const { return m_LiveClickrateFD; }
    // A list reached its capacity: the figures stay as last shown for the rest of the run.
    bool Stopped() const { return m_stopped; }
    // The PK level has been above the detection threshold from the first
    // sample of the run for longer than the final analysis allows unremarked.
    bool AboveLimitAtStart() const { return m_aboveShown; }

private:
    // Follows the level from the run's first sample while it stays above the
    // threshold; tells the grid once it has done so too long.
    void WatchLevelAtStart(std::span<const float> pk, double threshold);
    // One window over SampleBuffer slots 0..size-1.
    void DetectWindow(const float* pk, const float* qp, int32_t size, double Lr, double margin, float T);
    void MergeWindowList(double Lr);
    void EvaluateLive(const std::vector<DisturbanceRecord>& list, float T);
    // Detects and merges the window at buffer slot 0, then drops its first half.
    void ProcessWindow(double Lr, double margin, float T);
    // Reports, once, that `what` is full and stops the check.
    void StopAtCapacity(const char* what);
    // Brings LiveList up to date (copying only what changed) and returns the
    // list handed to the evaluation: LiveList cut after its first record
    // without a PK level. Nothing when LiveList would be full.
    const std::vector<DisturbanceRecord>* HandedList();

    cMeasurementData& m_state;
    IResultGrid* m_grid;
    int32_t m_channel = 0;
    int64_t m_aboveAtStart = 0;   // samples above the threshold from the first one on
    bool m_aboveDecided = false;  // a sample at or below it came, or the grid was told
    bool m_aboveShown = false;

    std::array<float, kBufferSlots> m_SampleBufferPK{};
    std::array<float, kBufferSlots> m_SampleBufferQP{};
    // Buffered samples. Kept as a count: a real level of exactly 0 dBuV must
    // not be taken for an empty slot.
    int32_t m_fill = 0;
    int32_t m_WindowOffset = 0;
    bool m_InsideDisturbance = false;
    std::vector<DisturbanceRecord> m_WindowList;
    DisturbanceRecord m_PendingRecord;
    // The newest record with a QP onset of the last window, when the newest
    // record has none; ValuePK 0 means none.
    DisturbanceRecord m_MergeHead;
    std::vector<DisturbanceRecord> m_WorkingList;  // kWorkingSlots slots
    int32_t m_WorkingCount = 0;
    std::vector<DisturbanceRecord> m_ArchiveList;  // kArchiveSlots slots
    int32_t m_ArchiveCount = 0;
    // LiveList: ArchiveList, WorkingList and the empty record; the archived
    // part is copied once. Handed to the evaluation unless it holds a record
    // without a PK level: then m_cutList, which ends before the first such.
    std::vector<DisturbanceRecord> m_LiveList;
    int32_t m_liveArchived = 0;       // archived records already in m_LiveList
    int32_t m_archiveFirstZero = -1;  // first archived record without a PK level
    std::vector<DisturbanceRecord> m_cutList;
    // The flow's steps on the live list, evaluated block by block.
    cLiveEvaluation m_liveEval;
    EvalRouteFlags m_LiveEvalRoute{};
    ClickRates m_LiveClickrateFD{};
    bool m_stopped = false;

    // Scratch of DetectWindow, kept to avoid allocations per window.
    std::vector<DisturbanceRecord> m_W;
    std::array<float, kWindow + 1> m_QPCopy{};
};

}  // namespace tarvex
