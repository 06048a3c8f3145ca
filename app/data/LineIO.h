#pragma once
// Buffered line input and output for the measurement text file: one large
// buffer each way, so that a file of tens of millions of lines costs few
// system calls and no memory per line.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex {

// Opens `file` (its name set) for reading through a LineReader; returns why
// it cannot be read, empty when it is open. Only a regular file is opened: a
// pipe would block the open, and a device such as /dev/zero never ends.
QString OpenRegularFile(QFile& file);

// Reads a file line by line. Lines end with LF (an LF after CR included); a
// line longer than kMaxLine is cut there and the rest skipped, so a line of
// megabytes costs no memory. A UTF-8 byte-order mark at the start of the
// file is skipped (editors add one).
class LineReader {
public:
    static constexpr std::size_t kMaxLine = 1 << 16;
    // Large enough for a few long lines; small enough to stay in the cache
    // while the values are parsed out of it.
    static constexpr std::size_t kBuffer = 1 << 18;

    explicit LineReader(QFile& file) : m_file(file), m_buf(NewBuffer()) {}
    // Reads only the bytes [begin, end) of `file`, as if it held no others;
    // a byte-order mark is skipped only at the file's start.
    LineReader(QFile& file, int64_t begin, int64_t end);

    // The next line without its line end; false at the end of the file.
    bool Next(std::string_view& line) {
        for (;;) {
            const char* base = m_buf.get();
            if (m_pos < m_end) {
                const void* nl = std::memchr(base + m_pos, '\n', m_end - m_pos);
                if (nl) {
                    const auto at = static_cast<std::size_t>(static_cast<const char*>(nl) - base);
                    line = Cut(std::string_view(base + m_pos, at - m_pos));
                    m_pos = at + 1;
                    return true;
                }
            }
            if (m_eof) {
                if (m_pos >= m_end) return false;
                line = Cut(std::string_view(base + m_pos, m_end - m_pos));
                m_pos = m_end;
                return true;
            }
            if (m_end - m_pos >= kMaxLine) return LongLine(line);
            Refill();
        }
    }

    // Value lines in their common form read straight from the buffer, up to
    // `max` of them into `out` (ReadCommonValueLines of data/ValueParse.h).
    // Stops ahead of any other line and near the end of the buffer (Next()
    // takes those); returns how many were read.
    std::size_t CommonValues(float* out, std::size_t max);

    bool Rewind() {
        m_pos = m_end = 0;
        m_base = 0;
        m_limit = INT64_MAX;
        m_eof = false;
        m_atStart = true;
        return m_file.seek(0);
    }

    bool Failed() const { return m_failed; }
    // The file offset of the next byte Next() returns.
    int64_t Offset() const { return m_base + static_cast<int64_t>(m_pos); }
    QFile& File() { return m_file; }

private:
    static std::string_view Cut(std::string_view s) {
        if (s.size() > kMaxLine) s = s.substr(0, kMaxLine);
        if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
        return s;
    }
    // Left uninitialised: zeroing it cost more than the parse of a small
    // file, and only the bytes read into it are ever looked at.
    static std::unique_ptr<char[]> NewBuffer() { return std::unique_ptr<char[]>(new char[kBuffer]); }
    void Refill();
    // The current line is longer than kMaxLine: keep its start, skip the rest.
    bool LongLine(std::string_view& line);

    QFile& m_file;
    std::unique_ptr<char[]> m_buf;
    std::size_t m_pos = 0, m_end = 0;
    int64_t m_base = 0;           // file offset of m_buf[0]
    int64_t m_limit = INT64_MAX;  // file offset where reading stops
    bool m_eof = false;
    bool m_failed = false;
    bool m_atStart = true;  // nothing read since the start of the file
    std::string m_long;
};

// Writes through one large buffer, one write call per MiB; remembers the
// first failure.
class TextWriter {
public:
    // Bytes Room() always leaves free: a value line, or a disturbance line.
    static constexpr std::size_t kRoom = 64;

    // A QFile, or a QSaveFile that replaces its target only when committed.
    explicit TextWriter(QFileDevice& file) : m_file(file), m_buf(kFlushAt + kRoom) {}
    // `s` and a CR LF.
    void Line(std::string_view s) {
        Append(s);
        Append("\r\n");
    }
    void Line(const QByteArray& s) {
        Line(std::string_view(s.constData(), static_cast<std::size_t>(s.size())));
    }
    void Append(std::string_view s);
    // Where the next bytes go: at least kRoom of them, handed back by Commit().
    char* Room() { return m_buf.data() + m_len; }
    void Commit(const char* end) {
        m_len = static_cast<std::size_t>(end - m_buf.data());
        if (m_len >= kFlushAt) Flush();
    }
    bool Flush();
    bool Failed() const { return m_failed; }

private:
    static constexpr std::size_t kFlushAt = std::size_t{1} << 20;
    QFileDevice& m_file;
    std::vector<char> m_buf;
    std::size_t m_len = 0;  // bytes waiting in m_buf, never more than kFlushAt - 1 + kRoom
    bool m_failed = false;
};

}  // namespace tarvex
