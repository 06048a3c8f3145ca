/*
 * Every report shape funnels into ReportError, which appends one tab-separated line to the error
 * log and then passes the report to the observer, if one is set. The observer lives in a
 * function-local static, so it exists before the first report and SetReportObserver replaces it in
 * place. When no log folder can be found or the file cannot be opened, the line is skipped but the
 * observer is still called.
 */
#include "base/ErrorSink.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace tarvex {
namespace {

// A function-local static does not depend on the order in which other files' statics are
// initialized.
ReportObserver& Observer() {
    static ReportObserver observer;
    return observer;
}

void AppendToLog(const ErrorReport& r) {
    const QString path = ErrorLogPath();
    if (path.isEmpty()) return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::Append | QIODevice::Text)) return;
    QString text = r.text;
    // Line breaks become " | " so each report stays one log line; \r\n is replaced first so it
    // yields one separator, not two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" | "))
        .replace(QLatin1Char('\n'), QLatin1String(" | "));
    // The fields are an ISO timestamp with milliseconds, the title, the numeric style (for example
    // 16) and the text.
    const QString line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QLatin1Char('\t') +
                         r.title + QLatin1Char('\t') + QString::number(r.style) + QLatin1Char('\t') + text +
                         QLatin1Char('\n');
    f.write(line.toUtf8());
}

}  // namespace

QString ErrorLogPath() {
#ifdef _WIN32
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
#else
    // XDG_STATE_HOME wins; without it ~/.local/state is used, or the generic cache folder when
    // there is no home folder.
    QString dir = qEnvironmentVariable("XDG_STATE_HOME").trimmed();
    if (dir.isEmpty()) {
        const QString home = QDir::homePath();
        dir = home.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                             : home + QStringLiteral("/.local/state");
    }
    dir += QStringLiteral("/tarvex");
#endif
    // An empty path makes AppendToLog skip the file.
    if (dir.isEmpty()) return {};
    return dir + QStringLiteral("/errors.log");
}

void SetReportObserver(ReportObserver observer) {
    Observer() = std::move(observer);
}

void ReportError(const QString& text, int32_t style, const QString& title) {
    // Never fails its caller: whatever goes wrong here stays here.
    try {
        const ErrorReport r{text, style, title};
        AppendToLog(r);
        // The observer runs after the file write, so a test sees each report only once it has been
        // logged.
        if (Observer()) Observer()(r);
    } catch (...) {
    }
}

void ReportPlain(const QString& description) {
    ReportError(description, kMsgOkCancel, QStringLiteral("ERROR"));
}

void ReportNumberAndLine(long number, long line) {
    ReportError(QString::number(number) + QLatin1Char(' ') + QString::number(line), kMsgOkCancel,
                QStringLiteral("ERROR"));
}

void ReportSource(const QString& source) {
    ReportError(source, kMsgOkCancel, QStringLiteral("ERROR"));
}

void ReportVisaInitFailure() {
    ReportError(QStringLiteral("Error while initializing VISA"), kMsgCritical, QStringLiteral("Error"));
}

void ReportVisaName(const QString& name) {
    ReportError(name, kMsgCritical, QStringLiteral("Error"));
}

void ReportNumberBlock(long number, const QString& description) {
    ReportError(
        QStringLiteral("Errornumber : ") + QString::number(number) + QStringLiteral("\r\n") + description,
        kMsgExclamation, QStringLiteral("Error"));
}

QString FullBlockText(long number, const QString& description, const QString& sourceName, long lineLabel) {
    return QStringLiteral("Error Number: ") + QString::number(number) + QStringLiteral("\r\nDescription: ") +
           description + QStringLiteral("\r\nSource: ") + sourceName + QStringLiteral("\r\nLine: ") +
           QString::number(lineLabel);
}

void ReportFullBlock(long number, const QString& description, const QString& sourceName, long lineLabel) {
    ReportError(FullBlockText(number, description, sourceName, lineLabel), kMsgCritical,
                QStringLiteral("Error!"));
}

}  // namespace tarvex
