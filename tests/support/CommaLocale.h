#pragma once
// Switches the C locale to a decimal-comma one (German), as a lab PC in such
// a country would have, so tests can prove that files, the store and the
// receiver still see a decimal point. The locale is compiled into a private
// folder with localedef (no root needed) and found through LOCPATH.
#include <QDir>
#include <QProcess>
#include <QString>
#include <clocale>
#include <cstdlib>

namespace tarvex::test {

// Returns false when no such locale can be made on this machine.
inline bool UseDecimalCommaLocale() {
    const QString dir = QDir::tempPath() + "/tarvex-test-locales";
    const QString name = "de_DE.UTF-8";
    if (!QDir(dir + "/" + name).exists()) {
        QDir().mkpath(dir);
        // Parallel tests may race here; localedef writes the folder whole or not at all.
        QProcess::execute("localedef", {"-i", "de_DE", "-f", "UTF-8", dir + "/" + name});
    }
    qputenv("LOCPATH", dir.toUtf8());
    if (std::setlocale(LC_ALL, name.toUtf8().constData()) == nullptr) return false;
    return std::localeconv()->decimal_point[0] == ',';
}

inline void RestoreCLocale() {
    std::setlocale(LC_ALL, "C");
    qunsetenv("LOCPATH");
}

}  // namespace tarvex::test
