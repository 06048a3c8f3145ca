#pragma once
// A full disk without a file system of that size: past the limit a write
// fails as it does on a full disk, with the system's reason ("File too
// large"), for this process (FileSizeLimit) or a program a test starts
// (LimitFileSizeOf).
#include <signal.h>
#include <sys/resource.h>

#include <QProcess>

namespace tarvex::test {

// Every file this process writes stops at `bytes` while the object lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // The signal would end the process; ignored, the write fails with EFBIG.
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// The program `process` starts writes no file beyond `bytes`.
inline void LimitFileSizeOf(QProcess& process, rlim_t bytes) {
    process.setChildProcessModifier([bytes] {
        // Between fork and exec: only calls that are safe there.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    });
}

}  // namespace tarvex::test
