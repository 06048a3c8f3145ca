/*
 * Prints a report to the default printer or to a PDF file, whichever PrepareReportOutput chooses,
 * and tells the user the outcome. PrintReport asks for the target, opens the paint device and
 * wraps it in a PagedReportDocument. It then runs the caller's paint function with a wait window
 * that appears only when the work takes long, ends the document and checks the result.
 * WaitWhenLong keeps the message and progress to itself until kPrintWaitAfterMs has passed since
 * Show, and only then passes them on to the real window.
 */
#include "reports/ui/ReportPrinting.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>
#include <memory>

#include "base/UserInterface.h"
#include "reports/ReportOutput.h"
#include "reports/ReportPage.h"
#include "reports/ui/ReportSettingsDialog.h"
#include "reports/ui/ReportWindow.h"
#include "state/ProgramState.h"

namespace tarvex::ui {

namespace {

// The context's wait window, shown only once the work has run for
// kPrintWaitAfterMs; until then nothing shows and nothing can be aborted.
class WaitWhenLong final : public IWaitWindow {
public:
    explicit WaitWhenLong(IWaitWindow& wait) : m_wait(wait) {}
    // Hides the real window if it was revealed, so an early return still closes it.
    ~WaitWhenLong() override { Hide(); }
    void Show(const QString& message) override {
        m_message = message;
        // Starts the delay; Reveal needs a started timer, so nothing shows before Show.
        m_since.start();
    }
    void SetMessage(const QString& message) override {
        m_message = message;
        if (m_shown) m_wait.SetMessage(message);
    }
    void SetProgress(int32_t percent) override {
        m_percent = percent;
        // Progress updates and event processing are where the delay is checked; SetMessage alone
        // never reveals the window.
        Reveal();
        if (m_shown) m_wait.SetProgress(percent);
    }
    // An abort can be requested only once the real window is showing.
    bool AbortRequested() const override { return m_shown && m_wait.AbortRequested(); }
    void ProcessEvents() override {
        Reveal();
        m_wait.ProcessEvents();
    }
    void Hide() override {
        if (m_shown) m_wait.Hide();
        m_shown = false;
    }

private:
    void Reveal() {
        if (m_shown || !m_since.isValid() || m_since.elapsed() < kPrintWaitAfterMs) return;
        m_shown = true;
        m_wait.Show(m_message);
        // Replays the kept message and the last progress so the window starts up to date.
        m_wait.SetProgress(m_percent);
    }
    IWaitWindow& m_wait;
    QString m_message;
    int32_t m_percent = 0;
    QElapsedTimer m_since;
    bool m_shown = false;
};

}  // namespace

bool PrinterInstalled() {
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

PrintOutcome PrintReport(const ReportContext& ctx, int32_t channel, QWidget* parent, const QString& title,
                         const std::function<bool(IReportDocument&, IWaitWindow& wait)>& paint) {
    cProgramState& state = ctx.state;
    WidgetReportNameDialog dialog(ctx.messages, parent);
    // The context's printerInstalled function, when set, replaces the system query.
    const bool printer = ctx.printerInstalled ? ctx.printerInstalled() : PrinterInstalled();
    const ReportTarget target = PrepareReportOutput(channel, state.g_MeasSettings, state.RunsOnInstrument,
                                                    printer, dialog, ctx.driverFolder);
    if (target.kind == ReportTarget::None) return PrintOutcome::Cancelled;
    const QString errorTitle = QStringLiteral("Printing error");
    if (target.kind == ReportTarget::Refused) {
        ctx.messages.MsgBox(target.problem, kMsgExclamation, errorTitle);
        return PrintOutcome::Failed;
    }

    std::unique_ptr<QPrinter> job;
    std::unique_ptr<QPagedPaintDevice> pdf;
    QPagedPaintDevice* device = nullptr;
    if (target.kind == ReportTarget::Printer) {
        // The default printer; without one marked as default, the first installed.
        QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull() && !QPrinterInfo::availablePrinters().isEmpty())
            info = QPrinterInfo::availablePrinters().front();
        // High resolution gives the report's twips a fine device grid.
        job = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        job->setDocName(title);
        device = job.get();
    } else {
        // Asked before the writer so the message can give the system's reason.
        if (const QString reason = WriteProblem(target.pdfPath); !reason.isEmpty()) {
            ctx.messages.MsgBox(ReportNotWritten(target.pdfPath, reason), kMsgExclamation, errorTitle);
            return PrintOutcome::Failed;
        }
        pdf = NewPdfWriter(target.pdfPath, title);
        device = pdf.get();
    }

    bool completed = true;
    {
        PagedReportDocument doc(*device);
        if (!doc.Begun()) {
            ctx.messages.MsgBox(target.kind == ReportTarget::Pdf
                                    ? ReportNotWritten(target.pdfPath, WriteProblem(target.pdfPath))
                                    : QStringLiteral("The printer \"%1\" refused the report.")
                                          .arg(job ? job->printerName() : QString()),
                                kMsgExclamation, errorTitle);
            return PrintOutcome::Failed;
        }
        WaitWhenLong wait(ctx.wait);
        wait.Show(QStringLiteral("Printing the test report ..."));
        wait.SetProgress(0);
        completed = paint(doc, wait);
        // QPrinter::abort cancels the print run, so the pages drawn so far are not finished as a
        // job.
        if (!completed && job) job->abort();
        doc.End();
        wait.Hide();
    }
    // Destroying the writer closes the PDF file; the removal and the size check below rely on
    // that.
    pdf.reset();
    if (!completed) {
        // Half a report is no report.
        if (target.kind == ReportTarget::Pdf) QFile::remove(target.pdfPath);
        return PrintOutcome::Aborted;
    }
    QString done;
    if (target.kind == ReportTarget::Pdf) {
        // A full disk shows only when the file is closed.
        if (QFileInfo(target.pdfPath).size() <= 0) {
            ctx.messages.MsgBox(ReportNotWritten(target.pdfPath, QStringLiteral("the file is empty")),
                                kMsgExclamation, errorTitle);
            return PrintOutcome::Failed;
        }
        // Native separators show the path as the platform writes it.
        done = QStringLiteral("Report written to %1").arg(QDir::toNativeSeparators(target.pdfPath));
    } else {
        // job is set here because the target is the printer.
        done = QStringLiteral("Report sent to the printer %1").arg(job->printerName());
    }
    // The status text is shown only when the context provides showStatus.
    if (ctx.showStatus) ctx.showStatus(done);
    return PrintOutcome::Printed;
}

}  // namespace tarvex::ui
