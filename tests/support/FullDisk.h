#pragma once
// A folder on a disk that fills up, for a program a test starts: writes
// there fail with "No space left on device" once `bytes` went there (see
// FullDisk.c, preloaded into the program). `free` makes the folder's file
// system report that many bytes free.
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <optional>

namespace tarvex::test {

inline QString FullDiskLibrary() {
    return QStringLiteral(TARVEX_BIN_DIR "/libtarvex_full_disk.so");
}

inline bool HaveFullDisk() {
    return QFile::exists(FullDiskLibrary());
}

inline QProcessEnvironment FullDisk(const QString& folder, std::optional<qint64> bytes,
                                    std::optional<qint64> free = std::nullopt,
                                    QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
    env.insert(QStringLiteral("LD_PRELOAD"), FullDiskLibrary());
    // A sanitizer build wants its runtime first; the preloaded library has none.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0"));
    env.insert(QStringLiteral("TARVEX_FULL_DISK_DIR"), folder);
    if (bytes) env.insert(QStringLiteral("TARVEX_FULL_DISK_BYTES"), QString::number(*bytes));
    if (free) env.insert(QStringLiteral("TARVEX_FULL_DISK_FREE"), QString::number(*free));
    return env;
}

}  // namespace tarvex::test
