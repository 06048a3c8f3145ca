#include "base/InstallLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tarvex {

QString ProgramFolder() {
    if (QCoreApplication::instance() != nullptr) return QCoreApplication::applicationDirPath();
        // Programs without a Qt application object (tarvex-sim) ask the system.
#ifdef _WIN32
    wchar_t path[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // MAX_PATH is the documented limit here; a longer path is cut short and refused.
    if (length == 0 || length >= MAX_PATH) return QString();
    return QFileInfo(QString::fromWCharArray(path, static_cast<int>(length))).absolutePath();
#else
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString target = self.canonicalFilePath();
    return target.isEmpty() ? QString() : QFileInfo(target).absolutePath();
#endif
}

QString DataFolder() {
    const QString bin = ProgramFolder();
    if (bin.isEmpty()) return QString();
    return QDir::cleanPath(bin + QStringLiteral("/../share/tarvex"));
}

}  // namespace tarvex
