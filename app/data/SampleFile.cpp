#include "data/SampleFile.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tarvex {

namespace {
constexpr bool kLittleEndianHost = std::endian::native == std::endian::little;

float FromLittleEndian(const char* p) {
    uint32_t bits = 0;
    std::memcpy(&bits, p, 4);
    if constexpr (!kLittleEndianHost) bits = __builtin_bswap32(bits);
    return std::bit_cast<float>(bits);
}

#ifdef Q_OS_UNIX
// Closes descriptors, one after another, on a thread that lives as long as
// the process: at exit the system closes whatever is left, and a removed
// file has nothing left to lose. Never destroyed, so that a buffer destroyed
// late at exit still finds it.
class BackgroundCloser {
public:
    void Close(int fd) {
        {
            const std::lock_guard lock(m_mutex);
            m_fds.push_back(fd);
            if (!m_started) {
                m_started = true;
                std::thread([this] { Run(); }).detach();
            }
        }
        m_ready.notify_one();
    }
    void WaitUntilDone() {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_fds.empty() && !m_closing; });
    }

private:
    void Run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_ready.wait(lock, [this] { return !m_fds.empty(); });
            const int fd = m_fds.front();
            m_fds.pop_front();
            m_closing = true;
            lock.unlock();
            ::close(fd);
            lock.lock();
            m_closing = false;
            if (m_fds.empty()) m_done.notify_all();
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_ready, m_done;
    std::deque<int> m_fds;
    bool m_closing = false;
    bool m_started = false;
};

BackgroundCloser& Closer() {
    static auto* closer = new BackgroundCloser;
    return *closer;
}
#endif
}  // namespace

// ---- SampleView ----

SampleView::SampleView(SampleView&& o) noexcept {
    *this = std::move(o);
}

SampleView& SampleView::operator=(SampleView&& o) noexcept {
    if (this != &o) {
        Release();
        m_file = std::move(o.m_file);
        m_map = o.m_map;
        m_copy = std::move(o.m_copy);
        m_size = o.m_size;
        m_data = m_map ? reinterpret_cast<const float*>(m_map) : m_copy.data();
        m_fault = std::move(o.m_fault);
        o.m_map = nullptr;
        o.m_data = nullptr;
        o.m_size = 0;
    }
    return *this;
}

SampleView::~SampleView() {
    Release();
}

void SampleView::Release() {
    if (m_map && m_file) m_file->unmap(m_map);
    m_fault.clear();
    m_map = nullptr;
    m_file.reset();
    m_copy.clear();
    m_data = nullptr;
    m_size = 0;
}

SampleView SampleView::Open(const QString& path) {
    SampleView v;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) return v;
    const int64_t count = file->size() / 4;
    if (count <= 0) return v;
    if constexpr (kLittleEndianHost) {
        if (uchar* map = file->map(0, count * 4)) {
            // mmap returns page-aligned memory, so the floats are aligned.
            v.m_map = map;
            v.m_file = std::move(file);
            v.m_data = reinterpret_cast<const float*>(map);
            v.m_size = count;
            return v;
        }
    }
    v.m_copy.resize(static_cast<std::size_t>(count));
    std::vector<char> bytes(1 << 16);
    int64_t done = 0;
    while (done < count) {
        const int64_t want = std::min<int64_t>(count - done, static_cast<int64_t>(bytes.size() / 4));
        const int64_t got = file->read(bytes.data(), want * 4);
        if (got < 4) break;
        for (int64_t i = 0; i < got / 4; ++i)
            v.m_copy[done + i] = FromLittleEndian(bytes.data() + 4 * i);
        done += got / 4;
    }
    v.m_copy.resize(static_cast<std::size_t>(done));
    v.m_data = v.m_copy.data();
    v.m_size = done;
    return v;
}

// ---- SampleFile ----

SampleFile::~SampleFile() {
    Close();
}

