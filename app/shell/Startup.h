#pragma once
// The program's entry and exit without windows: the resource list of the
// connection dialog, the resource it starts with, the Start button's steps,
// the single-instance lock and EndProgram. The desktop program's windows call
// these; tests call them directly.
#include <QString>
#include <QStringList>
#include <memory>

class QLockFile;

namespace tarvex {

class cProgramState;
class cRegistryStore;
class IMessages;
class IReceiverAttenuation;

// The loopback resource used when the program runs on the receiver itself.
QString LoopbackResource();

// True when the receiver family's key names a device type (first the default
// view of the store, then the 64-bit view).
bool DetectRunsOnInstrument(cRegistryStore& store);

// The entries of the connection dialog's resource list, in order.
QStringList ResourceList(bool runsOnInstrument);

// The resource named on the command line: the text after the first "/",
// trimmed, up to its first blank. Empty when there is none.
QString CommandLineResource(const QString& commandLine);

// The resource the dialog starts with: the command line's; else, on the
// receiver itself, the loopback resource; else the one remembered by the last
// Start ("Startup", "VISAaddr", with `currentText` as default); else the first
// list entry.
QString InitialResource(cRegistryStore& store, const QString& commandLine, const QStringList& list,
                        const QString& currentText, bool runsOnInstrument);

// The Start button's steps after the button is disabled: remember the
// resource, connect and identify, load the settings, create the per-channel
// objects. Each step runs even when the one before failed. `receiver` (when
// given) serves the automatic attenuation of the settings from then on.
// Returns ShowMeasWindow.
bool StartConnection(cProgramState& state, cRegistryStore& store, IMessages& messages,
                     const QString& resource, IReceiverAttenuation* receiver = nullptr);

// One running instance per user: a lock file in the temporary folder that a
// crashed instance does not leave stuck. Null when another instance holds it.
std::unique_ptr<QLockFile> AcquireSingleInstance();
QString SingleInstanceLockPath();
// The process id of the instance that holds the lock; 0 when unknown.
qint64 SingleInstanceHolder();
// What a refused second start says: the other instance's process id (when
// known) and what to do.
QString SecondStartText(qint64 holderPid);

// The desktop program's own options, answered before any window: true for
// "--help" and "-h", "--version"; `text` gets what to print.
bool DesktopInfoRequest(const QStringList& arguments, QString& text);

// The desktop program's command line checked before it needs a display:
// empty when the program takes it (one /RESOURCE, "-c s", "-m ri"), else
// what is wrong, in one line for stderr ("unknown option --x", ...).
QString DesktopArgumentsProblem(const QStringList& arguments);

// Why the desktop program can have no window, judged from the environment
// before Qt tries (which would abort): empty when a display may be there.
QString NoDisplayProblem();

// The text of the information box "About Norvik Tarvex".
QString AboutText();

// The PDF printer driver's folder where it exists on this machine; empty
// elsewhere (then its configuration files are neither saved nor restored).
QString PdfPrinterFolder();
// Main window start: copies "save.ini" and "image.ini" to their backups when both exist.
void BackupPdfPrinterFiles(const QString& folder);
// Program end: copies both backups back when both exist.
void RestorePdfPrinterFiles(const QString& folder);

// EndProgram without the windows: deletes the leftover and temporary sample
// files, restores the PDF printer's files, writes the settings into `store`
// (with the attenuation that is held, never asking a receiver that may be
// gone) and closes the receiver session. Runs once; later calls do nothing
// and return false.
bool EndProgram(cProgramState& state, cRegistryStore& store);

}  // namespace tarvex
