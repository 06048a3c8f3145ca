#pragma once
// The time a run is watched by: a monotonic clock (never the time of day, so
// a run across midnight or a clock change keeps its performance watch) and
// the waits after the receiver set-ups. Tests hand the run a clock of their
// own, so hours of run time and receiver stalls pass in milliseconds.
#include <QElapsedTimer>
#include <QThread>
#include <cstdint>

namespace tarvex {

class IRunClock {
public:
    virtual ~IRunClock() = default;
    // Milliseconds on a monotonic clock with any origin.
    virtual int64_t NowMs() = 0;
    // Blocks for `ms` milliseconds (the receiver's settling waits).
    virtual void WaitMs(int32_t ms) = 0;
};

class SteadyRunClock final : public IRunClock {
public:
    SteadyRunClock() { m_timer.start(); }
    int64_t NowMs() override { return m_timer.elapsed(); }
    void WaitMs(int32_t ms) override {
        if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
    }

private:
    QElapsedTimer m_timer;  // monotonic where the platform has such a clock
};

}  // namespace tarvex