void SampleFile::Reset(const QString& path) {
    Close();
    m_path = path;
    m_file.setFileName(path);
    m_wlen = 0;
    m_rbuf.clear();
    m_rbufStart = 0;
    m_readPos = 0;
    m_fileSize = 0;
    m_atEnd = false;
    m_writeError.clear();
    m_held.clear();
}

bool SampleFile::Create(const QString& path) {
    Reset(path);
    return m_file.open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered);
}

bool SampleFile::OpenExisting(const QString& path) {
    Reset(path);
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) return false;
    // A cut sample at the end would read as a level.
    m_fileSize = m_file.size() - m_file.size() % 4;
    return true;
}

bool SampleFile::Close() {
    if (!m_file.isOpen()) return true;
    const bool flushed = FlushWrites();
    m_file.close();
    m_rbuf.clear();
    return flushed && m_file.error() == QFileDevice::NoError;
}

bool SampleFile::FlushWrites() {
    const std::size_t pending = m_wlen;
    m_wlen = 0;
    // After a failure nothing more is stored: samples behind a lost stretch
    // would be read at the wrong times.
    if (!m_writeError.isEmpty()) return false;
    return pending == 0 || WriteOut(m_wbuf.data(), pending);
}

bool SampleFile::WriteOut(const char* data, std::size_t bytes) {
    bool ok = m_file.isOpen() && m_file.seek(m_fileSize);
    std::size_t done = 0;
    // A short write is tried again for the rest: the attempt that fails says why.
    while (ok && done < bytes) {
        const int64_t written = m_file.write(data + done, static_cast<int64_t>(bytes - done));
        ok = written > 0;
        if (ok) done += static_cast<std::size_t>(written);
    }
    if (ok) {
        m_fileSize += static_cast<int64_t>(bytes);
        return true;
    }
    m_writeError = m_file.errorString();
    if (m_writeError.isEmpty()) m_writeError = QStringLiteral("the write failed");
    // The file keeps the whole samples it took (the bytes of a cut one would
    // read as a level); what was measured beyond them stays here.
    const std::size_t whole = done - done % 4;
    if (whole != done) m_file.resize(m_fileSize + static_cast<int64_t>(whole));
    m_fileSize += static_cast<int64_t>(whole);
    m_held.assign(data + whole, data + bytes);
    return false;
}

void SampleFile::AppendBlock(const float* values, std::size_t count) {
    const char* from = reinterpret_cast<const char*>(values);
    std::size_t bytes = count * 4;
    // Whole buffers' worth straight from the caller's block, not copied
    // first (a four-hour trace is 115 MB), when nothing waits ahead of them.
    if (m_wlen == 0 && bytes >= kBufferBytes) {
        const std::size_t direct = bytes - bytes % kBufferBytes;
        if (m_writeError.isEmpty()) WriteOut(from, direct);  // after a failure appends are dropped
        from += direct;
        bytes -= direct;
    }
    while (bytes > 0) {
        if (m_wlen == kBufferBytes) FlushWrites();
        const std::size_t take = std::min(bytes, kBufferBytes - m_wlen);
        std::memcpy(m_wbuf.data() + m_wlen, from, take);
        m_wlen += take;
        from += take;
        bytes -= take;
    }
}

int64_t SampleFile::ByteLength() const {
    // After a write fault the pending appends are never stored.
    const int64_t pending = m_writeError.isEmpty() ? static_cast<int64_t>(m_wlen) : 0;
    return m_fileSize + static_cast<int64_t>(m_held.size()) + pending;
}

