#pragma once
// How long a trace the benchmarks record: a four-hour test at 2000 samples per
// second (28.8 million), unless BENCH_SAMPLES asks for another number (for a
// quick run).
#include <QtGlobal>
#include <cstdint>

namespace tarvex::bench {

inline int64_t SamplesPerTrace() {
    bool ok = false;
    const int64_t n = qEnvironmentVariable("BENCH_SAMPLES").toLongLong(&ok);
    return ok && n > 0 ? n : int64_t{4} * 3600 * 2000;
}

}  // namespace tarvex::bench
