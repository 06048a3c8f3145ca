#pragma once
// The PK and QP value sections of a measurement file, parsed and checked in
// one pass: every line is checked as it is read, and the first fault in the
// order of the file is the one reported (CheckSampleSections of
// data/MeasurementFile.h says which faults there are).
//
// SectionLoad loads both sections into new sample files beside the buffer's,
// and only a file read whole and sound replaces what the buffer holds
// (Commit): a refused, aborted or failed load leaves the buffer and its
// files as they were.
//
// Threads: SectionLoad::Run parses the PK and the QP section at once, each on
// a thread of its own (the boundary between them is found first). This is
// safe because
// - each thread has its own handle on the file, its own new sample file and
//   display trace and its own result; the two share nothing they write but
//   two atomics (bytes done, stop);
// - nothing of the program state is touched by them, and both are joined
//   before Run() returns: outside Run() the engine stays on one thread;
// - meanwhile the calling thread lets events run at a bounded interval and
//   passes the wait window's abort on through the stop flag, which each
//   thread polls once per block of samples.
#include <QString>
#include <cstdint>
#include <memory>

#include "data/ResultBuffer.h"
#include "data/SampleFile.h"

namespace tarvex {

class IWaitWindow;

// One trace being loaded: its new sample file and display points, built as
// cResultBuffer::AppendBlock builds them.
struct LoadedTrace {
    SampleFile file;
    float points[cResultBuffer::kTracePoints][2] = {};
    int32_t index = -1;  // newest display point, -1 when empty
    int32_t fill = 0;
    int32_t decimation = 1;
    int64_t samples = 0;
    bool pointStarted = false;  // a sample started a display point
    void Put(const float* values, int64_t count);
    // Empty again, the file too; empty when done, else the write fault.
    QString Restart();
};

// What a load found; at most one of damage, readError and writeFault is set,
// in that order of precedence.
struct LoadOutcome {
    int64_t pkSamples = 0;
    int64_t qpSamples = 0;
    QString damage;      // "line N: what is wrong": the file is damaged
    QString readError;   // the file could not be read: the system's reason
    QString writeFault;  // the new sample files could not be written (cResultBuffer::WriteFault's words)
    bool aborted = false;
    bool Loaded() const {
        return !aborted && damage.isEmpty() && readError.isEmpty() && writeFault.isEmpty();
    }
};

class SectionLoad {
public:
    // New sample files beside those of `buffer`; display traces of
    // `decimation` samples per point.
    SectionLoad(cResultBuffer& buffer, int32_t decimation);
    SectionLoad(const SectionLoad&) = delete;
    SectionLoad& operator=(const SectionLoad&) = delete;
    ~SectionLoad();  // removes the new files unless Commit() took them

    // Both sections of the file `path`, which passed the type check. Events
    // run through `wait`, which shows the progress; its abort stops the load.
    LoadOutcome Run(const QString& path, IWaitWindow& wait);
    // After a load that succeeded: the new samples and display traces take
    // the place of the buffer's. Empty when done, else why not (the buffer
    // then holds no samples).
    QString Commit();

private:
    cResultBuffer& m_buffer;
    std::unique_ptr<LoadedTrace> m_pk, m_qp;
};

}  // namespace tarvex