int64_t SampleFile::ReadStored(int64_t offset, char* dest, int64_t bytes) {
    // Both parts are clamped to `bytes`, the room the caller gave.
    int64_t got = 0;
    if (offset < m_fileSize && m_file.isOpen() && m_file.seek(offset)) {
        got = std::max<int64_t>(m_file.read(dest, std::min(bytes, m_fileSize - offset)), 0);
        if (offset + got < m_fileSize) return got;  // the file ended early
    }
    const int64_t held = static_cast<int64_t>(m_held.size());
    const int64_t from = offset + got - m_fileSize;
    if (from >= 0 && from < held) {
        const int64_t take = std::min(bytes - got, held - from);
        std::memcpy(dest + got, m_held.data() + from, static_cast<std::size_t>(take));
        got += take;
    }
    return got;
}

float SampleFile::Read() {
    const int64_t inBuf = m_readPos - m_rbufStart;
    if (inBuf < 0 || inBuf + 4 > static_cast<int64_t>(m_rbuf.size())) {
        FlushWrites();
        m_rbuf.resize(kBufferBytes);
        const int64_t got = ReadStored(m_readPos, m_rbuf.data(), kBufferBytes);
        m_rbuf.resize(static_cast<std::size_t>(got));
        m_rbufStart = m_readPos;
        if (m_rbuf.size() < 4) {
            m_atEnd = true;
            m_readPos += static_cast<int64_t>(m_rbuf.size());
            m_rbuf.clear();
            return 0;
        }
    }
    const float v = FromLittleEndian(m_rbuf.data() + (m_readPos - m_rbufStart));
    m_readPos += 4;
    return v;
}

void SampleFile::Seek(int64_t position) {
    m_readPos = position > 1 ? position - 1 : 0;
    m_atEnd = false;
}

int64_t SampleFile::ReadBlock(int64_t first, float* dest, int64_t count) {
    if (first < 0 || count <= 0) return 0;
    FlushWrites();
    const int64_t available = (m_fileSize + static_cast<int64_t>(m_held.size())) / 4 - first;
    if (available <= 0) return 0;
    count = std::min(count, available);
    const int64_t n = ReadStored(first * 4, reinterpret_cast<char*>(dest), count * 4) / 4;
    if constexpr (!kLittleEndianHost) {
        for (int64_t i = 0; i < n; ++i)
            dest[i] = FromLittleEndian(reinterpret_cast<const char*>(dest + i));
    }
    return n;
}

SampleView SampleFile::View() {
    FlushWrites();
    const int64_t stored = ByteLength() / 4;
    if (m_held.empty()) {
        SampleView v = SampleView::Open(m_path);
        if (v.size() == stored) return v;
        // Opened again by its name, the file is gone or holds fewer samples
        // (its temporary folder removed during the run): a copy through the
        // handle held open since it was made, which still reads them.
    }
    // Part of the samples is only in memory, or the name failed: a copy of all of them.
    SampleView v;
    v.m_copy.resize(static_cast<std::size_t>(stored));
    v.m_copy.resize(
        static_cast<std::size_t>(ReadBlock(0, v.m_copy.data(), static_cast<int64_t>(v.m_copy.size()))));
    v.m_data = v.m_copy.data();
    v.m_size = static_cast<int64_t>(v.m_copy.size());
    if (v.m_size < stored) {
        v.m_fault =
            QStringLiteral("the sample file %1 gives %2 of its %3 samples: %4")
                .arg(m_path)
                .arg(v.m_size)
                .arg(stored)
                .arg(m_file.error() != QFileDevice::NoError ? m_file.errorString()
                                                            : QStringLiteral("the file is cut short"));
    }
    return v;
}

QString RemoveSampleFile(const QString& path) {
    QFile file(path);
#ifdef Q_OS_UNIX
    // A handle of our own keeps the file's pages until it is closed.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (!file.remove()) {
        if (fd >= 0) ::close(fd);
        return file.errorString();
    }
    if (fd >= 0) Closer().Close(fd);
    return {};
#else
    return file.remove() ? QString() : file.errorString();
#endif
}

void WaitForRemovedSampleFiles() {
#ifdef Q_OS_UNIX
    Closer().WaitUntilDone();
#endif
}

}  // namespace tarvex
