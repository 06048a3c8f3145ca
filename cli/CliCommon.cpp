/*
 * Holds the helpers every subcommand shares. Work folders carry the process id in their name so
 * that RemoveStaleWorkFolders can tell which ones belong to processes that no longer run.
 * Command-line names that do not survive decoding are reached through symlinks. Message text is
 * escaped before it is printed. The stop-signal handler only records the signal number;
 * ArmStopSignals must run first, and then StopRequested polls that number and StopExitCode turns
 * it into the exit status.
 */
#include "CliCommon.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "data/MeasurementData.h"

namespace tarvex::cli {

namespace {

// Holds the number of the first stop signal, or 0 until one arrives; it is volatile sig_atomic_t
// so the handler may write it and the command loops may read it.
volatile std::sig_atomic_t g_stopSignal = 0;

extern "C" void OnStopSignal(int signal) {
    // On the second signal the default action is restored and the signal is raised again, so the
    // process dies with that signal's own status.
    if (g_stopSignal != 0) {
        // Asked twice: end now, the way the signal would have.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    g_stopSignal = signal;
}

}  // namespace

// QTemporaryDir fills the XXXXXX with six characters, which is the shape RemoveStaleWorkFolders
// matches as [A-Za-z0-9]{6} after the pid.
QString WorkFolderTemplate() {
    return QDir(QDir::tempPath())
        .filePath(QStringLiteral("tarvex-cli-%1-XXXXXX").arg(QCoreApplication::applicationPid()));
}

WorkFolder::WorkFolder(cMeasurementData& state) : m_dir(WorkFolderTemplate()) {
    if (!m_dir.isValid()) Fail("no temporary folder");
    state.TempFolder = m_dir.path();
}

void RemoveStaleWorkFolders() {
#ifndef _WIN32
    static const QRegularExpression name(QStringLiteral("\\Atarvex-cli-([0-9]+)-[A-Za-z0-9]{6}\\z"));
    static const QRegularExpression sampleFile(
        QStringLiteral("\\A(PKValues|QPValues)(_[0-9]+)?\\.(txt|loading)\\z"));
    // A folder counts as stale only if it was last modified more than 15 minutes ago; its files
    // must be as old.
    const QDateTime stale = QDateTime::currentDateTime().addSecs(-15 * 60);
    const QDir temp(QDir::tempPath());
    for (const QFileInfo& folder :
         temp.entryInfoList({QStringLiteral("tarvex-cli-*")}, QDir::Dirs | QDir::NoSymLinks)) {
        const QRegularExpressionMatch m = name.match(folder.fileName());
        if (!m.hasMatch() || folder.lastModified() > stale) continue;
        bool ok = false;
        const pid_t pid = static_cast<pid_t>(m.captured(1).toLongLong(&ok));
        // A process that runs (or that we may not signal) still owns it.
        if (!ok || pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        // An empty folder keeps this true and is removed. Any link, subfolder or other file keeps
        // the folder.
        bool onlySamples = true;
        for (const QFileInfo& f :
             QDir(folder.filePath())
                 .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            onlySamples = onlySamples && f.isFile() && !f.isSymLink() &&
                          sampleFile.match(f.fileName()).hasMatch() && f.lastModified() <= stale;
        }
        if (onlySamples) QDir(folder.filePath()).removeRecursively();
    }
#endif
}

QString FilePath(const std::string& arg) {
    const QString decoded = QFile::decodeName(arg.c_str());
#ifndef _WIN32
    // The round trip fails for bytes the locale cannot decode; comparing the re-encoded name with
    // the original detects this.
    if (QFile::encodeName(decoded).toStdString() != arg) {
        // A link with a name of our own stands in for the file; it goes with
        // the folder when the program ends.
        static QTemporaryDir links;
        // The cache makes one argument always map to the same link; links are numbered arg1.txt,
        // arg2.txt, and so on in the order they are made.
        static std::map<std::string, QString> made;
        if (const auto it = made.find(arg); it != made.end()) return it->second;
        // A relative target is made absolute because the link lives in the temporary folder, where
        // a relative path would resolve differently.
        const std::string target = !arg.empty() && arg[0] == '/'
                                       ? arg
                                       : QFile::encodeName(QDir::currentPath()).toStdString() + "/" + arg;
        const QString link = links.filePath(QStringLiteral("arg%1.txt").arg(made.size() + 1));
        // If the link cannot be made, the lossy decoded name is returned instead.
        if (links.isValid() && ::symlink(target.c_str(), QFile::encodeName(link).constData()) == 0)
            return made[arg] = link;
    }
#endif
    return decoded;
}

std::string Shown(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes 0x80 and above pass through, so UTF-8 sequences stay whole.
        if (u >= 0x20 && u != 0x7f) {
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        }
    }
    return out;
}

std::string ShownText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f) {
            out += QString::fromStdString(Shown(std::string(1, static_cast<char>(u))));
        } else if (u >= 0x80 && u <= 0x9f) {
            out +=
                QStringLiteral("\\u") + QString::number(u, 16).toUpper().rightJustified(4, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out.toStdString();
}

void PrintError(const std::string& command, const std::string& what, bool json) {
    std::fprintf(stderr, "tarvex-cli %s: %s\n", command.c_str(), Shown(what).c_str());
    if (json) {
        // File names that are not UTF-8 must not end the program here.
        const std::string out =
            nlohmann::json{{"error", what}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        std::printf("%s\n", out.c_str());
    }
}

void PrintWarning(const std::string& command, const std::string& what) {
    std::fprintf(stderr, "tarvex-cli %s: warning: %s\n", command.c_str(), Shown(what).c_str());
}

std::string InputProblem(const QString& path) {
    const QFileInfo info(path);
    // exists() follows links, so a dangling link does not exist while isSymLink() is still true.
    if (!info.exists()) return info.isSymLink() ? "a link to nothing" : "no such file";
    if (info.isDir()) return "is a folder, not a file";
    // A FIFO or a device would be read forever.
    if (!info.isFile()) return "not a regular file";
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "cannot be read: " + file.errorString().toStdString();
    return {};
}

int32_t ParseDuration(const std::string& text, const char* option) {
    static const QRegularExpression seconds(QStringLiteral("\\A[0-9]{1,9}\\z"));
    static const QRegularExpression clock(QStringLiteral("\\A([0-9]{1,4}):([0-5][0-9]):([0-5][0-9])\\z"));
    const QString t = Q(text).trimmed();
    int64_t total = -1;
    if (seconds.match(t).hasMatch()) {
        total = t.toLongLong();
    } else if (const QRegularExpressionMatch m = clock.match(t); m.hasMatch()) {
        // For example, "0:01:30" gives 0*3600 + 1*60 + 30 = 90. "1:30" matches neither pattern, so
        // total stays -1.
        total =
            m.captured(1).toLongLong() * 3600 + m.captured(2).toLongLong() * 60 + m.captured(3).toLongLong();
    }
    if (total < 0) {
        Fail(std::string(option) + ": \"" + Shown(text) +
             "\" is not a duration: give seconds (90) or H:MM:SS (0:01:30)");
    }
    if (total == 0) Fail(std::string(option) + ": " + Shown(text) + " measures nothing");
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

namespace {

void QuietQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Only fatal messages reach Qt's default output, which ends the program; all other messages
    // are dropped.
    if (type == QtFatalMsg) qt_message_output(type, context, text);
}

}  // namespace

void KeepQtWarningsQuiet() {
    qInstallMessageHandler(QuietQtMessages);
}

// 77.4 as a float is 77.40000152587890625. to_chars writes the float's shortest text, "77.4", and
// reading that back into a double gives 77.4. If parsing fails, the input value is returned
// unchanged.
double Json32(double value) {
    const auto f = static_cast<float>(value);
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, f);
    double shortest = value;
    std::from_chars(text, r.ptr, shortest);
    return shortest;
}

void ArmStopSignals() {
    // std::signal keeps the handler and restarts interrupted file I/O here;
    // the loops poll the flag.
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
}

bool StopRequested() {
    return g_stopSignal != 0;
}

// SIGINT (2) gives 130 and SIGTERM (15) gives 143; called before any signal arrived, this returns
// 128.
int StopExitCode() {
    return 128 + static_cast<int>(g_stopSignal);
}

}  // namespace tarvex::cli
