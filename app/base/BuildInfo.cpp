/*
 * Builds the version text from the compile-time major, minor and patch numbers, and adds the build
 * commit only when one is known.
 */
#include "base/BuildInfo.h"

namespace tarvex {

QString VersionText() {
    QString text = QStringLiteral("%1.%2.%3")
                       .arg(TARVEX_VERSION_MAJOR)
                       .arg(TARVEX_VERSION_MINOR)
                       .arg(TARVEX_VERSION_PATCH);
    const QString commit = QString::fromLatin1(BuildCommit());
    if (!commit.isEmpty()) text += QStringLiteral(" (commit %1)").arg(commit);
    return text;
}

}  // namespace tarvex
