/*
 * Produces the PK and QP samples of one simulated channel. They are either replayed from a saved
 * measurement or synthesised from Gaussian noise plus scheduled bursts fed through a QP detector.
 * LoadRecording builds a throwaway program state in a temporary folder, loads the file into result
 * buffer 1 with the program's own loader, and copies the PK and QP views. ChannelSource expands
 * scenario events into sorted bursts once at construction. Each Next call then produces exactly
 * one sample pair.
 */
#include "SignalSource.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>

#include "base/UserInterface.h"
#include "data/ResultBuffer.h"
#include "state/ProgramState.h"

namespace tarvex::sim {

// Box-Muller yields two deviates from each pair of uniforms. The second is kept as a spare, so
// calls alternate between computing a new pair and returning the spare.
double Random::Normal() {
    if (m_hasSpare) {
        m_hasSpare = false;
        return m_spare;
    }
    double u = 0;
    // u must be above zero because log(0) is infinite, and Uniform can return exactly 0.
    while (u <= 0)
        u = Uniform();
    const double v = Uniform();
    const double r = std::sqrt(-2 * std::log(u));
    m_spare = r * std::sin(2 * M_PI * v);
    m_hasSpare = true;
    return r * std::cos(2 * M_PI * v);
}

namespace {

// Messages of the loader go to the error text instead of the screen; a
// refusal is the last one (a fault while storing the samples comes after the
// question about the current measurement).
class LoaderMessages : public ConsoleMessages {
public:
    // Every message box is answered OK, and only the latest text is kept, so the error reported is
    // the last message the loader showed.
    int32_t MsgBox(const QString& text, int32_t, const QString&) override {
        shown = text;
        return kResultOk;
    }
    QString shown;
};

}  // namespace

std::shared_ptr<const Recording> LoadRecording(const std::string& path, std::string* error) {
    QTemporaryDir temp;
    cProgramState state;
    state.TempFolder = temp.path();
    state.g_MeasSettings.SetToDefault();
    state.CreateResultBuffers();
    cResultBuffer& buffer = *state.g_ResultBuffer[1];
    buffer.InitBuffer(1, 150);
    LoaderMessages messages;
    // Questions are answered OK so the loader goes ahead, and nextOpenPath supplies the file in
    // place of a file dialog.
    messages.answerToQuestions = kResultOk;
    messages.nextOpenPath = QString::fromStdString(path);
    SilentWaitWindow wait;
    cMeasSettings tmp;
    tmp.CopyFrom(state.g_MeasSettings);
    // Cleared first, so only a load that succeeds leaves it set.
    buffer.m_ReportFacts.Loaded = false;
    buffer.LoadMeasurement(messages, wait, tmp);
    if (!buffer.m_ReportFacts.Loaded) {
        *error = path + ": " +
                 (messages.shown.isEmpty() ? std::string("cannot be loaded") : messages.shown.toStdString());
        return nullptr;
    }
    auto recording = std::make_shared<Recording>();
    const SampleView pk = buffer.MapPK();
    const SampleView qp = buffer.MapQP();
    recording->pk.assign(pk.begin(), pk.end());
    recording->qp.assign(qp.begin(), qp.end());
    return recording;
}

ChannelSource::ChannelSource(const ChannelSpec& spec, std::shared_ptr<const Recording> recording,
                             double samplePeriod_s, uint64_t seed, int channel)
    : m_recording(std::move(recording)),
      m_noise(spec.noiseLevel_dBuV),
      m_spread(spec.noiseSpread_dB),
      m_random(seed ^ (0xA24BAED4963EE407ull * static_cast<uint64_t>(channel + 1))),
      m_qp(samplePeriod_s) {
    for (const EventSpec& e : spec.events) {
        // For example a duration of 50 ms at a sample period of 0.01 s gives 0.05/0.01 = 5
        // samples. Very short events still last at least one sample.
        const int64_t length = std::max<int64_t>(1, std::llround(e.duration_ms / 1000 / samplePeriod_s));
        for (int64_t i = 0; i < e.count; ++i) {
            // For example start_s 2, period_ms 100 and count 3 give bursts starting at 2.0, 2.1
            // and 2.2 s.
            const double start_s = e.start_s + static_cast<double>(i) * e.period_ms / 1000;
            const int64_t first = std::llround(start_s / samplePeriod_s);
            m_bursts.push_back({first, first + length, e.level_dBuV});
        }
    }
    // Sorting by first sample lets Next admit bursts in order with a single index, m_nextBurst.
    std::stable_sort(m_bursts.begin(), m_bursts.end(),
                     [](const Burst& a, const Burst& b) { return a.first < b.first; });
    m_qp.Settle(m_noise);
}

void ChannelSource::Next(float* pk, float* qp) {
    const int64_t k = m_sample++;
    if (m_recording) {
        const auto& r = *m_recording;
        // Past its end a recording holds its last levels.
        const size_t i = std::min<size_t>(static_cast<size_t>(k), r.pk.empty() ? 0 : r.pk.size() - 1);
        const size_t j = std::min<size_t>(static_cast<size_t>(k), r.qp.empty() ? 0 : r.qp.size() - 1);
        *pk = r.pk.empty() ? 0 : r.pk[i];
        *qp = r.qp.empty() ? 0 : r.qp[j];
        return;
    }
    // Bursts are admitted once their first sample is reached and dropped at their end sample. The
    // level is the maximum of the noise sample and all active bursts, so overlapping bursts do not
    // add up.
    while (m_nextBurst < m_bursts.size() && m_bursts[m_nextBurst].first <= k)
        m_active.push_back(m_bursts[m_nextBurst++]);
    std::erase_if(m_active, [k](const Burst& b) { return b.end <= k; });
    // Normal is drawn only when the spread is positive, so a channel without spread never advances
    // its random sequence.
    double level = m_noise + (m_spread > 0 ? m_spread * m_random.Normal() : 0);
    for (const Burst& b : m_active)
        level = std::max(level, b.level);
    *pk = static_cast<float>(level);
    *qp = static_cast<float>(m_qp.Step(level));
}

}  // namespace tarvex::sim
