// The report windows: the name dialog's buttons, the detailed report window
// from the final analysis to a PDF, the header editor, the summary window and
// the main window's report buttons.
#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include "FakeWaitWindow.h"
#include "PdfReader.h"
#include "WindowFixture.h"
#include "evaluation/ClickCheckEnd.h"
#include "reports/ui/ReportPrinting.h"
#include "reports/ui/ReportSettingsDialog.h"
#include "reports/ui/ReportWidgets.h"
#include "reports/ui/ReportWindows.h"
#include "reports/ui/SummaryReportWindow.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {

class ReportWindowTest : public WindowTest {
protected:
    // One channel loaded from a file and analysed, as "Start Analysis" does;
    // the analysis fills and shows the channel's report window. No printer:
    // reports go to PDF files in the test's folder.
    // The window's report windows are the program's own (made by DesktopReports).
    ui::ReportWindows& Reports() { return static_cast<ui::ReportWindows&>(*window->Reports()); }
    ui::ReportWindow& Analysed() {
        Open(false);
        Reports().SetPrinterInstalled([] { return false; });
        state.g_MeasSettings.m_strReportName = QStringLiteral("TVX_TestReport");
        state.g_MeasSettings.m_strReportPath = temp.path() + QLatin1Char('/');
        messages.openPath = TARVEX_TEST_DATA_DIR "/analyse_fail.txt";
        Control<QAction>("load_menu")->trigger();
        AnalysisHooks hooks;
        hooks.wait = &wait;
        hooks.reports = &Reports();
        AnalyseAllChannels(state, hooks);
        window->EnableReportButtons();
        ui::ReportWindow* w = Reports().Window(1);
        EXPECT_NE(w, nullptr);
        return *w;
    }
    QString Pdf(const char* name) const { return temp.filePath(QString::fromLatin1(name)); }

    // Runs `fn` on the next modal dialog while the script lives.
    struct ModalScript {
        explicit ModalScript(std::function<void(QWidget*)> fn) {
            QObject::connect(&timer, &QTimer::timeout, [this, fn] {
                if (QWidget* w = QApplication::activeModalWidget()) {
                    timer.stop();
                    shown = true;
                    fn(w);
                }
            });
            timer.start(10);
        }
        QTimer timer;
        bool shown = false;
    };
    // The same for the name dialog.
    struct NameDialogScript : ModalScript {
        explicit NameDialogScript(std::function<void(ui::ReportSettingsDialog&)> fn)
            : ModalScript([fn](QWidget* w) {
                  if (auto* dialog = dynamic_cast<ui::ReportSettingsDialog*>(w)) {
                      fn(*dialog);
                  } else if (auto* d = qobject_cast<QDialog*>(w)) {
                      d->reject();
                  }
              }) {}
    };
};

}  // namespace

