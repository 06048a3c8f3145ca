/*
 * Holds the window-free steps that start and end the program. ResourceList and InitialResource
 * choose the connection dialog's resource from the command line, from running on the receiver, or
 * from the stored setting. StartConnection stores that choice, connects, loads the settings and
 * creates the per-channel buffers, each step inside RunStep. Before any window, the argument, help
 * and display checks and the per-user lock decide whether the program starts at all. EndProgram
 * undoes this once: it deletes the temporary files, restores the PDF printer files, writes the
 * settings and closes the session.
 */
#include "shell/Startup.h"

#include <QDir>
#include <QFile>
#include <QLockFile>

#include "base/BuildInfo.h"
#include "base/ErrorSink.h"
#include "base/RegistryStore.h"
#include "receiver/Connect.h"
#include "settings/MeasSettings.h"
#include "state/ProgramState.h"

namespace tarvex {

namespace {

// StartConnection writes the chosen resource under this group and key, and InitialResource reads
// it back.
const QString kStartup = QStringLiteral("Startup");
const QString kVisaAddr = QStringLiteral("VISAaddr");
// DetectRunsOnInstrument reads the DeviceType value under this key.
const QString kFamilyKey = QStringLiteral("SOFTWARE\\Norvik\\Vemra\\BG_INFO");

// Copies `from` over `to` in `folder`.
void CopyOver(const QDir& folder, const char* from, const char* to) {
    // QFile::copy does not overwrite an existing file, so the target is removed first; otherwise
    // an older copy would stay in place.
    const QString target = folder.filePath(QString::fromLatin1(to));
    QFile::remove(target);
    QFile::copy(folder.filePath(QString::fromLatin1(from)), target);
}

// Backup and restore copy only when both files of a pair exist, so the two files are never copied
// separately.
bool BothExist(const QDir& folder, const char* a, const char* b) {
    return QFile::exists(folder.filePath(QString::fromLatin1(a))) &&
           QFile::exists(folder.filePath(QString::fromLatin1(b)));
}

}  // namespace

QString LoopbackResource() {
    return QStringLiteral("TCPIP::") + QStringLiteral("127.0.0.1") + QStringLiteral("::INSTR");
}

bool DetectRunsOnInstrument(cRegistryStore& store) {
    QString type = store.GetRegistryString(kFamilyKey, QStringLiteral("DeviceType"), QString(), false);
    // If the first lookup is empty, the same value is read again with the last argument set to
    // true; any non-empty text from either lookup counts as running on the receiver.
    if (type.isEmpty())
        type = store.GetRegistryString(kFamilyKey, QStringLiteral("DeviceType"), QString(), true);
    return !type.isEmpty();
}

QStringList ResourceList(bool runsOnInstrument) {
    QStringList list;
    // On the receiver the loopback entry comes first, so it is also the list's first entry, which
    // InitialResource falls back to.
    if (runsOnInstrument) list << LoopbackResource();
    list << QStringLiteral("TCPIP::ComputerName::INSTR")
         << QStringLiteral("TCPIP::") + QStringLiteral("192.168.1.20") + QStringLiteral("::INSTR")
         << QStringLiteral("GPIB0::20::INSTR");
    return list;
}

QString CommandLineResource(const QString& commandLine) {
    // Example: "/RES -c s" splits into "" and "RES -c s"; the second piece, trimmed and cut at its
    // first blank, gives "RES".
    const QStringList pieces = commandLine.split(QLatin1Char('/'));
    // Without any '/' there is no resource, and the result is empty.
    if (pieces.size() < 2) return QString();
    const QString resource = pieces[1].trimmed();
    // The options that may follow the resource are not part of it.
    const qsizetype blank = resource.indexOf(QLatin1Char(' '));
    return blank < 0 ? resource : resource.left(blank);
}

QString InitialResource(cRegistryStore& store, const QString& commandLine, const QStringList& list,
                        const QString& currentText, bool runsOnInstrument) {
    // Any '/' on the command line makes the command line decide, ahead of the receiver check and
    // the stored setting.
    if (commandLine.split(QLatin1Char('/')).size() >= 2) return CommandLineResource(commandLine);
    // The program on the receiver talks to that receiver, whatever was used last.
    if (runsOnInstrument) return LoopbackResource();
    // When nothing is stored, the dialog's current text is returned; only an empty result falls
    // through to the list.
    QString remembered = store.GetProgramSetting(kStartup, kVisaAddr, currentText);
    if (!remembered.isEmpty()) return remembered;
    // An empty list gives an empty resource.
    return list.isEmpty() ? QString() : list.first();
}

bool StartConnection(cProgramState& state, cRegistryStore& store, IMessages& messages,
                     const QString& resource, IReceiverAttenuation* receiver) {
    // This stays false if Connect fails inside RunStep, because RunStep reports the failure and
    // the later steps still run.
    bool showMeasWindow = false;
    // Remembered whether or not the connection succeeds.
    RunStep(ReportSource, [&] { store.SaveProgramSetting(kStartup, kVisaAddr, resource); });
    RunStep(ReportSource, [&] { showMeasWindow = Connect(state, state.g_MeasSettings, messages, resource); });
    // The receiver is attached after connecting and before the stored settings are loaded.
    if (receiver) state.g_MeasSettings.SetReceiver(receiver);
    RunStep(ReportSource, [&] { state.g_MeasSettings.DeSerializeMeasSettings(store, state.CommandLine); });
    RunStep(ReportSource, [&] {
        state.CreateResultBuffers();
        // The channel count is capped at 4 because g_ResultBuffer has slots 1 to 4. With one
        // channel, only buffer 1 is initialised here.
        const int32_t channels = std::min<int32_t>(state.g_MeasSettings.ChannelCount(), 4);
        for (int32_t i = 1; i <= channels; ++i) {
            // Each buffer gets its channel number and that channel's frequency in kHz.
            state.g_ResultBuffer[static_cast<size_t>(i)]->InitBuffer(
                i, state.g_MeasSettings.GetChannelMeasSetting(i).Frequency_kHz());
        }
    });
    return showMeasWindow;
}

QString SingleInstanceLockPath() {
    // One lock file per user in the system temp folder, for example tarvex-<user>.lock, so
    // different users do not block each other.
    return QDir(QDir::tempPath())
        .filePath(QStringLiteral("tarvex-%1.lock")
                      .arg(qEnvironmentVariable(
#ifdef _WIN32
                          "USERNAME"
#else
                          "USER"
#endif
                          )));
}

std::unique_ptr<QLockFile> AcquireSingleInstance() {
    auto lock = std::make_unique<QLockFile>(SingleInstanceLockPath());
    // Stale only when its process is gone (a crashed instance), never by age:
    // a program may run for days.
    lock->setStaleLockTime(0);
    // tryLock(0) does not wait. Null tells the caller that another instance holds the lock; the
    // returned lock is held until the pointer is destroyed.
    if (!lock->tryLock(0)) return nullptr;
    return lock;
}

qint64 SingleInstanceHolder() {
    // Only reads the lock file's contents, without locking it; if getLockInfo fails, for example
    // because there is no file, the result is 0.
    QLockFile lock(SingleInstanceLockPath());
    qint64 pid = 0;
    QString host, application;
    return lock.getLockInfo(&pid, &host, &application) ? pid : 0;
}

QString SecondStartText(qint64 holderPid) {
    const QString who =
        holderPid > 0 ? QStringLiteral("Tarvex is already running for this user (process %1).").arg(holderPid)
                      : QStringLiteral("Tarvex is already running for this user.");
    return who + QStringLiteral(" Only one may run at a time: use that one, or close it and start again.");
}

bool DesktopInfoRequest(const QStringList& arguments, QString& text) {
    // The first argument that matches decides; for example, "--version --help" prints only the
    // version, and all other arguments are ignored.
    for (const QString& a : arguments) {
        if (a == QLatin1String("--version")) {
            text = QStringLiteral("tarvex ") + VersionText() + QLatin1Char('\n');
            return true;
        }
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            // The settings location printed is the registry key on Windows and the ini file in the
            // configuration folder elsewhere; the error log path follows it.
            text = QStringLiteral(
                       "Usage: tarvex [/RESOURCE] [-c s] [-m ri]\n"
                       "The Tarvex desktop program: click-rate measurement and evaluation of\n"
                       "discontinuous disturbances with an EMI test receiver.\n"
                       "\n"
                       "  /RESOURCE   the VISA resource the connection dialog starts with,\n"
                       "              for example /TCPIP::192.168.1.20::INSTR\n"
                       "  -c s        one channel, also on a receiver with the four-channel mode\n"
                       "  -m ri       the repetitive-igniter evaluation for this run\n"
                       "  -h, --help  print this text and end\n"
                       "  --version   print the version and end\n"
                       "\n"
                       "One instance runs per user; a second start says which process holds it.\n"
                       "Settings: %1\n"
                       "Error log: %2\n"
                       "Without windows: tarvex-cli --help\n")
                       .arg(
#ifdef _WIN32
                           QStringLiteral("HKEY_LOCAL_MACHINE\\") + QLatin1String(kProgramKey),
#else
                           cRegistryStore::FromEnvironment().Where().configHome +
                               QStringLiteral("/Norvik/Tarvex.ini"),
#endif
                           ErrorLogPath());
            return true;
        }
    }
    return false;
}

