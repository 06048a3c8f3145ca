#pragma once
// One temporary sample file: a flat sequence of little-endian float32 levels,
// sample 1 first, no header. Appends and reads go through buffers of our own so
// a four-hour trace (28.8 million samples) costs no system call per sample.
#include <QFile>
#include <QString>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace tarvex {

// Every sample of one trace as a read-only float array, without copying when
// the file can be memory-mapped (a bulk copy otherwise). The view has its own
// handle on the file: it stays valid while the buffer goes on appending, but
// shows only the samples stored when it was made.
class SampleView {
public:
    SampleView() = default;
    SampleView(SampleView&&) noexcept;
    SampleView& operator=(SampleView&&) noexcept;
    SampleView(const SampleView&) = delete;
    SampleView& operator=(const SampleView&) = delete;
    ~SampleView();

    const float* data() const { return m_data; }
    int64_t size() const { return m_size; }  // number of samples
    bool empty() const { return m_size == 0; }
    const float* begin() const { return m_data; }
    const float* end() const { return m_data + m_size; }
    float operator[](int64_t i) const { return m_data[i]; }

    // Maps `path` (or reads it whole when mapping fails or the host is not
    // little-endian). A missing or empty file gives an empty view.
    static SampleView Open(const QString& path);
    // Why the view holds fewer samples than its file stored (SampleFile::View):
    // a file cut short or unreadable. Empty when it holds all of them.
    const QString& Fault() const { return m_fault; }

private:
    friend class SampleFile;
    void Release();
    std::unique_ptr<QFile> m_file;
    uchar* m_map = nullptr;
    std::vector<float> m_copy;
    const float* m_data = nullptr;
    int64_t m_size = 0;
    QString m_fault;
};

class SampleFile {
public:
    SampleFile() = default;
    SampleFile(const SampleFile&) = delete;
    SampleFile& operator=(const SampleFile&) = delete;
    ~SampleFile();

    // Creates the file empty (replacing an old one) for reading and writing.
    bool Create(const QString& path);
    // Opens the existing file `path` for reading and writing, its samples
    // kept and appends going after them.
    bool OpenExisting(const QString& path);
    // Flushes and closes; the file stays on disk. Returns false on a failure.
    bool Close();
    bool IsOpen() const { return m_file.isOpen(); }
    const QString& Path() const { return m_path; }
    // Human-readable text of the last failure.
    QString ErrorString() const { return m_file.errorString(); }
    // The system's reason for the first write that failed since Create();
    // empty while every write succeeded. The samples that write did not get
    // into the file stay in memory and are read with the file's; appends
    // after the failure are dropped, so the samples end there and never
    // have a gap.
    const QString& WriteError() const { return m_writeError; }

    // Adds one sample at the end of the file.
    void Append(float value) {
        if (m_wlen + 4 > kBufferBytes) FlushWrites();
        std::memcpy(m_wbuf.data() + m_wlen, &value, 4);
        m_wlen += 4;
    }
    // Adds `count` samples at the end of the file, as as many Append calls.
    void AppendBlock(const float* values, std::size_t count);
    // Reads the sample at the read position and advances by 4 bytes; fewer
    // than 4 bytes left gives 0 and the end state.
    float Read();
    // Sets the read position (1-based byte position: 4k-3 for sample k) and
    // leaves the end state.
    void Seek(int64_t position);
    bool AtEnd() const { return m_atEnd; }
    // 1-based byte position of the next read.
    int64_t Position() const { return m_readPos + 1; }
    int64_t ByteLength() const;

    // Copies up to `count` samples from sample index `first` (0-based) into
    // `dest`; returns how many were copied. The read position is not moved.
    int64_t ReadBlock(int64_t first, float* dest, int64_t count);
    // All samples stored so far (see SampleView).
    SampleView View();

    // Writes pending appends to the file; false once a write has failed.
    bool FlushWrites();

    static constexpr std::size_t kBufferBytes = 1 << 16;

private:
    void Reset(const QString& path);  // closed, every buffer and position as for a new file
    // Writes `bytes` at the end of the file; on a failure says why and keeps
    // what the file did not take (see WriteError()).
    bool WriteOut(const char* data, std::size_t bytes);
    QFile m_file;
    QString m_path;
    std::vector<char> m_wbuf = std::vector<char>(kBufferBytes);  // appends not yet in the file
    std::size_t m_wlen = 0;                                      // bytes used in m_wbuf
    std::vector<char> m_rbuf;                                    // file bytes from m_rbufStart
    int64_t m_rbufStart = 0;
    // Copies up to `bytes` stored bytes (the file's, then the held ones) from
    // byte `offset` into `dest`; returns how many. Pending appends excluded.
    int64_t ReadStored(int64_t offset, char* dest, int64_t bytes);

    int64_t m_fileSize = 0;  // bytes of whole samples in the file, pending appends excluded
    int64_t m_readPos = 0;   // 0-based byte offset of the next read
    bool m_atEnd = false;
    QString m_writeError;      // see WriteError()
    std::vector<char> m_held;  // whole samples the failed write did not get into the file
};

// Removes the sample file `path` (closed) from its folder at once; empty, or
// the system's reason it could not. Where the system allows, the last handle
// on it is closed on a thread of its own: that close gives back the file's
// pages, tens of milliseconds for a four-hour trace that nobody should wait
// for.
QString RemoveSampleFile(const QString& path);
// Waits until the files removed so far have given their pages back: for a
// benchmark whose next measurement must not share the machine with that.
void WaitForRemovedSampleFiles();

}  // namespace tarvex