TEST_F(ReportWindowTest, NameDialogOffersOverwriteAndAttachForAnExistingReport) {
    QFile existing(Pdf("Lab_Channel1.pdf"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    ui::ReportSettingsDialog dialog(messages);
    QString name = QStringLiteral("Lab_Channel1");
    QString folder = temp.path() + QLatin1Char('/');
    bool checked = false;
    ModalScript rename([&](QWidget*) {
        EXPECT_FALSE(Find<QLineEdit>(dialog, "txtReportFolder")->isEnabled());
        EXPECT_TRUE(Find<QPushButton>(dialog, "cmdOverwrite")->isVisible());
        EXPECT_TRUE(Find<QPushButton>(dialog, "cmdAttach")->isVisible());
        EXPECT_FALSE(Find<QPushButton>(dialog, "cmdOK")->isVisible());
        // Renaming brings OK back at once.
        Find<QLineEdit>(dialog, "txtReportName")->setFocus();
        QTest::keyClick(Find<QLineEdit>(dialog, "txtReportName"), Qt::Key_End);
        QTest::keyClicks(Find<QLineEdit>(dialog, "txtReportName"), "b");
        EXPECT_TRUE(Find<QPushButton>(dialog, "cmdOK")->isVisible());
        EXPECT_FALSE(Find<QPushButton>(dialog, "cmdOverwrite")->isVisible());
        EXPECT_FALSE(Find<QPushButton>(dialog, "cmdAttach")->isVisible());
        checked = true;
        Click(Find<QPushButton>(dialog, "CancelButton"));
    });
    EXPECT_EQ(dialog.ShowEx(true, name, folder), ReportNameChoice::Cancel);
    EXPECT_TRUE(checked);
    EXPECT_EQ(name, "Lab_Channel1");

    // With the folder open to change (the settings menu) OK is always shown.
    ModalScript settings([&](QWidget*) {
        EXPECT_TRUE(Find<QPushButton>(dialog, "cmdOK")->isVisible());
        EXPECT_FALSE(Find<QPushButton>(dialog, "cmdOverwrite")->isVisible());
        Click(Find<QPushButton>(dialog, "cmdOK"));
    });
    EXPECT_EQ(dialog.ShowEx(false, name, folder), ReportNameChoice::Ok);

    // Overwrite deletes the old report.
    ModalScript overwrite([&](QWidget*) { Click(Find<QPushButton>(dialog, "cmdOverwrite")); });
    EXPECT_EQ(dialog.ShowEx(true, name, folder), ReportNameChoice::Overwrite);
    EXPECT_FALSE(QFile::exists(Pdf("Lab_Channel1.pdf")));
}

TEST_F(ReportWindowTest, TheAnalysisShowsTheReportAndPrintWritesThePdf) {
    if (!HasPoppler()) FAIL() << "pdftotext is needed (scripts/install-deps)";
    ui::ReportWindow& w = Analysed();
    EXPECT_TRUE(w.isVisible());
    // The title names the channel and its frequency after the caption.
    EXPECT_EQ(w.windowTitle(), "Print test report - Channel 1, " +
                                   state.g_MeasSettings.GetChannelMeasSetting(1).Frequency_String());
    EXPECT_EQ(w.Report().RepWinResultLabel, "FAILED");
    EXPECT_EQ(Find<QLineEdit>(w, "Company_name")->text(), state.g_MeasSettings.m_strRH_CompanyName);
    EXPECT_TRUE(Control<QPushButton>("cmdReport")->isEnabled());
    EXPECT_TRUE(Control<QAction>("mnuReportDetailed")->isEnabled());
    EXPECT_FALSE(Control<QPushButton>("cmdReportCompact")->isEnabled());  // one channel

    // All Clicks and Exceptions Only exclude each other.
    Click(Find<QPushButton>(w, "chkPrintSet_0"));
    Click(Find<QPushButton>(w, "chkPrintSet_1"));
    EXPECT_FALSE(Find<QPushButton>(w, "chkPrintSet_0")->isChecked());
    EXPECT_TRUE(Find<QPushButton>(w, "chkPrintSet_1")->isChecked());
    Click(Find<QPushButton>(w, "chkPrintSet_0"));
    EXPECT_FALSE(Find<QPushButton>(w, "chkPrintSet_1")->isChecked());

    // Cancel in the name dialog prints nothing and leaves the window open.
    NameDialogScript cancel([](ui::ReportSettingsDialog& d) {
        EXPECT_EQ(Find<QLineEdit>(d, "txtReportName")->text(), "TVX_TestReport_Channel1");
        Click(Find<QPushButton>(d, "CancelButton"));
    });
    Click(Find<QPushButton>(w, "cmdPrint_0"));
    EXPECT_TRUE(cancel.shown);
    EXPECT_FALSE(QFile::exists(Pdf("TVX_TestReport_Channel1.pdf")));
    EXPECT_TRUE(w.isVisible());

    // A header edited in the window is printed, and not stored.
    const QString stored = state.g_MeasSettings.m_strRH_CompanyName;
    Find<QLineEdit>(w, "Company_name")->setText(QStringLiteral("Edited Lab"));
    NameDialogScript ok([](ui::ReportSettingsDialog& d) { Click(Find<QPushButton>(d, "cmdOK")); });
    Click(Find<QPushButton>(w, "cmdPrint_0"));
    ASSERT_TRUE(ok.shown);
    const QStringList pages = PdfPages(Pdf("TVX_TestReport_Channel1.pdf"));
    ASSERT_GE(pages.size(), 2);
    EXPECT_TRUE(Folded(pages[0]).contains("Page 1"));
    EXPECT_TRUE(Folded(pages[0]).contains("Edited Lab"));
    EXPECT_TRUE(Folded(pages[1]).contains("Page 2"));
    EXPECT_TRUE(w.isVisible()) << "a printed report stays open";
    EXPECT_EQ(state.g_MeasSettings.m_strRH_CompanyName, stored);
}

// The print options are toggles that show their state: on is pressed in,
// tinted and checked, far from off, not a shade darker only.
TEST_F(ReportWindowTest, PrintOptionsLookDifferentOnAndOff) {
    ui::ReportWindow& w = Analysed();
    for (int i = 0; i < 4; ++i) {
        auto* option = Find<QPushButton>(w, QStringLiteral("chkPrintSet_%1").arg(i));
        SCOPED_TRACE(option->text().simplified().toStdString());
        EXPECT_TRUE(option->isCheckable());
        const bool was = option->isChecked();
        option->setChecked(false);
        const QImage off = option->grab().toImage();
        option->setChecked(true);
        const QImage on = option->grab().toImage();
        option->setChecked(was);
        ASSERT_EQ(on.size(), off.size());
        // How far apart the two look: the mean difference of grey per pixel.
        double apart = 0;
        for (int y = 0; y < on.height(); ++y)
            for (int x = 0; x < on.width(); ++x)
                apart += std::abs(qGray(on.pixel(x, y)) - qGray(off.pixel(x, y)));
        apart /= on.width() * on.height();
        // A style's darker shade of a checked button alone stays near 25.
        EXPECT_GT(apart, 40) << "on and off look alike";
    }
}

// The wait window with its progress and Abort comes only for a print that
// takes longer than half a second (a short one does not flash it), and its
// Abort then ends the print without a half report.
TEST_F(ReportWindowTest, TheWaitWindowComesForALongPrintOnlyAndAbortsIt) {
    Analysed();
    FakeWaitWindow fake;
    fake.abortOnShow = true;
    ui::ReportContext context{state, messages, fake, [] { return false; }, QString(), {}};
    const auto confirm = [](ui::ReportSettingsDialog& d) {
        auto* ok = Find<QPushButton>(d, "cmdOK");
        Click(ok->isVisible() ? ok : Find<QPushButton>(d, "cmdOverwrite"));
    };
    // `ms` of drawing that lets events run and stops on Abort.
    const auto drawing = [](int ms) {
        return [ms](IReportDocument&, IWaitWindow& shown) {
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < ms) {
                shown.SetProgress(static_cast<int32_t>(t.elapsed() * 100 / ms));
                shown.ProcessEvents();
                if (shown.AbortRequested()) return false;
                QTest::qSleep(20);
            }
            return true;
        };
    };
    const QString pdf = Pdf("TVX_TestReport_Channel1.pdf");

    NameDialogScript quick(confirm);
    EXPECT_EQ(ui::PrintReport(context, 1, window.get(), "quick", drawing(150)), ui::PrintOutcome::Printed);
    EXPECT_TRUE(fake.message.isEmpty()) << "never shown";
    EXPECT_TRUE(QFile::exists(pdf));

    NameDialogScript slow(confirm);
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(ui::PrintReport(context, 1, window.get(), "slow", drawing(3000)), ui::PrintOutcome::Aborted);
    EXPECT_EQ(fake.message, "Printing the test report ...");
    EXPECT_LT(took.elapsed(), 2500) << "aborted once shown";
    EXPECT_FALSE(fake.visible);
    EXPECT_FALSE(QFile::exists(pdf)) << "half a report is no report";
}

TEST_F(ReportWindowTest, WithEveryOptionOffNothingIsStarted) {
    ui::ReportWindow& w = Analysed();
    Click(Find<QPushButton>(w, "chkPrintSet_3"));  // "Test Results" off; the others are off
    EXPECT_FALSE(w.PrintOptions().Anything());
    NameDialogScript none([](ui::ReportSettingsDialog& d) { Click(Find<QPushButton>(d, "CancelButton")); });
    Click(Find<QPushButton>(w, "cmdPrint_0"));
    QTest::qWait(50);
    EXPECT_FALSE(none.shown);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(QDir(temp.path()).entryList({"*.pdf"}).isEmpty());
}

TEST_F(ReportWindowTest, HeaderEditorStoresOnlyWithSave) {
    Open(false);
    const QString before = state.g_MeasSettings.m_strRH_CompanyName;
    auto edit = [&](bool save) {
        ModalScript script([&, save](QWidget* w) {
            auto* editor = dynamic_cast<ui::ReportWindow*>(w);
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(Find<QPushButton>(*editor, "Cancel_button")->text(), "Save");
            EXPECT_FALSE(Find<QPushButton>(*editor, "cmdPrint_0")->isEnabled());
            EXPECT_FALSE(Find<QPushButton>(*editor, "cmdFlow")->isVisible());
            EXPECT_TRUE(Find<QPushButton>(*editor, "chkPrintSet_3")->isEnabled());
            EXPECT_FALSE(Find<QPushButton>(*editor, "chkPrintSet_0")->isEnabled());
            Find<QLineEdit>(*editor, "Company_name")->setText(QStringLiteral("New Lab"));
            Find<QPlainTextEdit>(*editor, "comment")->setPlainText(QStringLiteral("line one\nline two"));
            if (save) {
                Click(Find<QPushButton>(*editor, "Cancel_button"));
            } else {
                editor->reject();  // the close box
            }
        });
        Control<QAction>("mnuReportHeader")->trigger();
        EXPECT_TRUE(script.shown);
    };
    edit(false);
    EXPECT_EQ(state.g_MeasSettings.m_strRH_CompanyName, before);
    EXPECT_NE(Stored("ReportHeader", "CompanyName"), "New Lab");
    edit(true);
    EXPECT_EQ(state.g_MeasSettings.m_strRH_CompanyName, "New Lab");
    EXPECT_EQ(state.g_MeasSettings.m_strRH_Comment, "line one\r\nline two");
    EXPECT_EQ(Stored("ReportHeader", "CompanyName"), "New Lab");
}

TEST_F(ReportWindowTest, SummaryWindowPrintsItsEditedHeader) {
    if (!HasPoppler()) FAIL() << "pdftotext is needed (scripts/install-deps)";
    Analysed();
    ui::ReportContext context{state, messages, wait, [] { return false; }, QString(), {}};
    ui::SummaryReportWindow summary(context, window.get());
    EXPECT_EQ(summary.windowTitle(), "Report Compact");
    EXPECT_EQ(summary.Report().columns[0].result, "FAILED");
    EXPECT_EQ(summary.Report().columns[1].result, "Invalid");
    const QString stored = state.g_MeasSettings.m_strRH_DeviceName;
    Find<QPlainTextEdit>(summary, "device_name")->setPlainText(QStringLiteral("Mixer on the screen"));
    NameDialogScript ok([](ui::ReportSettingsDialog& d) {
        EXPECT_EQ(Find<QLineEdit>(d, "txtReportName")->text(), "TVX_TestReport_Summary");
        Click(Find<QPushButton>(d, "cmdOK"));
    });
    summary.cmdPrint_Click();
    ASSERT_TRUE(ok.shown);
    const QStringList pages = PdfPages(Pdf("TVX_TestReport_Summary.pdf"));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(Folded(pages[0]).contains("Mixer on the screen"));
    EXPECT_EQ(state.g_MeasSettings.m_strRH_DeviceName, stored);
}

// Printing says what happened. A report folder that is missing (a fresh
// account) is made and the status bar says where the PDF went; a name that
// is no file name is refused in the dialog; a folder that cannot be made
// and a file that cannot be written are named with the system's reason,
// and the window stays open to try again.
TEST_F(ReportWindowTest, PrintingSaysWhereTheReportWentOrWhyNot) {
    ui::ReportWindow& w = Analysed();
    state.g_MeasSettings.m_strReportPath = temp.filePath("fresh/Documents") + QLatin1Char('/');
    NameDialogScript rename([&](ui::ReportSettingsDialog& d) {
        Find<QLineEdit>(d, "txtReportName")->setText(QStringLiteral("Mixer/Speed 3"));
        Click(Find<QPushButton>(d, "cmdOK"));
        EXPECT_TRUE(d.isVisible()) << "left for the user to correct";
        Find<QLineEdit>(d, "txtReportName")->setText(QStringLiteral("Mixer Speed 3"));
        Click(Find<QPushButton>(d, "cmdOK"));
    });
    messages.shown.clear();
    Click(Find<QPushButton>(w, "cmdPrint_0"));
    ASSERT_TRUE(rename.shown);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text,
              "The report name \"Mixer/Speed 3\" cannot be used:\r\na file name may not contain \"/\".");
    const QString pdf = temp.filePath("fresh/Documents/Mixer Speed 3.pdf");
    EXPECT_GT(QFileInfo(pdf).size(), 0);
    EXPECT_EQ(window->statusBar()->currentMessage(), "Report written to " + QDir::toNativeSeparators(pdf));
    EXPECT_TRUE(w.isVisible());

    QFile plain(temp.filePath("plain.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // A link into a folder that is gone: no file there yet, none can be made.
    ASSERT_TRUE(QFile::link(temp.filePath("gone/x.pdf"), temp.filePath("Linked.pdf")));
    const QString underFile = temp.filePath("plain.txt/Reports") + QLatin1Char('/');
    const struct {
        const char* what;
        QString folder, name, message;
    } cases[] = {
        {"folder under a file", underFile, QStringLiteral("Lab"),
         "The report folder \"" + underFile + "\" could not be created:\r\nNot a directory"},
        {"file that cannot be written", temp.path() + QLatin1Char('/'), QStringLiteral("Linked"),
         "The report \"" + QDir::toNativeSeparators(temp.filePath("Linked.pdf")) +
             "\" could not be written:\r\nNo such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        w.show();
        state.g_MeasSettings.m_strReportPath = c.folder;
        messages.shown.clear();
        NameDialogScript ok([&](ui::ReportSettingsDialog& d) {
            Find<QLineEdit>(d, "txtReportName")->setText(c.name);
            Click(Find<QPushButton>(d, "cmdOK"));
        });
        Click(Find<QPushButton>(w, "cmdPrint_0"));
        ASSERT_TRUE(ok.shown);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, c.message);
        EXPECT_EQ(messages.shown[0].title, "Printing error");
        EXPECT_TRUE(w.isVisible()) << "open to try again";
        EXPECT_EQ(window->statusBar()->currentMessage(), "Report written to " + QDir::toNativeSeparators(pdf))
            << "nothing new was written";
    }
}
