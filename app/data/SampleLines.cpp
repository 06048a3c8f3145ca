#include "data/SampleLines.h"

#include <QString>
#include <algorithm>
#include <optional>

#include "base/ErrorSink.h"
#include "base/Numbers.h"
#include "data/LineIO.h"
#include "data/MeasurementFile.h"

namespace tarvex {

namespace {

// Events run at a bounded interval; the pacer's clock is read only every
// kPaceLines lines.
constexpr int64_t kPaceLines = 1024;

// Lines done of both sections, each `count` lines long, in percent.
int32_t Percent(int64_t lines, int64_t count) {
    if (count <= 0) return 100;
    const double p = RoundHalfEven(static_cast<double>(lines) / (2.0 * static_cast<double>(count)) * 100.0);
    return static_cast<int32_t>(std::clamp(p, 0.0, 100.0));
}

}  // namespace

// ---- writing ----

SampleWriter::SampleWriter(TextWriter& out, IWaitWindow& wait, int64_t pkCount)
    : m_out(out), m_wait(wait), m_pkCount(pkCount), m_aborted(wait.AbortRequested()) {}

void SampleWriter::Write(const SampleView& values) {
    const float* v = values.data();
    int64_t left = values.size();
    while (left > 0 && !m_aborted && !m_out.Failed()) {
        // Up to the next multiple of kPaceLines lines, where events may run.
        const int64_t chunk = std::min(left, kPaceLines - m_lines % kPaceLines);
        for (int64_t k = 0; k < chunk; ++k)
            WriteValueLine(m_out, v[k]);
        v += chunk;
        left -= chunk;
        m_lines += chunk;
        if (m_lines % kPaceLines == 0 && m_pacer.Due()) {
            m_wait.ProcessEvents();
            m_wait.SetProgress(std::min(100, Percent(m_lines, m_pkCount)));
            m_aborted = m_wait.AbortRequested();
        }
    }
}

// ---- loading ----

SampleLoader::SampleLoader(cResultBuffer& buffer, LineReader& reader, IWaitWindow& wait)
    : m_buffer(buffer),
      m_reader(reader),
      m_wait(wait),
      m_block(static_cast<std::size_t>(kPaceLines)),
      m_aborted(wait.AbortRequested()) {}

void SampleLoader::Run() {
    const std::optional<std::string_view> first = SkipCountAndSeparator(m_reader);
    std::string_view line;
    // The separator after "QP-VALUES" is skipped only when it is there.
    if (first && !m_aborted && ReadSection(*first) && m_reader.Next(line) &&
        (line != kSeparatorLine || m_reader.Next(line))) {
        m_trace = Trace::QP;
        ReadSection(line);
    }
    if (m_badLines > 1) {
        ReportError(
            QStringLiteral("%1 value lines could not be converted and were read as 0").arg(m_badLines), 0,
            QStringLiteral("ERROR"));
    }
}

bool SampleLoader::ReadSection(std::string_view line) {
    bool qpHeading = false;
    for (;;) {
        if (m_trace == Trace::PK && line == kQpValues) {
            qpHeading = true;
            break;
        }
        // A checked file has blank lines only at its very end: they are no samples.
        if (line.find_first_not_of(" \t") != std::string_view::npos) Store(Value(line));
        // Common lines in runs up to the next pace point.
        while (!m_aborted) {
            const int64_t room = kPaceLines - m_lines % kPaceLines;
            const auto got = static_cast<int64_t>(
                m_reader.CommonValues(m_block.data() + m_blockFill, static_cast<std::size_t>(room)));
            m_blockFill += got;
            m_lines += got;
            if (got < room) break;
            PacePoint();
        }
        if (m_aborted || !m_reader.Next(line)) break;
    }
    Flush();
    return qpHeading;
}

float SampleLoader::Value(std::string_view text) {
    bool ok = true;
    const double v = LeadingValue(text, ok);
    if (!ok && m_badLines++ == 0) {
        Flush();  // the samples before it are in the buffer, as the message shows
        const std::string_view shown = text.substr(0, 80);
        ReportError(QStringLiteral("Value line %1 cannot be converted: %2")
                        .arg(m_lines + 1)
                        .arg(QString::fromLocal8Bit(shown.data(), static_cast<qsizetype>(shown.size()))),
                    0, QStringLiteral("ERROR"));
    }
    return static_cast<float>(v);
}

void SampleLoader::Store(float value) {
    m_block[static_cast<std::size_t>(m_blockFill++)] = value;
    if (++m_lines % kPaceLines == 0) PacePoint();
}

void SampleLoader::PacePoint() {
    Flush();
    if (m_pacer.Due()) {
        m_wait.ProcessEvents();
        m_wait.SetProgress(Percent(m_lines, m_buffer.m_lngExpectedCount));
        m_aborted = m_wait.AbortRequested();
    }
}

void SampleLoader::Flush() {
    if (m_blockFill == 0) return;
    m_buffer.AppendBlock(m_trace, m_block.data(), m_blockFill);
    m_buffer.m_sngLastLoadedValue = m_block[static_cast<std::size_t>(m_blockFill - 1)];
    m_blockFill = 0;
    // Nothing more can be stored: the rest of the file is not read.
    if (!m_buffer.WriteFault().isEmpty()) m_aborted = true;
}

}  // namespace tarvex
