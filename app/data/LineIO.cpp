#include "data/LineIO.h"

#include <QFileInfo>
#include <algorithm>

#include "data/ValueParse.h"

namespace tarvex {

QString OpenRegularFile(QFile& file) {
    // Checked ahead of the open, which would already wait for a pipe's writer.
    const QFileInfo info(file.fileName());
    if (info.exists() && !info.isFile()) return QStringLiteral("not a regular file");
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return file.errorString();
    return {};
}

LineReader::LineReader(QFile& file, int64_t begin, int64_t end)
    : m_file(file), m_buf(NewBuffer()), m_base(begin), m_limit(end), m_atStart(begin == 0) {
    if (!m_file.seek(begin)) m_failed = m_eof = true;
}

std::size_t LineReader::CommonValues(float* out, std::size_t max) {
    std::size_t taken = 0;
    const std::size_t n =
        ReadCommonValueLines(std::string_view(m_buf.get() + m_pos, m_end - m_pos), out, max, taken);
    m_pos += taken;
    return n;
}

void LineReader::Refill() {
    if (m_pos > 0) {
        std::memmove(m_buf.get(), m_buf.get() + m_pos, m_end - m_pos);
        m_base += static_cast<int64_t>(m_pos);
        m_end -= m_pos;
        m_pos = 0;
    }
    // Never past the end of the range: the bytes behind it belong to another reader.
    const int64_t room =
        std::min(static_cast<int64_t>(kBuffer - m_end), m_limit - m_base - static_cast<int64_t>(m_end));
    const int64_t got = room > 0 ? m_file.read(m_buf.get() + m_end, room) : 0;
    if (got < 0) m_failed = true;
    if (got <= 0)
        m_eof = true;
    else
        m_end += static_cast<std::size_t>(got);
    if (m_atStart && got > 0) {
        m_atStart = false;
        if (m_end >= 3 && std::memcmp(m_buf.get(), "\xEF\xBB\xBF", 3) == 0) m_pos = 3;
    }
}

bool LineReader::LongLine(std::string_view& line) {
    m_long.assign(m_buf.get() + m_pos, kMaxLine);
    m_pos = m_end;
    for (;;) {
        Refill();
        if (m_pos >= m_end) break;  // end of file
        const void* nl = std::memchr(m_buf.get() + m_pos, '\n', m_end - m_pos);
        if (nl) {
            m_pos = static_cast<std::size_t>(static_cast<const char*>(nl) - m_buf.get()) + 1;
            break;
        }
        m_pos = m_end;
    }
    line = m_long;
    return true;
}

void TextWriter::Append(std::string_view s) {
    while (!s.empty()) {
        const std::size_t take = std::min(s.size(), m_buf.size() - m_len);
        std::memcpy(m_buf.data() + m_len, s.data(), take);
        m_len += take;
        s.remove_prefix(take);
        if (m_len == m_buf.size()) Flush();
    }
    if (m_len >= kFlushAt) Flush();
}

bool TextWriter::Flush() {
    // A short write is repeated with the rest: on a full disk the repeat
    // fails with the system's reason, which the file then holds (a short
    // write alone leaves it without one).
    std::size_t done = 0;
    while (done < m_len && !m_failed) {
        const int64_t n = m_file.write(m_buf.data() + done, static_cast<int64_t>(m_len - done));
        if (n <= 0) {
            m_failed = true;
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
    m_len = 0;
    return !m_failed;
}

}  // namespace tarvex