QString DesktopArgumentsProblem(const QStringList& arguments) {
    // The program reads its command line as one text split at blanks (see
    // CommandLineResource, cMeasSettings::ApplyCommandLine): so is it checked.
    const QStringList t = arguments.join(QLatin1Char(' ')).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString help = QStringLiteral("; tarvex --help lists the options");
    bool resource = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QString& a = t[i];
        if (a == QLatin1String("-c") || a == QLatin1String("-m")) {
            const QLatin1String value(a == QLatin1String("-c") ? "s" : "ri");
            // Each option must be followed by exactly its value. For example, "-c x" gives "-c
            // takes s (-c s); tarvex --help lists the options".
            if (i + 1 >= t.size() || t[i + 1] != value) {
                return a + QStringLiteral(" takes ") + value + QStringLiteral(" (") + a + QLatin1Char(' ') +
                       value + QLatin1Char(')') + help;
            }
            // Skips the value that was just checked.
            ++i;
        } else if (a.startsWith(QLatin1Char('/')) && !resource) {
            resource = true;
            // "/ RESOURCE": the resource is the next word.
            if (a == QLatin1String("/") && i + 1 < t.size()) ++i;
        } else if (a.startsWith(QLatin1Char('-'))) {
            return QStringLiteral("unknown option ") + a + help;
        } else {
            return QStringLiteral("unexpected argument \"") + a +
                   QStringLiteral("\" (a resource is given as /RESOURCE)") + help;
        }
    }
    // Empty means accepted, and that includes an empty argument list.
    return QString();
}

