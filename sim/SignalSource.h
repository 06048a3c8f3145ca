#pragma once
// The samples one channel of the simulated receiver measures: PK and QP
// levels in dBuV, one pair per sample period, in order. The same scenario,
// sample period and seed give the same samples every time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QpDetector.h"
#include "ScenarioFile.h"

namespace tarvex::sim {

// The PK and QP samples of a saved measurement file.
struct Recording {
    std::vector<float> pk, qp;
};
// Loads them with the program's own loader; nullptr and `error` set when it cannot.
std::shared_ptr<const Recording> LoadRecording(const std::string& path, std::string* error);

// Reproducible randomness: splitmix64 and normal deviates by Box-Muller,
// independent of the standard library's distributions.
class Random {
public:
    explicit Random(uint64_t seed) : m_state(seed) {}
    uint64_t Next() {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }  // [0, 1)
    double Normal();

private:
    uint64_t m_state;
    bool m_hasSpare = false;
    double m_spare = 0;
};

class ChannelSource {
public:
    // `channel` (0..3) makes the channels' noise independent of each other.
    ChannelSource(const ChannelSpec& spec, std::shared_ptr<const Recording> recording, double samplePeriod_s,
                  uint64_t seed, int channel);
    void Next(float* pk, float* qp);

private:
    struct Burst {
        int64_t first, end;  // samples [first, end)
        double level;
    };
    std::shared_ptr<const Recording> m_recording;
    double m_noise = 0, m_spread = 0;
    std::vector<Burst> m_bursts;  // by first sample
    size_t m_nextBurst = 0;
    std::vector<Burst> m_active;
    int64_t m_sample = 0;
    Random m_random;
    QpDetector m_qp;
};

}  // namespace tarvex::sim
