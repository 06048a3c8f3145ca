#pragma once
// A program state with four result buffers in a temporary folder, and small
// hand-made PK/QP sequences to feed them. One-channel settings: the sample
// period is 500 us, so 2 samples are 1 ms.
#include <gtest/gtest.h>

#include <vector>

#include "FakeWaitWindow.h"
#include "TempEnv.h"
#include "TestResultsBuilder.h"
#include "base/ErrorSink.h"
#include "base/UserInterface.h"
#include "data/ResultBuffer.h"
#include "evaluation/ClickCheckEnd.h"
#include "evaluation/Evaluation.h"
#include "evaluation/ResultGrid.h"
#include "state/ProgramState.h"

namespace tarvex::test {

inline constexpr float kFloor = 30;  // noise floor of both traces, dBuV

// A PK and a QP sequence of the same length.
struct Trace {
    std::vector<float> pk, qp;
    explicit Trace(int32_t samples) : pk(samples, kFloor), qp(samples, kFloor) {}
    // PK at `pkLevel` on samples start..start+length-1; the QP trace at
    // `qpLevel` over the same samples (a rectangular QP response).
    Trace& Burst(int32_t start, int32_t length, float pkLevel = 80, float qpLevel = 70) {
        for (int32_t i = start; i < start + length; ++i) {
            pk[i] = pkLevel;
            qp[i] = qpLevel;
        }
        return *this;
    }
    // A burst of `ms` milliseconds.
    Trace& Click(double startMs, double ms, float qpLevel = 70) {
        return Burst(static_cast<int32_t>(startMs * 2), static_cast<int32_t>(ms * 2), 80, qpLevel);
    }
};

class EvalTest : public ::testing::Test {
protected:
    void SetUp() override { Configure(false); }
    void TearDown() override { SetReportObserver(nullptr); }

    // One channel (150 kHz, limit 66) or four (66, 56, 56, 60); Ed. 7; a
    // ten-minute test with one minute of data.
    void Configure(bool fourChannels) {
        auto& s = state.g_MeasSettings;
        s.MCM = fourChannels;
        s.MCM_av = fourChannels;
        s.SetToDefault();
        s.SetExactMeasTime_us(500);  // keep 2 samples per ms in four-channel mode too
        s.m_FDType = 2;
        s.m_Interpretation = 1;
        s.Duration_h = 0;
        s.Duration_m = 10;
        s.Duration_s = 0;
        state.TempFolder = env.Path();
        state.ElapsedSeconds = 60;
        MakeResultBuffers(state);
    }

    cResultBuffer& Buffer(int32_t n) { return *state.g_ResultBuffer[n]; }

    void Store(int32_t channel, const Trace& t) {
        for (size_t i = 0; i < t.pk.size(); ++i) {
            Buffer(channel).AppendPK(t.pk[i]);
            Buffer(channel).AppendQP(t.qp[i]);
        }
    }

    // Detection on channel 1 with its limit and margin.
    std::vector<DisturbanceRecord> Detect(const Trace& t, double L = 66, double margin = 0) {
        Store(1, t);
        cEvaluation eval(state, &wait);
        eval.SetResultBuffer(Buffer(1));
        std::vector<DisturbanceRecord> list;
        SampleCopy pk;
        eval.DetectDisturbances(list, pk, L, margin, 0.5f);
        return list;
    }

    // Detection list without its trailing empty record, as (first, last) sample pairs.
    static std::vector<std::pair<int32_t, int32_t>> Spans(const std::vector<DisturbanceRecord>& list) {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int32_t i = 0; i < UpperBound(list); ++i)
            out.emplace_back(list[i].PPosition, list[i].NPosition);
        return out;
    }

    // Analyses `channel` with the hooks of a window-less program.
    void Analyse(int32_t channel) { AnalyseChannel(state, channel, Hooks()); }
    AnalysisHooks Hooks() {
        AnalysisHooks h;
        h.wait = &wait;
        h.grid = &grid;
        return h;
    }

    // Indices of the route flags that are set.
    std::vector<int> RouteOf(int32_t channel) {
        std::vector<int> out;
        const auto& r = Buffer(channel).m_TestResults.GetEvalRoute();
        for (size_t i = 0; i < r.size(); ++i) {
            if (r[i]) out.push_back(static_cast<int>(i));
        }
        return out;
    }

    TempEnv env;
    cProgramState state;
    FakeWaitWindow wait;
    RecordingResultGrid grid;
};

// A click list made by hand: (duration ms, separation ms, QP level) per record.
struct HandClick {
    float duration;
    float separation;
    float levelQP = 70;
};
inline std::vector<ClickRecord> MakeClickList(const std::vector<HandClick>& clicks) {
    std::vector<ClickRecord> list;
    int32_t pos = 1000;
    for (const HandClick& c : clicks) {
        ClickRecord r;
        r.lngStartPos = pos;
        r.sngDuration = c.duration;
        r.sngSeparation = c.separation;
        r.sngLevelQP = c.levelQP;
        list.push_back(r);
        pos += static_cast<int32_t>((c.duration + c.separation) * 2);
    }
    list.emplace_back();
    return list;
}

}  // namespace tarvex::test
