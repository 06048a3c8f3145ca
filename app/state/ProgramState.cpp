#include "state/ProgramState.h"

#include <QDir>

namespace tarvex {

void cProgramState::SetTempFolder(const QString& programFolder) {
    QString folder = qEnvironmentVariable("temp").trimmed();
    if (folder.isEmpty()) folder = qEnvironmentVariable("tmp").trimmed();
#ifndef _WIN32
    // Variable names are case-sensitive here and "temp"/"tmp" are rarely set;
    // the system's temporary folder (TMPDIR or /tmp) is writable, the
    // program's folder often is not.
    if (folder.isEmpty()) folder = QDir::tempPath();
#endif
    if (folder.isEmpty()) folder = programFolder;
    TempFolder = folder;
}

}  // namespace tarvex
