// Where a report goes: the printer, or a PDF named through the name dialog,
// the dialog's buttons for an existing file, "Attach" never over an old
// report, and the PDF printer driver's INI keys.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "PrintQString.h"
#include "reports/ReportOutput.h"
#include "settings/MeasSettings.h"

using namespace tarvex;

namespace {

// Creates or truncates the file and writes `text` into it. The default content begins like a PDF,
// so the file stands for an earlier report. ASSERT_TRUE returns only from this helper, which is
// why it returns void.
void Touch(const QString& path, const QByteArray& text = "%PDF") {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Returns an empty array when the file cannot be opened, so a missing file compares as empty
// instead of stopping the test.
QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The user of the name dialog: records what it was shown and answers.
struct ScriptedDialog : IReportNameDialog {
    // Plays the user. It records what it was shown and, unless it answers Cancel, writes back only
    // the scripted values that are non-empty. An empty `newName` therefore keeps the proposed
    // name. The references are how the functions under test receive the edited name and folder.
    ReportNameChoice ShowEx(bool nameOnly, QString& name, QString& folder) override {
        ++shown;
        shownNameOnly = nameOnly;
        shownName = name;
        shownFolder = folder;
        // On Cancel, name and folder stay exactly as they were passed in, which the cancel tests
        // rely on.
        if (answer != ReportNameChoice::Cancel) {
            if (!newName.isEmpty()) name = newName;
            if (!newFolder.isEmpty()) folder = newFolder;
        }
        return answer;
    }
    ReportNameChoice answer = ReportNameChoice::Ok;
    QString newName, newFolder;
    // Counts the calls, so a test can tell that the dialog was skipped (0) or shown once.
    int shown = 0;
    bool shownNameOnly = false;
    QString shownName, shownFolder;
};

class ReportOutputTest : public ::testing::Test {
protected:
    // Every test starts from default settings with a fixed report name. The report folder is the
    // temporary directory with a trailing '/', so the paths from Pdf() match the ones built by the
    // code under test.
    void SetUp() override {
        s.SetToDefault();
        s.m_strReportName = QStringLiteral("TVX_TestReport");
        s.m_strReportPath = dir.path() + QLatin1Char('/');
    }
    // Full path of a file in the temporary directory, which is also the report folder.
    QString Pdf(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // QTemporaryDir deletes the directory and all its contents when the fixture is destroyed.
    QTemporaryDir dir;
    cMeasSettings s;
    ScriptedDialog dialog;
};

}  // namespace

// The third argument says whether the program runs on the receiver and the fourth whether a
// printer is available, as the next test's loop and its comment use them.
TEST_F(ReportOutputTest, APrinterAwayFromTheReceiverTakesTheReportWithoutAsking) {
    // Away from the receiver with a printer, the target is the printer and the name dialog is
    // never shown, so `shown` stays 0.
    const ReportTarget t = PrepareReportOutput(1, s, false, true, dialog, {});
    EXPECT_EQ(t.kind, ReportTarget::Printer);
    EXPECT_EQ(dialog.shown, 0);
}

TEST_F(ReportOutputTest, OnTheReceiverOrWithoutPrinterAPdfIsNamedThroughTheDialog) {
    // On the receiver even with a printer; elsewhere without one.
    for (const bool onInstrument : {true, false}) {
        // A fresh dialog for each pass makes `shown` count only that pass. Both flags are true in
        // one pass and both false in the other.
        ScriptedDialog d;
        const ReportTarget t = PrepareReportOutput(3, s, onInstrument, onInstrument, d, {});
        EXPECT_EQ(d.shown, 1);
        EXPECT_TRUE(d.shownNameOnly);
        // The proposed name is the report name plus "_Channel" and the channel number. The target
        // adds ".pdf" in the report folder.
        EXPECT_EQ(d.shownName, "TVX_TestReport_Channel3");
        EXPECT_EQ(t.kind, ReportTarget::Pdf);
        EXPECT_EQ(t.pdfPath, Pdf("TVX_TestReport_Channel3.pdf"));
    }
    // Channel 0 is the summary, whose proposed name ends in "_Summary". The dialog replaces that
    // name, and the chosen name is kept in m_strReportNameTmp.
    dialog.newName = QStringLiteral("Other");
    const ReportTarget summary = PrepareReportOutput(0, s, false, false, dialog, {});
    EXPECT_EQ(dialog.shownName, "TVX_TestReport_Summary");
    EXPECT_EQ(summary.pdfPath, Pdf("Other.pdf"));
    EXPECT_EQ(s.m_strReportNameTmp, "Other");
}

TEST_F(ReportOutputTest, CancelProducesNothingAndAttachNeverOverwrites) {
    // Cancel yields no target, but m_strReportNameTmp already holds the proposed name.
    dialog.answer = ReportNameChoice::Cancel;
    EXPECT_EQ(PrepareReportOutput(1, s, true, false, dialog, {}).kind, ReportTarget::None);
    EXPECT_EQ(s.m_strReportNameTmp, "TVX_TestReport_Channel1");

    // With the plain name and the "_2" file both taken, Attach chooses the next free suffix, "_3".
    // Overwrite returns the plain name even though that file exists.
    Touch(Pdf("TVX_TestReport_Channel1.pdf"));
    Touch(Pdf("TVX_TestReport_Channel1_2.pdf"));
    dialog.answer = ReportNameChoice::Attach;
    EXPECT_EQ(PrepareReportOutput(1, s, true, false, dialog, {}).pdfPath,
              Pdf("TVX_TestReport_Channel1_3.pdf"));
    dialog.answer = ReportNameChoice::Overwrite;
    EXPECT_EQ(PrepareReportOutput(1, s, true, false, dialog, {}).pdfPath, Pdf("TVX_TestReport_Channel1.pdf"));
}

TEST_F(ReportOutputTest, OverwriteAndAttachOnlyForAnExistingFileWithTheFolderFixed) {
    const QString folder = s.m_strReportPath;
    // True only when the first flag is set and "<folder><name>.pdf" exists. It is false for "A"
    // before the file is created, false for "A2", which has no file, and false for "A" with the
    // flag cleared.
    EXPECT_FALSE(ShowsOverwriteAttach(true, folder, QStringLiteral("A")));
    Touch(Pdf("A.pdf"));
    EXPECT_TRUE(ShowsOverwriteAttach(true, folder, QStringLiteral("A")));
    EXPECT_FALSE(ShowsOverwriteAttach(true, folder, QStringLiteral("A2")));
    EXPECT_FALSE(ShowsOverwriteAttach(false, folder, QStringLiteral("A")));
    // A folder typed without its closing separator still names the file inside it.
    EXPECT_EQ(ReportFilePath(dir.path(), QStringLiteral("A")), Pdf("A.pdf"));

    // The callback counts waits. Here the file is removed without any wait, so it is never called.
    int waits = 0;
    EXPECT_TRUE(RemoveOldReport(Pdf("A.pdf"), [&](int) { ++waits; }));
    EXPECT_FALSE(QFile::exists(Pdf("A.pdf")));
    EXPECT_EQ(waits, 0);
}

TEST_F(ReportOutputTest, ReportSettingsGetAClosingSeparator) {
    // EditReportSettings shows the full dialog (nameOnly false). It stores the chosen name and
    // appends QDir::separator() to a folder typed without one. A later Cancel leaves the stored
    // name unchanged.
    dialog.newFolder = dir.path();
    dialog.newName = QStringLiteral("Lab");
    EditReportSettings(s, dialog);
    EXPECT_FALSE(dialog.shownNameOnly);
    EXPECT_EQ(s.m_strReportName, "Lab");
    EXPECT_EQ(s.m_strReportPath, dir.path() + QDir::separator());
    // Cancel keeps both (the separator is there already).
    dialog.answer = ReportNameChoice::Cancel;
    EditReportSettings(s, dialog);
    EXPECT_EQ(s.m_strReportName, "Lab");
}

TEST_F(ReportOutputTest, DriverKeysOnlyWhenAllThreeFilesExistAndTheRestIsKept) {
    const QDir driver(dir.path());
    // save.ini holds a comment line, a [save] section with two keys and an [other] section, all
    // with CRLF line ends, so the test can see what is replaced and what is kept.
    Touch(driver.filePath("save.ini"),
          "; the driver's own\r\n[save]\r\nfolder=C:\\old\\\r\nquality=high\r\n[other]\r\nx=1\r\n");
    Touch(driver.filePath("image.ini"), "[image]\r\npagetype=1\r\n");
    s.m_strReportNameTmp = QStringLiteral("TVX_TestReport_Channel1");
    s.m_strReportPath = QStringLiteral("C:\\Reports\\");
    // With app.ini missing, nothing is written, so save.ini gets no basefilename.
    WritePdfPrinterIni(dir.path(), s);
    EXPECT_FALSE(Read(driver.filePath("save.ini")).contains("basefilename")) << "app.ini is missing";

    // Once all three files exist: in [save], folder becomes the report path and basefilename and
    // popupdialog are added at the end of that section, before [other]. The comment, quality and
    // [other] stay byte for byte. pagetype in image.ini becomes 2, and app.ini is rewritten with
    // LF line ends.
    Touch(driver.filePath("app.ini"), "");
    WritePdfPrinterIni(dir.path(), s);
    EXPECT_EQ(
        Read(driver.filePath("save.ini")),
        "; the driver's own\r\n[save]\r\nfolder=C:\\Reports\\\r\nquality=high\r\nbasefilename=TVX_TestReport_"
        "Channel1\r\npopupdialog=2\r\n[other]\r\nx=1\r\n");
    EXPECT_EQ(Read(driver.filePath("image.ini")), "[image]\r\npagetype=2\r\n");
    EXPECT_EQ(Read(driver.filePath("app.ini")), "[application]\nenableapp=0\n");
}

// A fresh account has no documents folder: it is made, parents and all.
// What cannot take a report is refused with the name or folder and the
// reason, and nothing is made or written for it.
TEST_F(ReportOutputTest, AMissingFolderIsMadeAndWhatCannotTakeTheReportIsRefused) {
    // The report folder lies under parents that do not exist yet. The target is still a PDF, and
    // the whole chain of folders is created.
    s.m_strReportPath = dir.filePath(QStringLiteral("home/Documents/"));
    const ReportTarget made = PrepareReportOutput(1, s, true, false, dialog, {});
    EXPECT_EQ(made.kind, ReportTarget::Pdf);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("home/Documents"))).isDir());
    EXPECT_EQ(made.pdfPath, dir.filePath(QStringLiteral("home/Documents/TVX_TestReport_Channel1.pdf")));

    // plain.txt is a file, so no folder can be created below it; the last case uses this.
    Touch(Pdf("plain.txt"));
    const QString here = dir.path() + QLatin1Char('/');
    const QString underFile = dir.filePath(QStringLiteral("plain.txt/Reports/"));
    // Each case pairs a name and folder with a fragment expected in the problem text. The first
    // case checks the whole message including its CRLF; the others check only the reason.
    const struct {
        const char* name;
        QString folder;
        QString problem;
    } cases[] = {
        {"Mixer/Speed 3", here,
         QStringLiteral(
             "The report name \"Mixer/Speed 3\" cannot be used:\r\na file name may not contain \"/\".")},
        {"Mixer\\Speed 3", here, QStringLiteral("may not contain \"\\\"")},
        {"Mixer: Speed 3", here, QStringLiteral("may not contain \":\"")},
        {"Mixer\tSpeed 3", here, QStringLiteral("may not contain a control character")},
        {"   ", here, QStringLiteral("Please enter a name for the report.")},
        {"Lab", underFile,
         QStringLiteral("The report folder \"%1\" could not be created:\r\nNot a directory").arg(underFile)},
    };
    // A refused target carries no path. The listing after the loop shows that only home and
    // plain.txt exist, so no refused case created anything.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialog.newName = QString::fromLatin1(c.name);
        s.m_strReportPath = c.folder;
        const ReportTarget t = PrepareReportOutput(1, s, true, false, dialog, {});
        EXPECT_EQ(t.kind, ReportTarget::Refused);
        EXPECT_TRUE(t.problem.contains(c.problem)) << t.problem.toStdString();
        EXPECT_TRUE(t.pdfPath.isEmpty());
    }
    // QDir sorts by name by default, which fixes the order of the list.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"home", "plain.txt"}));
}

TEST_F(ReportOutputTest, WriteProblemGivesTheSystemsReasonAndLeavesFilesAsTheyWere) {
    // An empty result means the path can be written. For a new path the probe file is removed
    // again, and an existing file keeps its content. A missing parent gives the system's reason,
    // and a directory at the path gives some non-empty reason.
    EXPECT_EQ(WriteProblem(Pdf("new.pdf")), QString());
    EXPECT_FALSE(QFile::exists(Pdf("new.pdf"))) << "the probe is removed";
    Touch(Pdf("old.pdf"), "%PDF-old");
    EXPECT_EQ(WriteProblem(Pdf("old.pdf")), QString());
    EXPECT_EQ(Read(Pdf("old.pdf")), "%PDF-old");
    EXPECT_EQ(WriteProblem(dir.filePath(QStringLiteral("gone/r.pdf"))), "No such file or directory");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken.pdf")));
    EXPECT_FALSE(WriteProblem(Pdf("taken.pdf")).isEmpty());
    // The message joins the quoted path and the reason with CRLF.
    EXPECT_EQ(ReportNotWritten(QStringLiteral("/r/x.pdf"), QStringLiteral("Permission denied")),
              "The report \"/r/x.pdf\" could not be written:\r\nPermission denied");
}
