#pragma once
// Where a report goes. On a computer with a printer and away from the
// receiver: to the printer. On the receiver itself, or where no printer is
// installed: into a PDF file of our own writer, named through the name
// dialog ("Report Settings"): the report name plus "_Channel" n or
// "_Summary", in the report folder. The PDF printer driver's INI keys are
// written where its folder exists, so a driver that prints later finds the
// same name and folder.
#include <QString>
#include <cstdint>
#include <functional>

namespace tarvex {

class cMeasSettings;

// The buttons of the name dialog.
enum class ReportNameChoice { Cancel, Ok, Overwrite, Attach };

// The name dialog (frmReportSettings.ShowEx): shows the name and the folder
// (the folder only changeable when `nameOnly` is false); on acceptance
// `name` and `folder` take the entries. Cancel leaves both unchanged.
class IReportNameDialog {
public:
    virtual ~IReportNameDialog() = default;
    virtual ReportNameChoice ShowEx(bool nameOnly, QString& name, QString& folder) = 0;
};

// The folder text with the file name: the folder as typed, with a separator
// put in when it does not end with one.
QString ReportFilePath(const QString& folder, const QString& name);

// The name dialog shows "Overwrite" and "Attach" (instead of "OK") when the
// folder cannot be changed and the report file exists already.
bool ShowsOverwriteAttach(bool nameOnly, const QString& folder, const QString& name);

// Why `name` cannot be the report's file name, or empty when it can. A name
// that would put the file into another folder or that file systems refuse
// is turned away rather than trimmed, so the PDF lands where the name says.
QString ReportNameProblem(const QString& name);

// Makes the report folder (and its parents) where it is missing. Empty when
// the folder is there now; otherwise a message with the folder's name and
// the system's reason.
QString MakeReportFolder(const QString& folder);

// The system's reason why `path` cannot be written, or empty when it can.
// An existing file is left as it is; a probe file is removed again.
QString WriteProblem(const QString& path);

// The message for a report file that could not be written.
QString ReportNotWritten(const QString& path, const QString& reason);

// "Attach": the first of name.pdf, name_2.pdf, name_3.pdf ... that does not exist.
QString NextFreeReportPath(const QString& folder, const QString& name);

// "Overwrite": deletes the old file and waits (500 ms steps, at most 12) until
// it is gone. False when it cannot be deleted ("Can not overwrite old
// report."). `sleep` waits the given milliseconds.
bool RemoveOldReport(const QString& path, const std::function<void(int)>& sleep);

// The proposed name: the report name + "_Channel" n, or + "_Summary" for channel 0.
QString ProposedReportName(const cMeasSettings& settings, int32_t channel);

// Windows' INI write: sets `key` in `[section]` of the file, keeping every
// other line as it is; adds the key or the section where they are missing.
bool WriteIniValue(const QString& path, const QString& section, const QString& key, const QString& value);

// The driver's keys (basefilename, folder, popupdialog, pagetype, enableapp),
// only when "save.ini", "image.ini" and "app.ini" all exist in `driverFolder`.
void WritePdfPrinterIni(const QString& driverFolder, const cMeasSettings& settings);

struct ReportTarget {
    // Refused: the name or the folder cannot take the report; `problem` says why.
    enum Kind { None, Printer, Pdf, Refused };
    Kind kind = None;
    QString pdfPath;  // for Pdf
    QString problem;  // for Refused
};

// PrepareReportOutput for channel 1..4 (detailed) or 0 (summary). A PDF when
// the program runs on the receiver or no printer is installed; then the name
// dialog decides (None after Cancel). Name and folder go into
// m_strReportNameTmp and m_strReportPath. A missing folder is made here.
ReportTarget PrepareReportOutput(int32_t channel, cMeasSettings& settings, bool runsOnInstrument,
                                 bool printerInstalled, IReportNameDialog& dialog,
                                 const QString& driverFolder);

// Menu "Report Settings ...": the dialog with the folder, a separator
// appended to the folder when it has none; both stored in the settings.
void EditReportSettings(cMeasSettings& settings, IReportNameDialog& dialog);

}  // namespace tarvex
