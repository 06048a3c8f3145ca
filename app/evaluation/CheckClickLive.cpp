#include "evaluation/CheckClickLive.h"

#include <algorithm>
#include <cmath>

#include "base/ErrorSink.h"
#include "base/Numbers.h"
#include "data/MeasurementData.h"
#include "data/ResultBuffer.h"
#include "evaluation/Qualifiers.h"
#include "evaluation/ResultGrid.h"

namespace tarvex {

cCheckClickLive::cCheckClickLive(cMeasurementData& state, IResultGrid* grid)
    : m_state(state), m_grid(grid), m_liveEval(state) {
    initialize(0);
}

void cCheckClickLive::initialize(int32_t channel) {
    m_channel = channel;
    m_InsideDisturbance = false;
    m_WindowOffset = 0;
    m_SampleBufferPK.fill(0);
    m_SampleBufferQP.fill(0);
    m_fill = 0;
    m_WorkingList.assign(kWorkingSlots, DisturbanceRecord{});
    m_ArchiveList.assign(kArchiveSlots, DisturbanceRecord{});
    m_LiveList.assign(1, DisturbanceRecord{});
    m_liveArchived = 0;
    m_archiveFirstZero = -1;
    m_cutList.clear();
    m_liveEval.Reset();
    m_WindowList.assign(1, DisturbanceRecord{});
    m_PendingRecord = DisturbanceRecord{};
    m_MergeHead = DisturbanceRecord{};
    m_WorkingCount = 0;
    m_ArchiveCount = 0;
    m_stopped = false;
    m_aboveAtStart = 0;
    m_aboveDecided = false;
    m_aboveShown = false;
}

void cCheckClickLive::CheckClickLive(const float* values, int32_t count) {
    if (values == nullptr || count <= 0) {
        CheckClickLive(std::span<const float>(), std::span<const float>());
        return;
    }
    const auto n = static_cast<std::size_t>(count);
    CheckClickLive(std::span<const float>(values, n), std::span<const float>(values + n, n));
}

void cCheckClickLive::CheckClickLive(std::span<const float> pk, std::span<const float> qp) {
    const cMeasSettings& settings = m_state.g_MeasSettings;
    if (settings.m_NoLiveAnalysis || m_stopped) return;
    const cChannelMeasSettings& ch = settings.GetChannelMeasSetting(m_channel);
    // The live detection works on the limit rounded to whole dB (56.5 -> 56).
    const double Lr = RoundHalfEven(ch.Limit_dBuV);
    const double margin = ch.dblPkMargin;
    const auto T = static_cast<float>(settings.ExactMeasTime_us() / 1000);
    if (!m_aboveDecided) WatchLevelAtStart(pk, ch.Limit_dBuV + margin);

    // Windows first (at most two, as long as the block then fits), then the
    // block. A block larger than the free slots is stored in pieces with as
    // many windows in between as it takes, so the buffer is never overrun and
    // no sample is dropped.
    const std::size_t count = std::min(pk.size(), qp.size());
    std::size_t stored = 0;
    int32_t windows = 0;
    for (;;) {
        while (m_fill >= kWindow &&
               (windows < 2 || static_cast<std::size_t>(m_fill) + (count - stored) > kBufferSlots)) {
            ProcessWindow(Lr, margin, T);
            ++windows;
            if (m_stopped) return;
        }
        const std::size_t piece = std::min(count - stored, static_cast<std::size_t>(kBufferSlots - m_fill));
        std::copy_n(pk.begin() + static_cast<std::ptrdiff_t>(stored), piece,
                    m_SampleBufferPK.begin() + m_fill);
        std::copy_n(qp.begin() + static_cast<std::ptrdiff_t>(stored), piece,
                    m_SampleBufferQP.begin() + m_fill);
        m_fill += static_cast<int32_t>(piece);
        stored += piece;
        if (stored == count) break;
    }

    const std::vector<DisturbanceRecord>* list = HandedList();
    if (list != nullptr) EvaluateLive(*list, T);
}

void cCheckClickLive::WatchLevelAtStart(std::span<const float> pk, double threshold) {
    for (const float level : pk) {
        if (static_cast<double>(level) <= threshold) {
            m_aboveDecided = true;
            break;
        }
        ++m_aboveAtStart;
    }
    const std::optional<VerdictQualifier> q =
        AboveLimitQualifier(m_state.g_MeasSettings, m_channel, m_aboveAtStart, true);
    if (!q) return;
    m_aboveDecided = true;
    m_aboveShown = true;
    if (m_grid != nullptr) m_grid->SetChannelNote(m_channel, GridNote(*q), q->note);
}

void cCheckClickLive::ProcessWindow(double Lr, double margin, float T) {
    DetectWindow(m_SampleBufferPK.data(), m_SampleBufferQP.data(), kWindow, Lr, margin, T);
    MergeWindowList(Lr);
    // Drop the first half: the second half is the first half of the next window.
    const int32_t keep = m_fill - kStep;
    std::copy_n(m_SampleBufferPK.begin() + kStep, keep, m_SampleBufferPK.begin());
    std::copy_n(m_SampleBufferQP.begin() + kStep, keep, m_SampleBufferQP.begin());
    std::fill(m_SampleBufferPK.begin() + keep, m_SampleBufferPK.end(), 0.0f);
    std::fill(m_SampleBufferQP.begin() + keep, m_SampleBufferQP.end(), 0.0f);
    m_fill = keep;
}

std::vector<DisturbanceRecord> cCheckClickLive::GetLiveList() const {
    return m_LiveList;
}

const std::vector<DisturbanceRecord>* cCheckClickLive::HandedList() {
    const int32_t archived = m_ArchiveCount;
    if (archived + m_WorkingCount + 1 > kLiveSlots) {
        StopAtCapacity("LiveList");
        return nullptr;
    }
    // Archived records never change: each is copied once.
    m_LiveList.resize(static_cast<std::size_t>(archived));
    std::copy(m_ArchiveList.begin() + m_liveArchived, m_ArchiveList.begin() + archived,
              m_LiveList.begin() + m_liveArchived);
    auto noLevel = [](const DisturbanceRecord& r) { return r.ValuePK == 0; };
    if (m_archiveFirstZero < 0) {
        const auto zero = std::find_if(m_LiveList.begin() + m_liveArchived, m_LiveList.end(), noLevel);
        if (zero != m_LiveList.end()) {
            // The handed list ends inside the archive, and so for the rest of the run.
            m_archiveFirstZero = static_cast<int32_t>(zero - m_LiveList.begin());
            m_cutList.assign(m_LiveList.begin(), zero);
            m_cutList.emplace_back();
        }
    }
    m_liveArchived = archived;
    m_LiveList.insert(m_LiveList.end(), m_WorkingList.begin(), m_WorkingList.begin() + m_WorkingCount + 1);

    // Records without a PK level only come with a threshold below 0 dBuV.
    if (m_archiveFirstZero >= 0) {
        m_liveEval.SetFrozen(m_archiveFirstZero);
        return &m_cutList;
    }
    m_liveEval.SetFrozen(archived);
    const auto zero = std::find_if(m_LiveList.begin() + archived, m_LiveList.end() - 1, noLevel);
    if (zero == m_LiveList.end() - 1) return &m_LiveList;
    m_cutList.assign(m_LiveList.begin(), zero);
    m_cutList.emplace_back();
    return &m_cutList;
}

void cCheckClickLive::StopAtCapacity(const char* what) {
    // What was found so far stays shown and stored; the final analysis, which
    // works on the stored samples, is not affected.
    m_stopped = true;
    ReportError(QStringLiteral("Live analysis of channel %1 stopped: %2 is full. The final analysis is not "
                               "affected.")
                    .arg(m_channel)
                    .arg(QLatin1String(what)),
                kMsgCritical, QStringLiteral("Error!"));
}

// ---- one window ----

void cCheckClickLive::DetectWindow(const float* pk, const float* qp, int32_t size, double Lr, double margin,
                                   float T) {
    size = std::clamp(size, 0, kWindow);  // the QP copy holds one window
    const int32_t half = size / 2;
    const int32_t WO = m_WindowOffset;
    const int64_t rangeEnd = static_cast<int64_t>(WO) + size;  // window range [WO, rangeEnd)
    const double threshold = Lr + margin;
    const auto Lf = static_cast<float>(Lr);
    std::vector<DisturbanceRecord>& W = m_W;
    W.clear();

    m_WindowList.assign(1, DisturbanceRecord{});
    if (m_MergeHead.ValuePK != 0) {
        W.push_back(m_MergeHead);
        m_MergeHead.ValuePK = 0;
    }
    if (m_PendingRecord.ValuePK != 0) {
        W.push_back(m_PendingRecord);
        m_PendingRecord.ValuePK = 0;
    }

    // Sample pass. Events are not let run here: a window is a few
    // microseconds, far below the interval at which the program lets them run.
    for (int32_t i = 0; i < size; ++i) {
        const int32_t p = WO + i;
        m_QPCopy[static_cast<std::size_t>(i)] = qp[i];
        const int32_t lastN = W.empty() ? 0 : W.back().NPosition;
        if (static_cast<double>(pk[i]) > threshold && p >= lastN) {
            // Only the first half starts records: a disturbance that begins
            // in the second half is found whole by the next window.
            if (i < half && !m_InsideDisturbance) {
                DisturbanceRecord r;
                r.ValueQP = qp[i];
                r.ValuePK = pk[i];
                r.PPosition = p;
                r.ValueQPStart = qp[i];
                W.push_back(r);
                m_InsideDisturbance = true;
            }
        } else if (m_InsideDisturbance) {
            // Closed on the first sample no longer above the threshold.
            auto open = std::find_if(W.begin(), W.end(), [](const DisturbanceRecord& r) {
                return r.NPosition == 0 && r.PPosition != 0;
            });
            if (open != W.end()) {
                open->NPosition = p;
                m_InsideDisturbance = false;
            } else if (i < half && !W.empty()) {
                W.back().NPosition = p;
                m_InsideDisturbance = false;
            }
        }
    }
    m_QPCopy[static_cast<std::size_t>(size)] = 0;
    auto qpAt = [&](int64_t m) { return m_QPCopy[static_cast<std::size_t>(m - WO)]; };

    // QP onset, up to 500 ms after the end, within the window. A record
    // created by this window is searched, also one that starts exactly at
    // the window's first sample (it lay in the previous window's second
    // half, so that window could not create it). A record carried over from
    // an earlier window keeps its onset; one without goes on being searched
    // where the earlier window's end cut the search short, as the final
    // analysis searches the whole 500 ms.
    for (DisturbanceRecord& r : W) {
        int64_t end = ToInt32HalfEven(r.NPosition + 500.0 / static_cast<double>(T));
        if (r.NPosition == 0 || end > rangeEnd) end = rangeEnd;
        if (r.PPosition < WO && r.QPosition > 0) continue;
        for (int64_t m = std::max<int64_t>(r.PPosition, WO); m <= end; ++m) {
            r.ValueQP = m < rangeEnd ? qpAt(m) : 0.0f;  // slot `size` of the QP copy is 0
            if (Lf < r.ValueQP) {
                r.QPosition = static_cast<int32_t>(m);
                break;
            }
        }
    }

    // 200 ms merge: closed bursts that end within 200 ms of an earlier
    // record's start become part of it. The merged record keeps the levels
    // and onset of the first. A burst without QP onset takes no part, as in
    // the final analysis, which drops such bursts before it merges: it is no
    // disturbance and must not lengthen the one before it. One that the merged
    // record spans goes with the bursts merged into it; one after it stays,
    // so that the next window does not find its tail again.
    auto merges = [](const DisturbanceRecord& r) { return r.NPosition > 0 && r.QPosition > 0; };
    auto clear = [](DisturbanceRecord& r) {
        r.NPosition = 0;
        r.PPosition = 0;
        r.ValuePK = 0;
    };
    W.emplace_back();
    const int32_t ub = UpperBound(W);
    for (int32_t k = 0; k < ub;) {
        if (!merges(W[k])) {
            ++k;
            continue;
        }
        int32_t m = k + 1;
        int32_t spanned = k + 1;  // first record not yet spanned by W[k]
        for (; m <= ub - 1; ++m) {
            if (!merges(W[m])) continue;
            if ((static_cast<double>(W[m].NPosition) - W[k].PPosition) * static_cast<double>(T) > 200) break;
            W[k].NPosition = W[m].NPosition;
            W[k].PeakFixed = W[m].PeakFixed;
            for (; spanned <= m; ++spanned)
                clear(W[spanned]);
        }
        k = m;
    }
    std::erase_if(
        W, [](const DisturbanceRecord& r) { return r.ValuePK == 0 && r.NPosition <= 0 && r.PPosition <= 0; });
    W.emplace_back();

    // Output: a record whose QP rise starts after the next one has begun
    // belongs to the next. A closed one without onset is no disturbance; the
    // newest stays while nothing is open, so that the next window does not
    // find its tail again. (Those the merge no longer takes in would
    // otherwise fill WorkingList where the PK level hovers at the threshold.)
    const int32_t wub = UpperBound(W);
    m_WindowList.clear();
    for (int32_t i = 0; i < wub; ++i) {
        const DisturbanceRecord& r = W[i];
        const DisturbanceRecord& next = W[i + 1];
        if (next.PPosition != 0 && next.PPosition < r.QPosition) continue;
        if (r.QPosition > 0 || r.NPosition == 0 || (!m_InsideDisturbance && i == wub - 1))
            m_WindowList.push_back(r);
    }
    m_WindowList.emplace_back();

    // QP peak within the window; a search the window cannot finish goes on
    // in the next one (PeakFixed clear).
    const int32_t lub = UpperBound(m_WindowList);
    for (int32_t i = 0; i < lub; ++i) {
        DisturbanceRecord& r = m_WindowList[i];
        const DisturbanceRecord& next = m_WindowList[i + 1];
        const bool last = i == lub - 1;
        if (r.NPosition > 0) {
            if (r.Duration == 0) r.PeakFixed = false;  // closed in this window: searched afresh
            r.Duration = (static_cast<double>(r.NPosition) - r.PPosition) * static_cast<double>(T);
            if (!r.PeakFixed) {
                const int64_t to = std::min<int64_t>(r.NPosition, rangeEnd - 1);
                for (int64_t m = std::max<int64_t>(r.QPosition, WO); m <= to; ++m) {
                    if (r.ValueQP < qpAt(m) && (last || m <= next.PPosition)) {
                        r.ValueQP = qpAt(m);
                        r.QPeakPosition = static_cast<int32_t>(m);
                    }
                }
            }
            if (!r.PeakFixed) {
                // Follow the QP curve while it does not fall, never past the
                // next record's start.
                int64_t m = r.QPeakPosition != 0 ? r.QPeakPosition : r.QPosition;
                if (m < WO) {
                    // Before the window only the next record's start can end the walk.
                    if (!last && std::max<int64_t>(m, static_cast<int64_t>(next.PPosition) + 1) < WO) {
                        r.PeakFixed = true;
                        continue;
                    }
                    m = WO;
                }
                for (; m <= rangeEnd; ++m) {
                    if (!last && m > next.PPosition) {
                        r.PeakFixed = true;
                        break;
                    }
                    if (m == rangeEnd) break;
                    if (r.ValueQP > qpAt(m)) {
                        r.PeakFixed = true;
                        break;
                    }
                    r.ValueQP = qpAt(m);
                    r.QPeakPosition = static_cast<int32_t>(m);
                }
            }
        } else {
            // Open: the highest QP level so far, up to the end of the first half.
            const int64_t to = static_cast<int64_t>(WO) + half - 1;
            for (int64_t m = std::max<int64_t>(r.QPosition, WO); m <= to; ++m) {
                if (r.ValueQP < qpAt(m)) {
                    r.ValueQP = qpAt(m);
                    r.QPeakPosition = static_cast<int32_t>(m);
                }
            }
        }
    }
    m_WindowOffset = WO + half;
}

void cCheckClickLive::MergeWindowList(double Lr) {
    const int32_t k = UpperBound(m_WindowList);
    const int32_t c = m_WorkingCount;
    std::vector<DisturbanceRecord>& WK = m_WorkingList;
    // Append the window's records; the window's first record may be the
    // newest working record seen again, closed or with its peak followed further.
    const bool seenAgain = c > 0 && k > 0 && m_WindowList[0].PPosition == WK[c - 1].PPosition;
    // The highest slot written (the window's empty record goes along).
    const int32_t lastSlot = k == 0 ? -1 : (seenAgain ? c + k - 1 : (c > 0 ? c + k : k));
    if (lastSlot >= kWorkingSlots) {
        StopAtCapacity("WorkingList");
        return;
    }
    if (seenAgain) {
        DisturbanceRecord& old = WK[c - 1];
        const DisturbanceRecord& fresh = m_WindowList[0];
        if (fresh.Duration >= old.Duration) {
            const bool keepPeak = old.PeakFixed && fresh.Duration == old.Duration;
            const float peak = old.ValueQP;
            const int32_t peakAt = old.QPeakPosition;
            old = fresh;
            if (keepPeak) {
                old.ValueQP = peak;
                old.QPeakPosition = peakAt;
            }
        }
        std::copy(m_WindowList.begin() + 1, m_WindowList.end(), WK.begin() + c);
        m_WorkingCount = c + k;
    } else if (c > 0 && k > 0) {
        std::copy(m_WindowList.begin(), m_WindowList.end(), WK.begin() + c);
        m_WorkingCount = c + k + 1;
    } else if (c == 0 && k > 0 && m_WindowList[0].ValuePK != 0) {
        std::copy(m_WindowList.begin(), m_WindowList.end(), WK.begin());
        m_WorkingCount = k + 1;
    }

    // Filter: a record stays with a QP level above Lr and, after the first,
    // an onset, a start after the previous record's end and a peak not before
    // its start. A record whose QP rise starts after the next record has begun
    // belongs to the next and goes, as in the final analysis; the window
    // cannot tell when the next record starts in its second half, so the
    // pair first meets here.
    if (m_WorkingCount > 0) {
        const int32_t n = m_WorkingCount;
        int32_t kept = 0;
        int32_t prevN = 0;  // NPosition of slot v-1 before filtering
        for (int32_t v = 0; v < n; ++v) {
            const DisturbanceRecord r = WK[v];
            const int32_t nextP = v + 1 < kWorkingSlots ? WK[v + 1].PPosition : 0;
            bool keep = static_cast<double>(r.ValueQP) > Lr && !(nextP != 0 && nextP < r.QPosition);
            if (v > 0) {
                keep = keep && prevN < r.PPosition &&
                       (r.QPeakPosition >= r.PPosition || r.QPeakPosition == 0) && r.QPosition > 0;
            }
            prevN = r.NPosition;
            if (keep) WK[kept++] = r;
        }
        std::fill(WK.begin() + kept, WK.begin() + std::min(n + 1, kWorkingSlots), DisturbanceRecord{});
        m_WorkingCount = kept;
    }

    if (k > 0) {
        m_PendingRecord = m_WindowList[k - 1];
        // When the newest record is a burst without onset, the newest record
        // with one goes along too: bursts of the next window may still merge
        // into it.
        m_MergeHead = DisturbanceRecord{};
        for (int32_t j = k - 2; j >= 0 && m_PendingRecord.QPosition == 0; --j) {
            if (m_WindowList[j].QPosition > 0) {
                m_MergeHead = m_WindowList[j];
                break;
            }
        }
    }

    // Peak cap: a peak cannot lie inside the next disturbance.
    for (int32_t i = 1; i <= m_WorkingCount; ++i) {
        DisturbanceRecord& prev = WK[i - 1];
        const DisturbanceRecord& r = WK[i];
        if (r.PPosition != 0 && r.PPosition < prev.QPeakPosition) {
            prev.QPeakPosition = r.PPosition;
            prev.ValueQP = r.ValueQPStart;
        }
        if (prev.QPeakPosition < prev.QPosition) prev.QPeakPosition = 0;
    }

    // Trim: the oldest records no longer change and move to the archive.
    if (m_WorkingCount > kTrimAbove) {
        if (m_ArchiveCount + kTrimBy > kArchiveSlots) {
            StopAtCapacity("ArchiveList");
            return;
        }
        std::copy_n(WK.begin(), kTrimBy, m_ArchiveList.begin() + m_ArchiveCount);
        m_ArchiveCount += kTrimBy;
        const int32_t used = m_WorkingCount + 1;  // with the empty record
        std::copy(WK.begin() + kTrimBy, WK.begin() + used, WK.begin());
        std::fill(WK.begin() + (used - kTrimBy), WK.begin() + used, DisturbanceRecord{});
        m_WorkingCount -= kTrimBy;
    }
}

// ---- evaluation ----

void cCheckClickLive::EvaluateLive(const std::vector<DisturbanceRecord>& list, float T) {
    cMeasSettings& settings = m_state.g_MeasSettings;
    const int32_t channel = m_channel;
    m_state.CreateResultBuffers();
    cResultBuffer& buffer = *m_state.g_ResultBuffer[static_cast<std::size_t>(channel)];
    cLiveEvaluation& eval = m_liveEval;
    eval.SetResultBuffer(buffer);
    std::fill(m_LiveEvalRoute.begin(), m_LiveEvalRoute.begin() + 45, false);
    // The flow's L is the limit as set, not the rounded one of the detection.
    const double L = settings.GetChannelMeasSetting(channel).Limit_dBuV;

    const bool switching = settings.N_Type == 2;
    cLiveClickList clickList;
    const DecisionOutcome o = RunDecisionFlow(eval, DecisionPolicy::Live(), channel, list, T, L, switching,
                                              clickList, m_LiveEvalRoute, m_LiveClickrateFD);

    // Under interpretation 2 the grid shows the maximum allowed number of
    // clicks above Lq where that number is fixed. Unlike the final analysis,
    // the live check chooses the formula by the number of channels.
    int32_t figure = o.X;
    if (settings.m_Interpretation == 2 && !(channel <= 2 && (settings.MCM || settings.N_Type == 0))) {
        if (settings.ChannelCount() < 2) {
            figure = ToInt32HalfEven(o.N * settings.GetMeasDuration_s() / 240);
        } else {
            // Channel 2's provisional click count, as its live check stored it.
            double shown = 0;
            if (const cResultBuffer* second = m_state.g_ResultBuffer[2].get()) {
                const cTestResults& t = second->m_TestResults;
                shown = t.m_lng_Clicks10ms + t.m_lng_Clicks10_20ms + t.m_lng_Clicks20ms;
            }
            figure = static_cast<int32_t>(std::floor(shown / 4));
        }
    }
    ShowChannelResults(m_grid, o.counts.Clicks(), o.N, o.counts.ContDist, ToInt32HalfEven(L), o.Lq,
                       o.clicksAboveLq, figure, channel, false);
    // Channels 3 and 4 show channel 2's click rate, which they take.
    if (m_grid != nullptr && settings.m_Interpretation == 2 && channel > 2) {
        if (const cResultBuffer* second = m_state.g_ResultBuffer[2].get())
            m_grid->SetClickRateText(channel, FormatFixed(second->m_TestResults.m_dbl_ClickRate, 2));
    }

    StoreChannelOutcome(eval, buffer, clickList, o, m_state.OverloadFlag, m_LiveEvalRoute, m_LiveClickrateFD);
}

}  // namespace tarvex
