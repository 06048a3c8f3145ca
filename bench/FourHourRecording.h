#pragma once
// Four-hour recordings for the benchmarks, written into temporary sample files.
#include <QTemporaryDir>
#include <cstdint>
#include <random>

#include "BenchSamples.h"
#include "data/ResultBuffer.h"
#include "state/ProgramState.h"

namespace tarvex::bench {

// Four-hour recordings: a noise floor, a click of 1 to 60 ms every 4 s (about
// 3600), every tenth followed 120 ms later by a second one, a 300 ms
// continuous disturbance every ten minutes; a QP trace that charges fast and
// discharges slowly. With `flatQP` the QP floor settles on one value, so the
// QP peak search follows it from each disturbance to the next (the most QP
// the analysis ever reads); otherwise the floor carries the receiver's noise.
struct Recording {
    explicit Recording(int32_t channels, bool flatQP = false) : flat(flatQP) {
        state.TempFolder = dir.path();
        auto& s = state.g_MeasSettings;
        s.MCM = channels == 4;
        s.SetToDefault();
        s.SetExactMeasTime_us(500);
        s.Duration_h = 4;
        s.Duration_m = 0;
        state.ElapsedSeconds = 4 * 3600;
        state.CreateResultBuffers();
        for (int32_t n = 1; n <= 4; ++n)
            state.g_ResultBuffer[n]->InitBuffer(n, 150);
        const int64_t samples = SamplesPerTrace();
        for (int32_t n = 1; n <= channels; ++n)
            Record(*state.g_ResultBuffer[n], samples, n);
    }

    void Record(cResultBuffer& b, int64_t samples, uint32_t seed) {
        std::mt19937 rng(seed);
        std::normal_distribution<float> noise(32.0f, 2.0f);
        std::uniform_int_distribution<int> clickLength(2, 120);  // samples: 1..60 ms
        float qp = 32;
        int64_t burstEnd = -1;
        int64_t clickNo = 0;
        for (int64_t k = 0; k < samples; ++k) {
            if (k % 8000 == 4000) {  // every 4 s
                burstEnd = k + clickLength(rng);
                ++clickNo;
            } else if (k % 8000 == 4240 && clickNo % 10 == 0) {
                burstEnd = k + 20;  // the second click of a pair
            } else if (k % 1200000 == 600000) {
                burstEnd = k + 600;  // 300 ms
            }
            float pk = noise(rng);
            if (k < burstEnd) pk += 50;
            const float target = pk - 8;
            qp = target > qp ? qp + (target - qp) * 0.25f : qp + (32 - qp) * 0.0005f;
            b.AppendPK(pk);
            b.AppendQP(flat ? qp : qp + 0.05f * (pk - 32));
        }
        b.SeekPK(1);  // flushes the appends
        b.SeekQP(1);
    }

    bool flat;
    QTemporaryDir dir;
    cProgramState state;
};

}  // namespace tarvex::bench
