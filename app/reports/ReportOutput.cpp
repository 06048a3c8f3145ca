/*
 * Decides where a channel report or the summary report goes and checks that it can be written
 * there. PrepareReportOutput sends it to the installed printer unless the program runs on the
 * instrument. Otherwise it asks the dialog for a name and a folder, stores both in the settings
 * and hands them to the three driver ini files. It then refuses a bad name or a folder that cannot
 * be made, and turns the dialog's choice into a PDF path. The other functions build paths, find
 * free names, probe writability, remove old reports and edit ini files line by line, keeping each
 * file's line endings.
 */
#include "reports/ReportOutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <filesystem>
#include <system_error>

#include "settings/MeasSettings.h"

namespace tarvex {

namespace {

bool EndsWithSeparator(const QString& folder) {
    return folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/'));
}

QChar NativeSeparator() {
#ifdef _WIN32
    return QLatin1Char('\\');
#else
    return QLatin1Char('/');
#endif
}

}  // namespace

// For example, folder "C:\Reports" and name "Ch1" give "C:\Reports\Ch1.pdf" on Windows. An empty
// folder leaves the bare file name "Ch1.pdf".
QString ReportFilePath(const QString& folder, const QString& name) {
    // Typed without its closing separator the folder would glue onto the
    // name and put the file beside the folder.
    QString path = folder;
    if (!path.isEmpty() && !EndsWithSeparator(path)) path += NativeSeparator();
    return path + name + QStringLiteral(".pdf");
}

// True only when nameOnly is set and a PDF of that name already exists in the folder.
bool ShowsOverwriteAttach(bool nameOnly, const QString& folder, const QString& name) {
    return nameOnly && QFile::exists(ReportFilePath(folder, name));
}

// Returns an empty string when the name is usable, otherwise the message to show. The first
// refused or control character found decides the message.
QString ReportNameProblem(const QString& name) {
    if (name.trimmed().isEmpty()) return QStringLiteral("Please enter a name for the report.");
    // Both separators: the folder is typed with either, and a report made
    // here may be opened on a computer that takes a backslash as one.
    static const QString kRefused = QStringLiteral("/\\:*?\"<>|");
    for (const QChar c : name) {
        if (kRefused.contains(c) || c.unicode() < 0x20) {
            const QString shown =
                c.unicode() < 0x20 ? QStringLiteral("a control character") : QStringLiteral("\"%1\"").arg(c);
            return QStringLiteral("The report name \"%1\" cannot be used:\r\na file name may not contain %2.")
                .arg(name, shown);
        }
    }
    return {};
}

// An empty result means the folder exists or has been made. An empty folder counts as success
// without touching the disk. "Not a directory" covers the case where creation reported no error
// but the path is still not a directory.
QString MakeReportFolder(const QString& folder) {
    if (folder.isEmpty()) return {};
    std::error_code ec;
    const std::filesystem::path path(QFile::encodeName(QDir::fromNativeSeparators(folder)).toStdString());
    if (std::filesystem::is_directory(path, ec)) return {};
    std::error_code made;
    std::filesystem::create_directories(path, made);
    if (std::filesystem::is_directory(path, ec)) return {};
    const QString reason = made ? QString::fromLocal8Bit(made.message()) : QStringLiteral("Not a directory");
    return QStringLiteral("The report folder \"%1\" could not be created:\r\n%2").arg(folder, reason);
}

// Probes by opening the file for append. A file that the probe itself created is removed again, so
// no empty report is left behind. Returns the open error text, or empty on success.
QString WriteProblem(const QString& path) {
    const bool existed = QFileInfo::exists(path);
    QFile probe(path);
    // Append never cuts an existing file short.
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Append)) return probe.errorString();
    probe.close();
    if (!existed) QFile::remove(path);
    return {};
}

QString ReportNotWritten(const QString& path, const QString& reason) {
    return QStringLiteral("The report \"%1\" could not be written:\r\n%2")
        .arg(QDir::toNativeSeparators(path), reason.isEmpty() ? QStringLiteral("unknown reason") : reason);
}

// Tries the name itself, then name_2, name_3 and so on. With Ch1.pdf and Ch1_2.pdf present it
// returns the Ch1_3.pdf path.
QString NextFreeReportPath(const QString& folder, const QString& name) {
    QString path = ReportFilePath(folder, name);
    for (int n = 2; QFile::exists(path); ++n)
        path = ReportFilePath(folder, name + QStringLiteral("_%1").arg(n));
    return path;
}

// Returns false at once if the remove call fails. Otherwise it polls up to 12 times with a 500 ms
// sleep, about 6 s, for the file to disappear. The sleep is passed in by the caller.
bool RemoveOldReport(const QString& path, const std::function<void(int)>& sleep) {
    if (QFile::exists(path) && !QFile::remove(path)) return false;
    for (int waits = 0; waits < 12 && QFile::exists(path); ++waits)
        sleep(500);
    return !QFile::exists(path);
}

// A report name "Test" gives "Test_Channel2" for channel 2, and "Test_Summary" for channel 0 or
// below.
QString ProposedReportName(const cMeasSettings& s, int32_t channel) {
    return channel >= 1 ? s.m_strReportName + QStringLiteral("_Channel") + QString::number(channel)
                        : s.m_strReportName + QStringLiteral("_Summary");
}

