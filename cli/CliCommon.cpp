#include "CliCommon.h"

#include <QDir>
#include <QTemporaryDir>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace tarvex::cli {

namespace {

volatile std::sig_atomic_t g_stopSignal = 0;

extern "C" void OnStopSignal(int signal) {
    if (g_stopSignal != 0) {
        // Asked twice: end now, the way the signal would have.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    g_stopSignal = signal;
}

}  // namespace

QString FilePath(const std::string& arg) {
    const QString decoded = QFile::decodeName(arg.c_str());
#ifndef _WIN32
    if (QFile::encodeName(decoded).toStdString() != arg) {
        // A link with a name of our own stands in for the file; it goes with
        // the folder when the program ends.
        static QTemporaryDir links;
        static std::map<std::string, QString> made;
        if (const auto it = made.find(arg); it != made.end()) return it->second;
        const std::string target = !arg.empty() && arg[0] == '/'
                                       ? arg
                                       : QFile::encodeName(QDir::currentPath()).toStdString() + "/" + arg;
        const QString link = links.filePath(QStringLiteral("arg%1.txt").arg(made.size() + 1));
        if (links.isValid() && ::symlink(target.c_str(), QFile::encodeName(link).constData()) == 0)
            return made[arg] = link;
    }
#endif
    return decoded;
}

void PrintError(const std::string& command, const std::string& what, bool json) {
    std::fprintf(stderr, "tarvex-cli %s: %s\n", command.c_str(), what.c_str());
    if (json) {
        // File names that are not UTF-8 must not end the program here.
        const std::string out =
            nlohmann::json{{"error", what}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        std::printf("%s\n", out.c_str());
    }
}

void PrintWarning(const std::string& command, const std::string& what) {
    std::fprintf(stderr, "tarvex-cli %s: warning: %s\n", command.c_str(), what.c_str());
}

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

int StopExitCode() {
    return 128 + static_cast<int>(g_stopSignal);
}

}  // namespace tarvex::cli
