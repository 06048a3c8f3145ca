#pragma once
// CPU time of the calling thread in seconds: on a shared machine wall time
// also holds the waits for a core, this does not.
#include <time.h>

namespace tarvex::bench {

inline double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace tarvex::bench
