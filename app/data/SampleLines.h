#pragma once
// The value-line sections of a measurement file, moved between the file and
// a result buffer. Both ways let events run at a bounded interval, show the
// progress over both sections and stop on the wait window's abort.
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/UserInterface.h"
#include "data/ResultBuffer.h"

namespace tarvex {

class LineReader;
class TextWriter;

// Writes the value lines of the PK and then the QP samples.
class SampleWriter {
public:
    // `pkCount`: the PK samples, which the progress is measured against.
    SampleWriter(TextWriter& out, IWaitWindow& wait, int64_t pkCount);
    // One value line per sample; stops early on an abort or a write failure.
    void Write(const SampleView& values);
    bool Aborted() const { return m_aborted; }

private:
    TextWriter& m_out;
    IWaitWindow& m_wait;
    int64_t m_pkCount;
    EventPacer m_pacer;
    int64_t m_lines = 0;
    bool m_aborted;
};

// Reads the PK lines up to "QP-VALUES", then the QP lines to the end of the
// file, into a result buffer. Values go to the buffer in blocks, which are
// complete whenever events may run and at the end of each section.
class SampleLoader {
public:
    SampleLoader(cResultBuffer& buffer, LineReader& reader, IWaitWindow& wait);
    // Both sections; the reader stands just after "PK-VALUES". A value line
    // that cannot be converted is read as 0 and reported. Stops at a write
    // fault of the buffer's sample files (cResultBuffer::WriteFault).
    void Run();

private:
    using Trace = cResultBuffer::Trace;
    // The value lines of the current section from `line` on. True at
    // "QP-VALUES" in the PK section; false at the end of the file or on abort.
    bool ReadSection(std::string_view line);
    float Value(std::string_view text);
    void Store(float value);
    // After every kPaceLines lines: the block goes to the buffer, and events
    // run when the pacer says so.
    void PacePoint();
    void Flush();

    cResultBuffer& m_buffer;
    LineReader& m_reader;
    IWaitWindow& m_wait;
    Trace m_trace = Trace::PK;
    EventPacer m_pacer;
    std::vector<float> m_block;
    int64_t m_blockFill = 0;
    int64_t m_lines = 0;
    int64_t m_badLines = 0;
    bool m_aborted;
};

}  // namespace tarvex
