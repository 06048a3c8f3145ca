#include "reports/ui/ReportPrinting.h"

#include <QFile>
#include <QPrinter>
#include <QPrinterInfo>
#include <memory>

#include "base/ErrorSink.h"
#include "base/UserInterface.h"
#include "reports/ReportOutput.h"
#include "reports/ReportPage.h"
#include "reports/ui/ReportSettingsDialog.h"
#include "reports/ui/ReportWindow.h"
#include "state/ProgramState.h"

namespace tarvex::ui {

bool PrinterInstalled() {
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

PrintOutcome PrintReport(const ReportContext& ctx, int32_t channel, QWidget* parent, const QString& title,
                         const std::function<bool(IReportDocument&)>& paint) {
    cProgramState& state = ctx.state;
    WidgetReportNameDialog dialog(ctx.messages, parent);
    const bool printer = ctx.printerInstalled ? ctx.printerInstalled() : PrinterInstalled();
    const ReportTarget target = PrepareReportOutput(channel, state.g_MeasSettings, state.RunsOnInstrument,
                                                    printer, dialog, ctx.driverFolder);
    if (target.kind == ReportTarget::None) return PrintOutcome::Cancelled;

    std::unique_ptr<QPrinter> job;
    std::unique_ptr<QPagedPaintDevice> pdf;
    QPagedPaintDevice* device = nullptr;
    if (target.kind == ReportTarget::Printer) {
        // The default printer; without one marked as default, the first installed.
        QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull() && !QPrinterInfo::availablePrinters().isEmpty())
            info = QPrinterInfo::availablePrinters().front();
        job = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        job->setDocName(title);
        device = job.get();
    } else {
        pdf = NewPdfWriter(target.pdfPath, title);
        device = pdf.get();
    }

    bool completed = true;
    {
        PagedReportDocument doc(*device);
        if (!doc.Begun()) {
            ReportError(target.kind == ReportTarget::Pdf
                            ? target.pdfPath + QStringLiteral(": cannot be written")
                            : QStringLiteral("The printer refused the report"),
                        kMsgOkCancel, QStringLiteral("ERROR"));
            return PrintOutcome::Failed;
        }
        ctx.wait.Show(QStringLiteral("Printing the test report ..."));
        ctx.wait.SetProgress(0);
        completed = paint(doc);
        if (!completed && job) job->abort();
        doc.End();
        ctx.wait.Hide();
    }
    pdf.reset();
    if (!completed) {
        // Half a report is no report.
        if (target.kind == ReportTarget::Pdf) QFile::remove(target.pdfPath);
        return PrintOutcome::Aborted;
    }
    return PrintOutcome::Printed;
}

}  // namespace tarvex::ui