// The file is read in the local 8-bit encoding. The empty piece that the final newline leaves
// after splitting is dropped, so the join below does not add a blank line.
bool WriteIniValue(const QString& path, const QString& section, const QString& key, const QString& value) {
    QStringList lines;
    {
        QFile in(path);
        if (in.exists()) {
            if (!in.open(QIODevice::ReadOnly)) return false;
            lines = QString::fromLocal8Bit(in.readAll()).split(QStringLiteral("\n"));
            if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
        }
    }
#ifdef _WIN32
    // The line ending follows the first line. A new or empty file gets CRLF on Windows and LF
    // elsewhere.
    const bool crlf = lines.isEmpty() || lines.front().endsWith(QLatin1Char('\r'));
#else
    const bool crlf = !lines.isEmpty() && lines.front().endsWith(QLatin1Char('\r'));
#endif
    for (QString& l : lines) {
        if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    }
    // sectionStart is the header of the first section whose name matches, ignoring case.
    // sectionEnd is the next header, or the end of the file.
    int sectionStart = -1;
    int sectionEnd = static_cast<int>(lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        const QString t = lines[i].trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            if (sectionStart >= 0) {
                sectionEnd = i;
                break;
            }
            if (t.mid(1, t.size() - 2).trimmed().compare(section, Qt::CaseInsensitive) == 0) sectionStart = i;
        }
    }
    const QString entry = key + QLatin1Char('=') + value;
    // A missing section is appended at the end, together with the entry.
    if (sectionStart < 0) {
        lines << QLatin1Char('[') + section + QLatin1Char(']') << entry;
    } else {
        bool done = false;
        int lastEntry = sectionStart;
        // Blank lines and ';' comments are skipped. The first key that matches, ignoring case, is
        // replaced. Otherwise the entry goes right after the section's last entry, ahead of any
        // trailing blank or comment lines.
        for (int i = sectionStart + 1; i < sectionEnd; ++i) {
            const QString t = lines[i].trimmed();
            if (t.isEmpty() || t.startsWith(QLatin1Char(';'))) continue;
            lastEntry = i;
            const int eq = t.indexOf(QLatin1Char('='));
            if (eq > 0 && t.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
                lines[i] = entry;
                done = true;
                break;
            }
        }
        if (!done) lines.insert(lastEntry + 1, entry);
    }
    // QSaveFile replaces the file only on commit, so a failed write keeps the old contents.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return false;
    const QString eol = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    out.write((lines.join(eol) + eol).toLocal8Bit());
    return out.commit();
}

// Writes only when all three files exist in the folder, and ignores the result of each write.
void WritePdfPrinterIni(const QString& driverFolder, const cMeasSettings& s) {
    if (driverFolder.isEmpty()) return;
    const QDir dir(driverFolder);
    for (const char* f : {"save.ini", "image.ini", "app.ini"}) {
        if (!dir.exists(QString::fromLatin1(f))) return;
    }
    const QString save = dir.filePath(QStringLiteral("save.ini"));
    WriteIniValue(save, QStringLiteral("save"), QStringLiteral("basefilename"), s.m_strReportNameTmp);
    WriteIniValue(save, QStringLiteral("save"), QStringLiteral("folder"), s.m_strReportPath);
    WriteIniValue(save, QStringLiteral("save"), QStringLiteral("popupdialog"), QStringLiteral("2"));
    WriteIniValue(dir.filePath(QStringLiteral("image.ini")), QStringLiteral("image"),
                  QStringLiteral("pagetype"), QStringLiteral("2"));
    WriteIniValue(dir.filePath(QStringLiteral("app.ini")), QStringLiteral("application"),
                  QStringLiteral("enableapp"), QStringLiteral("0"));
}

// The dialog's name and folder are stored and written to the driver ini files before any check,
// even when the user cancels. Cancel returns a default target.
ReportTarget PrepareReportOutput(int32_t channel, cMeasSettings& s, bool runsOnInstrument,
                                 bool printerInstalled, IReportNameDialog& dialog,
                                 const QString& driverFolder) {
    if (!runsOnInstrument && printerInstalled) return {ReportTarget::Printer, {}, {}};
    QString name = ProposedReportName(s, channel);
    QString folder = s.m_strReportPath;
    const ReportNameChoice choice = dialog.ShowEx(true, name, folder);
    s.m_strReportNameTmp = name;
    s.m_strReportPath = folder;
    WritePdfPrinterIni(driverFolder, s);
    if (choice == ReportNameChoice::Cancel) return {};
    if (QString problem = ReportNameProblem(name); !problem.isEmpty())
        return {ReportTarget::Refused, {}, std::move(problem)};
    // A fresh account has no documents folder yet.
    if (QString problem = MakeReportFolder(folder); !problem.isEmpty())
        return {ReportTarget::Refused, {}, std::move(problem)};
    switch (choice) {
        case ReportNameChoice::Cancel:
            return {};
        // Attach takes the next free name, so an existing report is never touched.
        case ReportNameChoice::Attach:
            // Never over an existing report.
            return {ReportTarget::Pdf, NextFreeReportPath(folder, name), {}};
        case ReportNameChoice::Ok:
        case ReportNameChoice::Overwrite:
            return {ReportTarget::Pdf, ReportFilePath(folder, name), {}};
    }
    return {};
}

// After editing, the folder always ends with a separator; an empty folder becomes the bare
// separator. The dialog's choice is not read.
void EditReportSettings(cMeasSettings& s, IReportNameDialog& dialog) {
    QString name = s.m_strReportName;
    QString folder = s.m_strReportPath;
    dialog.ShowEx(false, name, folder);
    if (!EndsWithSeparator(folder)) folder += NativeSeparator();
    s.m_strReportName = name;
    s.m_strReportPath = folder;
}

}  // namespace tarvex