QString NoDisplayProblem() {
#ifdef _WIN32
    return QString();
#else
    // Only the platform name before any ':' counts, so "xcb:opt" is treated as "xcb".
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM").section(QLatin1Char(':'), 0, 0);
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const bool needsDisplay = platform.isEmpty() || platform == QLatin1String("xcb") ||
                              platform.startsWith(QLatin1String("wayland"));
    if (!needsDisplay) return QString();  // offscreen, vnc, eglfs, ... need no display server
    // xcb needs DISPLAY, a wayland platform needs WAYLAND_DISPLAY, and no platform accepts either
    // one. Example: QT_QPA_PLATFORM=wayland with only DISPLAY set gives the message.
    if (platform == QLatin1String("xcb") ? x11 : platform.isEmpty() ? (x11 || wayland) : wayland)
        return QString();
    return QStringLiteral("no display: set DISPLAY or use tarvex-cli");
#endif
}

QString AboutText() {
    return QStringLiteral("\nNorvik Tarvex Version ") + VersionText() +
           QStringLiteral("\nClick-rate measurement and evaluation of discontinuous disturbances") +
           QStringLiteral("\nCopyright (C) Norvik. All rights reserved.");
}

// The folder is looked for only on Windows; elsewhere the result is always empty, and backup and
// restore return at once.
QString PdfPrinterFolder() {
#ifdef _WIN32
    const QString folder = QStringLiteral(
        "C:\\Documents and Settings\\All Users\\Application Data\\Ostrel\\Norvik Printer(PDF)\\");
    if (QDir(folder).exists()) return folder;
#endif
    return QString();
}

void BackupPdfPrinterFiles(const QString& folder) {
    if (folder.isEmpty()) return;
    const QDir dir(folder);
    if (!BothExist(dir, "save.ini", "image.ini")) return;
    CopyOver(dir, "save.ini", "save_tvx.ini");
    CopyOver(dir, "image.ini", "image_tvx.ini");
}

void RestorePdfPrinterFiles(const QString& folder) {
    if (folder.isEmpty()) return;
    const QDir dir(folder);
    if (!BothExist(dir, "save_tvx.ini", "image_tvx.ini")) return;
    CopyOver(dir, "save_tvx.ini", "save.ini");
    CopyOver(dir, "image_tvx.ini", "image.ini");
}

bool EndProgram(cProgramState& state, cRegistryStore& store) {
    // The ProgramEnded flag makes a second call return false without touching any files or the
    // session.
    if (state.ProgramEnded) return false;
    state.ProgramEnded = true;
    // An empty TempFolder falls back to the system temp path.
    const QDir temp(state.TempFolder.isEmpty() ? QDir::tempPath() : state.TempFolder);
    for (int32_t i = 1; i <= 4; ++i) {
        // Channel 1 has no suffix: ScanValues.txt and QPEValues.txt. Channel 3 uses
        // ScanValues_3.txt and QPEValues_3.txt.
        const QString suffix = i == 1 ? QString() : QStringLiteral("_%1").arg(i);
        for (const char* name : {"ScanValues", "QPEValues"}) {
            const QString path = temp.filePath(QString::fromLatin1(name) + suffix + QStringLiteral(".txt"));
            if (QFile::exists(path)) QFile::remove(path);
        }
        // The buffer takes its temporary sample files with it.
        state.g_ResultBuffer[static_cast<size_t>(i)].reset();
    }
    RestorePdfPrinterFiles(PdfPrinterFolder());
    // The store takes the attenuation held: the receiver may be gone by now.
    RunStep(ReportSource, [&] { state.g_MeasSettings.SerializeMeasSettings(store); });
    // The session is closed last, after the settings have been written from the values held in
    // memory.
    CloseReceiver(state);
    return true;
}

}  // namespace tarvex
