#pragma once
// Writing the value-line sections of a measurement file from a result
// buffer: events run at a bounded interval, the progress covers both
// sections and the wait window's abort stops it. (Loading them:
// data/SampleSections.h.)
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/UserInterface.h"
#include "data/ResultBuffer.h"

namespace tarvex {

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

}  // namespace tarvex
